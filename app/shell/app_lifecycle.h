#pragma once

#include <QObject>
#include <QPointer>
#include <QWindow>
#include <QtQml/qqmlregistration.h>

class QJSEngine;
class QQmlEngine;

namespace vexa {

// The application's lifecycle, mapped once from the application state and
// the main window's visibility for the screens that react to it (parental
// locks, previews).
class AppLifecycle : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(State state READ state NOTIFY stateChanged)

public:
    enum class State {
        Resumed, // shown and in front
        Inactive, // shown, another program has the input
        Hidden, // minimised or not shown
        Paused, // suspended by the system
        Detached, // no window
    };
    Q_ENUM(State)

    explicit AppLifecycle(QObject *parent);

    static AppLifecycle *instance();
    static void setInstance(AppLifecycle *lifecycle);
    static AppLifecycle *create(QQmlEngine *, QJSEngine *);

    static State map(Qt::ApplicationState application, QWindow::Visibility visibility);

    // Follows this window from now on; nullptr detaches.
    void attach(QWindow *window);
    State state() const { return m_state; }

Q_SIGNALS:
    void stateChanged(vexa::AppLifecycle::State state);

private:
    void update();

    QPointer<QWindow> m_window;
    State m_state = State::Detached;
};

} // namespace vexa
