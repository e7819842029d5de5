/*
 * Loads guides over HTTP, following redirects itself and streaming the body, through an inflater
 * when it is gzip, into the XMLTV reader. A load is answered from the cache, joins a running
 * download for the same address and ids, or starts one as a detached coroutine whose outcome all
 * its waiters share. That coroutine may outlive the service, so it carries its own copies of what
 * it needs and checks its QPointer before touching the service after a suspension.
 */
#include "guide/epg_service.h"

#include "core/detached_task.h"
#include "core/json.h"
#include "guide/gzip_inflater.h"

#include <QCoroSignal>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QUrlQuery>

#include <algorithm>
#include <coroutine>
#include <exception>
#include <vector>

using namespace Qt::StringLiterals;

namespace vexa {
namespace {

constexpr int kMaxRequests = 6; // the address and at most five redirect targets
constexpr qint64 kCacheSeconds = 3 * 3600;

HttpFailureTexts guideFailureTexts()
{
    return { u"XMLTV sunucusuna bağlanılamadı."_s, u"XMLTV sunucusu zamanında yanıt vermedi."_s,
        u"XMLTV dosyası çok büyük."_s };
}

bool isRedirect(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

QString addressKey(const QUrl &address)
{
    // The fully encoded text serves as the key of both the cache and, with the ids added, the
    // running downloads.
    return address.toString(QUrl::FullyEncoded);
}

// The in-flight key: the address and the asked ids, sorted, as JSON text.
QString inFlightKey(const QUrl &address, const QSet<QString> &ids)
{
    // A set has no fixed order, so sorting gives equal sets the same key. JSON quoting keeps the
    // single id "a,b" apart from the two ids "a" and "b".
    QStringList sorted(ids.begin(), ids.end());
    std::sort(sorted.begin(), sorted.end());
    Json list = Json::array();
    for (const QString &id : sorted)
        list.push_back(id.toStdString());
    return addressKey(address) + u'\n' + QString::fromUtf8(json::dump(list));
}

} // namespace

bool isHttpEpgUri(const QUrl &address)
{
    const QString scheme = address.scheme();
    return address.isValid() && (scheme == u"http" || scheme == u"https")
        && !address.host().isEmpty();
}

// Only the last path segment is replaced, so "/tv/get.php" becomes "/tv/xmltv.php" on the same
// host and port. Other query items are dropped, and a missing user name or password gives no
// address.
std::optional<QUrl> xtreamEpgUri(const QUrl &playlistAddress)
{
    if (!isHttpEpgUri(playlistAddress) || !playlistAddress.path().endsWith(u"/get.php"))
        return std::nullopt;
    const QUrlQuery query(playlistAddress);
    const QString user = query.queryItemValue(u"username"_s, QUrl::FullyEncoded);
    const QString password = query.queryItemValue(u"password"_s, QUrl::FullyEncoded);
    if (user.isEmpty() || password.isEmpty())
        return std::nullopt;
    QUrl guide = playlistAddress.resolved(QUrl(u"xmltv.php"_s));
    // The values stay exactly as they were encoded in the playlist address.
    guide.setQuery(u"username="_s + user + u"&password="_s + password, QUrl::StrictMode);
    return guide;
}

// One running download that several callers may await; each gets the same
// guide or the same failure.
struct EpgService::SharedLoad
{
    // Set by complete(), by which time either `guide` or `error` must hold the outcome.
    bool done = false;
    std::optional<EpgGuide> guide;
    std::exception_ptr error;
    std::vector<std::coroutine_handle<>> waiters;

