/*
 * Keeps one canned route per path and plays it when a request for that path arrives. The server
 * records the request, then sends a whole reply through Qt's responder, hands a chunked body to a
 * writer on the raw socket, or leaves the request unanswered. This runs on Qt's event loop, so a
 * test must keep the loop turning while it waits. UnansweredPort is separate: it uses plain POSIX
 * sockets and needs no event loop, since the kernel does the handshakes.
 */
#include "support/http_test_server.h"

#include <QAbstractHttpServer>
#include <QHostAddress>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace vexa::test {

// The kind decides which fields count: body serves Reply and Stall, pieces and gap serve Chunked,
// next serves Stream, and Silent uses none of them.
struct HttpTestServer::Route
{
    enum class Kind { Reply, Chunked, Stream, Stall, Silent };
    Kind kind = Kind::Reply;
    int status = 200;
    HttpHeaderList headers;
    QByteArray body;
    QList<QByteArray> pieces;
    std::chrono::milliseconds gap{ 1 };
    std::function<QByteArray()> next;
};

namespace {

// Level of unsent bytes in the socket at which pump stops asking for more; the buffer can exceed
// it by the last piece and its framing.
constexpr qint64 kDrainMark = 256 * 1024;

QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 301:
        return "Moved Permanently";
    case 302:
        return "Found";
    case 307:
        return "Temporary Redirect";
    case 404:
        return "Not Found";
    case 500:
        return "Internal Server Error";
    default:
        return "Status";
    }
}

// Ends with the blank line that closes the head, so a chunk can follow directly. The framing is
// chunked, so the given headers should not include a Content-Length.
QByteArray chunkHead(int status, const HttpHeaderList &headers)
{
    QByteArray head = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reasonPhrase(status)
        + "\r\nTransfer-Encoding: chunked\r\n";
    for (const auto &[name, value] : headers)
        head += name + ": " + value + "\r\n";
    return head + "\r\n";
}

// The size is written in hexadecimal: 26 bytes are announced as "1a". An empty piece would come
// out as the chunk that ends the body, so callers filter it out first.
QByteArray chunk(const QByteArray &piece)
{
    return QByteArray::number(piece.size(), 16) + "\r\n" + piece + "\r\n";
}

// Writes one body that is not sent in one piece; lives on its socket, so it
// ends with the connection.
class BodyWriter : public QObject
{
public:
    // Copies the route, so registering the path again does not disturb a body already under way.
    BodyWriter(QTcpSocket *socket, const HttpTestServer::Route &route)
        : QObject(socket)
        , m_socket(socket)
        , m_route(route)
    {
    }

    void start()
    {
        using Kind = HttpTestServer::Route::Kind;
        m_socket->write(chunkHead(m_route.status, m_route.headers));
        switch (m_route.kind) {
        case Kind::Chunked:
            // Sends the head on its own, before the first gap begins.
            m_socket->flush();
            // Single shot, as nextPiece starts it again after each write; the gap is thus counted
            // from the previous piece.
            m_timer.setSingleShot(true);
            connect(&m_timer, &QTimer::timeout, this, &BodyWriter::nextPiece);
            m_timer.start(m_route.gap);
            break;
        case Kind::Stream:
            // The signal refills the buffer as the socket drains; the direct call supplies the
            // first pieces without waiting for it.
            connect(m_socket, &QTcpSocket::bytesWritten, this, &BodyWriter::pump);
            pump();
            break;
        case Kind::Stall:
            if (!m_route.body.isEmpty())
                m_socket->write(chunk(m_route.body));
            // No closing chunk is written, so the client keeps expecting more.
            m_socket->flush();
            break;
        default:
            break;
        }
    }

private:
    void nextPiece()
    {
        // Two pieces take three ticks: one for each piece and a last one that ends the body. An
        // empty piece writes nothing and only adds another gap.
        if (m_index < m_route.pieces.size()) {
            const QByteArray &piece = m_route.pieces.at(m_index++);
            if (!piece.isEmpty())
                m_socket->write(chunk(piece));
            m_socket->flush();
            m_timer.start(m_route.gap);
            return;
        }
        m_socket->write("0\r\n\r\n");
        m_socket->flush();
    }

