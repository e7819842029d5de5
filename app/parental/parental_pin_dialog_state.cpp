/*
 * Collects typed digits up to the length of the current mode and turns a full entry into a result.
 * In new-PIN mode submit() answers the digits directly; otherwise it starts PinSubmission, which
 * awaits the protection's check and ends in finished(), a refusal message or fail(). An accepted
 * recovery code leads on to choosing a new PIN first. The busy flag blocks input while a
 * submission runs, and the properties share the one changed() signal.
 */
#include "parental/parental_pin_dialog_state.h"

#include "core/app_error.h"
#include "core/detached_task.h"
#include "parental/parental_controls.h"
#include "parental/parental_prompts.h"

#include <QCoroTask>

using namespace Qt::Literals::StringLiterals;

namespace vexa {

namespace {

const QString kRefused = u"Kod doğrulanamadı."_s;
const QString kFailed = u"Güvenli doğrulama tamamlanamadı."_s;

bool isDigit(const QString &text)
{
    // The size test comes first, so at(0) is never read from an empty text. Only ASCII 0 to 9
    // pass; digits of other scripts do not.
    return text.size() == 1 && text.at(0) >= u'0' && text.at(0) <= u'9';
}

} // namespace

// The submission of a full entry; a class so it can reach the dialog's
// private state and still be a plain coroutine with a guarded pointer.
class PinSubmission
{
public:
    // The dialog must exist on entry, since it is read before the first await. After each await it
    // may be gone and is tested again before use.
    static QCoro::Task<> run(QPointer<ParentalPinDialogState> dialog)
    {
        QPointer<ParentalControls> controls = dialog->m_controls;
        const QString code = dialog->m_entered;
        const bool recovery = dialog->m_recovery;
        // From here typing, clearing, switching mode and a second submit() are refused, so the
        // entry cannot change under the check.
        dialog->setBusy(true);
        bool accepted = false;
        try {
            if (!controls)
                throw AppError(kFailed);
            QCoro::Task<bool> checking = controls->authenticate(code, recovery);
            accepted = co_await std::move(checking);
            if (!dialog)
                co_return;
            if (accepted && !recovery) {
                // Busy is left set on success, so the dialog takes no more input between its
                // result and its closing.
                Q_EMIT dialog->finished(true);
                co_return;
            }
            if (accepted) {
                // The callback can run after further dialogs have come and gone, so it holds its
                // own guarded pointer instead of a plain one.
                QPointer<ParentalPinDialogState> notices = dialog;
                QCoro::Task<bool> choosing
                    = setNewParentalPin(dialog.data(), [notices](const QString &text) {
                          if (notices)
                              notices->setMessage(text);
                      });
                const bool stored = co_await std::move(choosing);
                if (!dialog)
                    co_return;
                if (stored) {
                    Q_EMIT dialog->finished(true);
                    co_return;
                }
                // An accepted recovery code never opens anything by itself.
                if (controls) {
                    controls->lock();
                    // survivesLock() compares this number with the current lock revision, so it
                    // holds only while the protection still reports the lock made here.
                    dialog->m_ownLockRevision = controls->lockRevision();
                }
                dialog->setBusy(false);
                co_return;
            }
            dialog->m_entered.clear();
            dialog->setMessage(kRefused);
            dialog->setBusy(false);
        } catch (const AppError &) {
            if (dialog)
                dialog->fail();
        }
    }
};

ParentalPinDialogState::ParentalPinDialogState(QObject *parent)
    : QObject(parent)
{
    setControls(ParentalControls::instance());
    m_ticker.setInterval(1000);
    // The remaining wait is read from the protection on demand and has no signal of its own here;
    // a tick each second makes the views read waitText and canConfirm again.
    connect(&m_ticker, &QTimer::timeout, this, &ParentalPinDialogState::changed);
    m_ticker.start();
}

void ParentalPinDialogState::setTitle(const QString &title)
{
    if (m_title == title)
        return;
    m_title = title;
    Q_EMIT changed();
}

void ParentalPinDialogState::setNewPin(bool newPin)
{
    if (m_newPin == newPin)
        return;
    m_newPin = newPin;
    Q_EMIT changed();
}

void ParentalPinDialogState::setControls(ParentalControls *controls)
{
    if (m_controls == controls)
        return;
    // Without this the dialog would keep refreshing on the changes of the former protection
    // object.
    if (m_controls)
        disconnect(m_controls, nullptr, this, nullptr);
    m_controls = controls;
    if (m_controls)
        connect(
            m_controls, &ParentalControls::revisionChanged, this, &ParentalPinDialogState::changed);
    Q_EMIT changed();
}

QString ParentalPinDialogState::heading() const
{
    return m_recovery ? u"Kurtarma kodu"_s : m_title;
}

QString ParentalPinDialogState::instruction() const
{
    return m_recovery ? u"Kurulumda verilen 20 haneli kodu girin."_s : u"6 haneli PIN girin."_s;
}

QString ParentalPinDialogState::dots() const
{
    const int typed = enteredLength();
    // Two digits of a six-digit PIN give two filled and four hollow dots. The second count cannot
    // go negative: typeDigit() stops at the required length and switchMode() empties the entry.
    return QString(typed, u'●') + QString(requiredLength() - typed, u'○');
}

int ParentalPinDialogState::waitSeconds() const
{
    return m_controls ? m_controls->waitSeconds() : 0;
}

QString ParentalPinDialogState::waitText() const
{
    const int seconds = waitSeconds();
    return seconds >= 1 ? QString::number(seconds) + u" saniye sonra tekrar deneyin."_s : QString();
}

bool ParentalPinDialogState::canConfirm() const
{
    return !m_busy && enteredLength() == requiredLength() && waitSeconds() < 1;
}

QString ParentalPinDialogState::switchLabel() const
{
    if (m_newPin)
        return {};
    return m_recovery ? u"PIN ile giriş"_s : u"PIN’i unuttum"_s;
}

bool ParentalPinDialogState::survivesLock() const
{
    return m_controls && m_ownLockRevision == m_controls->lockRevision();
}

void ParentalPinDialogState::typeDigit(const QString &digit)
{
    if (m_busy || !isDigit(digit) || enteredLength() >= requiredLength())
        return;
    m_entered += digit;
    Q_EMIT changed();
}

void ParentalPinDialogState::clearEntry()
{
    if (m_busy || m_entered.isEmpty())
        return;
    m_entered.clear();
    Q_EMIT changed();
}

void ParentalPinDialogState::backspace()
{
    if (m_busy || m_entered.isEmpty())
        return;
    m_entered.chop(1);
    Q_EMIT changed();
}

void ParentalPinDialogState::switchMode()
{
    if (m_busy || m_newPin)
        return;
    m_recovery = !m_recovery;
    // The two modes need 6 and 20 digits, so a partly typed recovery code could already be too
    // long for a PIN.
    m_entered.clear();
    m_message.clear();
    Q_EMIT changed();
}

bool ParentalPinDialogState::keyPressed(int key, const QString &text)
{
    // A digit is reported as used even when typeDigit() ignores it because the dialog is busy or
    // the entry is full.
    if (isDigit(text)) {
        typeDigit(text);
        return true;
    }
    if (key == Qt::Key_Backspace) {
        backspace();
        return true;
    }
    return false;
}

void ParentalPinDialogState::submit()
{
    if (m_busy || enteredLength() != requiredLength())
        return;
    if (m_newPin) {
        // The answer is text rather than a bool, which is how the code awaiting a new PIN tells it
        // from a cancel.
        Q_EMIT finished(m_entered);
        return;
    }
    // Nothing is checked during a wait; the signal only brings the shown seconds up to date, and
    // the entry is kept.
    if (waitSeconds() >= 1) {
        Q_EMIT changed();
        return;
    }
    runDetached(PinSubmission::run(this));
}

void ParentalPinDialogState::setBusy(bool busy)
{
    if (m_busy == busy)
        return;
    m_busy = busy;
    Q_EMIT changed();
}

void ParentalPinDialogState::setMessage(const QString &message)
{
    m_message = message;
    Q_EMIT changed();
}

void ParentalPinDialogState::fail()
{
    m_entered.clear();
    // Set directly instead of through setBusy(), so the views get one changed() from setMessage()
    // with all three fields already updated.
    m_busy = false;
    setMessage(kFailed);
}

} // namespace vexa
