#pragma once

#include "parental/parental_controls.h"
#include "shell/app_lifecycle.h"
#include "shell/vexa_player_app_state.h"

#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

class QQuickWindow;

namespace vexa {

class Navigator;
class ParentalNavigatorObserver;
class VexaPlayerAppState;

// The parental boundary around the root navigator, and so around every page
// and dialog: nothing is shown before the protection record has been read or
// while it cannot be read; the protection locks when the window is hidden or
// minimised, the system suspends or detaches the program, or the focus goes
// to another program (not to one of the program's own hand-overs, see
// ParentalLeaveGuard); and on every lock the window is covered while every
// page above the first and every navigator dialog is taken away.
class ParentalBoundaryState : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_MOC_INCLUDE("shell/vexa_player_app_state.h")
    Q_PROPERTY(vexa::VexaPlayerAppState *app READ app WRITE setApp NOTIFY appChanged)
    // Any item of the window the boundary covers.
    Q_PROPERTY(QQuickItem *view READ view WRITE setView NOTIFY viewChanged)
    Q_PROPERTY(vexa::ParentalControls *controls READ controls NOTIFY changed)
    Q_PROPERTY(Phase phase READ phase NOTIFY changed)
    Q_PROPERTY(bool covered READ covered NOTIFY coveredChanged)
    Q_PROPERTY(bool shieldFilled READ shieldFilled NOTIFY changed)
    Q_PROPERTY(QString shieldLabel READ shieldLabel NOTIFY changed)

public:
    enum class Phase {
        Waiting, // the record has not been read yet
        Unavailable, // it could not be read: nothing is shown
        Ready,
    };
    Q_ENUM(Phase)

    explicit ParentalBoundaryState(QObject *parent = nullptr);
    ~ParentalBoundaryState() override;

    VexaPlayerAppState *app() const { return m_app; }
    void setApp(VexaPlayerAppState *app);
    QQuickItem *view() const { return m_view; }
    void setView(QQuickItem *view);
    ParentalControls *controls() const { return m_controls; }
    ParentalNavigatorObserver *observer() const { return m_observer; }

    Phase phase() const;
    bool covered() const { return m_covered; }
    bool shieldFilled() const;
    QString shieldLabel() const;

    void classBegin() override { }
    void componentComplete() override;

    Q_INVOKABLE void retry();
    // The shield button: the parental settings over the first page.
    Q_INVOKABLE void openControls();

public Q_SLOTS:
    void lifecycleChanged(vexa::AppLifecycle::State state);

Q_SIGNALS:
    void appChanged();
    void viewChanged();
    void changed();
    void coveredChanged();

private:
    void protectionChanged();
    void setCovered(bool covered);
    void afterNextFrame(std::function<void()> action);
    QQuickWindow *window() const;

    QPointer<VexaPlayerAppState> m_app;
    QPointer<QQuickItem> m_view;
    QPointer<ParentalControls> m_controls;
    QPointer<Navigator> m_navigator;
    ParentalNavigatorObserver *m_observer;
    int m_lockRevision = 0;
    bool m_covered = false;
    // A loss of focus that belongs to a hand-over, until the window is in
    // front again.
    bool m_leaveExcused = false;
};

} // namespace vexa