    void pump()
    {
        // The socket still reports written bytes while the last data drains; without this check
        // next() would be called again and a second end chunk written.
        if (m_done)
            return;
        while (m_socket->bytesToWrite() < kDrainMark) {
            const QByteArray piece = m_route.next();
            if (piece.isEmpty()) {
                m_done = true;
                m_socket->write("0\r\n\r\n");
                return;
            }
            m_socket->write(chunk(piece));
        }
    }

    QTcpSocket *m_socket;
    HttpTestServer::Route m_route;
    QTimer m_timer;
    qsizetype m_index = 0;
    bool m_done = false;
};

} // namespace

class HttpTestServer::Server : public QAbstractHttpServer
{
public:
    QHash<QString, Route> routes;
    QHash<QString, int> counts;
    QHash<QString, HttpHeaderList> lastHeaders;
    // Guarded pointers turn null when Qt deletes a socket, so old connections can stay in the
    // list.
    QList<QPointer<QTcpSocket>> sockets;

    // Replaces any earlier route for the same path.
    void add(const QString &path, Route route) { routes.insert(path, std::move(route)); }

protected:
    bool handleRequest(const QHttpServerRequest &request, QTcpSocket *socket) override
    {
        remember(socket);
        // Drops the query, so one route answers a path whatever its parameters. Counting comes
        // before the lookup, which means requests for unknown paths are recorded too.
        const QString path = request.url().path();
        counts[path] += 1;
        lastHeaders[path] = request.headers();
        const auto found = routes.constFind(path);
        // False makes Qt call missingHandler, which answers 404.
        if (found == routes.constEnd())
            return false;
        const Route &route = *found;
        switch (route.kind) {
        case Route::Kind::Reply: {
            QHttpServerResponder responder = makeResponder(request, socket);
            responder.writeStatusLine(QHttpServerResponder::StatusCode(route.status));
            // Lets the client find the end of the body while the connection stays open.
            responder.writeHeader("Content-Length", QByteArray::number(route.body.size()));
            for (const auto &[name, value] : route.headers)
                responder.writeHeader(name, value);
            responder.writeBody(route.body);
            break;
        }
        // Falls through to returning true, which tells Qt that the request is taken care of, so
        // nothing is sent.
        case Route::Kind::Silent:
            break;
        // Chunked, Stream and Stall; the writer belongs to the socket and is deleted with it.
        default:
            (new BodyWriter(socket, route))->start();
            break;
        }
        return true;
    }

    void missingHandler(const QHttpServerRequest &request, QTcpSocket *socket) override
    {
        QHttpServerResponder responder = makeResponder(request, socket);
        responder.write(QHttpServerResponder::StatusCode::NotFound);
    }

private:
    void remember(QTcpSocket *socket)
    {
        // A kept-alive connection brings several requests on one socket, which must be counted as
        // one connection.
        for (const QPointer<QTcpSocket> &known : std::as_const(sockets)) {
            if (known == socket)
                return;
        }
        sockets.append(socket);
    }
};

HttpTestServer::HttpTestServer(QObject *parent)
    : QObject(parent)
    , m_server(std::make_unique<Server>())
{
    // Port 0 lets the system choose a free port, so parallel test runs do not collide.
    m_server->listen(QHostAddress::LocalHost, 0);
}

// Defined here because the unique_ptr needs the complete Server type to delete it.
HttpTestServer::~HttpTestServer() = default;

quint16 HttpTestServer::port() const
{
    const QList<quint16> ports = m_server->serverPorts();
    return ports.isEmpty() ? 0 : ports.first();
}

QUrl HttpTestServer::url(const QString &pathAndQuery) const
{
    return QUrl(u"http://127.0.0.1:"_s + QString::number(port()) + pathAndQuery);
}

void HttpTestServer::reply(const QString &path, QByteArray body, int status, HttpHeaderList headers)
{
    Route route;
    route.kind = Route::Kind::Reply;
    route.status = status;
    route.body = std::move(body);
    route.headers = std::move(headers);
    m_server->add(path, std::move(route));
}

