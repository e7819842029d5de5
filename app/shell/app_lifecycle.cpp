/*
 * Combines the application state and one window's visibility into a single lifecycle state. Both
 * signals lead to update(), which recomputes the state through map() and announces it only when it
 * differs. Until attach() is given a window the state stays Detached.
 */
#include "shell/app_lifecycle.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QJSEngine>

namespace vexa {

namespace {
QPointer<AppLifecycle> s_installed;
} // namespace

AppLifecycle::AppLifecycle(QObject *parent)
    : QObject(parent)
{
    // The cast fails for an application without a GUI, which has no such signal.
    if (auto *application = qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        connect(
            application, &QGuiApplication::applicationStateChanged, this, &AppLifecycle::update);
    }
}

AppLifecycle *AppLifecycle::instance()
{
    if (s_installed)
        return s_installed;
    static AppLifecycle *made = new AppLifecycle(QCoreApplication::instance());
    return made;
}

void AppLifecycle::setInstance(AppLifecycle *lifecycle)
{
    s_installed = lifecycle;
}

AppLifecycle *AppLifecycle::create(QQmlEngine *, QJSEngine *)
{
    AppLifecycle *lifecycle = instance();
    QJSEngine::setObjectOwnership(lifecycle, QJSEngine::CppOwnership);
    return lifecycle;
}

// The strongest condition wins: an active application with a minimised window is Hidden, and a
// suspended one is Paused whatever its window shows.
AppLifecycle::State AppLifecycle::map(
    Qt::ApplicationState application, QWindow::Visibility visibility)
{
    if (application == Qt::ApplicationSuspended)
        return State::Paused;
    if (visibility == QWindow::Hidden || visibility == QWindow::Minimized
        || application == Qt::ApplicationHidden)
        return State::Hidden;
    if (application == Qt::ApplicationInactive)
        return State::Inactive;
    return State::Resumed;
}

void AppLifecycle::attach(QWindow *window)
{
    // Dropping the old connections also prevents doubled ones when the same window is attached
    // again.
    if (m_window)
        disconnect(m_window, nullptr, this, nullptr);
    m_window = window;
    if (window) {
        connect(window, &QWindow::visibilityChanged, this, &AppLifecycle::update);
        // Queued so that update() runs after the window's destructor has finished; m_window is
        // null by then and the state becomes Detached.
        connect(window, &QObject::destroyed, this, &AppLifecycle::update, Qt::QueuedConnection);
    }
    update();
}

void AppLifecycle::update()
{
    State next = State::Detached;
    if (m_window)
        next = map(QGuiApplication::applicationState(), m_window->visibility());
    if (next == m_state)
        return;
    // Stored before the signal so that listeners calling state() see the new value.
    m_state = next;
    Q_EMIT stateChanged(next);
}

} // namespace vexa
