#pragma once

// A loopback HTTP peer for the online services' tests: each path answers
// through a handler that sees the whole request (method, query, headers,
// body), and every request is kept for the test to inspect.

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>
#include <QUrlQuery>

#include <functional>
#include <memory>

namespace vexa::test {

struct FixtureRequest
{
    QByteArray method;
    QString path;
    QUrlQuery query;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;

    QByteArray header(const QByteArray &name) const;
};

struct FixtureReply
{
    int status = 200;
    QByteArray body;
    QList<QPair<QByteArray, QByteArray>> headers;
};

class FixtureServer
{
public:
    using Handler = std::function<FixtureReply(const FixtureRequest &)>;

    FixtureServer();
    ~FixtureServer();

    quint16 port() const;
    QUrl url(const QString &pathAndQuery = {}) const;

    void on(const QString &path, Handler handler);
    void json(const QString &path, QByteArray body, int status = 200);

    QList<FixtureRequest> requests(const QString &path) const;
    QList<FixtureRequest> allRequests() const;

private:
    class Server;
    std::unique_ptr<Server> m_server;
};

} // namespace vexa::test
