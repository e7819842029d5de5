/*
 * Runs a button press as a detached coroutine that either opens the parental settings or asks for
 * the PIN, lets the subclass store its lock and then locks. The busy flag turns away a second
 * press meanwhile, and a failure becomes a notice that a timer clears.
 */
#include "parental/parental_lock_button_state.h"

#include "core/app_error.h"
#include "core/detached_task.h"
#include "parental/parental_controls.h"
#include "parental/parental_prompts.h"
#include "shell/vexa_player_app_state.h"

using namespace Qt::Literals::StringLiterals;

namespace vexa {

ParentalLockButtonState::ParentalLockButtonState(QObject *parent)
    : QObject(parent)
{
    m_noticeTimer.setSingleShot(true);
    m_noticeTimer.setInterval(kNoticeMs);
    connect(&m_noticeTimer, &QTimer::timeout, this, [this] { setNotice({}); });
    // Inside a constructor the virtual protectionChanged() resolves to this class's empty version,
    // so a subclass misses this first call and cannot rely on it for its starting state.
    setControls(ParentalControls::instance());
}

void ParentalLockButtonState::setApp(VexaPlayerAppState *app)
{
    if (m_app == app)
        return;
    m_app = app;
    Q_EMIT appChanged();
}

void ParentalLockButtonState::setControls(ParentalControls *controls)
{
    if (m_controls == controls)
        return;
    if (m_controls)
        disconnect(m_controls, nullptr, this, nullptr);
    m_controls = controls;
    if (m_controls) {
        connect(m_controls, &ParentalControls::revisionChanged, this, [this] {
            protectionChanged();
            Q_EMIT changed();
        });
    }
    protectionChanged();
    Q_EMIT changed();
}

void ParentalLockButtonState::press()
{
    if (m_busy || !m_controls)
        return;
    runDetached(pressed(this));
}

QCoro::Task<> ParentalLockButtonState::pressed(QPointer<ParentalLockButtonState> self)
{
    QPointer<ParentalControls> controls = self->m_controls;
    self->setBusy(true);
    try {
        if (!controls->hasRecord()) {
            QCoro::Task<> opening = openParentalControls(self.data(), self->m_app);
            co_await std::move(opening);
        } else {
            QCoro::Task<bool> asking = requestParentalPin();
            const bool accepted = co_await std::move(asking);
            // Either object may have been destroyed while the PIN dialog was open; its guarded
            // pointer is then null.
            if (accepted && self && controls) {
                QCoro::Task<> storing = self->storeLock(*controls);
                co_await std::move(storing);
                // Locking follows the finished store, so a store that throws AppError skips it.
                if (controls)
                    controls->lock();
            }
        }
    } catch (const AppError &) {
        if (self)
            self->setNotice(u"Kilit kaydedilemedi. Tekrar deneyin."_s);
    }
    if (self)
        self->setBusy(false);
}

void ParentalLockButtonState::setBusy(bool busy)
{
    if (m_busy == busy)
        return;
    m_busy = busy;
    Q_EMIT changed();
}

void ParentalLockButtonState::setNotice(const QString &notice)
{
    // Restarts the timer even for an unchanged text, so a repeated failure is shown for the full
    // time again.
    if (!notice.isEmpty())
        m_noticeTimer.start();
    if (m_notice == notice)
        return;
    m_notice = notice;
    Q_EMIT noticeChanged();
}

} // namespace vexa
