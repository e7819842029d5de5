#pragma once

// Loopback HTTP peers for client tests.
//
// HttpTestServer listens on 127.0.0.1 on a free port and answers each path
// with one canned behaviour: a whole reply with any status and headers, a
// redirect, a chunked body split wherever the test likes (inside a UTF-8
// sequence, between CR and LF), a body streamed as the socket drains (large
// bodies never sit whole in memory), a head followed by a stalled body, or no
// answer at all. Requests are parsed by Qt's HTTP server; only bodies that
// must trickle or stall are written to the socket directly. Unknown paths
// answer 404. Every connection is closed when the server is destroyed.
//
//     HttpTestServer server;
//     server.chunked(u"/list.m3u"_s, {"#EXTM3U\r", "\n#EXTINF:-1,Ka\xC3", "\xA7ak\n"});
//     fetch(server.url(u"/list.m3u"_s));
//     QCOMPARE(server.requestCount(u"/list.m3u"_s), 1);
//
// UnansweredPort is a loopback port whose TCP handshake never completes, for
// connect time limits.

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>

namespace vexa::test {

using HttpHeaderList = QList<QPair<QByteArray, QByteArray>>;

class HttpTestServer : public QObject
{
    Q_OBJECT
public:
    explicit HttpTestServer(QObject *parent = nullptr);
    ~HttpTestServer() override;

    quint16 port() const;
    // http://127.0.0.1:<port> followed by pathAndQuery, e.g. u"/get.php?type=m3u"_s.
    QUrl url(const QString &pathAndQuery) const;

    // The whole reply at once, with Content-Length.
    void reply(const QString &path, QByteArray body, int status = 200, HttpHeaderList headers = {});
    // A status 3xx with a Location header pointing at target.
    void redirect(const QString &path, const QUrl &target, int status = 302);
    // Transfer-Encoding: chunked; each piece is one chunk, written on its own
    // and flushed, with gap between pieces, so the client reads them apart.
    void chunked(const QString &path, QList<QByteArray> pieces,
        std::chrono::milliseconds gap = std::chrono::milliseconds(1), int status = 200,
        HttpHeaderList headers = {});
    // A chunked body pulled from next() whenever the socket has drained below
    // 256 KiB; an empty piece ends the body.
    void stream(const QString &path, std::function<QByteArray()> next, int status = 200,
        HttpHeaderList headers = {});
    // The head (chunked) and the given first body bytes, then nothing more;
    // the connection stays open until the client gives up.
    void stall(const QString &path, QByteArray firstBytes = {}, int status = 200);
    // Reads the request and never answers, not even the status line.
    void silent(const QString &path);

    // Requests received for path (query ignored), answered or not.
    int requestCount(const QString &path) const;
    // Headers of the latest request for path, names as sent.
    HttpHeaderList lastRequestHeaders(const QString &path) const;
    // Client connections that are still open.
    int openConnections() const;

    struct Route;

private:
    class Server;
    std::unique_ptr<Server> m_server;
};

// A port on 127.0.0.1 that accepts no connection: its listen queue is kept
// full, so a client's handshake is never answered.
class UnansweredPort
{
public:
    UnansweredPort();
    ~UnansweredPort();
    UnansweredPort(const UnansweredPort &) = delete;
    UnansweredPort &operator=(const UnansweredPort &) = delete;

    quint16 port() const { return m_port; }
    QUrl url(const QString &pathAndQuery) const;
    // False where the platform completes handshakes regardless; tests skip then.
    bool isStalling() const { return m_stalling; }

private:
    int m_listener = -1;
    QList<int> m_fillers;
    quint16 m_port = 0;
    bool m_stalling = false;
};

} // namespace vexa::test
