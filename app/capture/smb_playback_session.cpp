/*
 * Plays a file from an SMB share through a local HTTP server. connect() opens the share, serve()
 * checks one file and starts a server for it, and each request then runs handle(), which turns the
 * range header into byte positions and copies that part from the share block by block. handle()
 * answers from the path and size that serve() stored, so both are set before the server starts.
 */
#include "capture/smb_playback_session.h"

#include "core/format_error.h"

#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace vexa {

SmbPlaybackSession::SmbPlaybackSession(std::shared_ptr<SmbConnection> pool)
    : m_pool(std::move(pool))
{
}

SmbPlaybackSession::~SmbPlaybackSession() = default;

QCoro::Task<std::unique_ptr<SmbPlaybackSession>> SmbPlaybackSession::connect(
    QString host, QString password, QString share, QString user, SmbConnectOptions options)
{
    host = host.trimmed();
    share = share.trimmed();
    user = user.trimmed();
    // Refuses a host or share typed as a path or with a port, such as nas/films; the port comes
    // from the options.
    static const QRegularExpression hostRefused(u"[/\\\\:@]"_s);
    static const QRegularExpression shareRefused(u"[/\\\\:]"_s);
    if (host.isEmpty() || share.isEmpty() || host.contains(hostRefused)
        || share.contains(shareRefused))
        throw FormatError(u"Sunucu ve paylaşım adını ayrı girin."_s);
    // Asked before the wait, because afterwards a null pointer could mean either no owner or one
    // destroyed meanwhile.
    const bool owned = !options.owner.isNull();
    std::shared_ptr<SmbConnection> pool
        = co_await SmbConnection::open(host, share, user, password, options.connection);
    password.fill(u'\0');
    if (owned && !options.owner) {
        co_await pool->close();
        throw CancelledError(u"SMB bağlantısı kapatıldı."_s);
    }
    co_return std::unique_ptr<SmbPlaybackSession>(new SmbPlaybackSession(std::move(pool)));
}

QCoro::Task<QUrl> SmbPlaybackSession::serve(QString path)
{
    // The session may be destroyed during the wait, so self is tested before any member is used
    // again.
    QPointer<SmbPlaybackSession> self(this);
    std::shared_ptr<SmbConnection> pool = m_pool;
    const SmbFileStatus status = co_await pool->status(path);
    if (!self)
        throw CancelledError(u"SMB bağlantısı kapatıldı."_s);
    if (!status.isFile || status.size <= 0)
        throw FormatError(u"Oynatılabilir bir dosya seçin."_s);
    // A failed check above leaves the previous server running. Here it goes first, since its
    // handler reads the path and size that change next.
    m_server.reset();
    m_path = path;
    m_size = status.size;
    startServer();
    co_return m_server->url({ path.section(u'/', -1) });
}

void SmbPlaybackSession::startServer()
{
    m_server = std::make_unique<LoopbackHttpServer>(
        [this](LoopbackHttpExchange *exchange) { return handle(exchange); });
}

QCoro::Task<> SmbPlaybackSession::close()
{
    m_server.reset();
    // Held by this frame, so the connection lasts until its close ends even if the session is
    // destroyed meanwhile.
    std::shared_ptr<SmbConnection> pool = m_pool;
    co_await pool->close();
}

// For a size of 1000, no header gives 0 to 999, "bytes=200-" gives 200 to 999 and "bytes=200-5000"
// is cut to the same. Several ranges in one header do not match the pattern and give none.
std::optional<std::pair<qint64, qint64>> SmbPlaybackSession::parseSmbHttpRange(
    const std::optional<QByteArray> &header, qint64 size)
{
    if (size <= 0)
        return std::nullopt;
    if (!header)
        return std::pair<qint64, qint64>(0, size - 1);
    static const QRegularExpression pattern(u"^bytes=(\\d*)-(\\d*)$"_s);
    const auto match = pattern.match(QString::fromLatin1(header->trimmed()));
    if (!match.hasMatch())
        return std::nullopt;
    const QString first = match.captured(1);
    const QString second = match.captured(2);
    if (first.isEmpty() && second.isEmpty())
        return std::nullopt;
    bool ok = false;
    if (!first.isEmpty()) {
        const qint64 start = first.toLongLong(&ok);
        if (!ok || start >= size)
            return std::nullopt;
        qint64 end = size - 1;
        if (!second.isEmpty()) {
            end = second.toLongLong(&ok);
            if (!ok || end < start)
                return std::nullopt;
        }
        return std::pair<qint64, qint64>(start, std::min(end, size - 1));
    }
    const qint64 suffix = second.toLongLong(&ok);
    if (!ok || suffix <= 0)
        return std::nullopt;
    // With a size of 1000, "bytes=-300" gives 700 to 999, and "bytes=-5000" gives the whole file.
    return std::pair<qint64, qint64>(std::max<qint64>(size - suffix, 0), size - 1);
}

QCoro::Task<> SmbPlaybackSession::handle(LoopbackHttpExchange *exchange)
{
    if (exchange->method() != "GET" && !exchange->isHead()) {
        co_await exchange->respond(404);
        co_return;
    }
    // Copies, because serve() may change the members while this coroutine waits.
    const qint64 size = m_size;
    const QString path = m_path;
    const std::optional<QByteArray> header = exchange->hasHeader("range")
        ? std::optional<QByteArray>(exchange->header("range"))
        : std::nullopt;
    const auto range = parseSmbHttpRange(header, size);
    if (!range) {
        exchange->setHeader("content-range", "bytes */" + QByteArray::number(size));
        co_await exchange->respond(416);
        co_return;
    }
    const auto [start, end] = *range;
    exchange->setStatus(header ? 206 : 200);
    exchange->setHeader("accept-ranges", "bytes");
    exchange->setHeader("content-length", QByteArray::number(end - start + 1));
    exchange->setHeader("content-type", "application/octet-stream");
    if (header) {
        exchange->setHeader("content-range",
            "bytes " + QByteArray::number(start) + '-' + QByteArray::number(end) + '/'
                + QByteArray::number(size));
    }
    if (exchange->isHead())
        co_return;
    // Kept by this frame, so a read in flight outlives a closed session.
    std::shared_ptr<SmbConnection> pool = m_pool;
    qint64 offset = start;
    while (offset <= end) {
        // A range of 2500000 bytes is read as 1048576, 1048576 and 402848.
        const qint64 length = std::min(kReadBytes, end - offset + 1);
        QByteArray chunk;
        try {
            chunk = co_await pool->read(path, offset, length);
        } catch (const AppError &) {
            // The status can change only while the head is unsent; the error is passed on either
            // way.
            if (!exchange->headSent())
                exchange->setStatus(500);
            throw;
        }
        // An empty read would leave offset where it is and repeat forever, so it ends the loop.
        if (chunk.isEmpty())
            break;
        co_await exchange->write(chunk);
        offset += chunk.size();
    }
}

} // namespace vexa
