/*
 * Checks whether a playback address can be reached and words the finding as one Turkish sentence
 * for the viewer. diagnoseSource() separates local paths from network addresses; a network address
 * passes a timed name look-up and then a ranged GET. Only an answer of 405 leads on to a plain GET
 * and, for an http address, to the same GET over HTTPS. Each GET goes through classifiedProbe(),
 * which yields either an Answer still to be judged or a finished SourceDiagnosis. The requests run
 * one after another on a client that lives for a single check.
 */
#include "playlist/source_diagnosis.h"

#include <QFileInfo>
#include <QHostInfo>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QPointer>
#include <QRegularExpression>
#include <QTimer>
#include <QUrl>

#include <coroutine>
#include <memory>
#include <variant>

using namespace Qt::StringLiterals;
using namespace std::chrono;

namespace vexa {
namespace {

const QString kConnectionFailed
    = u"Kaynak sunucusuna bağlanılamadı. Sunucu, ağ veya güvenlik duvarını kontrol edin."_s;
const QString kTimedOut = u"Kaynak sunucusu bağlantısı zaman aşımına uğradı."_s;

// Leaving out statusCode keeps accessRejected() false, so callers pass a status only when the
// refusal is meant to be final.
SourceDiagnosis result(
    SourceHealth health, QString message, std::optional<int> statusCode = std::nullopt)
{
    return SourceDiagnosis{ health, std::move(message), statusCode };
}

// The status appears in the text but not in statusCode: a 503 is reported as a failed connection
// without counting as a final refusal.
SourceDiagnosis refusedByService(int status)
{
    return result(SourceHealth::connectionFailed,
        u"Sunucu HTTP "_s + QString::number(status)
            + u" yanıtı verdi. Yayın hizmeti isteği kabul etmedi."_s);
}

// The platform's resolver under a time limit; a late answer is dropped.
QCoro::Task<HostLookupResult> lookUpHost(QString host, milliseconds limit)
{
    // Shared by the coroutine, the timer and the look-up callback through a shared_ptr, so it
    // stays valid for whichever of them lets go last.
    struct State
    {
        std::coroutine_handle<> waiter;
        bool done = false;
        HostLookupResult outcome = HostLookupResult::failed;

        void finish(HostLookupResult value)
        {
            // The first outcome wins. An answer and a time-out can both arrive, and resuming the
            // same handle twice would be undefined behaviour.
            if (done)
                return;
            done = true;
            outcome = value;
            // Resuming goes through the event loop because the resumed coroutine destroys timer
            // and context, and one of them is still delivering the call that led here. Without a
            // waiter nothing is resumed; await_ready() then sees done and the coroutine does not
            // suspend.
            if (waiter)
                QTimer::singleShot(0, [waiter = waiter] { waiter.resume(); });
        }
    };
    struct Awaiter
    {
        std::shared_ptr<State> state;
        bool await_ready() const noexcept { return state->done; }
        void await_suspend(std::coroutine_handle<> waiter) { state->waiter = waiter; }
        void await_resume() const noexcept { }
    };

    auto state = std::make_shared<State>();
    // Receiver of both callbacks. It dies with the coroutine frame, which disconnects them, so a
    // late answer has nowhere to go.
    QObject context;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(
        &timer, &QTimer::timeout, &context, [state] { state->finish(HostLookupResult::timedOut); });
    timer.start(limit);
    const int id = QHostInfo::lookupHost(host, &context, [state](const QHostInfo &info) {
        // A look-up that reports no error but brings no address still counts as failed.
        const bool resolved = info.error() == QHostInfo::NoError && !info.addresses().isEmpty();
        state->finish(resolved ? HostLookupResult::resolved : HostLookupResult::failed);
    });
    Awaiter waiting{ state };
    co_await waiting;
    // Only a time-out leaves the look-up running, so only then is there something to abort.
    if (state->outcome == HostLookupResult::timedOut)
        QHostInfo::abortHostLookup(id);
    co_return state->outcome;
}

// Picks the errors that mean the server was not reached or the connection broke. TimeoutError is
// handled by the caller before this is asked, and whatever falls to default, such as a failed TLS
// handshake, becomes an UnclassifiedFailure.
bool isConnectionFailure(QNetworkReply::NetworkError code)
{
    switch (code) {
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::UnknownNetworkError:
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyConnectionClosedError:
    case QNetworkReply::ProxyNotFoundError:
        return true;
    default:
        return false;
    }
}

// A request failure the table does not classify; the player ignores it.
class UnclassifiedFailure : public AppError
{
public:
    UnclassifiedFailure()
        : AppError(u"Kaynak denetlenemedi."_s)
    {
    }
};

struct Answer
{
    int status = 0;
    QString mimeType; // empty when the answer had no content type
};

// One GET whose body is read and thrown away for at most drainLimit, so a
// live stream that never ends does not hold the check.
QCoro::Task<Answer> probe(QNetworkAccessManager *client, QUrl address,
    QList<QPair<QByteArray, QByteArray>> headers, SourceDiagnosisOptions options,
    milliseconds drainLimit)
{
    QNetworkRequest request(address);
    request.setMaximumRedirectsAllowed(5);
    for (const auto &[name, value] : headers)
        request.setRawHeader(name, value);
    HttpTimeLimits limits = options.limits;
    // The wait between body pieces gets the same limit as the whole drain, replacing the value
    // from options.
    limits.bodyIdle = drainLimit;
    HttpRequest exchange(client, request, limits, { kConnectionFailed, kTimedOut, QString() });
    // A failure before the head arrives leaves probe() as an exception, since there is no status
    // to report yet.
    co_await exchange.waitForHead();
    Answer answer;
    answer.status = exchange.status();
    const QByteArray contentType = exchange.header("content-type");
    // Drops parameters and case: "Video/MP2T; charset=x" becomes "video/mp2t".
    if (!contentType.isEmpty())
        answer.mimeType = QString::fromLatin1(contentType.split(';').first().trimmed()).toLower();
    // The body is drained for drainLimit at most, however it trickles.
    QTimer giveUp;
    giveUp.setSingleShot(true);
    // The lambda holds a reference to exchange. giveUp is declared after exchange and therefore
    // destroyed first, so the timer cannot fire on a dead request.
    QObject::connect(&giveUp, &QTimer::timeout, [&exchange] { exchange.abort(); });
    giveUp.start(drainLimit);
    try {
        // An empty chunk marks the end of the body.
        while (!(co_await exchange.readChunk()).isEmpty()) { }
    } catch (const HttpFailure &) {
        // The status is known; how the body ends does not change the answer.
    }
    co_return answer;
}

// Runs one probe and turns connection failures and time-outs into the
// table's outcomes; any other failure is an UnclassifiedFailure.
QCoro::Task<std::variant<Answer, SourceDiagnosis>> classifiedProbe(QNetworkAccessManager *client,
    QUrl address, QList<QPair<QByteArray, QByteArray>> headers, SourceDiagnosisOptions options,
    milliseconds drainLimit)
{
    try {
        QCoro::Task<Answer> probing = probe(client, address, headers, options, drainLimit);
        // The co_await must stay inside the try block; returning the task unawaited would let its
        // exceptions bypass the handlers below.
        co_return co_await std::move(probing);
    } catch (const HttpTimeoutError &) {
        co_return result(SourceHealth::connectionFailed, kTimedOut);
    } catch (const HttpConnectionError &error) {
        // A time-out can also surface as a network error code; both forms give the viewer the same
        // message.
        if (error.code() == QNetworkReply::TimeoutError)
            co_return result(SourceHealth::connectionFailed, kTimedOut);
        if (isConnectionFailure(error.code()))
            co_return result(SourceHealth::connectionFailed, kConnectionFailed);
        throw UnclassifiedFailure();
    }
}

// Judges a final answer; the order of the tests matters. The five statuses named first fill
// statusCode and so make accessRejected() true. Of the rest, anything below 400 is reachable, for
// example 206, and others such as 500 go to refusedByService(). A 405 to the ranged request never
// gets here, because the caller retries it.
SourceDiagnosis classify(const Answer &answer)
{
    const int s = answer.status;
    const QString status = QString::number(s);
    if (s == 407)
        return result(SourceHealth::connectionFailed,
            u"Yayın isteği HTTP 407 ile reddedildi. Kaynak veya aracı sunucu erişim "
            u"yetkilendirmesi istiyor. Oynatma listesini ve sağlayıcı erişimini "
            u"kontrol edin."_s,
            s);
    if (s == 401 || s == 403)
        return result(SourceHealth::connectionFailed,
            u"Sunucu HTTP "_s + status
                + u" yanıtı verdi. Oynatma listesi kullanıcı bilgileri, cihaz sınırı "
                  u"veya erişim yetkisi reddedildi."_s,
            s);
    if (s == 404 || s == 410)
        return result(SourceHealth::connectionFailed,
            u"Sunucu HTTP "_s + status
                + u" yanıtı verdi. Yayın adresi artık mevcut değil veya liste "
                  u"yenilenmeli."_s,
            s);
    if (s < 400)
        return result(SourceHealth::reachable,
            u"Kaynak HTTP "_s + status + u" yanıtı verdi. İçerik türü: "_s
                + (answer.mimeType.isEmpty() ? u"bilinmiyor"_s : answer.mimeType) + u"."_s);
    return refusedByService(s);
}

QCoro::Task<SourceDiagnosis> diagnoseNetworkAddress(QUrl url, SourceDiagnosisOptions options)
{
    // The look-up comes first so that a name problem gets its own dnsFailed result instead of a
    // general connection failure.
    QCoro::Task<HostLookupResult> resolving = options.resolver(url.host(), options.resolveLimit);
    const HostLookupResult lookup = co_await std::move(resolving);
    if (lookup == HostLookupResult::failed)
        co_return result(SourceHealth::dnsFailed,
            u"Kaynak sunucusunun adı çözümlenemedi. İnterneti veya DNS ayarını "
            u"kontrol edin."_s);
    if (lookup == HostLookupResult::timedOut)
        co_return result(
            SourceHealth::dnsFailed, u"Kaynak sunucusu adresi zamanında çözümlenemedi."_s);

    // One client for this check alone; leaving this scope aborts whatever
    // is still open.
    QNetworkAccessManager client;
    // Bytes 0 to 2047 ask for 2 KiB at most. A server may ignore the range and send everything,
    // which is why probe() also limits the drain by time.
    const QList<QPair<QByteArray, QByteArray>> rangedHeaders{ { "user-agent", "Vexa-Player/1" },
        { "range", "bytes=0-2047" } };
    auto probing = classifiedProbe(&client, url, rangedHeaders, options, options.drainLimit);
    auto first = co_await std::move(probing);
    // A connection failure or time-out is already a finished diagnosis, and no further request is
    // tried.
    if (auto *settled = std::get_if<SourceDiagnosis>(&first))
        co_return *settled;
    const Answer ranged = std::get<Answer>(first);
    if (ranged.status != 405)
        co_return classify(ranged);

    // The server refused the ranged request: try a plain player's request.
    const QList<QPair<QByteArray, QByteArray>> plainHeaders{
        { "user-agent", "VLC/3.0.21 LibVLC/3.0.21" }, { "accept", "*/*" }
    };
    auto retrying = classifiedProbe(&client, url, plainHeaders, options, options.retryDrainLimit);
    auto second = co_await std::move(retrying);
    if (auto *settled = std::get_if<SourceDiagnosis>(&second))
        co_return *settled;
    const int secondStatus = std::get<Answer>(second).status;
    // A retry that is answered with 400 or more is not reported by its own status: a 405 followed
    // by a 403 still ends as 405, without a statusCode.
    if (secondStatus < 400)
        co_return result(SourceHealth::reachable,
            u"Sunucu ileri/geri sarma isteğini reddetti ancak normal oynatma "
            u"isteğini kabul etti (HTTP "_s
                + QString::number(secondStatus) + u"). Ardışık oynatma kullanılacak."_s);
    if (url.scheme() != u"http")
        co_return refusedByService(405);

    // The same request over HTTPS. Its failure says nothing new: the answer
    // stays the 405 already received.
    QUrl secure = url;
    // Only the scheme changes. An explicit port such as 8080 is kept and is then addressed over
    // TLS.
    secure.setScheme(u"https"_s);
    try {
        auto securing
            = classifiedProbe(&client, secure, plainHeaders, options, options.retryDrainLimit);
        auto third = co_await std::move(securing);
        // A connection failure or time-out arrives here as a SourceDiagnosis, not as an exception,
        // so get_if() returns null and the code falls through to the 405.
        if (const auto *answer = std::get_if<Answer>(&third); answer && answer->status < 400)
            co_return result(SourceHealth::reachable,
                u"Sunucu HTTP isteğini reddetti ancak güvenli HTTPS oynatma isteğini "
                u"kabul etti (HTTP "_s
                    + QString::number(answer->status) + u"). HTTPS geri dönüşü kullanılacak."_s);
    } catch (const UnclassifiedFailure &) {
    }
    co_return refusedByService(405);
}

} // namespace

QCoro::Task<SourceDiagnosis> diagnoseSource(QString address, SourceDiagnosisOptions options)
{
    // Filled in here so that the network path can call the resolver without testing it.
    if (!options.resolver)
        options.resolver = lookUpHost;
    // A path such as "C:/films/a.mkv" would otherwise parse as a URL with the scheme "c" and be
    // turned away as unsupported.
    static const QRegularExpression drivePath(u"^[A-Za-z]:[\\\\/]"_s);
    const QUrl url(address, QUrl::TolerantMode);
    const bool isDrivePath = drivePath.match(address).hasMatch();
    const QString scheme = url.scheme().toLower();
    // Whatever has no scheme or does not parse as a URL falls through to the file check, so an
    // empty address ends as missingFile. Other schemes, such as rtsp, are invalid, and so is http
    // without a host.
    if (url.isValid() && !scheme.isEmpty() && scheme != u"file" && !isDrivePath) {
        if ((scheme != u"http" && scheme != u"https") || url.host().isEmpty())
            co_return result(SourceHealth::invalid, u"Kaynak türü desteklenmiyor."_s);
        QCoro::Task<SourceDiagnosis> diagnosing = diagnoseNetworkAddress(url, options);
        co_return co_await std::move(diagnosing);
    }
    // Only file: addresses are converted; drive paths and plain paths are used exactly as stored.
    const QString path = url.isValid() && scheme == u"file" ? url.toLocalFile() : address;
    // isFile() is false for a directory, which therefore gives the same result as a missing file.
    if (QFileInfo(path).isFile())
        co_return result(
            SourceHealth::reachable, u"Yerel dosya mevcut. Oynatma biçimini kontrol edin."_s);
    co_return result(SourceHealth::missingFile, u"Yerel dosya bulunamadı veya erişim izni yok."_s);
}

} // namespace vexa
