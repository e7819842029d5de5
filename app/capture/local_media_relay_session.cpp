#include "capture/local_media_relay_session.h"

#include <QNetworkRequest>

#include <exception>

using namespace Qt::StringLiterals;

namespace vexa {

LocalMediaRelaySession::LocalMediaRelaySession(QUrl source, const MediaRelayOptions &options)
    : m_source(std::move(source))
    , m_options(options)
    , m_client(std::make_shared<QNetworkAccessManager>())
{
    m_server = std::make_unique<LoopbackHttpServer>(
        [this](LoopbackHttpExchange *exchange) { return handleRequest(exchange); });
    // A server that can no longer accept ends the relay.
    connect(m_server.get(), &LoopbackHttpServer::failed, this, [this] { disposeNow(); });
}

LocalMediaRelaySession::~LocalMediaRelaySession()
{
    // Handlers still running find the relay gone and end by themselves.
    disposeNow();
}

MediaRelaySourceKind LocalMediaRelaySession::classify(const QUrl &address)
{
    const QString scheme = address.scheme().toLower();
    if (scheme != u"http"_s && scheme != u"https"_s)
        return MediaRelaySourceKind::Unsupported;
    return isProbableHlsUri(address) ? MediaRelaySourceKind::Hls : MediaRelaySourceKind::Direct;
}

bool LocalMediaRelaySession::isProbableHlsUri(const QUrl &address)
{
    const QString path = address.path().toLower();
    return path.endsWith(u".m3u8"_s) || path.endsWith(u".m3u"_s);
}

std::unique_ptr<LocalMediaRelaySession> LocalMediaRelaySession::start(
    const QUrl &sourceUri, const MediaRelayOptions &options)
{
    switch (classify(sourceUri)) {
    case MediaRelaySourceKind::Hls:
        throw MediaRelayUnsupportedError(u"HLS kaynağı playlist-aware relay gerektiriyor."_s);
    case MediaRelaySourceKind::Unsupported:
        throw MediaRelayArgumentError(u"sourceUri"_s, u"HTTP(S) gerekli."_s);
    case MediaRelaySourceKind::Direct:
        break;
    }
    return std::unique_ptr<LocalMediaRelaySession>(new LocalMediaRelaySession(sourceUri, options));
}

QUrl LocalMediaRelaySession::playbackUri() const
{
    return m_server->url({ u"stream"_s });
}

QCoro::Task<> LocalMediaRelaySession::startRecording(QString file)
{
    if (m_disposed)
        throw MediaRelayStateError(u"Relay kapatıldı."_s);
    if (!m_sink.isOpen())
        m_sink.open(file);
    co_return;
}

QCoro::Task<MediaRelayRecording> LocalMediaRelaySession::stopRecording()
{
    if (!m_sink.isOpen())
        throw MediaRelayStateError(u"Kayıt başlatılmadı."_s);
    // Writes are synchronous, so nothing is pending here.
    co_return m_sink.close();
}

QCoro::Task<> LocalMediaRelaySession::dispose()
{
    disposeNow();
    co_return;
}

void LocalMediaRelaySession::disposeNow()
{
    if (m_disposed)
        return;
    m_disposed = true;
    if (m_sink.isOpen())
        m_sink.close();
    if (m_activeSource)
        m_activeSource->abort();
    if (m_activeRequest)
        m_activeRequest->abort();
    m_server->close();
}

void LocalMediaRelaySession::engineGone()
{
    // A source that sends nothing would otherwise hold its transfer until
    // the idle limit.
    if (sender() == m_activeRequest && m_activeSource)
        m_activeSource->abort();
}

QCoro::Task<> LocalMediaRelaySession::handleRequest(LoopbackHttpExchange *exchange)
{
    if (m_disposed) {
        co_await exchange->respond(503);
        co_return;
    }
    const QStringList &segments = exchange->pathSegments();
    if (segments.size() != 2 || segments[1] != u"stream"_s) {
        co_await exchange->respond(404);
        co_return;
    }
    if (exchange->method() != "GET" && !exchange->isHead()) {
        co_await exchange->respond(405);
        co_return;
    }

    // The engine reconnects when it seeks or retries: the newest request
    // wins and the transfer of the old one ends. A HEAD request streams
    // nothing and leaves the running one alone.
    const bool streams = !exchange->isHead();
    const quint64 generation = streams ? ++m_generation : 0;
    if (streams && m_activeSource)
        m_activeSource->abort();
    if (streams && m_activeRequest)
        m_activeRequest->abort();

    QPointer<LocalMediaRelaySession> self(this);
    // Kept by this frame: replies of the manager live until the request ends.
    std::shared_ptr<QNetworkAccessManager> client = m_client;
    QNetworkRequest request(m_source);
    // Bodies pass through exactly as the source sends them.
    request.setRawHeader("Accept-Encoding", "identity");
    const QByteArray range = exchange->header("range");
    if (!range.isEmpty())
        request.setRawHeader("Range", range);
    HttpRequest source(client.get(), request, m_options.limits, relay::sourceFailureTexts());
    if (streams) {
        m_activeRequest = exchange;
        m_activeSource = &source;
        connect(exchange, &LoopbackHttpExchange::gone, this, &LocalMediaRelaySession::engineGone);
    }

    bool sourceFailed = false;
    std::exception_ptr error;
    try {
        co_await serve(exchange, &source, self);
    } catch (const HttpFailure &) {
        sourceFailed = true;
    } catch (...) {
        error = std::current_exception();
    }
    if (self && streams && m_generation == generation) {
        m_activeSource = nullptr;
        m_activeRequest = nullptr;
    }
    if (sourceFailed && !exchange->headSent() && !exchange->isGone()) {
        co_await exchange->respond(502, "Kaynak akışı açılamadı."_ba);
        co_return;
    }
    if (sourceFailed)
        throw LoopbackClientGone();
    if (error)
        std::rethrow_exception(error);
}

QCoro::Task<> LocalMediaRelaySession::serve(
    LoopbackHttpExchange *exchange, HttpRequest *source, QPointer<LocalMediaRelaySession> self)
{
    co_await source->waitForHead();
    if (!self || m_disposed)
        throw LoopbackClientGone();
    if (relay::isHlsContentType(source->header("content-type"))) {
        co_await exchange->respond(415, "HLS playlist-aware relay gerektiriyor."_ba);
        co_return;
    }
    const int status = source->status();
    exchange->setStatus(status);
    for (const QByteArray &name : relay::forwardedHeaders()) {
        const QByteArray value = source->header(name);
        if (!value.isEmpty())
            exchange->setHeader(name, value);
    }
    // With the length the engine knows the size and can seek.
    const QByteArray length = source->header("content-length");
    if ((status == 200 || status == 206) && !length.isEmpty())
        exchange->setHeader("content-length", length);
    co_await exchange->flush();
    if (exchange->isHead())
        co_return;
    for (;;) {
        const QByteArrayView chunk = co_await source->readChunk();
        if (!self || m_disposed)
            throw LoopbackClientGone();
        if (chunk.isEmpty())
            break;
        // The file gets each piece before the engine does, so the engine
        // never runs ahead of the recording.
        if (m_sink.isOpen())
            m_sink.append(chunk);
        co_await exchange->write(chunk);
        if (!self)
            throw LoopbackClientGone();
    }
}

} // namespace vexa