    void complete()
    {
        // Set before the waiters are scheduled, so a coroutine that arrives from now on does not
        // suspend and cannot be left in a list nobody reads again.
        done = true;
        // Resumed from the event loop, never from inside the finishing
        // download.
        for (std::coroutine_handle<> waiter : std::exchange(waiters, {}))
            QTimer::singleShot(0, [waiter] { waiter.resume(); });
    }
};

// Shares ownership of the load, which keeps the outcome readable for a suspended caller after the
// service has dropped its in-flight entry.
class EpgService::SharedLoadAwaiter
{
public:
    explicit SharedLoadAwaiter(std::shared_ptr<SharedLoad> load)
        : m_load(std::move(load))
    {
    }
    bool await_ready() const noexcept { return m_load->done; }
    void await_suspend(std::coroutine_handle<> waiter) { m_load->waiters.push_back(waiter); }
    EpgGuide await_resume() const
    {
        // The guide is copied out rather than moved, because other waiters read the same one.
        if (m_load->error)
            std::rethrow_exception(m_load->error);
        return *m_load->guide;
    }

private:
    std::shared_ptr<SharedLoad> m_load;
};

EpgService::EpgService(EpgServiceOptions options, QObject *parent)
    : QObject(parent)
    , m_options(std::move(options))
    , m_client(std::make_shared<QNetworkAccessManager>())
{
    if (!m_options.clock)
        m_options.clock = [] { return QDateTime::currentDateTimeUtc(); };
}

EpgService::~EpgService()
{
    close();
}

QDateTime EpgService::now() const
{
    return m_options.clock();
}

// Aborts the running exchanges and makes download() refuse further attempts, redirects included. A
// guide still fresh in the cache can be returned after this.
void EpgService::close()
{
    m_closed = true;
    for (HttpRequest *request : std::as_const(m_running))
        request->abort();
}

// Tries the addresses in turn and stops at the first guide with programmes. Failing that, an empty
// guide wins over an error: if the first address fails, the second is empty and the third fails,
// the caller gets the second's empty guide.
QCoro::Task<EpgGuide> EpgService::loadFirst(
    QList<QUrl> addresses, QSet<QString> channelIds, bool refresh)
{
    QPointer<EpgService> self(this);
    QList<QUrl> distinct;
    for (const QUrl &address : addresses) {
        if (!distinct.contains(address))
            distinct.append(address);
    }
    std::optional<EpgGuide> lastEmpty;
    std::exception_ptr lastError;
    for (const QUrl &address : std::as_const(distinct)) {
        // The service may have been destroyed during the previous wait. Thrown outside the try
        // block, so this ends the loop instead of being kept as one address's failure.
        if (!self)
            throw CancelledError(u"Program rehberi yüklemesi iptal edildi."_s);
        try {
            EpgGuide guide = co_await self->load(address, channelIds, refresh);
            if (guide.hasProgrammes())
                co_return guide;
            lastEmpty = std::move(guide);
        } catch (...) {
            lastError = std::current_exception();
        }
    }
    if (lastEmpty)
        co_return *lastEmpty;
    if (lastError)
        std::rethrow_exception(lastError);
    throw EpgFormatError(u"Listede EPG adresi bulunamadı."_s);
}

QCoro::Task<EpgGuide> EpgService::load(QUrl address, QSet<QString> channelIds, bool refresh)
{
    if (!isHttpEpgUri(address))
        throw EpgFormatError(u"Geçerli bir HTTP/HTTPS XMLTV adresi girin."_s);
    // A refresh skips the cache but can still join a download already running under the same key.
    if (!refresh) {
        const auto cached = m_cache.constFind(addressKey(address));
        // A cached guide also serves a smaller request: one loaded for ids a and b answers a
        // request for a alone. At exactly three hours it counts as stale.
        if (cached != m_cache.constEnd() && cached->ids.contains(channelIds)
            && cached->loaded.secsTo(now()) < kCacheSeconds)
            co_return cached->guide;
    }
    const QString key = inFlightKey(address, channelIds);
    std::shared_ptr<SharedLoad> shared = m_inFlight.value(key);
    if (!shared) {
        shared = std::make_shared<SharedLoad>();
        // Registered before the coroutine starts, because a download that fails without suspending
        // removes its own entry; inserting afterwards would leave a finished load in the table.
        m_inFlight.insert(key, shared);
        runDetached(runShared(this, shared, key, address, channelIds));
    }
    // No member is touched after this wait, so the caller still gets its outcome when the service
    // is gone by then.
    SharedLoadAwaiter result(shared);
    co_return co_await result;
}

// Runs detached, so no caller's end cancels it, and takes its arguments by value because they must
// live in its own frame. Failures are stored for the waiters instead of leaving the coroutine.
QCoro::Task<> EpgService::runShared(QPointer<EpgService> self, std::shared_ptr<SharedLoad> load,
    QString key, QUrl address, QSet<QString> ids)
{
    try {
        // Copied before the first suspension, while the service surely exists; the shared pointer
        // keeps the network manager alive for the download even if the service goes.
        std::shared_ptr<QNetworkAccessManager> client = self->m_client;
        QCoro::Task<EpgGuide> downloading = download(self, client, address, ids);
        EpgGuide guide = co_await std::move(downloading);
        // Without the service just the caching is skipped. The entry's age counts from the end of
        // the download, and a failed download leaves the cache as it was.
        if (self) {
            self->m_cache.insert(addressKey(address), CacheEntry{ guide, ids, self->now() });
        }
        load->guide = std::move(guide);
    } catch (...) {
        load->error = std::current_exception();
    }
    // Removes the entry only while it still belongs to this load, so a newer load under the same
    // key would stay registered.
    if (self && self->m_inFlight.value(key) == load)
        self->m_inFlight.remove(key);
    // Comes last: the outcome is stored and the in-flight entry gone before any waiter runs, so a
    // waiter that loads again meets the cache or starts a new download.
    load->complete();
}

QCoro::Task<EpgGuide> EpgService::download(QPointer<EpgService> self,
    std::shared_ptr<QNetworkAccessManager> client, QUrl address, QSet<QString> ids)
{
    // A copy, since limits and clock are read after suspensions, when the service may no longer
    // exist.
    const EpgServiceOptions options = self->m_options;
    QUrl current = address;
    for (int attempt = 0;; ++attempt) {
        // Attempts 0 to 5 send requests; a redirect in answer to the sixth brings `attempt` to 6
        // and ends here without another request.
        if (attempt == kMaxRequests)
            throw EpgFormatError(u"Çok fazla XMLTV yönlendirmesi."_s);
        // Checked for each target before it is requested, so a redirect to another scheme or to an
        // address without a host is refused.
        if (!isHttpEpgUri(current))
            throw EpgFormatError(u"XMLTV yönlendirmesi geçersiz."_s);
        // Repeated on every pass because the wait in the previous one may have seen the service
        // closed or destroyed.
        if (!self || self->m_closed)
            throw HttpConnectionError(
                guideFailureTexts().connection, QNetworkReply::OperationCanceledError);

        QNetworkRequest request(current);
        request.setAttribute(
            QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        // The body must reach the size caps as the server sends it, so the
        // client is kept from inflating it on its own.
        request.setRawHeader("Accept-Encoding", "identity");
        HttpRequest exchange(client.get(), request, options.limits, guideFailureTexts());
        // close() aborts through this pointer, so it must leave the set before `exchange` dies.
        // `unregister` is declared after `exchange` and therefore destroyed first.
        self->m_running.insert(&exchange);
        // Whatever way this attempt ends, the service forgets the exchange
        // and the exchange aborts its reply.
        struct Unregister
        {
            QPointer<EpgService> &self;
            HttpRequest *exchange;
            ~Unregister()
            {
                if (self)
                    self->m_running.remove(exchange);
            }
        } unregister{ self, &exchange };

        co_await exchange.waitForHead();
        const int status = exchange.status();
        if (isRedirect(status)) {
            // The body of a redirect is never read: a server that does not
            // end it would hold this load, and every load that joins it.
            const QByteArray location = exchange.header("location");
            if (location.isEmpty())
                throw EpgFormatError(u"XMLTV yönlendirmesi bozuk."_s);
            // A relative location resolves against the address just requested, not the first one:
            // "b.xml" in answer to "/x/a.xml" leads to "/x/b.xml".
            current = current.resolved(QUrl::fromEncoded(location));
            continue;
        }
        if (status != 200)
            throw EpgFormatError(u"XMLTV yüklenemedi (HTTP "_s + QString::number(status) + u")."_s);

        const QDateTime parsedAt = options.clock();
        XmltvReader reader(ids, parsedAt, options.xmltv);
        // Declared after `reader`, which its callback refers to, so the inflater is destroyed
        // first.
        std::optional<GzipInflater> inflater;
        QByteArray opening; // the first bytes, until the format is known
        bool formatKnown = false;
        qint64 received = 0;
        auto deliver = [&](QByteArrayView bytes) {
            if (inflater)
                inflater->feed(bytes);
            else
                reader.feed(bytes.toByteArray());
        };
        // Runs once. `opening` holds everything received so far, so handing it on whole loses no
        // bytes before later pieces go straight to deliver().
        auto decide = [&] {
            formatKnown = true;
            if (GzipInflater::isGzip(opening))
                inflater.emplace([&reader](QByteArray piece) { reader.feed(std::move(piece)); });
            deliver(opening);
            opening.clear();
        };
        try {
            for (;;) {
                const QByteArrayView piece = co_await exchange.readChunk();
                if (piece.isEmpty())
                    break;
                // Counts bytes as they arrive, before any inflation, and stops before the piece
                // that passes the cap is parsed.
                received += piece.size();
                if (received > options.maxReceivedBytes)
                    throw EpgFormatError(u"XMLTV dosyası çok büyük."_s);
                if (formatKnown) {
                    deliver(piece);
                    continue;
                }
                opening.append(piece);
                // The gzip signature is two bytes long and the first piece may hold just one, so
                // the choice waits until both are there.
                if (opening.size() >= 2)
                    decide();
            }
            // A body of no or one byte ends before the choice was made; what there is still goes
            // through the same path.
            if (!formatKnown)
                decide();
            // The inflater is finished before the reader, which must have received all the
            // inflated text when its own finish() builds the guide.
            if (inflater)
                inflater->finish();
        } catch (const GzipInflater::GzipError &) {
            throw AppError(u"XMLTV dosyasının sıkıştırması bozuk."_s);
        }
        co_return reader.finish();
    }
}

} // namespace vexa
