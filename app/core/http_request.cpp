/*
 * Drives one GET through a QNetworkReply and lets a coroutine wait for its progress. The reply's
 * signals only record state and call wake(); a queued call or the limit timer then resumes the
 * waiter, and the loop in waitForHead() or readChunk() examines the reply afresh. There is room
 * for a single waiter, so these calls must be awaited one after another. The fail methods stop the
 * reply before they throw.
 */
#include "core/http_request.h"

#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <coroutine>
#include <utility>

using namespace std::chrono;

namespace vexa {

HttpTimeoutError::HttpTimeoutError(QString message, HttpPhase phase)
    : HttpFailure(std::move(message))
    , m_phase(phase)
{
}

HttpConnectionError::HttpConnectionError(QString message, QNetworkReply::NetworkError code)
    : HttpFailure(std::move(message))
    , m_code(code)
{
}

namespace {

// Tells a redirect that Qt will follow from one that is itself the answer. A 302 under the manual
// policy, or on a reply that has already finished, is a final head; 304 is not a redirect here at
// all.
bool isFollowedRedirect(const QNetworkReply &reply)
{
    const int status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const bool redirect
        = status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
    const auto policy = reply.request().attribute(QNetworkRequest::RedirectPolicyAttribute);
    const bool manual
        = policy.isValid() && policy.toInt() == int(QNetworkRequest::ManualRedirectPolicy);
    return redirect && !manual && !reply.isFinished();
}

// Errors that only restate the HTTP status; the body still ends normally.
bool isStatusError(QNetworkReply::NetworkError code)
{
    // These are QNetworkReply's error codes, not HTTP statuses: a 404 arrives as
    // ContentNotFoundError, which is 203.
    const int value = int(code);
    return (value >= 201 && value <= 299) || (value >= 401 && value <= 499);
}

} // namespace

// Holds the reply and resumes the one waiting coroutine, always from the
// event loop and never from inside a signal of the reply, so that the
// coroutine may abort or drop the reply safely.
class HttpRequest::Private : public QObject
{
public:
    Private(HttpTimeLimits limits, HttpFailureTexts texts)
        : m_limits(limits)
        , m_texts(std::move(texts))
    {
        m_limitTimer.setSingleShot(true);
        m_limitTimer.setTimerType(Qt::PreciseTimer);
        connect(&m_limitTimer, &QTimer::timeout, this, &Private::resume);
        m_buffer.resize(kChunkBytes);
    }

    void attach(QNetworkReply *reply)
    {
        m_reply = reply;
        m_started.start();
        reply->setReadBufferSize(kReadBufferBytes);
        // The head limit runs from this moment, so the clock restarts whenever a request goes out.
        connect(reply, &QNetworkReply::requestSent, this, [this] {
            m_phase = HttpPhase::Head;
            m_sent.start();
            wake();
        });
        // The next hop starts over without a head, but m_started keeps running: with the default
        // limits, a redirect after 12 s leaves 3 s of the 15 s connect limit.
        connect(reply, &QNetworkReply::redirected, this, [this] {
            m_phase = HttpPhase::Open;
            m_headSeen = false;
            wake();
        });
        connect(reply, &QNetworkReply::metaDataChanged, this, [this] {
            if (!isFollowedRedirect(*m_reply))
                m_headSeen = true;
            wake();
        });
        connect(reply, &QNetworkReply::readyRead, this, &Private::wake);
        connect(reply, &QNetworkReply::finished, this, &Private::wake);
    }

    ~Private() override { release(); }

    // The member is cleared and the signals are cut before abort(), because abort() emits
    // finished() synchronously and would call back into this object. deleteLater() lets a reply
    // that is still on the call stack unwind first.
    void release()
    {
        if (!m_reply)
            return;
        QNetworkReply *reply = m_reply;
        m_reply = nullptr;
        reply->disconnect(this);
        if (!reply->isFinished())
            reply->abort();
        reply->deleteLater();
    }

    // Several signals in a row lead to one queued resume. With nobody waiting only the flag is
    // set, and the next wait() then returns without suspending.
    void wake()
    {
        m_woken = true;
        if (m_waiter && !m_resumePosted) {
            m_resumePosted = true;
            QMetaObject::invokeMethod(
                this,
                [this] {
                    // Cleared before resuming, since the coroutine may wait again, and need a new
                    // post, before resume() returns.
                    m_resumePosted = false;
                    resume();
                },
                Qt::QueuedConnection);
        }
    }

    void resume()
    {
        if (!m_waiter)
            return;
        m_limitTimer.stop();
        // The handle is emptied first: the resumed coroutine may store a new one or destroy this
        // object, so no member may be touched afterwards.
        std::exchange(m_waiter, {}).resume();
    }

    // Suspends until the reply signals something or the limit passes; answers
    // false when the limit passed first.
    struct Wait
    {
        Private *d;
        milliseconds limit;
        bool await_ready() const noexcept { return d->m_woken; }
        void await_suspend(std::coroutine_handle<> waiter)
        {
            d->m_waiter = waiter;
            // A limit that has already passed gives a negative rest; as 0 it fires on the next
            // turn of the event loop.
            d->m_limitTimer.start(std::max(limit, milliseconds(0)));
        }
        // Consuming the flag makes the next wait need a new signal.
        bool await_resume() const noexcept { return std::exchange(d->m_woken, false); }
    };

