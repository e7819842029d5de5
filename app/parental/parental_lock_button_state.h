#pragma once

#include "parental/parental_controls.h"
#include "shell/vexa_player_app_state.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

namespace vexa {

class VexaPlayerAppState;

// What the lock buttons share: without a protection record a press opens the
// parental settings; with one it asks for the PIN, stores the button's lock
// and locks the protection, which closes every page above the first.
class ParentalLockButtonState : public QObject
{
    Q_OBJECT
    Q_MOC_INCLUDE("shell/vexa_player_app_state.h")
    Q_PROPERTY(vexa::VexaPlayerAppState *app READ app WRITE setApp NOTIFY appChanged)
    Q_PROPERTY(vexa::ParentalControls *controls READ controls WRITE setControls NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    // A failure to show for 4 s; empty otherwise.
    Q_PROPERTY(QString notice READ notice NOTIFY noticeChanged)

public:
    static constexpr int kNoticeMs = 4000;

    explicit ParentalLockButtonState(QObject *parent = nullptr);

    VexaPlayerAppState *app() const { return m_app; }
    void setApp(VexaPlayerAppState *app);
    ParentalControls *controls() const { return m_controls; }
    void setControls(ParentalControls *controls);
    bool busy() const { return m_busy; }
    QString notice() const { return m_notice; }

    Q_INVOKABLE void press();

Q_SIGNALS:
    void appChanged();
    void changed();
    void noticeChanged();

protected:
    // The record edit that sets this button's lock; runs once the PIN was
    // accepted and the button still exists.
    virtual QCoro::Task<> storeLock(ParentalControls &controls) = 0;
    // Follows every change notification of the protection.
    virtual void protectionChanged() { }

private:
    static QCoro::Task<> pressed(QPointer<ParentalLockButtonState> self);
    void setBusy(bool busy);
    void setNotice(const QString &notice);

    QPointer<VexaPlayerAppState> m_app;
    QPointer<ParentalControls> m_controls;
    bool m_busy = false;
    QString m_notice;
    QTimer m_noticeTimer;
};

} // namespace vexa
