/*
 * Turns each accepted loopback connection into one exchange, parses its request head and runs a
 * coroutine that writes the answer no faster than the client reads. Control goes from
 * acceptPending through readHead and the requestReady signal to dispatch, which starts
 * serveExchange with the handler. Writes park the coroutine in drain until a socket signal calls
 * wake, and a lost connection resumes it the same way so that it can throw. An exchange holds a
 * single waiter, so just one write, flush or finish may be pending on it at a time.
 */
#include "capture/loopback_http_server.h"

#include "core/detached_task.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

#include <openssl/rand.h>

#include <utility>

using namespace Qt::StringLiterals;

namespace vexa {
namespace {

// A request head larger than this is not from a media engine.
constexpr qsizetype kMaxHeadBytes = 64 * 1024;

QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 206:
        return "Partial Content";
    case 400:
        return "Bad Request";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 409:
        return "Conflict";
    case 415:
        return "Unsupported Media Type";
    case 416:
        return "Range Not Satisfiable";
    case 500:
        return "Internal Server Error";
    case 502:
        return "Bad Gateway";
    case 503:
        return "Service Unavailable";
    default:
        return "Status";
    }
}

// Has the shape of a handler, so a refused request runs through serveExchange and gets the same
// clean-up as a served one.
QCoro::Task<> answerNotFound(LoopbackHttpExchange *exchange)
{
    co_await exchange->respond(404);
}

// Owns the exchange for the handler's whole run, so a waiting write never
// outlives the object it waits on.
QCoro::Task<> serveExchange(LoopbackHttpServer::Handler handler, LoopbackHttpExchange *exchange)
{
    // A catch block cannot contain co_await, so the blocks only record the failure and the answer
    // is sent after them.
    bool failed = false;
    try {
        co_await handler(exchange);
    } catch (const LoopbackClientGone &) {
        failed = true;
    } catch (const std::exception &error) {
        qWarning("loopback request failed: %s", error.what());
        failed = true;
    }
    // A 500 is possible only while no head has gone out. After that the status is fixed, and
    // cutting the connection is the one way left to show the failure.
    if (failed && !exchange->headSent() && !exchange->isGone()) {
        try {
            co_await exchange->respond(500);
        } catch (const LoopbackClientGone &) {
        }
    } else if (failed) {
        exchange->abort();
    } else {
        try {
            co_await exchange->finish();
        } catch (const LoopbackClientGone &) {
        }
    }
    exchange->abort();
    // This coroutine may be running inside a signal or a queued call of the exchange itself, so
    // the deletion is left to the event loop.
    exchange->deleteLater();
}

} // namespace