void HttpTestServer::redirect(const QString &path, const QUrl &target, int status)
{
    reply(path, {}, status, { { "Location", target.toEncoded() } });
}

void HttpTestServer::chunked(const QString &path, QList<QByteArray> pieces,
    std::chrono::milliseconds gap, int status, HttpHeaderList headers)
{
    Route route;
    route.kind = Route::Kind::Chunked;
    route.status = status;
    route.pieces = std::move(pieces);
    route.gap = gap;
    route.headers = std::move(headers);
    m_server->add(path, std::move(route));
}

void HttpTestServer::stream(
    const QString &path, std::function<QByteArray()> next, int status, HttpHeaderList headers)
{
    Route route;
    route.kind = Route::Kind::Stream;
    route.status = status;
    // Every request calls its own copy of this function: state captured by value starts afresh
    // each time, while state captured by reference carries on.
    route.next = std::move(next);
    route.headers = std::move(headers);
    m_server->add(path, std::move(route));
}

void HttpTestServer::stall(const QString &path, QByteArray firstBytes, int status)
{
    Route route;
    route.kind = Route::Kind::Stall;
    route.status = status;
    route.body = std::move(firstBytes);
    m_server->add(path, std::move(route));
}

void HttpTestServer::silent(const QString &path)
{
    Route route;
    route.kind = Route::Kind::Silent;
    m_server->add(path, std::move(route));
}

int HttpTestServer::requestCount(const QString &path) const
{
    return m_server->counts.value(path);
}

HttpHeaderList HttpTestServer::lastRequestHeaders(const QString &path) const
{
    return m_server->lastHeaders.value(path);
}

int HttpTestServer::openConnections() const
{
    int open = 0;
    // Only sockets that have sent a request are known here; a client that merely connected is not
    // counted.
    for (const QPointer<QTcpSocket> &socket : std::as_const(m_server->sockets)) {
        if (socket && socket->state() == QAbstractSocket::ConnectedState)
            ++open;
    }
    return open;
}

namespace {

// Starts a non-blocking connect and reports whether the handshake completed
// within the wait.
bool connectWithin(int fd, const sockaddr_in &address, int waitMs)
{
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    if (::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0)
        return true;
    // The connect is normally still in progress here; the socket becomes writable once it is
    // decided either way.
    pollfd entry{ fd, POLLOUT, 0 };
    if (::poll(&entry, 1, waitMs) <= 0)
        return false;
    // A refused connection also counts as writable, so the socket's error value has to tell
    // success from failure.
    int error = 0;
    socklen_t length = sizeof error;
    ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length);
    return error == 0;
}

} // namespace

UnansweredPort::UnansweredPort()
{
    m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    // On failure the port stays 0 and isStalling() stays false, so tests can skip.
    if (::bind(m_listener, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0
        || ::listen(m_listener, 0) != 0)
        return;
    // Reads back the port the system chose; the fillers below connect to this same address.
    socklen_t length = sizeof address;
    ::getsockname(m_listener, reinterpret_cast<sockaddr *>(&address), &length);
    m_port = ntohs(address.sin_port);
    // The queue holds a connection or two; once it is full the kernel drops
    // further handshakes, and nobody ever accepts.
    for (int attempt = 0; attempt < 8; ++attempt) {
        const int filler = ::socket(AF_INET, SOCK_STREAM, 0);
        // Kept open whether it connected or not, because a completed connection occupies the queue
        // only while nobody takes it away.
        m_fillers.append(filler);
        // The first handshake unanswered for 200 ms shows that the queue is full. If all eight
        // attempts connect, the port is reported as not stalling.
        if (!connectWithin(filler, address, 200)) {
            m_stalling = true;
            break;
        }
    }
}

UnansweredPort::~UnansweredPort()
{
    for (int fd : std::as_const(m_fillers))
        ::close(fd);
    if (m_listener >= 0)
        ::close(m_listener);
}

QUrl UnansweredPort::url(const QString &pathAndQuery) const
{
    return QUrl(u"http://127.0.0.1:"_s + QString::number(m_port) + pathAndQuery);
}

} // namespace vexa::test
