#include "playlist/playlist_reader.h"

#include "core/format_error.h"
#include "playlist/m3u_parser.h"

#include <QCoroTimer>
#include <QElapsedTimer>
#include <QNetworkAccessManager>

using namespace Qt::StringLiterals;
using namespace std::chrono;

namespace vexa {
namespace {

constexpr qsizetype kSliceBytes = 16 * 1024;
constexpr qint64 kYieldAfterMs = 8;
constexpr qint64 kProgressEveryMs = 100;
constexpr qint64 kFileBufferBytes = 64 * 1024;

class ReplyStream : public PlaylistByteStream
{
public:
    explicit ReplyStream(HttpRequest *request)
        : m_request(request)
    {
    }
    QCoro::Task<QByteArrayView> next() override { return m_request->readChunk(); }

private:
    HttpRequest *m_request;
};

} // namespace

MemoryPlaylistStream::MemoryPlaylistStream(QByteArray data, qsizetype pieceSize)
    : m_data(std::move(data))
    , m_pieceSize(std::max<qsizetype>(pieceSize, 1))
{
}

QCoro::Task<QByteArrayView> MemoryPlaylistStream::next()
{
    const qsizetype length = std::min(m_pieceSize, m_data.size() - m_offset);
    const QByteArrayView piece(m_data.constData() + m_offset, length);
    m_offset += length;
    co_return piece;
}

FilePlaylistStream::FilePlaylistStream(const QString &path)
    : m_file(path)
{
}

QCoro::Task<QByteArrayView> FilePlaylistStream::next()
{
    if (!m_opened) {
        if (!m_file.open(QIODevice::ReadOnly))
            throw AppError(QString::fromUtf16(playlist_text::kFileUnreadable));
        m_opened = true;
        m_buffer.resize(kFileBufferBytes);
    }
    const qint64 read = m_file.read(m_buffer.data(), kFileBufferBytes);
    if (read < 0)
        throw AppError(QString::fromUtf16(playlist_text::kFileUnreadable));
    co_return QByteArrayView(m_buffer.constData(), read);
}

QCoro::Task<QList<MediaContent>> parsePlaylistStream(std::unique_ptr<PlaylistByteStream> stream,
    QUrl uri, std::shared_ptr<ImportCancellation> cancellation, PlaylistCallbacks callbacks)
{
    M3uParser parser(uri);
    if (callbacks.onCatalogProgress)
        callbacks.onCatalogProgress(CatalogLoadProgress{});
    QElapsedTimer yieldClock;
    QElapsedTimer progressClock;
    yieldClock.start();
    progressClock.start();

    try {
        for (;;) {
            const QByteArrayView chunk = co_await stream->next();
            if (chunk.isEmpty())
                break;
            for (qsizetype offset = 0; offset < chunk.size(); offset += kSliceBytes) {
                if (cancellation)
                    cancellation->check();
                parser.feed(chunk.sliced(offset, std::min(kSliceBytes, chunk.size() - offset)));
                if (progressClock.elapsed() >= kProgressEveryMs) {
                    if (callbacks.onItemCount)
                        callbacks.onItemCount(parser.itemCount());
                    if (callbacks.onCatalogProgress)
                        callbacks.onCatalogProgress(parser.counter().snapshot());
                    progressClock.restart();
                }
                if (yieldClock.elapsed() >= kYieldAfterMs) {
                    // Frames and input are served before the next slice.
                    co_await QCoro::sleepFor(milliseconds(0));
                    yieldClock.restart();
                }
            }
        }
    } catch (...) {
        stream.reset();
        throw;
    }
    stream.reset();

    parser.close();
    if (cancellation)
        cancellation->check();
    QList<MediaContent> items = parser.finish();
    if (callbacks.onItemCount)
        callbacks.onItemCount(items.size());
    if (callbacks.onCatalogProgress)
        callbacks.onCatalogProgress(parser.counter().snapshot(items.size(), true));
    if (cancellation)
        cancellation->check();
    if (callbacks.onGuideAddress)
        callbacks.onGuideAddress(parser.guideAddress());
    co_return items;
}

QCoro::Task<QList<MediaContent>> fetchPlaylist(QUrl uri,
    std::shared_ptr<ImportCancellation> cancellation, PlaylistCallbacks callbacks,
    HttpTimeLimits limits)
{
    if (cancellation)
        cancellation->check();
    const QString scheme = uri.scheme();
    if (!(scheme == u"http"_s || scheme == u"https"_s) || uri.host().isEmpty())
        throw FormatError(QString::fromUtf16(playlist_text::kInvalidAddress));

    // A client of its own per download, closed with it on every way out.
    QNetworkAccessManager client;
    HttpRequest request(&client, QNetworkRequest(uri), limits,
        HttpFailureTexts{ QString::fromUtf16(playlist_text::kConnectionFailed),
            QString::fromUtf16(playlist_text::kTimedOut), QString() });
    struct CloseHook
    {
        std::shared_ptr<ImportCancellation> token;
        ~CloseHook()
        {
            if (token)
                token->setCloseHook({});
        }
    } hook{ cancellation };
    if (cancellation)
        cancellation->setCloseHook([&request] { request.abort(); });

    try {
        co_await request.waitForHead();
        if (request.status() != 200)
            throw FormatError(QString::fromUtf16(playlist_text::kNotServed));
        co_return co_await parsePlaylistStream(
            std::make_unique<ReplyStream>(&request), uri, cancellation, std::move(callbacks));
    } catch (const ImportCancelled &) {
        throw;
    } catch (...) {
        // The aborted connection's own error says less than the cancel.
        if (cancellation && cancellation->isCancelled())
            throw ImportCancelled();
        throw;
    }
}

} // namespace vexa
