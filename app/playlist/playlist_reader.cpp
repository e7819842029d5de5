/*
 * Reads a playlist from a download, a file or memory and turns it into catalogue items. The three
 * byte sources share one pull interface in which an empty piece means the end, so a single loop
 * serves them all. That loop gathers pieces into batches, has a worker parse each one and waits
 * for it before reading on, so the parser is used by one thread at a time. Progress callbacks and
 * cancel checks run between batches. The download path checks the address and the reply status
 * first, then hands its body to the same loop.
 */
#include "playlist/playlist_reader.h"

#include "core/format_error.h"
#include "core/off_thread.h"
#include "playlist/m3u_parser.h"

#include <QElapsedTimer>
#include <QNetworkAccessManager>

using namespace Qt::StringLiterals;
using namespace std::chrono;

namespace vexa {
namespace {

// Parsing runs on a worker a batch at a time, so the interface thread only
// collects bytes; a batch is large enough that the hand-overs cost nothing.
constexpr qsizetype kBatchBytes = 256 * 1024;
constexpr qint64 kProgressEveryMs = 100;
constexpr qint64 kFileBufferBytes = 64 * 1024;

// Borrows the request, which must outlive the stream; fetchPlaylist keeps it in its own frame.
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

// The job owns the batch and a share of the parser, so both last as long as it does, even if the
// caller's frame is gone.
QCoro::Task<> feedOffThread(std::shared_ptr<M3uParser> parser, QByteArray batch)
{
    return runOffThread(
        [parser = std::move(parser), batch = std::move(batch)] { parser->feed(batch); });
}

QCoro::Task<QList<MediaContent>> finishOffThread(std::shared_ptr<M3uParser> parser)
{
    return runOffThread([parser = std::move(parser)] {
        // Must come before finish(), or a last line without a line end would be missing from the
        // items.
        parser->close();
        return parser->finish();
    });
}

} // namespace

// A piece size below 1 is raised to 1, since an empty piece would read as the end of the data.
MemoryPlaylistStream::MemoryPlaylistStream(QByteArray data, qsizetype pieceSize)
    : m_data(std::move(data))
    , m_pieceSize(std::max<qsizetype>(pieceSize, 1))
{
}

QCoro::Task<QByteArrayView> MemoryPlaylistStream::next()
{
    // Ten bytes in pieces of 4 give 4, 4, 2 and then 0, the end mark.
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
    // Opening waits for the first call, so a file that can't be opened fails inside the awaited
    // read, not in the constructor.
    if (!m_opened) {
        if (!m_file.open(QIODevice::ReadOnly))
            throw AppError(QString::fromUtf16(playlist_text::kFileUnreadable));
        m_opened = true;
        m_buffer.resize(kFileBufferBytes);
    }
    const qint64 read = m_file.read(m_buffer.data(), kFileBufferBytes);
    if (read < 0)
        throw AppError(QString::fromUtf16(playlist_text::kFileUnreadable));
    // The view points into the reused buffer, so it holds only until the next call.
    co_return QByteArrayView(m_buffer.constData(), read);
}

QCoro::Task<QList<MediaContent>> parsePlaylistStream(std::unique_ptr<PlaylistByteStream> stream,
    QUrl uri, std::shared_ptr<ImportCancellation> cancellation, PlaylistCallbacks callbacks)
{
    // Shared with the worker, which may still hold it when this frame ends.
    auto parser = std::make_shared<M3uParser>(uri);
    if (callbacks.onCatalogProgress)
        callbacks.onCatalogProgress(CatalogLoadProgress{});
    QElapsedTimer progressClock;
    progressClock.start();

    QByteArray batch;
    try {
        for (;;) {
            const QByteArrayView chunk = co_await stream->next();
            if (!chunk.isEmpty())
                batch.append(chunk);
            // With 64 KiB pieces, three are held back and the fourth reaches 256 KiB and is
            // parsed. At the end a shorter remainder is still parsed, while an empty batch just
            // leaves the loop.
            if (batch.size() < kBatchBytes && !(chunk.isEmpty() && !batch.isEmpty())) {
                if (chunk.isEmpty())
                    break;
                continue;
            }
            if (cancellation)
                cancellation->check();
            co_await feedOffThread(parser, std::exchange(batch, QByteArray()));
            if (cancellation)
                cancellation->check();
            // Tested only after a batch, so a short playlist may report nothing between the first
            // and the final progress.
            if (progressClock.elapsed() >= kProgressEveryMs) {
                if (callbacks.onItemCount)
                    callbacks.onItemCount(parser->itemCount());
                if (callbacks.onCatalogProgress)
                    callbacks.onCatalogProgress(parser->counter().snapshot());
                progressClock.restart();
            }
            if (chunk.isEmpty())
                break;
        }
    } catch (...) {
        // The parameter lives in the coroutine frame, so without this the source would stay open
        // until the frame is destroyed.
        stream.reset();
        throw;
    }
    stream.reset();

    if (cancellation)
        cancellation->check();
    QList<MediaContent> items = co_await finishOffThread(parser);
    if (callbacks.onItemCount)
        callbacks.onItemCount(items.size());
    if (callbacks.onCatalogProgress)
        callbacks.onCatalogProgress(parser->counter().snapshot(items.size(), true));
    // A cancel during the final step drops the finished items before the guide address is
    // reported.
    if (cancellation)
        cancellation->check();
    if (callbacks.onGuideAddress)
        callbacks.onGuideAddress(parser->guideAddress());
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
    // Declared after the request and so destroyed before it, which clears the hook while the
    // reference it captured is still valid.
    struct CloseHook
    {
        std::shared_ptr<ImportCancellation> token;
        ~CloseHook()
        {
            if (token)
                token->setCloseHook({});
        }
    } hook{ cancellation };
    // Aborts a pending network wait at once; the checks between batches could not run until more
    // bytes came.
    if (cancellation)
        cancellation->setCloseHook([&request] { request.abort(); });

    try {
        co_await request.waitForHead();
        if (request.status() != 200)
            throw FormatError(QString::fromUtf16(playlist_text::kNotServed));
        // Awaited here instead of passing the task on, so the request outlives the parsing and
        // errors reach the handlers below.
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
