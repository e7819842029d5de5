/*
 * Answers HTTP requests on the loopback interface from a table of handlers keyed by path, and
 * records what was asked. Each request is copied into a FixtureRequest, logged, and only then
 * matched to a handler, so the log also holds requests that nothing answered. A test registers its
 * handlers first, builds addresses with url() and reads the log afterwards.
 */
#include "fixture_server.h"

#include <QAbstractHttpServer>
#include <QHostAddress>
#include <QHttpServerRequest>
#include <QHttpServerResponder>

using namespace Qt::StringLiterals;

namespace vexa::test {

QByteArray FixtureRequest::header(const QByteArray &name) const
{
    // The first match wins when a name repeats. An absent header gives an empty value, the same as
    // one sent empty.
    for (const auto &[key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

class FixtureServer::Server : public QAbstractHttpServer
{
public:
    QHash<QString, Handler> handlers;
    QList<FixtureRequest> seen;

protected:
    bool handleRequest(const QHttpServerRequest &request, QTcpSocket *socket) override
    {
        FixtureRequest received;
        switch (request.method()) {
        case QHttpServerRequest::Method::Post:
            received.method = "POST";
            break;
        case QHttpServerRequest::Method::Get:
            received.method = "GET";
            break;
        default:
            received.method = "OTHER";
            break;
        }
        // path() leaves the query out, so /a?x=1 is looked up under /a.
        received.path = request.url().path();
        received.query = request.query();
        received.headers = request.headers();
        received.body = request.body();
        seen.append(received);
        const auto found = handlers.constFind(received.path);
        // Returning false makes QAbstractHttpServer call missingHandler(), which answers 404.
        if (found == handlers.constEnd())
            return false;
        const FixtureReply reply = (*found)(received);
        QHttpServerResponder responder = makeResponder(request, socket);
        responder.writeStatusLine(QHttpServerResponder::StatusCode(reply.status));
        responder.writeHeader("Content-Length", QByteArray::number(reply.body.size()));
        for (const auto &[name, value] : reply.headers)
            responder.writeHeader(name, value);
        responder.writeBody(reply.body);
        return true;
    }

    void missingHandler(const QHttpServerRequest &request, QTcpSocket *socket) override
    {
        makeResponder(request, socket).write(QHttpServerResponder::StatusCode::NotFound);
    }
};

FixtureServer::FixtureServer()
    : m_server(std::make_unique<Server>())
{
    // Port 0 lets the system pick a free port, so several servers can run side by side in one
    // test.
    m_server->listen(QHostAddress::LocalHost, 0);
}

// Defined here because unique_ptr needs the complete Server type to delete it, and the header only
// declares that type.
FixtureServer::~FixtureServer() = default;

quint16 FixtureServer::port() const
{
    const QList<quint16> ports = m_server->serverPorts();
    return ports.isEmpty() ? 0 : ports.first();
}

QUrl FixtureServer::url(const QString &pathAndQuery) const
{
    return QUrl(u"http://127.0.0.1:"_s + QString::number(port()) + pathAndQuery);
}

void FixtureServer::on(const QString &path, Handler handler)
{
    // Registering a path again replaces its handler.
    m_server->handlers.insert(path, std::move(handler));
}

void FixtureServer::json(const QString &path, QByteArray body, int status)
{
    on(path, [body, status](const FixtureRequest &) {
        return FixtureReply{ status, body, { { "Content-Type", "application/json" } } };
    });
}

QList<FixtureRequest> FixtureServer::requests(const QString &path) const
{
    QList<FixtureRequest> matching;
    for (const FixtureRequest &request : std::as_const(m_server->seen)) {
        if (request.path == path)
            matching.append(request);
    }
    return matching;
}

QList<FixtureRequest> FixtureServer::allRequests() const
{
    return m_server->seen;
}

} // namespace vexa::test
