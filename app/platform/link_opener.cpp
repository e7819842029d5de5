/*
 * Opens web addresses through one replaceable opener, with the desktop's as the fallback. A view's
 * request starts a detached coroutine, which looks up the opener in use, awaits it and drops its
 * answer.
 */
#include "platform/link_opener.h"

#include "core/detached_task.h"
#include "parental/parental_leave_guard.h"

#include <QDesktopServices>

namespace vexa {

namespace {

LinkOpener *g_installed = nullptr;

// Takes the address by value because the coroutine can outlive the caller's reference.
QCoro::Task<> openIgnoringAnswer(QUrl url)
{
    co_await LinkOpener::instance()->open(std::move(url), LinkOpener::Target::External);
}

} // namespace

LinkOpener *LinkOpener::instance()
{
    static DesktopLinkOpener desktop;
    return g_installed ? g_installed : &desktop;
}

void LinkOpener::setInstance(LinkOpener *opener)
{
    g_installed = opener;
}

QCoro::Task<bool> DesktopLinkOpener::open(QUrl url, Target)
{
    // The browser coming to the front is not the viewer leaving.
    ParentalLeaveGuard handOver;
    handOver.setActive(true);
    co_return QDesktopServices::openUrl(url);
}

Links::Links(QObject *parent)
    : QObject(parent)
{
}

Links *Links::create(QQmlEngine *, QJSEngine *)
{
    // Made without a parent; the QML engine owns the singleton it gets from here.
    return new Links(nullptr);
}

void Links::openExternal(const QUrl &url)
{
    runDetached(openIgnoringAnswer(url));
}

} // namespace vexa
