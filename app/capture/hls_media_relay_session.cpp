/*
 * Relays an HLS stream through a loopback server and can copy its segments into a recording on the
 * way. handle looks up the requested id, fetches the real address and passes the answer to
 * servePlaylist or serveResource. Playlists register the addresses they contain, which is how
 * later requests find their ids and how segments get their sequence numbers. A segment is copied
 * to a temporary file while it is being served; commitSegment and drainPending then put finished
 * files in order and append them to the sink. Handlers can outlive the session, so they check it
 * again after waiting.
 */
#include "capture/hls_media_relay_session.h"

#include "core/format_error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <exception>

using namespace Qt::StringLiterals;

namespace vexa {
namespace {

// A playlist is read whole to be rewritten; nothing a real stream sends comes
// near this.
constexpr qint64 kMaxPlaylistBytes = 4 * 1024 * 1024;

// The names are indexed by the value of ResourceType, so their order must follow that enum. The
// type arrives as an int because the enum is private to the class.
QString typeName(int type)
{
    static const QString names[]{ u"playlist"_s, u"segment"_s, u"key"_s, u"init"_s };
    return names[type];
}

// Used on the source address and again on each request, since a playlist line can resolve to
// another scheme or to an address without a host.
bool isFetchable(const QUrl &uri)
{
    const QString scheme = uri.scheme().toLower();
    return (scheme == u"http"_s || scheme == u"https"_s) && !uri.host().isEmpty();
}

// Deletes the folder that holds the file with everything in it, so the file must sit in a folder
// of its own.
void removeSegmentFolder(const QString &segmentFile)
{
    QDir(QFileInfo(segmentFile).absolutePath()).removeRecursively();
}

} // namespace

QString hlsBlockReasonName(HlsRecordingBlockReason reason)
{
    switch (reason) {
    case HlsRecordingBlockReason::FragmentedMp4:
        return u"fragmentedMp4"_s;
    case HlsRecordingBlockReason::KeyFormat:
        return u"keyFormat"_s;
    case HlsRecordingBlockReason::SampleAes:
        return u"sampleAes"_s;
    case HlsRecordingBlockReason::Encrypted:
        return u"encrypted"_s;
    }
    return {};
}

// White space before the #EXTM3U header is tolerated. For text that is not a playlist the other
// flags stay false, so isPlaylist has to be looked at first.
HlsSupportReport HlsSupportReport::inspect(const QString &playlist)
{
    QString text = playlist;
    text.replace(u"\r\n"_s, u"\n"_s);
    HlsSupportReport report;
    qsizetype start = 0;
    while (start < text.size() && text.at(start).isSpace())
        ++start;
    report.isPlaylist = QStringView(text).mid(start).startsWith(u"#EXTM3U");
    if (!report.isPlaylist)
        return report;
    const QString upper = text.toUpper();
    report.encrypted = upper.contains(u"#EXT-X-KEY:") && !upper.contains(u"METHOD=NONE");
    report.keySystem = upper.contains(u"METHOD=SAMPLE-AES") || upper.contains(u"KEYFORMAT=")
        || upper.contains(u"#EXT-X-SESSION-KEY:");
    report.fragmentedMp4 = upper.contains(u"#EXT-X-MAP:");
    return report;
}

HlsMediaRelaySession::HlsMediaRelaySession(const QUrl &source, const MediaRelayOptions &options)
    : m_options(options)
    , m_client(std::make_shared<QNetworkAccessManager>())
{
    m_server = std::make_unique<LoopbackHttpServer>(
        [this](LoopbackHttpExchange *exchange) { return handle(exchange); });
    // A server that can no longer accept ends the relay.
    connect(m_server.get(), &LoopbackHttpServer::failed, this, [this] { disposeNow(); });
    // The source takes id "0" in both maps, so a playlist that points back to it gets the same id.
    // Generated ids start at 1 and cannot collide with it.
    m_resources.insert(u"0"_s, Resource{ .uri = source, .type = ResourceType::Playlist });
    m_ids.insert(typeName(int(ResourceType::Playlist)) + u'|' + source.toString() + u'|', u"0"_s);
    m_gapTimer.setSingleShot(true);
    connect(&m_gapTimer, &QTimer::timeout, this, &HlsMediaRelaySession::skipGap);
}

HlsMediaRelaySession::~HlsMediaRelaySession()
{
    disposeNow();
}

std::unique_ptr<HlsMediaRelaySession> HlsMediaRelaySession::start(
    const QUrl &sourceUri, const MediaRelayOptions &options)
{
    if (!isFetchable(sourceUri))
        throw MediaRelayArgumentError(u"sourceUri"_s, u"HTTP(S) gerekli."_s);
    return std::unique_ptr<HlsMediaRelaySession>(new HlsMediaRelaySession(sourceUri, options));
}

QUrl HlsMediaRelaySession::playbackUri() const
{
    return localUri(u"0"_s);
}

QUrl HlsMediaRelaySession::localUri(const QString &id) const
{
    return m_server->url({ id });
}

QString HlsMediaRelaySession::registerResource(
    const QUrl &uri, ResourceType type, std::optional<qint64> sequence, bool alternate)
{
    // The same address, type and sequence number give the same id, so a live playlist that is
    // fetched repeatedly does not register its segments anew. The number is part of the key
    // because one file may be listed as several segments. The alternate flag is not, so the first
    // registration settles it.
    const QString key = typeName(int(type)) + u'|' + uri.toString() + u'|'
        + (sequence ? QString::number(*sequence) : QString());
    const auto known = m_ids.constFind(key);
    if (known != m_ids.constEnd())
        return *known;
    // Ids are counted in base 36: 35 becomes "z" and 36 becomes "10".
    const QString id = QString::number(m_nextId++, 36);
    m_ids.insert(key, id);
    m_resources.insert(
        id, Resource{ .uri = uri, .type = type, .sequence = sequence, .alternate = alternate });
    return id;
}

QString HlsMediaRelaySession::rewritePlaylist(const QString &text, const QUrl &base, bool alternate)
{
    QString normalised = text;
    normalised.replace(u"\r\n"_s, u"\n"_s);
    QStringList lines = normalised.split(u'\n');

    // Without a readable #EXT-X-MEDIA-SEQUENCE tag numbering starts at 0. With a value of 120, the
    // first three segments get 120, 121 and 122, and these numbers stay the same when a live
    // playlist drops its oldest entries.
    qint64 sequence = 0;
    for (const QString &line : std::as_const(lines)) {
        if (line.startsWith(u"#EXT-X-MEDIA-SEQUENCE:")) {
            bool ok = false;
            const qint64 value = line.mid(line.lastIndexOf(u':') + 1).trimmed().toLongLong(&ok);
            sequence = ok ? value : 0;
            break;
        }
    }

    static const QRegularExpression uriAttribute(u"URI=\"([^\"]+)\""_s);
    // The address after #EXT-X-STREAM-INF is a playlist even when it does not contain .m3u8.
    // Comment and blank lines in between leave the flag set.
    bool variantNext = false;
    for (QString &line : lines) {
        if (line.startsWith(u"#EXT-X-STREAM-INF:")) {
            variantNext = true;
            continue;
        }
        ResourceType attributeType = ResourceType::Key;
        if (line.startsWith(u"#EXT-X-KEY:"))
            attributeType = ResourceType::Key;
        else if (line.startsWith(u"#EXT-X-MAP:"))
            attributeType = ResourceType::Init;
        else if (line.startsWith(u"#EXT-X-MEDIA:"))
            attributeType = ResourceType::Playlist;
        else if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        else {
            const QUrl resolved = base.resolved(QUrl(line.trimmed()));
            QString id;
            if (variantNext || line.toLower().contains(u".m3u8"_s)) {
                id = registerResource(resolved, ResourceType::Playlist, std::nullopt, alternate);
            } else {
                id = registerResource(resolved, ResourceType::Segment, sequence, alternate);
                ++sequence;
            }
            line = localUri(id).toString();
            variantNext = false;
            continue;
        }
        // Renditions named by #EXT-X-MEDIA are separate tracks.
        const bool separate = alternate || attributeType == ResourceType::Playlist;
        QString rewritten;
        qsizetype last = 0;
        // Only the URI attributes change. The text between matches is copied as it stands, with
        // last marking the end of the part already handled, so other attributes such as an IV
        // survive.
        auto matches = uriAttribute.globalMatch(line);
        while (matches.hasNext()) {
            const auto match = matches.next();
            const QUrl resolved = base.resolved(QUrl(match.captured(1)));
            const QString id = registerResource(resolved, attributeType, std::nullopt, separate);
            rewritten += QStringView(line).mid(last, match.capturedStart() - last);
            rewritten += u"URI=\""_s + localUri(id).toString() + u'"';
            last = match.capturedEnd();
        }
        rewritten += QStringView(line).mid(last);
        line = rewritten;
    }
    return lines.join(u'\n');
}

QCoro::Task<> HlsMediaRelaySession::startRecording(QString file)
{
    if (m_disposed)
        throw MediaRelayStateError(u"Relay kapatıldı."_s);
    // The reason is found while playlists are served, so before the first one has passed through
    // nothing is refused here.
    if (m_blockReason) {
        throw MediaRelayUnsupportedError(
            u"Bu HLS biçimi güvenli kaydı desteklemiyor: "_s + hlsBlockReasonName(*m_blockReason));
    }
    // When a recording is already open the call does nothing and the new file name is ignored.
    // Otherwise the bookkeeping of the previous recording is cleared, or its sequence numbers
    // would keep segments out of the new one.
    if (!m_sink.isOpen()) {
        m_sink.open(file);
        m_appendedSequences.clear();
        clearPending();
        m_nextSequence.reset();
    }
    co_return;
}

QCoro::Task<MediaRelayRecording> HlsMediaRelaySession::stopRecording()
{
    if (!m_sink.isOpen())
        throw MediaRelayStateError(u"Kayıt başlatılmadı."_s);
    // Segments that already arrived behind a gap belong to the recording.
    while (!m_pendingSegments.isEmpty()) {
        m_nextSequence = m_pendingSegments.firstKey();
        drainPending();
    }
    // drainPending may have started the timer again during the loop, so it is stopped afterwards.
    m_gapTimer.stop();
    co_return m_sink.close();
}

QCoro::Task<> HlsMediaRelaySession::dispose()
{
    disposeNow();
    co_return;
}

void HlsMediaRelaySession::disposeNow()
{
    if (m_disposed)
        return;
    // Set before anything is torn down, so that a repeated call returns at once and handlers that
    // resume see the session as closed.
    m_disposed = true;
    if (m_sink.isOpen())
        m_sink.close();
    clearPending();
    m_gapTimer.stop();
    for (HttpRequest *transfer : std::as_const(m_transfers))
        transfer->abort();
    m_server->close();
}

void HlsMediaRelaySession::clearPending()
{
    for (const QString &file : std::as_const(m_pendingSegments))
        removeSegmentFolder(file);
    m_pendingSegments.clear();
    m_gapTimer.stop();
}

void HlsMediaRelaySession::commitSegment(qint64 sequence, const QString &segmentFile)
{
    // Refuses a number already written, one behind the current position, or any segment when no
    // recording is open. With 12 expected next, a late 11 is dropped. The folder is removed on
    // this path too, since the caller has handed it over.
    if (m_appendedSequences.contains(sequence) || !m_sink.isOpen()
        || (m_nextSequence && sequence < *m_nextSequence)) {
        removeSegmentFolder(segmentFile);
        return;
    }
    // The first segment to finish sets the start of the recording, so one with a lower number that
    // finishes later is left out.
    if (!m_nextSequence)
        m_nextSequence = sequence;
    // The player may fetch a segment twice while it waits behind a gap. The newer copy replaces
    // the older one, whose folder would otherwise stay on disk.
    const auto previous = m_pendingSegments.constFind(sequence);
    if (previous != m_pendingSegments.constEnd() && *previous != segmentFile)
        removeSegmentFolder(*previous);
    m_pendingSegments.insert(sequence, segmentFile);
    drainPending();
}

void HlsMediaRelaySession::drainPending()
{
    // Appends the unbroken run from the expected number on. With 7 expected and 7, 8 and 10
    // waiting, it writes 7 and 8 and then waits for 9. The number moves on even if a file cannot
    // be opened, so one bad file does not hold up the rest.
    while (m_nextSequence && m_pendingSegments.contains(*m_nextSequence)) {
        const QString file = m_pendingSegments.take(*m_nextSequence);
        QFile segment(file);
        if (m_sink.isOpen() && segment.open(QIODevice::ReadOnly)) {
            m_sink.append(segment.readAll());
            m_appendedSequences.insert(*m_nextSequence);
        }
        segment.close();
        removeSegmentFolder(file);
        m_nextSequence = *m_nextSequence + 1;
    }
    // A later segment waits for a missing one only so long.
    if (m_pendingSegments.isEmpty())
        m_gapTimer.stop();
    else if (!m_gapTimer.isActive())
        m_gapTimer.start(m_options.segmentGapWait);
}

void HlsMediaRelaySession::skipGap()
{
    if (m_pendingSegments.isEmpty() || !m_nextSequence)
        return;
    // With 9 expected and 11 the lowest waiting number, 9 and 10 are logged as skipped and writing
    // resumes at 11.
    const qint64 resume = m_pendingSegments.firstKey();
    qWarning("HLS recording: segments %lld to %lld did not arrive and were skipped",
        static_cast<long long>(*m_nextSequence), static_cast<long long>(resume - 1));
    m_nextSequence = resume;
    drainPending();
}

QCoro::Task<> HlsMediaRelaySession::handle(LoopbackHttpExchange *exchange)
{
    if (m_disposed) {
        co_await exchange->respond(503);
        co_return;
    }
    const QStringList &segments = exchange->pathSegments();
    // The path must have exactly two parts, of which the second is the id.
    const auto found
        = segments.size() == 2 ? m_resources.constFind(segments[1]) : m_resources.constEnd();
    if (exchange->method() != "GET" || found == m_resources.constEnd()
        || !isFetchable(found->uri)) {
        co_await exchange->respond(404);
        co_return;
    }
    // Copied because other requests may register resources while this one is suspended, and an
    // insertion into the hash can invalidate the iterator.
    const Resource resource = *found;

    QPointer<HlsMediaRelaySession> self(this);
    // Holding the client keeps the network manager alive if the session is destroyed during a
    // wait. It is declared before the request, so it is also destroyed after it.
    std::shared_ptr<QNetworkAccessManager> client = m_client;
    QNetworkRequest request(resource.uri);
    request.setRawHeader("Accept-Encoding", "identity");
    const QByteArray range = exchange->header("range");
    // A playlist has to be read whole to be rewritten, so the player's range is not passed on for
    // it.
    if (resource.type != ResourceType::Playlist && !range.isEmpty())
        request.setRawHeader("Range", range);
    HttpRequest source(client.get(), request, m_options.limits, relay::sourceFailureTexts());
    // The set holds the address of a local object so that disposeNow can abort it. The entry must
    // be removed before this coroutine ends, which is why exceptions are stored below instead of
    // leaving at once. Storing them also allows the 502 answer, as C++ forbids co_await inside a
    // catch block.
    m_transfers.insert(&source);

    bool sourceFailed = false;
    std::exception_ptr error;
    try {
        co_await source.waitForHead();
        if (!self || m_disposed)
            throw LoopbackClientGone();
        // The content type is checked as well because a playlist whose address lacks .m3u8 may
        // have been registered as a segment.
        if (resource.type == ResourceType::Playlist
            || relay::isHlsContentType(source.header("content-type")))
            co_await servePlaylist(exchange, &source, resource, self);
        else
            co_await serveResource(exchange, &source, resource, self);
    } catch (const AppError &) {
        sourceFailed = true;
    } catch (...) {
        error = std::current_exception();
    }
    if (self)
        m_transfers.remove(&source);
    // A 502 can be sent only while no head has gone out. After that the status is fixed, and the
    // failure goes to the caller as an exception.
    if (sourceFailed && !exchange->headSent() && !exchange->isGone()) {
        co_await exchange->respond(502);
        co_return;
    }
    if (sourceFailed)
        throw LoopbackClientGone();
    if (error)
        std::rethrow_exception(error);
}

QCoro::Task<> HlsMediaRelaySession::servePlaylist(LoopbackHttpExchange *exchange,
    HttpRequest *source, Resource resource, QPointer<HlsMediaRelaySession> self)
{
    const QByteArray body = co_await source->readAll(kMaxPlaylistBytes);
    if (!self || m_disposed)
        throw LoopbackClientGone();
    const QString text = QString::fromUtf8(body);
    const HlsSupportReport report = HlsSupportReport::inspect(text);
    if (!report.isPlaylist)
        throw FormatError(u"Geçersiz HLS listesi."_s);
    // The first reason found is kept for the life of the session. It also ends copying into a
    // recording that is already open, because serveResource tests it for each segment.
    if (!m_blockReason) {
        const QString upper = text.toUpper();
        if (report.fragmentedMp4)
            m_blockReason = HlsRecordingBlockReason::FragmentedMp4;
        else if (report.keySystem && upper.contains(u"KEYFORMAT="))
            m_blockReason = HlsRecordingBlockReason::KeyFormat;
        else if (upper.contains(u"METHOD=SAMPLE-AES"))
            m_blockReason = HlsRecordingBlockReason::SampleAes;
        else if (report.encrypted)
            m_blockReason = HlsRecordingBlockReason::Encrypted;
    }
    const QString rewritten = rewritePlaylist(text, resource.uri, resource.alternate);
    exchange->setStatus(source->status());
    exchange->setHeader("content-type", "application/vnd.apple.mpegurl; charset=utf-8");
    const QByteArray out = rewritten.toUtf8();
    // The length is that of the rewritten text, which differs from the source's because the
    // addresses have changed.
    exchange->setHeader("content-length", QByteArray::number(out.size()));
    co_await exchange->write(out);
}

QCoro::Task<> HlsMediaRelaySession::serveResource(LoopbackHttpExchange *exchange,
    HttpRequest *source, Resource resource, QPointer<HlsMediaRelaySession> self)
{
    const int status = source->status();
    exchange->setStatus(status);
    for (const QByteArray &name : relay::forwardedHeaders()) {
        const QByteArray value = source->header(name);
        if (!value.isEmpty())
            exchange->setHeader(name, value);
    }
    const QByteArray length = source->header("content-length");
    if ((status == 200 || status == 206) && !length.isEmpty())
        exchange->setHeader("content-length", length);

    // Decided once, before the first byte is read, so a recording that starts in the middle of a
    // segment does not receive part of it.
    const bool tee = resource.type == ResourceType::Segment && resource.sequence
        && !resource.alternate && status >= 200 && status < 300 && m_sink.isOpen() && !m_blockReason
        && !m_appendedSequences.contains(*resource.sequence);
    std::unique_ptr<QFile> segment;
    if (tee) {
        QTemporaryDir folder(QDir::tempPath() + u"/vexa-hls-segment-XXXXXX"_s);
        // The folder has to outlive this local object, which would otherwise delete it at the end
        // of the block. From here on removeSegmentFolder does the deleting. If no folder or file
        // can be made, the segment is still served but not recorded.
        folder.setAutoRemove(false);
        if (folder.isValid()) {
            segment = std::make_unique<QFile>(folder.filePath(u"segment.ts"_s));
            if (!segment->open(QIODevice::WriteOnly)) {
                folder.remove();
                segment.reset();
            }
        }
    }
    bool complete = false;
    try {
        co_await exchange->flush();
        for (;;) {
            const QByteArrayView chunk = co_await source->readChunk();
            if (!self || m_disposed)
                throw LoopbackClientGone();
            if (chunk.isEmpty())
                break;
            if (segment)
                segment->write(chunk.data(), chunk.size());
            co_await exchange->write(chunk);
            if (!self)
                throw LoopbackClientGone();
        }
        complete = true;
    } catch (...) {
        // A transfer that breaks off leaves only part of a segment, so its file is dropped and the
        // recording receives whole ones.
        if (segment) {
            segment->close();
            removeSegmentFolder(segment->fileName());
        }
        throw;
    }
    if (segment && complete) {
        // Closing writes out buffered data, which must happen first because commitSegment may read
        // the file back at once.
        segment->close();
        commitSegment(*resource.sequence, segment->fileName());
    }
}

} // namespace vexa