    Wait wait(milliseconds limit) { return Wait{ this, limit }; }

    [[noreturn]] void failTimeout(HttpPhase phase)
    {
        abortReply();
        throw HttpTimeoutError(m_texts.timeout, phase);
    }

    [[noreturn]] void failConnection()
    {
        // The code is read before the abort, which would replace it with OperationCanceledError.
        const auto code = m_reply ? m_reply->error() : QNetworkReply::OperationCanceledError;
        abortReply();
        throw HttpConnectionError(m_texts.connection, code);
    }

    void abortReply()
    {
        if (m_reply && !m_reply->isFinished())
            m_reply->abort();
    }

    bool hasStatus() const
    {
        return m_reply && m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid();
    }

    HttpTimeLimits m_limits;
    HttpFailureTexts m_texts;
    QNetworkReply *m_reply = nullptr;
    // Set once in attach(); the connect and open limits both count from it.
    QElapsedTimer m_started;
    QElapsedTimer m_sent;
    HttpPhase m_phase = HttpPhase::Open;
    bool m_headSeen = false;
    bool m_aborted = false;

    std::coroutine_handle<> m_waiter;
    bool m_woken = false;
    bool m_resumePosted = false;
    QTimer m_limitTimer;
    QByteArray m_buffer;
};

HttpRequest::HttpRequest(QNetworkAccessManager *manager, const QNetworkRequest &request,
    HttpTimeLimits limits, HttpFailureTexts texts)
    : d(std::make_unique<Private>(limits, std::move(texts)))
{
    d->attach(manager->get(request));
}

HttpRequest::~HttpRequest() = default;

QCoro::Task<> HttpRequest::waitForHead()
{
    for (;;) {
        if (d->m_aborted || !d->m_reply)
            d->failConnection();
        if (d->m_headSeen && d->hasStatus())
            co_return;
        // A finished reply changes no more, so a status it carries is the final head even if
        // m_headSeen was not set, as after a redirect that was not followed in the end.
        if (d->m_reply->isFinished()) {
            if (d->hasStatus())
                co_return;
            d->failConnection();
        }
        milliseconds left{ 0 };
        HttpPhase phase = d->m_phase;
        if (d->m_phase == HttpPhase::Head) {
            left = d->m_limits.head - milliseconds(d->m_sent.elapsed());
        } else {
            // Before the request is out, the limit that ends sooner applies and names the phase.
            // With the defaults, after 12 s, 3 s are left to connect and 8 s to open, so the wait
            // is 3 s and a timeout reports Connect. The rest is recomputed on each turn, so
            // signals do not extend it.
            const milliseconds spent(d->m_started.elapsed());
            const milliseconds connectLeft = d->m_limits.connect - spent;
            const milliseconds openLeft = d->m_limits.open - spent;
            phase = connectLeft <= openLeft ? HttpPhase::Connect : HttpPhase::Open;
            left = std::min(connectLeft, openLeft);
        }
        if (!co_await d->wait(left))
            d->failTimeout(phase);
    }
}

int HttpRequest::status() const
{
    if (!d->m_reply)
        return 0;
    return d->m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}

QByteArray HttpRequest::header(const QByteArray &name) const
{
    return d->m_reply ? d->m_reply->rawHeader(name) : QByteArray();
}

QCoro::Task<QByteArrayView> HttpRequest::readChunk()
{
    for (;;) {
        if (d->m_aborted || !d->m_reply)
            d->failConnection();
        QNetworkReply *reply = d->m_reply;
        // Buffered bytes come before the finished check, because a finished reply can still hold
        // the tail of the body.
        if (reply->bytesAvailable() > 0) {
            const qint64 read = reply->read(d->m_buffer.data(), kChunkBytes);
            if (read < 0)
                d->failConnection();
            co_return QByteArrayView(d->m_buffer.constData(), read);
        }
        if (reply->isFinished()) {
            const auto error = reply->error();
            if (error == QNetworkReply::NoError || isStatusError(error))
                co_return QByteArrayView();
            d->failConnection();
        }
        // Each wait gets the full idle limit again, unlike the shrinking limits of the head.
        if (!co_await d->wait(d->m_limits.bodyIdle))
            d->failTimeout(HttpPhase::Body);
    }
}

QCoro::Task<QByteArray> HttpRequest::readAll(qint64 maxBytes)
{
    QByteArray body;
    for (;;) {
        const QByteArrayView piece = co_await readChunk();
        if (piece.isEmpty())
            co_return body;
        // Checked before appending, so the body stays within maxBytes. A body of exactly maxBytes
        // passes; one byte more fails.
        if (body.size() + piece.size() > maxBytes) {
            d->abortReply();
            throw HttpTooLargeError(d->m_texts.tooLarge);
        }
        body.append(piece);
    }
}

void HttpRequest::abort()
{
    // The flag comes first, so the woken coroutine sees the abort. The explicit wake() covers a
    // reply that has already finished, for which abortReply() does nothing.
    d->m_aborted = true;
    d->abortReply();
    d->wake();
}

} // namespace vexa
