/*
 * Turns a wish to keep the display on into a request to the system, and tracks the grant in a
 * cookie. setActive() records the wish and calls the platform's request or release; a grant stores
 * the cookie, and a release clears it. On Windows the grant is immediate, while over D-Bus it
 * arrives later, so the wish is checked again when the answer comes.
 */
#include "playback/display_awake.h"

#include <QPointer>
#include <QtGlobal>

#if defined(Q_OS_WIN)
#include <windows.h>
#elif defined(QT_DBUS_LIB)
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#endif

using namespace Qt::StringLiterals;

namespace vexa {
namespace {

#if !defined(Q_OS_WIN) && defined(QT_DBUS_LIB)
const QString kService = u"org.freedesktop.ScreenSaver"_s;
const QString kPath = u"/org/freedesktop/ScreenSaver"_s;
const QString kInterface = u"org.freedesktop.ScreenSaver"_s;

QDBusMessage screenSaverCall(const QString &method)
{
    return QDBusMessage::createMethodCall(kService, kPath, kInterface, method);
}
#endif

void noteUnavailable(const QString &why)
{
    static bool noted = false;
    // exchange returns the old value, so only the first reason is logged and later ones are
    // dropped.
    if (!std::exchange(noted, true))
        qInfo("the display follows the system's sleep settings during playback: %s",
            qUtf8Printable(why));
}

} // namespace

DisplayAwake::DisplayAwake(QObject *parent)
    : QObject(parent)
{
}

DisplayAwake::~DisplayAwake()
{
    m_active = false;
    release();
}

void DisplayAwake::setActive(bool active)
{
    // Repeated calls with the same value stop here and send nothing to the system.
    if (m_active == active)
        return;
    m_active = active;
    if (active)
        request();
    else
        release();
}

#if defined(Q_OS_WIN)

void DisplayAwake::request()
{
    // ES_CONTINUOUS makes the state last until it is changed; without it the call would only reset
    // the idle timers once. The state belongs to the calling thread, so the release must come from
    // the same one.
    SetThreadExecutionState(ES_CONTINUOUS | ES_DISPLAY_REQUIRED | ES_SYSTEM_REQUIRED);
    // Windows hands out no cookie; the 1 only marks the request as held.
    granted(1);
}

void DisplayAwake::release()
{
    if (!m_cookie)
        return;
    // ES_CONTINUOUS alone clears the display and system requirements set earlier.
    SetThreadExecutionState(ES_CONTINUOUS);
    m_cookie.reset();
    Q_EMIT heldChanged();
}

void DisplayAwake::granted(quint32 cookie)
{
    m_cookie = cookie;
    Q_EMIT heldChanged();
}

#elif defined(QT_DBUS_LIB)

void DisplayAwake::request()
{
    // One question at a time: switching on, off and on again before the answer sends a single
    // Inhibit, and its cookie serves the last activation.
    if (m_cookie || m_asking)
        return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        noteUnavailable(u"no session bus"_s);
        return;
    }
    QDBusMessage call = screenSaverCall(u"Inhibit"_s);
    call << u"Vexa Player"_s << u"Video oynatılıyor"_s;
    m_asking = true;
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *w) {
        // The watcher is still emitting its signal here, so it is deleted later rather than at
        // once.
        w->deleteLater();
        m_asking = false;
        const QDBusPendingReply<quint32> reply = *w;
        if (reply.isError()) {
            noteUnavailable(reply.error().name());
            return;
        }
        granted(reply.value());
    });
}

void DisplayAwake::granted(quint32 cookie)
{
    // Stored before the check below because release() needs the cookie to undo the grant.
    m_cookie = cookie;
    if (!m_active) {
        // Playback stopped while the desktop was answering.
        release();
        return;
    }
    Q_EMIT heldChanged();
}

void DisplayAwake::release()
{
    if (!m_cookie)
        return;
    QDBusMessage call = screenSaverCall(u"UnInhibit"_s);
    // The cookie names the inhibition to end, so it goes into the message before it is cleared.
    call << *m_cookie;
    m_cookie.reset();
    QDBusConnection::sessionBus().send(call);
    Q_EMIT heldChanged();
}

#else

// No cookie is set in this variant, so held() stays false even while active.
void DisplayAwake::request()
{
    noteUnavailable(u"no screen saver interface on this platform"_s);
}

void DisplayAwake::release()
{
}

void DisplayAwake::granted(quint32)
{
}

#endif

} // namespace vexa
