#pragma once

#include "parental/parental_controls.h"
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

namespace vexa {

// The PIN dialog: six PIN digits, or the 20-digit recovery code, typed on a
// keypad or the keyboard and checked against the protection. In new-PIN mode
// it only collects six digits and answers them. No error text of the
// protection reaches the viewer; the dialog shows its own.
class ParentalPinDialogState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString title READ title WRITE setTitle NOTIFY changed)
    Q_PROPERTY(bool newPin READ newPin WRITE setNewPin NOTIFY changed)
    Q_PROPERTY(vexa::ParentalControls *controls READ controls WRITE setControls NOTIFY changed)
    Q_PROPERTY(QString heading READ heading NOTIFY changed)
    Q_PROPERTY(QString instruction READ instruction NOTIFY changed)
    Q_PROPERTY(QString dots READ dots NOTIFY changed)
    Q_PROPERTY(QString waitText READ waitText NOTIFY changed)
    Q_PROPERTY(QString message READ message NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(bool recovery READ recovery NOTIFY changed)
    Q_PROPERTY(int requiredLength READ requiredLength NOTIFY changed)
    Q_PROPERTY(int enteredLength READ enteredLength NOTIFY changed)
    Q_PROPERTY(bool canConfirm READ canConfirm NOTIFY changed)
    Q_PROPERTY(QString switchLabel READ switchLabel NOTIFY changed)
    // True while the latest lock is the one this dialog made itself after a
    // recovery without a new PIN: that lock must not close it.
    Q_PROPERTY(bool survivesLock READ survivesLock NOTIFY changed)

public:
    explicit ParentalPinDialogState(QObject *parent = nullptr);

    QString title() const { return m_title; }
    void setTitle(const QString &title);
    bool newPin() const { return m_newPin; }
    void setNewPin(bool newPin);
    ParentalControls *controls() const { return m_controls; }
    void setControls(ParentalControls *controls);

    QString heading() const;
    QString instruction() const;
    QString dots() const;
    QString waitText() const;
    QString message() const { return m_message; }
    bool busy() const { return m_busy; }
    bool recovery() const { return m_recovery; }
    int requiredLength() const { return m_recovery ? 20 : 6; }
    int enteredLength() const { return int(m_entered.size()); }
    bool canConfirm() const;
    QString switchLabel() const;
    bool survivesLock() const;

    Q_INVOKABLE void typeDigit(const QString &digit);
    Q_INVOKABLE void clearEntry();
    Q_INVOKABLE void backspace();
    Q_INVOKABLE void switchMode();
    Q_INVOKABLE void submit();
    // A typed digit or Backspace; answers whether the key was used.
    Q_INVOKABLE bool keyPressed(int key, const QString &text);

Q_SIGNALS:
    void changed();
    // The dialog closes with this result: true (accepted) or the new PIN.
    void finished(const QVariant &result);

private:
    int waitSeconds() const;
    void setBusy(bool busy);
    void setMessage(const QString &message);
    void fail();

    QString m_title;
    bool m_newPin = false;
    QPointer<ParentalControls> m_controls;
    QString m_entered;
    QString m_message;
    bool m_busy = false;
    bool m_recovery = false;
    int m_ownLockRevision = -1;
    QTimer m_ticker;
    friend class PinSubmission;
};

} // namespace vexa