QString randomPathToken()
{
    QByteArray bytes(24, Qt::Uninitialized);
    // The array starts uninitialised. A failed generator ends the process here, so its contents
    // never become a token.
    if (RAND_bytes(reinterpret_cast<unsigned char *>(bytes.data()), int(bytes.size())) != 1)
        qFatal("the system's secure random generator failed");
    return QString::fromLatin1(
        bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

LoopbackHttpExchange::LoopbackHttpExchange(QTcpSocket *socket)
    : m_socket(socket)
{
    // The exchange takes the socket over from the listening server, and the socket is deleted
    // along with it.
    socket->setParent(this);
    connect(socket, &QTcpSocket::readyRead, this, &LoopbackHttpExchange::readHead);
    connect(socket, &QTcpSocket::bytesWritten, this, &LoopbackHttpExchange::wake);
    connect(socket, &QTcpSocket::disconnected, this, &LoopbackHttpExchange::markGone);
    connect(socket, &QTcpSocket::errorOccurred, this, &LoopbackHttpExchange::markGone);
}

LoopbackHttpExchange::~LoopbackHttpExchange()
{
    // The socket is a child and dies only in the QObject base destructor, when the members here
    // are already destroyed. Cutting its signals first keeps a late one from reaching them.
    if (m_socket)
        m_socket->disconnect(this);
}

QByteArray LoopbackHttpExchange::header(QByteArrayView name) const
{
    // With a repeated header the first one wins.
    for (const auto &[key, value] : m_requestHeaders) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

// Tells a header sent with an empty value from one that is absent, which header() cannot do.
bool LoopbackHttpExchange::hasHeader(QByteArrayView name) const
{
    for (const auto &header : m_requestHeaders) {
        if (header.first.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

void LoopbackHttpExchange::setHeader(const QByteArray &name, const QByteArray &value)
{
    // Names are kept in lower case because sendHead compares them with lower-case literals.
    // Setting a name again replaces its value.
    const QByteArray lower = name.toLower();
    for (auto &header : m_headers) {
        if (header.first == lower) {
            header.second = value;
            return;
        }
    }
    m_headers.append({ lower, value });
}

void LoopbackHttpExchange::readHead()
{
    if (m_parsed) {
        // A body or a pipelined request; neither is served.
        m_socket->readAll();
        return;
    }
    // The head may arrive in several pieces, so they collect here until the blank line shows up.
    m_buffer += m_socket->readAll();
    const qsizetype end = m_buffer.indexOf("\r\n\r\n");
    if (end < 0) {
        // The abort comes while m_method is still empty, so the disconnected handler set up in
        // acceptPending deletes the exchange.
        if (m_buffer.size() > kMaxHeadBytes)
            abort();
        return;
    }
    m_parsed = true;
    const QByteArray head = m_buffer.left(end);
    m_buffer.clear();
    if (!parseHead(head)) {
        // parseHead may have stored the method before it failed. An empty method means that no
        // handler owns the exchange.
        m_method.clear();
        Q_EMIT failed();
        return;
    }
    Q_EMIT requestReady();
}

bool LoopbackHttpExchange::parseHead(const QByteArray &head)
{
    const QList<QByteArray> lines = head.split('\n');
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    if (requestLine.size() != 3 || !requestLine[2].startsWith("HTTP/1."))
        return false;
    m_method = requestLine[0];
    QByteArray target = requestLine[1];
    const qsizetype query = target.indexOf('?');
    if (query >= 0)
        target.truncate(query);
    if (!target.startsWith('/'))
        return false;
    // The path is split before it is decoded, so an encoded slash stays inside its segment:
    // "/tok/a%2Fb?x=1" gives "tok" and "a/b". A bare "/" gives one empty segment.
    const QList<QByteArray> parts = target.mid(1).split('/');
    for (const QByteArray &part : parts)
        m_segments.append(QString::fromUtf8(QByteArray::fromPercentEncoding(part)));
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        const qsizetype colon = line.indexOf(':');
        // A line without a colon, or with nothing before it, is skipped and does not fail the
        // request.
        if (colon <= 0)
            continue;
        m_requestHeaders.append({ line.left(colon).trimmed(), line.mid(colon + 1).trimmed() });
    }
    return true;
}

void LoopbackHttpExchange::markGone()
{
    if (m_gone)
        return;
    // Set before wake, so the resumed drain sees it and throws. Disconnect, error and abort can
    // all lead here for one connection, yet gone is emitted once.
    m_gone = true;
    wake();
    Q_EMIT gone();
}

void LoopbackHttpExchange::wake()
{
    // Many bytesWritten signals may come before the event loop runs, and one queued call answers
    // them all.
    if (!m_waiter || m_wakePosted)
        return;
    // Resumed from the event loop, never from inside a socket signal, so the
    // handler may drop the socket safely.
    m_wakePosted = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // The flag and the waiter are both cleared before resuming, because the coroutine may
            // wait again at once and needs a fresh wake-up for that.
            m_wakePosted = false;
            if (auto waiter = std::exchange(m_waiter, {}))
                waiter.resume();
        },
        Qt::QueuedConnection);
}

void LoopbackHttpExchange::sendHead()
{
    if (m_headSent || m_gone)
        return;
    m_headSent = true;
    // The body is chunked unless a valid length is set: "500" gives a fixed length, while "abc" or
    // "-1" falls back to chunks and the header is left out below.
    m_chunked = true;
    for (const auto &[name, value] : std::as_const(m_headers)) {
        if (name == "content-length") {
            bool ok = false;
            m_contentLength = value.toLongLong(&ok);
            m_chunked = !ok || m_contentLength < 0;
            if (m_chunked)
                m_contentLength = -1;
        }
    }
    QByteArray head
        = "HTTP/1.1 " + QByteArray::number(m_status) + ' ' + reasonPhrase(m_status) + "\r\n";
    for (const auto &[name, value] : std::as_const(m_headers)) {
        // Both depend on how this class frames the body and ends the connection, so values set by
        // a handler are ignored.
        if (name == "transfer-encoding" || name == "connection")
            continue;
        if (name == "content-length" && m_chunked)
            continue;
        head += name + ": " + value + "\r\n";
    }
    if (m_chunked && !isHead())
        head += "transfer-encoding: chunked\r\n";
    head += "connection: close\r\n\r\n";
    m_socket->write(head);
}

QCoro::Task<> LoopbackHttpExchange::write(QByteArrayView data)
{
    if (m_gone)
        throw LoopbackClientGone();
    sendHead();
    // An empty chunk would mark the end of a chunked body, so empty data must not reach the code
    // below.
    if (isHead() || data.isEmpty())
        co_return;
    if (m_chunked) {
        // The chunk size is written in hexadecimal: 300 bytes are announced as "12c".
        m_socket->write(QByteArray::number(data.size(), 16) + "\r\n");
        m_socket->write(data.data(), data.size());
        m_socket->write("\r\n", 2);
    } else {
        // Never sends more than was announced. With a length of 1000 and 900 bytes written, a
        // piece of 300 sends 100 and drops the rest.
        const qint64 room = m_contentLength - m_bodyWritten;
        const qint64 count = std::min<qint64>(room, data.size());
        if (count > 0)
            m_socket->write(data.data(), count);
        m_bodyWritten += std::max<qint64>(count, 0);
    }
    co_await drain();
}

QCoro::Task<> LoopbackHttpExchange::flush()
{
    if (m_gone)
        throw LoopbackClientGone();
    sendHead();
    co_await drain();
}

QCoro::Task<> LoopbackHttpExchange::drain()
{
    // One wake-up may report only part of the data, so the amount is checked again each time. No
    // event loop runs between the check and the suspension, so no signal is missed there.
    while (!m_gone && m_socket->bytesToWrite() > 0)
        co_await Wait{ this };
    if (m_gone)
        throw LoopbackClientGone();
}

QCoro::Task<> LoopbackHttpExchange::respond(int status, QByteArray body, QByteArray contentType)
{
    setStatus(status);
    // The length is that of the body for HEAD as well, although write then sends none of it.
    setHeader("content-length", QByteArray::number(body.size()));
    if (!body.isEmpty())
        setHeader("content-type", contentType);
    sendHead();
    co_await write(body);
}

QCoro::Task<> LoopbackHttpExchange::finish()
{
    if (m_finished || m_gone)
        co_return;
    m_finished = true;
    sendHead();
    // If 1000 bytes were announced and 600 written, a normal close would come too early, so the
    // connection is dropped.
    if (!isHead() && !m_chunked && m_bodyWritten < m_contentLength) {
        abort();
        co_return;
    }
    if (m_chunked && !isHead())
        m_socket->write("0\r\n\r\n");
    // serveExchange aborts the socket right after this returns, which would discard anything still
    // unsent.
    co_await drain();
    m_socket->disconnectFromHost();
}

void LoopbackHttpExchange::abort()
{
    if (m_socket && m_socket->state() != QAbstractSocket::UnconnectedState)
        m_socket->abort();
    // Needed even after the socket's abort, since a socket that was already unconnected emits no
    // signal to lead here.
    markGone();
}

LoopbackHttpServer::LoopbackHttpServer(Handler handler, QObject *parent)
    : QObject(parent)
    , m_handler(std::move(handler))
    , m_server(new QTcpServer(this))
    , m_token(randomPathToken())
{
    if (!m_server->listen(QHostAddress::LocalHost, 0))
        throw AppError(u"Yerel oynatma sunucusu başlatılamadı."_s);
    m_port = m_server->serverPort();
    connect(m_server, &QTcpServer::newConnection, this, &LoopbackHttpServer::acceptPending);
    connect(m_server, &QTcpServer::acceptError, this, &LoopbackHttpServer::failed);
}

LoopbackHttpServer::~LoopbackHttpServer()
{
    close();
}

QUrl LoopbackHttpServer::url(const QStringList &segments) const
{
    QUrl url;
    url.setScheme(u"http"_s);
    url.setHost(u"127.0.0.1"_s);
    url.setPort(m_port);
    QString path = u"/"_s + m_token;
    // Each segment is encoded on its own, so a slash within one becomes "%2F" and parseHead
    // restores it.
    for (const QString &segment : segments)
        path += u'/' + QString::fromLatin1(QUrl::toPercentEncoding(segment));
    url.setPath(path, QUrl::TolerantMode);
    return url;
}

bool LoopbackHttpServer::isListening() const
{
    return m_server->isListening();
}

void LoopbackHttpServer::close()
{
    m_server->close();
    // The list is taken out first, so the loop stays valid whatever the gone signals set off.
    // Handlers still running delete their exchanges themselves.
    const auto exchanges = std::exchange(m_exchanges, {});
    for (const auto &exchange : exchanges) {
        if (exchange)
            exchange->abort();
    }
}

void LoopbackHttpServer::acceptPending()
{
    while (QTcpSocket *socket = m_server->nextPendingConnection()) {
        // Only the engine on this machine, through the address we hand out.
        if (socket->peerAddress() != QHostAddress(QHostAddress::LocalHost)) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        auto *exchange = new LoopbackHttpExchange(socket);
        // Deleted exchanges leave null pointers behind, which are cleared out at each new
        // connection.
        m_exchanges.removeAll(nullptr);
        m_exchanges.append(exchange);
        connect(exchange, &LoopbackHttpExchange::requestReady, this,
            [this, exchange] { dispatch(exchange); });
        connect(exchange, &LoopbackHttpExchange::failed, exchange, [exchange] {
            exchange->abort();
            exchange->deleteLater();
        });
        // A client that leaves before its request is complete.
        connect(socket, &QTcpSocket::disconnected, exchange, [exchange] {
            // Once a request is parsed the method is set, and from then on serveExchange does the
            // deleting.
            if (exchange->m_method.isEmpty())
                exchange->deleteLater();
        });
    }
}

void LoopbackHttpServer::dispatch(LoopbackHttpExchange *exchange)
{
    const QStringList &segments = exchange->pathSegments();
    // The token stays in the list, so a handler finds its own path from index 1 on.
    if (segments.isEmpty() || segments.first() != m_token) {
        runDetached(serveExchange(answerNotFound, exchange));
        return;
    }
    runDetached(serveExchange(m_handler, exchange));
}

} // namespace vexa
