/*
 * Drives the parental settings screen: it turns taps into changes of the shared ParentalControls
 * and mirrors the result back as properties and rows. Changes pass through run(), which drops them
 * while another is busy, then through perform(), which asks for the PIN if needed, awaits the
 * change and replaces an AppError with one fixed notice. Each revision of the controls refreshes
 * the row states and starts a row build off the thread, and a generation counter discards builds
 * that were overtaken. The coroutines are static and hold a QPointer, so closing the screen during
 * a wait is noticed after resuming.
 */
#include "parental/parental_controls_screen_state.h"

#include "core/app_error.h"
#include "core/detached_task.h"
#include "core/off_thread.h"
#include "parental/parental_prompts.h"
#include "shell/navigator.h"

using namespace Qt::Literals::StringLiterals;

namespace vexa {

namespace {

const QString kNotSaved = u"Tercih güvenli olarak kaydedilemedi."_s;

// A plain function: the lambda must not capture a coroutine's parameters.
QCoro::Task<std::vector<ParentalRow>> buildRows(
    const QList<ParentalEntry> &inventory, int tab, const QString &search)
{
    return runOffThread(
        [inventory, tab, search] { return ParentalRowsModel::build(inventory, tab, search); });
}

} // namespace

ParentalControlsScreenState::ParentalControlsScreenState(QObject *parent)
    : QObject(parent)
    , m_controls(ParentalControls::instance())
    , m_rows(new ParentalRowsModel(this))
{
    m_noticeTimer.setSingleShot(true);
    m_noticeTimer.setInterval(kNoticeMs);
    connect(&m_noticeTimer, &QTimer::timeout, this, [this] { setNotice({}); });
    // The administrator window ends on the clock; the body follows within a
    // second.
    m_ticker.setInterval(1000);
    // The signal repeats every second for as long as a record exists and the window is closed, not
    // just at the moment it closes, so listeners must tolerate repeats.
    connect(&m_ticker, &QTimer::timeout, this, [this] {
        if (m_controls && m_controls->hasRecord() && !m_controls->isAdministrator())
            Q_EMIT changed();
    });
    m_ticker.start();
    if (m_controls) {
        connect(m_controls, &ParentalControls::revisionChanged, this,
            &ParentalControlsScreenState::protectionChanged);
    }
    // Brings the rows in line with the controls as they already are; no revision signal may come
    // for that state.
    protectionChanged();
}

ParentalControlsScreenState::Body ParentalControlsScreenState::body() const
{
    if (!m_controls || !m_controls->hasRecord())
        return Body::NoRecord;
    return m_controls->isAdministrator() ? Body::Manage : Body::Locked;
}

void ParentalControlsScreenState::setTab(int tab)
{
    if (tab < 0 || tab > 3 || tab == m_tab)
        return;
    m_tab = tab;
    // A search belongs to one tab, so switching clears it; tabChanged covers both properties.
    m_search.clear();
    Q_EMIT tabChanged();
    refreshRows();
}

void ParentalControlsScreenState::setSearchText(const QString &text)
{
    // Comparing the lowered text means that going from "film" to "Film" starts no rebuild.
    const QString lowered = text.toLower();
    if (lowered == m_search)
        return;
    m_search = lowered;
    Q_EMIT tabChanged();
    refreshRows();
}

void ParentalControlsScreenState::protectionChanged()
{
    if (m_controls)
        m_rows->setStates(
            m_controls->denied(), m_controls->allowedCategories(), m_controls->childMode());
    refreshRows();
    Q_EMIT changed();
}

void ParentalControlsScreenState::refreshRows()
{
    if (!m_controls)
        return;
    runDetached(rebuild(this, ++m_generation));
}

QCoro::Task<> ParentalControlsScreenState::rebuild(
    QPointer<ParentalControlsScreenState> self, quint64 generation)
{
    // Runs before the first suspension, while the caller's object still exists, so self needs no
    // test here. After the co_await it does.
    QCoro::Task<std::vector<ParentalRow>> building
        = buildRows(self->m_controls->inventory(), self->m_tab, self->m_search);
    std::vector<ParentalRow> rows = co_await std::move(building);
    // Typing quickly starts several builds that may finish in any order; only the one holding the
    // latest number may set the rows.
    if (!self || self->m_generation != generation)
        co_return;
    self->m_rows->setRows(std::move(rows), self->m_tab);
    // Until the first build arrives empty() stays false, so the screen does not claim an empty
    // catalogue while it is still loading.
    self->m_ready = true;
    Q_EMIT self->rowsReady();
}

void ParentalControlsScreenState::run(Action action)
{
    if (m_busy || !m_controls)
        return;
    // QCoro tasks start at once, so perform() has set the busy flag before this call returns and a
    // second tap is dropped.
    runDetached(perform(this, std::move(action)));
}

QCoro::Task<> ParentalControlsScreenState::perform(
    QPointer<ParentalControlsScreenState> self, Action action)
{
    self->setBusy(true);
    QPointer<ParentalControls> controls = self->m_controls;
    try {
        // Without a record there is no PIN to ask for, which lets createPin() make the first one
        // through the same path.
        if (controls->hasRecord() && !controls->isAdministrator()) {
            QCoro::Task<bool> asking = requestParentalPin();
            const bool accepted = co_await std::move(asking);
            // A cancelled or refused PIN ends quietly, with no notice.
            if (!accepted || !self || !controls) {
                if (self)
                    self->setBusy(false);
                co_return;
            }
        }
        // The PIN prompt may have outlasted either object. The actions dereference their controls
        // without a test of their own and rely on this one.
        if (self && controls) {
            QCoro::Task<> acting = action();
            co_await std::move(acting);
        }
    } catch (const AppError &) {
        if (self)
            self->setNotice(kNotSaved);
    }
    if (self)
        self->setBusy(false);
}

QCoro::Task<> ParentalControlsScreenState::newPin(QPointer<ParentalControlsScreenState> self)
{
    QPointer<ParentalControlsScreenState> notices = self;
    // The callback keeps its own QPointer because it may be called after the screen has gone.
    QCoro::Task<bool> setting = setNewParentalPin(self.data(), [notices](const QString &text) {
        if (notices)
            notices->setNotice(text);
    });
    co_await std::move(setting);
}

// Only opens the administrator window, so there is no action to follow and the answer is ignored;
// the final signal makes the screen read body() again.
QCoro::Task<> ParentalControlsScreenState::askPin(QPointer<ParentalControlsScreenState> self)
{
    self->setBusy(true);
    QCoro::Task<bool> asking = requestParentalPin();
    co_await std::move(asking);
    if (self) {
        self->setBusy(false);
        Q_EMIT self->changed();
    }
}

void ParentalControlsScreenState::createPin()
{
    QPointer<ParentalControlsScreenState> self = this;
    run([self] { return newPin(self); });
}

void ParentalControlsScreenState::unlock()
{
    if (m_busy)
        return;
    runDetached(askPin(this));
}

void ParentalControlsScreenState::setProtection(bool enabled)
{
    QPointer<ParentalControls> controls = m_controls;
    run([controls, enabled] { return controls->setEnabled(enabled); });
}

void ParentalControlsScreenState::setChildView(bool childMode)
{
    if (!protectionEnabled())
        return;
    QPointer<ParentalControls> controls = m_controls;
    run([controls, childMode] { return controls->setChildMode(childMode); });
}

void ParentalControlsScreenState::toggleLock(int row)
{
    if (row < 0 || row >= m_rows->rowCount())
        return;
    QPointer<ParentalControls> controls = m_controls;
    // Key and state are read at the tap, since a PIN prompt may follow and the rows may be rebuilt
    // meanwhile, leaving the index on another entry.
    const QString key = m_rows->row(row).key;
    const bool locked = m_rows->locked(row);
    run([controls, key, locked] { return controls->setDenied(key, !locked); });
}

void ParentalControlsScreenState::toggleAllowed(int row)
{
    if (row < 0 || row >= m_rows->rowCount())
        return;
    QPointer<ParentalControls> controls = m_controls;
    // Permission belongs to the category, so this uses the row's category key where toggleLock()
    // uses its own key.
    const QString key = m_rows->row(row).categoryKey;
    const bool allowed = m_rows->allowed(row);
    run([controls, key, allowed] { return controls->setAllowed(key, !allowed); });
}

// Never suspends; it is a coroutine because an Action must return a task, and so that an exception
// from grant() surfaces in perform() when awaited.
QCoro::Task<> ParentalControlsScreenState::grantKey(
    QPointer<ParentalControlsScreenState> self, QString key)
{
    if (!self || !self->m_controls)
        co_return;
    // Throws without administrator rights, like every other change here.
    self->m_controls->grant(key);
    self->setNotice(u"Geçici erişim açıldı. Uygulama arka plana geçince yeniden kilitlenir."_s);
    co_return;
}

void ParentalControlsScreenState::grantRow(int row)
{
    if (row < 0 || row >= m_rows->rowCount())
        return;
    QPointer<ParentalControlsScreenState> self = this;
    const QString key = m_rows->row(row).key;
    run([self, key] { return grantKey(self, key); });
}

// Skips run() on purpose: locking needs no PIN and must work while another change is busy.
void ParentalControlsScreenState::lockNow()
{
    if (m_controls)
        m_controls->lock();
    Navigator::instance()->removeAboveFirst();
}

void ParentalControlsScreenState::setBusy(bool busy)
{
    if (m_busy == busy)
        return;
    m_busy = busy;
    Q_EMIT changed();
}

void ParentalControlsScreenState::setNotice(const QString &notice)
{
    // Restarting the timer even for an unchanged text gives a repeated notice its full 4000 ms
    // again. An empty text, as sent by the timer itself, starts nothing.
    if (!notice.isEmpty())
        m_noticeTimer.start();
    if (m_notice == notice)
        return;
    m_notice = notice;
    Q_EMIT noticeChanged();
}

} // namespace vexa
