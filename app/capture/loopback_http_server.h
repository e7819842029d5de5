#pragma once

// A small HTTP/1.1 server on 127.0.0.1 for the media engine: the stream and
// HLS relays and the SMB file server. Qt's HTTP server of our Qt version
// cannot stream a body with back-pressure, so this one parses the request
// head itself and hands each request to a coroutine that writes the answer
// piece by piece. Every address carries a random path token; a request for
// another token, or from a peer other than 127.0.0.1, is refused before any
// handler sees it. One request per connection ("connection: close").

#include "core/app_error.h"

#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <coroutine>
#include <exception>
#include <functional>

class QTcpServer;
class QTcpSocket;

namespace vexa {

// 24 bytes of a cryptographically secure generator as unpadded URL-safe
// Base64: 32 characters.
QString randomPathToken();

// The engine closed its connection, or the server dropped it; the answer
// cannot go on.
class LoopbackClientGone : public std::exception
{
public:
    const char *what() const noexcept override { return "loopback client gone"; }
};

// One request and its answer. Lives until its handler ends; the server then
// finishes the answer (or drops the connection when the handler failed after
// the head went out) and deletes it.
class LoopbackHttpExchange : public QObject
{
    Q_OBJECT
public:
    ~LoopbackHttpExchange() override;

    QByteArray method() const { return m_method; }
    bool isHead() const { return m_method == "HEAD"; }
    // The decoded path segments after the leading "/": "/a/b" gives a, b.
    const QStringList &pathSegments() const { return m_segments; }
    // The value of a request header (name compared case-insensitively), empty
    // when absent.
    QByteArray header(QByteArrayView name) const;
    bool hasHeader(QByteArrayView name) const;

    // Before the head is sent. Without a "content-length" header the body is
    // sent in chunked encoding.
    void setStatus(int status) { m_status = status; }
    int status() const { return m_status; }
    void setHeader(const QByteArray &name, const QByteArray &value);
    bool headSent() const { return m_headSent; }
    bool isGone() const { return m_gone; }

    // Writes the head now (the first write does it otherwise).
    void sendHead();
    // Sends data (nothing for HEAD) and waits until the socket has handed all
    // of it to the system, so a slow reader slows the writer. Throws
    // LoopbackClientGone when the connection is gone.
    QCoro::Task<> write(QByteArrayView data);
    // Waits until everything written so far has left the socket.
    QCoro::Task<> flush();
    // A whole answer with "content-length".
    QCoro::Task<> respond(int status, QByteArray body = {},
        QByteArray contentType = QByteArrayLiteral("text/plain; charset=utf-8"));
    // Ends the body (the last chunk in chunked encoding), flushes and closes
    // the connection. A fixed-length body that fell short drops the
    // connection instead, so the client sees the answer as cut.
    QCoro::Task<> finish();
    // Drops the connection at once; a waiting write fails.
    void abort();

Q_SIGNALS:
    // The request head has been read (emitted once).
    void requestReady();
    void failed();
    // The connection is gone (closed by the client or dropped here).
    void gone();

private:
    friend class LoopbackHttpServer;
    explicit LoopbackHttpExchange(QTcpSocket *socket);

    struct Wait
    {
        LoopbackHttpExchange *exchange;
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> waiter) { exchange->m_waiter = waiter; }
        void await_resume() const noexcept { }
    };

    void readHead();
    bool parseHead(const QByteArray &head);
    void markGone();
    void wake();
    QCoro::Task<> drain();

    QTcpSocket *m_socket = nullptr;
    QByteArray m_buffer;
    QByteArray m_method;
    QStringList m_segments;
    QList<QPair<QByteArray, QByteArray>> m_requestHeaders;
    bool m_parsed = false;

    int m_status = 200;
    QList<QPair<QByteArray, QByteArray>> m_headers;
    bool m_headSent = false;
    bool m_chunked = true;
    qint64 m_contentLength = -1;
    qint64 m_bodyWritten = 0;
    bool m_gone = false;
    bool m_finished = false;

    std::coroutine_handle<> m_waiter;
    bool m_wakePosted = false;
};

class LoopbackHttpServer : public QObject
{
    Q_OBJECT
public:
    using Handler = std::function<QCoro::Task<>(LoopbackHttpExchange *)>;

    // Listens on 127.0.0.1 on a port the system chooses, with a new token;
    // throws AppError when no port can be bound.
    explicit LoopbackHttpServer(Handler handler, QObject *parent = nullptr);
    ~LoopbackHttpServer() override;

    quint16 port() const { return m_port; }
    const QString &token() const { return m_token; }
    // http://127.0.0.1:<port>/<token>/<segments…>, each segment encoded.
    QUrl url(const QStringList &segments) const;
    bool isListening() const;

    // Stops listening and drops every open connection at once.
    void close();

Q_SIGNALS:
    // The listening socket failed; the server serves nothing more.
    void failed();

private:
    void acceptPending();
    void dispatch(LoopbackHttpExchange *exchange);

    Handler m_handler;
    QTcpServer *m_server = nullptr;
    QString m_token;
    quint16 m_port = 0;
    QList<QPointer<LoopbackHttpExchange>> m_exchanges;
};

} // namespace vexa
