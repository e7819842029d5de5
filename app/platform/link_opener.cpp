#include "platform/link_opener.h"

#include "core/detached_task.h"

#include <QDesktopServices>

namespace vexa {

namespace {

LinkOpener *g_installed = nullptr;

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
    co_return QDesktopServices::openUrl(url);
}

Links::Links(QObject *parent)
    : QObject(parent)
{
}

Links *Links::create(QQmlEngine *, QJSEngine *)
{
    return new Links(nullptr);
}

void Links::openExternal(const QUrl &url)
{
    runDetached(openIgnoringAnswer(url));
}

} // namespace vexa
