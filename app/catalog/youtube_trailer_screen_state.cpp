/*
 * Builds the https watch address of a video key and opens it in the external browser. Both setters
 * emit changed(), which also refreshes barTitle. openExternal() takes the address at the moment of
 * the call and hands it to a detached coroutine; a refused open and a thrown AppError end in the
 * same notice. The host is one value shared by all instances.
 */
#include "catalog/youtube_trailer_screen_state.h"

#include "core/detached_task.h"
#include "platform/link_opener.h"

#include <QPointer>

using namespace Qt::Literals::StringLiterals;

namespace vexa {

namespace {

QString &configuredHost()
{
    static QString host = u"www.youtube.com"_s;
    return host;
}

// The QPointer is copied into the coroutine frame, so a page destroyed while the link opens reads
// as null after co_await.
QCoro::Task<> openWatchPage(QPointer<YoutubeTrailerScreenState> page, QUrl url)
{
    const bool opened = co_await LinkOpener::instance()->open(url, LinkOpener::Target::External);
    if (!opened && page)
        Q_EMIT page->notice(QString::fromUtf16(YoutubeTrailerScreenState::kFailureNotice));
}

} // namespace

YoutubeTrailerScreenState::YoutubeTrailerScreenState(QObject *parent)
    : QObject(parent)
{
}

void YoutubeTrailerScreenState::setVideoKey(const QString &key)
{
    if (key == m_videoKey)
        return;
    m_videoKey = key;
    Q_EMIT changed();
}

void YoutubeTrailerScreenState::setTitle(const QString &title)
{
    if (title == m_title)
        return;
    m_title = title;
    Q_EMIT changed();
}

QString YoutubeTrailerScreenState::barTitle() const
{
    return m_title + u" • Fragman"_s;
}

QUrl YoutubeTrailerScreenState::watchUrl() const
{
    QUrl url;
    url.setScheme(u"https"_s);
    url.setHost(configuredHost());
    url.setPath(u"/watch"_s);
    // Encoding keeps the key inside its parameter: "a&b" becomes v=a%26b instead of starting a
    // second one.
    url.setQuery(
        u"v="_s + QString::fromLatin1(QUrl::toPercentEncoding(m_videoKey)), QUrl::StrictMode);
    return url;
}

QString YoutubeTrailerScreenState::watchHost()
{
    return configuredHost();
}

void YoutubeTrailerScreenState::setWatchHost(const QString &host)
{
    configuredHost() = host;
}

void YoutubeTrailerScreenState::openExternal()
{
    runDetached(openWatchPage(this, watchUrl()), [this, guard = QPointer(this)](const AppError &) {
        if (guard)
            Q_EMIT notice(QString::fromUtf16(kFailureNotice));
    });
}

} // namespace vexa
