/*
 * Looks up TV series on TVmaze and either lays what it finds over a media item or lists the
 * episodes of one season. Both ways fetch JSON through get(), which answers from a small cache,
 * joins a request already running for the same address, or starts a new one. A new one runs
 * detached in runShared(), which calls request(), stores the outcome and wakes the waiting
 * callers. The coroutines share one State and hold it by shared pointer, so they can finish after
 * the service object is gone. Its tables have no lock, so the calls belong on one thread.
 */
#include "online/tvmaze_service.h"

#include "core/detached_task.h"
#include "core/format_error.h"
#include "online/metadata_text.h"

#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QTimer>
#include <QUrlQuery>

#include <algorithm>
#include <coroutine>
#include <exception>
#include <vector>

using namespace Qt::StringLiterals;

namespace vexa {

// One request that several callers await; each gets the same answer or the
// same failure.
struct SharedAnswer
{
    bool done = false;
    Json answer;
    std::exception_ptr error;
    std::vector<std::coroutine_handle<>> waiters;

    // The answer or the error must be set before this call. The list is emptied first, and each
    // waiter resumes from the event loop, not inside the coroutine that finished the request, so
    // no waiter runs in the middle of the work here.
    void complete()
    {
        done = true;
        for (std::coroutine_handle<> waiter : std::exchange(waiters, {}))
            QTimer::singleShot(0, [waiter] { waiter.resume(); });
    }
};

struct TvmazeService::State
{
    TvmazeOptions options;
    std::shared_ptr<MetadataHttpClient> client;
    // True only for a client made by the constructor; close() leaves a client passed in to its
    // owner.
    bool ownsClient = false;
    QList<QPair<QString, Json>> cache; // oldest first
    // Keyed by full address, from just before a request starts until runShared() has its outcome.
    QHash<QString, std::shared_ptr<SharedAnswer>> inFlight;
};

namespace {

using State = TvmazeService::State;

// Lets a coroutine wait for a SharedAnswer. Its shared pointer keeps the answer alive until the
// waiter has read it, even though the in-flight table has dropped it by then.
class SharedAnswerAwaiter
{
public:
    explicit SharedAnswerAwaiter(std::shared_ptr<SharedAnswer> shared)
        : m_shared(std::move(shared))
    {
    }
    // A finished answer is read at once; suspending then would wait for a complete() that has
    // already happened.
    bool await_ready() const noexcept { return m_shared->done; }
    void await_suspend(std::coroutine_handle<> waiter) { m_shared->waiters.push_back(waiter); }
    // Hands out a copy, because other waiters still read the same answer, and throws the same
    // stored exception in each of them.
    Json await_resume() const
    {
        if (m_shared->error)
            std::rethrow_exception(m_shared->error);
        return m_shared->answer;
    }

private:
    std::shared_ptr<SharedAnswer> m_shared;
};

HttpFailureTexts tvmazeTexts()
{
    return { u"TVmaze bağlantısı kurulamadı."_s, u"TVmaze zamanında yanıt vermedi."_s,
        u"TVmaze yanıtı çok büyük."_s };
}

[[noreturn]] void unreadable()
{
    throw FormatError(u"Dizi bilgileri okunamadı."_s);
}

QCoro::Task<Json> request(std::shared_ptr<State> state, QUrl address)
{
    // The reference stays valid across the waits because this coroutine holds state itself.
    const TvmazeOptions &options = state->options;
    QNetworkRequest outgoing(address);
    // A redirect is not followed; it arrives as a status other than 200 and fails below.
    outgoing.setAttribute(
        QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    outgoing.setRawHeader(
        "user-agent", (u"VexaPlayer/TVmaze ("_s + options.makerSite + u')').toUtf8());
    outgoing.setRawHeader("accept", "application/json");
    HttpRequest exchange(state->client->manager(), outgoing, options.limits, tvmazeTexts());
    MetadataHttpClient::Registration registration(state->client, &exchange);
    co_await exchange.waitForHead();
    const int status = exchange.status();
    if (status != 200) {
        // The body of a refused request is not wanted, so the transfer ends before the exception
        // leaves.
        exchange.abort();
        if (status == 429)
            throw HttpStatusError(
                u"TVmaze istek sınırına ulaşıldı; biraz sonra yeniden deneyin."_s, status);
        throw HttpStatusError(
            u"Dizi bilgileri alınamadı ("_s + QString::number(status) + u")."_s, status);
    }
    // The whole body has one time limit of its own.
    bool late = false;
    QTimer deadline;
    deadline.setSingleShot(true);
    // The lambda refers to late and exchange by reference. The timer is declared after both and so
    // is destroyed before them, which keeps it from firing on dead objects.
    QObject::connect(&deadline, &QTimer::timeout, [&late, &exchange] {
        late = true;
        exchange.abort();
    });
    deadline.start(options.bodyLimit);
    QByteArray body;
    try {
        body = co_await exchange.readAll(options.maxBodyBytes);
    } catch (const HttpConnectionError &) {
        // The timer's abort shows up as a connection error, and only the flag tells it from a real
        // one. Real ones go on unchanged.
        if (late)
            throw HttpTimeoutError(tvmazeTexts().timeout, HttpPhase::Body);
        throw;
    }
    const std::optional<QString> text = strictUtf8Text(body);
    if (!text)
        unreadable();
    Json answer = json::parseOrDiscarded(body);
    if (answer.is_discarded())
        unreadable();
    co_return answer;
}

// Runs one request for everyone who waits on shared. Nothing may escape from it, since it runs
// detached: a failure is stored for the waiters instead. Failures are not cached, so the next call
// for the address tries again.
QCoro::Task<> runShared(
    std::shared_ptr<State> state, std::shared_ptr<SharedAnswer> shared, QString key, QUrl address)
{
    try {
        QCoro::Task<Json> running = request(state, address);
        shared->answer = co_await std::move(running);
        state->cache.append({ key, shared->answer });
        // Drops by age of insertion; reading an entry in get() does not make it younger.
        while (state->cache.size() > TvmazeService::kCacheSize)
            state->cache.removeFirst();
    } catch (...) {
        shared->error = std::current_exception();
    }
    // Removes the entry only while it is still this request's own. The answer is already in the
    // cache by now, so a new caller finds it there, or starts afresh after a failure.
    if (state->inFlight.value(key) == shared)
        state->inFlight.remove(key);
    shared->complete();
}

QCoro::Task<Json> get(std::shared_ptr<State> state, QString path, QUrlQuery query = {})
{
    QUrl address = state->options.apiBase.resolved(QUrl(path));
    if (!query.isEmpty())
        address.setQuery(query);
    const QString key = address.toString(QUrl::FullyEncoded);
    for (const auto &[cachedKey, answer] : std::as_const(state->cache)) {
        if (cachedKey == key)
            co_return answer;
    }
    std::shared_ptr<SharedAnswer> shared = state->inFlight.value(key);
    if (!shared) {
        shared = std::make_shared<SharedAnswer>();
        // Entered before the request starts, because runShared() removes the entry when it ends;
        // entered afterwards, a finished request could stay in the table.
        state->inFlight.insert(key, shared);
        runDetached(runShared(state, shared, key, address));
    }
    SharedAnswerAwaiter awaiter(shared);
    co_return co_await awaiter;
}

// Null for a missing member and for anything that is not an object, so look-ups can be chained. A
// member that is JSON null still gives a pointer. The pointer leads into object and is valid only
// as long as that is.
const Json *child(const Json &object, const char *key)
{
    if (!object.is_object())
        return nullptr;
    const auto found = object.find(key);
    return found == object.end() ? nullptr : &*found;
}

QString stringAt(const Json &object, const char *key)
{
    const Json *value = child(object, key);
    return value && value->is_string() ? fromStd(value->get_ref<const std::string &>()) : QString();
}

// Prefers the medium picture and falls back to the original. An address that is not https or not
// on the configured image host counts as no picture, so the view is never given one from
// elsewhere.
QString imageOf(const State &state, const Json &object)
{
    const Json *image = child(object, "image");
    if (!image)
        return QString();
    QString address = stringAt(*image, "medium");
    if (address.isEmpty())
        address = stringAt(*image, "original");
    const QUrl url(address, QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != u"https" || url.host() != state.options.imageHost)
        return QString();
    return address;
}

// A fraction is cut towards zero, so 42.7 gives 42; a missing, null or text value gives none.
std::optional<qint64> wholeNumber(const Json *value)
{
    if (!value || !value->is_number())
        return std::nullopt;
    if (value->is_number_float())
        return qint64(value->get<double>());
    return value->get<qint64>();
}

// Reads the first four characters, so "2008-01-20" gives 2008; a shorter or non-numeric start
// gives none.
std::optional<qint64> premiereYear(const Json &show)
{
    const QString premiered = stringAt(show, "premiered");
    if (premiered.size() < 4)
        return std::nullopt;
    bool ok = false;
    const qint64 year = premiered.left(4).toLongLong(&ok);
    return ok ? std::optional<qint64>(year) : std::nullopt;
}

// Reduces a list title to the words to search for: "EN: Dark_Show [720p]" loses its tag, then the
// quality mark, then the signs, and ends as "Dark Show". A language tag goes only from the start
// and only with its "|" or ":", so a title that merely begins with such letters keeps them.
QString cleanSeriesTitle(const QString &title)
{
    static const QRegularExpression tag(u"^\\s*(?:TR|EN|DE)\\s*[|:]\\s*"_s,
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
    static const QRegularExpression quality(u"\\b(?:1080p|720p|2160p|4k|uhd|hdr|dual)\\b"_s,
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
    static const QRegularExpression punctuation(u"[()\\[\\]_.\\-]"_s);
    QString text = title;
    text.remove(tag);
    text.replace(metadata_text::yearPattern(), QString());
    text.remove(quality);
    text.replace(punctuation, u" "_s);
    return text.simplified();
}

// Gives the item with TVmaze's data, or none when it is not a series or no single show fits its
// title. A failed search or show request throws; only the cast may fail quietly.
QCoro::Task<std::optional<MediaContent>> enrichSeries(
    std::shared_ptr<State> state, MediaContent item)
{
    const CatalogMetadata placement = item.metadata();
    if (placement.kind != MediaKind::Series)
        co_return std::nullopt;

    // A known id skips the search and counts as certain.
    std::optional<qint64> showId = item.tvmazeId();
    double confidence = 1.0;
    Json show;
    if (!showId) {
        const QString title = placement.title;
        const std::optional<qint64> titleYear = metadata_text::firstYear(title);
        const QString cleaned = cleanSeriesTitle(title);
        if (cleaned.size() < 2)
            co_return std::nullopt;
        QUrlQuery query;
        // Encoded beforehand so that a sign such as "&" in a title stays part of the value instead
        // of starting a new parameter.
        query.addQueryItem(u"q"_s, QString::fromLatin1(QUrl::toPercentEncoding(cleaned)));
        const Json results = co_await get(state, u"search/shows"_s, query);
        if (!results.is_array())
            unreadable();
        const QString wanted = normalizeSearch(cleaned);
        struct Candidate
        {
            Json show;
            double score;
        };
        QList<Candidate> candidates;
        for (const Json &result : results) {
            const Json *candidate = child(result, "show");
            if (!candidate || !candidate->is_object())
                continue;
            const QString name = normalizeSearch(stringAt(*candidate, "name"));
            // Only an equal name after normalizing counts; a merely similar search result is
            // passed over.
            if (name.isEmpty() || name != wanted)
                continue;
            const std::optional<qint64> premiere = premiereYear(*candidate);
            // Two known years that differ rule the show out. Equal years score 1.0, and a year
            // missing on either side leaves 0.88.
            if (titleYear && premiere && *titleYear != *premiere)
                continue;
            candidates.append({ *candidate, titleYear && premiere ? 1.0 : 0.88 });
        }
        std::stable_sort(candidates.begin(), candidates.end(),
            [](const Candidate &a, const Candidate &b) { return a.score > b.score; });
        if (candidates.isEmpty())
            co_return std::nullopt;
        // A tie at the top is ambiguous, and no data is better than another show's. Scores of 1.0
        // and 0.88 pick the first; two of 0.88 pick nothing.
        if (candidates.size() > 1 && candidates.at(0).score == candidates.at(1).score)
            co_return std::nullopt;
        show = candidates.first().show;
        confidence = candidates.first().score;
        showId = wholeNumber(child(show, "id"));
        if (!showId)
            co_return std::nullopt;
    }
    const QString showPath = u"shows/"_s + QString::number(*showId);
    // Still null only when the id was known beforehand; a search result already carries the show
    // and saves this request.
    if (show.is_null()) {
        show = co_await get(state, showPath);
        if (!show.is_object())
            unreadable();
    }

    QList<MediaPerson> cast;
    try {
        const Json people = co_await get(state, showPath + u"/cast"_s);
        if (people.is_array()) {
            int taken = 0;
            for (const Json &entry : people) {
                if (!entry.is_object())
                    continue;
                // Counts the entries looked at, not those kept, so an entry without a name uses up
                // one of the twelve places.
                if (taken++ == 12)
                    break;
                const Json *person = child(entry, "person");
                const Json *character = child(entry, "character");
                MediaPerson member;
                member.name = person ? stringAt(*person, "name") : QString();
                member.role = character ? stringAt(*character, "name") : QString();
                member.profileUri = person ? imageOf(*state, *person) : QString();
                if (!member.name.isEmpty())
                    cast.append(member);
            }
        }
    } catch (...) {
        // The cast is optional.
    }

    // Text and pictures that came from TMDB must not survive under the new source, so the
    // fallbacks below to the item's own values leave them out.
    const bool fromTmdb = item.metadataSource() == u"TMDB";
    MetadataUpdate update;
    update.clearTmdb = true;
    update.tvmazeId = *showId;
    update.metadataSource = u"TVmaze"_s;
    update.metadataConfidence = confidence;
    QString artwork = imageOf(*state, show);
    // Without a TVmaze picture the item keeps its own, unless that one lies on TMDB's image host.
    if (artwork.isEmpty()) {
        artwork = item.artworkUri();
        if (artwork.contains(QString::fromUtf16(kTmdbImageHost)))
            artwork.clear();
    }
    update.artworkUri = artwork;
    // An overview on an item without a metadata source did not come from a look-up here, so it
    // wins over TVmaze's summary. Otherwise the summary comes first, then the old overview unless
    // it was TMDB's.
    if (item.metadataSource().isEmpty() && !item.overview().isEmpty()) {
        update.overview = item.overview();
    } else {
        const Json *summary = child(show, "summary");
        const QString plain = TvmazeService::plainSummary(summary && summary->is_string()
                ? std::optional<QString>(fromStd(summary->get_ref<const std::string &>()))
                : std::nullopt);
        update.overview = !plain.isEmpty() ? plain : (fromTmdb ? QString() : item.overview());
    }
    update.director = fromTmdb ? QString() : item.director();
    if (const auto year = premiereYear(show))
        update.releaseYear = *year;
    if (const Json *rating = child(show, "rating")) {
        const Json *average = child(*rating, "average");
        if (average && average->is_number())
            update.rating = average->get<double>();
    }
    const Json *runtime = child(show, "runtime");
    // The average stands in when the show has no fixed runtime; with neither, the runtime becomes
    // zero.
    if (!runtime || runtime->is_null())
        runtime = child(show, "averageRuntime");
    const std::optional<qint64> minutes = wholeNumber(runtime);
    update.metadataRuntime = std::chrono::minutes(minutes.value_or(0));
    QStringList genres;
    if (const Json *list = child(show, "genres"); list && list->is_array()) {
        for (const Json &genre : *list) {
            if (genre.is_string())
                genres.append(fromStd(genre.get_ref<const std::string &>()));
        }
    }
    update.genres = genres;
    update.cast = cast;
    co_return item.withMetadata(update);
}

// Asks for the episodes of the whole show and filters them here. The address does not name the
// season, so another season of the same show can come from the cache. A season without episodes
// gives an empty list, not an error.
QCoro::Task<TvmazeSeason> seasonOf(std::shared_ptr<State> state, qint64 showId, qint64 season)
{
    QUrlQuery query;
    query.addQueryItem(u"specials"_s, u"1"_s);
    const Json episodes
        = co_await get(state, u"shows/"_s + QString::number(showId) + u"/episodes"_s, query);
    if (!episodes.is_array())
        unreadable();
    TvmazeSeason result;
    result.tvmazeId = showId;
    result.season = season;
    result.metadataSource = u"TVmaze"_s;
    for (const Json &entry : episodes) {
        if (!entry.is_object())
            continue;
        const std::optional<qint64> number = wholeNumber(child(entry, "number"));
        // An entry without a season never equals the wanted one, and one without a number, as a
        // special may be, has no place in the list.
        if (wholeNumber(child(entry, "season")) != season || !number)
            continue;
        TvmazeEpisode episode;
        episode.number = *number;
        episode.title = stringAt(entry, "name");
        const QString summary = stringAt(entry, "summary");
        episode.description = TvmazeService::plainSummary(summary);
        // Zero stands for an unknown length.
        episode.durationMinutes = wholeNumber(child(entry, "runtime")).value_or(0);
        episode.artworkUri = imageOf(*state, entry);
        result.episodes.append(episode);
    }
    co_return result;
}

} // namespace

TvmazeOptions defaultTvmazeOptions()
{
    TvmazeOptions options;
    // The closing slash matters once the base has a path: relative paths replace whatever follows
    // the last slash.
    options.apiBase = QUrl(u"https://api.tvmaze.com/"_s);
    options.imageHost = u"static.tvmaze.com"_s;
    options.makerSite = u"https://vexa-labs.example"_s;
    return options;
}

TvmazeService::TvmazeService(TvmazeOptions options, std::shared_ptr<MetadataHttpClient> client)
    : m_state(std::make_shared<State>())
{
    m_state->options = std::move(options);
    // Has to be decided before the next line, which moves client away and leaves it empty.
    m_state->ownsClient = !client;
    m_state->client = client ? std::move(client) : std::make_shared<MetadataHttpClient>();
}

TvmazeService::~TvmazeService() = default;

void TvmazeService::close()
{
    if (m_state->ownsClient)
        m_state->client->close();
}

QCoro::Task<std::optional<MediaContent>> TvmazeService::enrich(MediaContent item) const
{
    // The coroutine gets its own share of the state and does not refer to this object, which may
    // be destroyed while it runs.
    return enrichSeries(m_state, std::move(item));
}

QCoro::Task<TvmazeSeason> TvmazeService::loadSeason(qint64 showId, qint64 season) const
{
    return seasonOf(m_state, showId, season);
}

// Turns TVmaze's HTML into plain text; no text gives an empty one. "<p>A &lt;b&gt;</p><p>C</p>"
// becomes "A <b>", an empty line and "C".
QString TvmazeService::plainSummary(const std::optional<QString> &text)
{
    static const QRegularExpression paragraphEnd(
        u"</p\\s*>"_s, QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression tag(u"<[^>]*>"_s);
    QString plain = text.value_or(QString());
    // Comes before the tags are removed, or the paragraphs would run together; the break after the
    // last one is trimmed at the end.
    plain.replace(paragraphEnd, u"\n\n"_s);
    // Comes before the entities are decoded, so that an escaped "<b>" in the text stays visible
    // and is not taken for a tag.
    plain.remove(tag);
    plain.replace(u"&amp;"_s, u"&"_s);
    plain.replace(u"&quot;"_s, u"\""_s);
    plain.replace(u"&#39;"_s, u"'"_s);
    plain.replace(u"&nbsp;"_s, u" "_s);
    plain.replace(u"&lt;"_s, u"<"_s);
    plain.replace(u"&gt;"_s, u">"_s);
    return plain.trimmed();
}

} // namespace vexa
