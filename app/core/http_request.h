#pragma once

// One HTTP exchange on QNetworkAccessManager with the time limits that every
// service sets for itself: how long the connection may take, how long the
// request may take to go out, how long the response head may take, and how
// long the body may pause between two pieces. A limit that passes aborts the
// reply, so nothing keeps running after the error.

#include "core/app_error.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QCoroTask>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QString>

#include <chrono>
#include <memory>

class QNetworkAccessManager;

namespace vexa {

enum class HttpPhase {
    Connect, // until the connection stands (and TLS is done)
    Open, // until the request has been sent
    Head, // from the sent request to the response head
    Body, // a pause between two pieces of the body
};

struct HttpTimeLimits
{
    std::chrono::milliseconds connect{ 15000 };
    std::chrono::milliseconds open{ 20000 };
    std::chrono::milliseconds head{ 20000 };
    std::chrono::milliseconds bodyIdle{ 60000 };
};

// The service's own Turkish words for failures that are not about the
// content; never the client's error text, which may quote the address.
struct HttpFailureTexts
{
    QString connection; // refused, reset, unreachable, TLS, aborted
    QString timeout;
    QString tooLarge;
};

class HttpFailure : public AppError
{
public:
    using AppError::AppError;
};

class HttpTimeoutError : public HttpFailure
{
public:
    HttpTimeoutError(QString message, HttpPhase phase);
    HttpPhase phase() const { return m_phase; }

private:
    HttpPhase m_phase;
};

class HttpConnectionError : public HttpFailure
{
public:
    // code is for diagnostics; it never reaches the viewer.
    HttpConnectionError(QString message, QNetworkReply::NetworkError code);
    QNetworkReply::NetworkError code() const { return m_code; }

private:
    QNetworkReply::NetworkError m_code;
};

class HttpTooLargeError : public HttpFailure
{
public:
    using HttpFailure::HttpFailure;
};

// Starts the request on construction. Owned by the coroutine that awaits
// it; destroying it aborts the reply, whatever state it is in. Redirects
// follow the request's own policy.
class HttpRequest
{
public:
    HttpRequest(QNetworkAccessManager *manager, const QNetworkRequest &request,
        HttpTimeLimits limits, HttpFailureTexts texts);
    ~HttpRequest();
    HttpRequest(const HttpRequest &) = delete;
    HttpRequest &operator=(const HttpRequest &) = delete;

    // Waits for the response head of the final (not redirected) response.
    // A reply that failed without a head is an HttpConnectionError.
    QCoro::Task<> waitForHead();
    // The HTTP status, 0 before the head.
    int status() const;
    QByteArray header(const QByteArray &name) const;

    // The next piece of the body, at most 64 KiB, as a view into a buffer
    // that the next call reuses; empty at the end of the body. The reply
    // holds at most 1 MiB that was not read yet, so a slow reader slows the
    // sender instead of filling memory.
    QCoro::Task<QByteArrayView> readChunk();
    // The whole body; more than maxBytes received is an HttpTooLargeError.
    QCoro::Task<QByteArray> readAll(qint64 maxBytes);

    // Aborts at once; a waiting call then fails with HttpConnectionError.
    // Safe to call at any time, also more than once.
    void abort();

    static constexpr qint64 kChunkBytes = 64 * 1024;
    static constexpr qint64 kReadBufferBytes = 1024 * 1024;

private:
    class Private;
    std::unique_ptr<Private> d;
};

} // namespace vexa
