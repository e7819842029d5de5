/*
 * Fills in missing details of films and series from outside sources without letting a failed
 * look-up reach the caller. enrich() passes the item to enrichItem(), which tidies it and then
 * asks TVmaze for a series, or the item's own provider and after it Wikidata for a film. Each
 * source runs under its own time limit and returns an updated copy, so later stages build on
 * earlier answers. All requests share one State, whose client close() shuts and whose incomplete
 * flag answeredFully() reports. The free functions at the end serve callers that store, match or
 * display the results.
 */
#include "online/free_metadata_service.h"

#include "core/detached_task.h"
#include "core/format_error.h"
#include "online/metadata_text.h"
#include "online/wait_limit.h"

#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QSet>
#include <QTimer>
#include <QUrlQuery>

#include <coroutine>

using namespace Qt::StringLiterals;

namespace vexa {

// Held by shared pointer, and each coroutine takes its own copy, so a look-up in progress keeps
// its options and client even if the service is destroyed.
struct FreeMetadataService::State
{
    QString language;
    FreeMetadataOptions options;
    std::shared_ptr<MetadataHttpClient> client;
    // A stage failed or ran out of time: the answer may be short of what
    // the sources know.
    bool incomplete = false;
};

namespace {

using State = FreeMetadataService::State;
using QueryItems = QList<QPair<QString, QString>>;

const QString kNotAvailable = u"Bilgi alınamadı"_s;

HttpFailureTexts metadataTexts()
{
    return { kNotAvailable, kNotAvailable, u"Bilgi yanıtı çok büyük"_s };
}

// Fetches one address and returns its JSON object. Every other outcome throws: a status other than
// 200, a body that is not strict UTF-8, broken JSON, or valid JSON such as an array that is not an
// object. The stage's time limit around the caller turns that into an incomplete answer.
QCoro::Task<Json> getJson(std::shared_ptr<State> state, QUrl address)
{
    const FreeMetadataOptions &options = state->options;
    QNetworkRequest outgoing(address);
    // Redirects are not followed, so a 3xx answer counts as a failure like any other status but
    // 200.
    outgoing.setAttribute(
        QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    outgoing.setRawHeader("user-agent",
        (u"DODADUZoriri/metadata-trial ("_s + options.productSite + u"; "_s + options.contactEmail
            + u')')
            .toUtf8());
    outgoing.setRawHeader("accept", "application/json");
    HttpRequest exchange(state->client->manager(), outgoing, options.limits, metadataTexts());
    // Ties the request to the shared client for as long as this coroutine runs, so closing the
    // client can end it.
    MetadataHttpClient::Registration registration(state->client, &exchange);
    co_await exchange.waitForHead();
    if (exchange.status() != 200) {
        exchange.abort();
        throw HttpStatusError(kNotAvailable, exchange.status());
    }
    const QByteArray body = co_await exchange.readAll(options.maxBodyBytes);
    if (!strictUtf8Text(body))
        throw FormatError(kNotAvailable);
    Json answer = json::parseOrDiscarded(body);
    if (answer.is_discarded() || !answer.is_object())
        throw FormatError(kNotAvailable);
    co_return answer;
}

// Sends one Wikidata request with the parameters common to all of them. maxlag makes the server
// refuse the request when its replicas are more than 5 seconds behind, which then surfaces as a
// failed or empty answer.
QCoro::Task<Json> api(std::shared_ptr<State> state, QueryItems items)
{
    items.append({ u"format"_s, u"json"_s });
    items.append({ u"maxlag"_s, u"5"_s });
    QUrlQuery query;
    // Values are encoded before they enter the query, so a title such as "Fast & Loud" stays one
    // value instead of being split at the "&".
    for (const auto &[key, value] : std::as_const(items))
        query.addQueryItem(key, QString::fromLatin1(QUrl::toPercentEncoding(value)));
    QUrl address = state->options.wikidataApi;
    address.setQuery(query);
    QCoro::Task<Json> request = getJson(state, address);
    co_return co_await std::move(request);
}

// Returns a pointer into the given object, valid only while that object lives. A missing key and a
// value that is not an object both give null, so look-ups can be chained without type errors.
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

// A provider value as trimmed text; absent and null are empty.
QString providerText(const Json &info, const char *key)
{
    const Json *value = child(info, key);
    if (!value || value->is_null())
        return QString();
    if (value->is_string())
        return fromStd(value->get_ref<const std::string &>()).trimmed();
    // Providers may send numbers where text is expected; a JSON 7.5 becomes the text "7.5" here.
    return fromStd(value->dump()).trimmed();
}

// Requires http or https and a host, and refuses addresses that carry a user name or password in
// front of the host.
bool isWebAddress(const QUrl &url)
{
    return url.isValid() && (url.scheme() == u"http" || url.scheme() == u"https")
        && !url.host().isEmpty() && url.userInfo().isEmpty();
}

// Whole-string match, so an id taken from an answer can be joined with "|" into the next request
// without bringing in other characters.
bool isEntityId(const QString &text)
{
    static const QRegularExpression pattern(QRegularExpression::anchoredPattern(u"Q[0-9]+"_s));
    return pattern.match(text).hasMatch();
}

// The provider's film information request for an item's address, or none
// when the address is not a provider film address.
std::optional<QUrl> providerInfoAddress(const QString &uri)
{
    const QUrl address(uri, QUrl::StrictMode);
    if (!isWebAddress(address))
        return std::nullopt;
    // Split the path as it was encoded, so that an encoded "/" inside the
    // user name or password stays inside its segment.
    QStringList segments = address.path(QUrl::FullyEncoded).split(u'/');
    if (!segments.isEmpty() && segments.first().isEmpty())
        segments.removeFirst();
    // The path must end in movie, user, password and file, which makes exactly four segments from
    // "movie" on. Anything before it is kept: "/tv/movie/u/p/123.mkv" leads to
    // "/tv/player_api.php" with vod_id=123.
    const qsizetype movie = segments.indexOf(u"movie"_s);
    if (movie < 0 || segments.size() - movie != 4)
        return std::nullopt;
    // Decoded here and encoded again for the query; otherwise an encoded "a%2Fb" would be encoded
    // twice and arrive as "a%252Fb".
    const QString user = QUrl::fromPercentEncoding(segments.at(movie + 1).toUtf8());
    const QString password = QUrl::fromPercentEncoding(segments.at(movie + 2).toUtf8());
    const QString file = segments.at(movie + 3);
    // The id is the file name up to its first dot and must be all digits: "123.mkv" gives 123,
    // while "12a.mkv" yields no request.
    const QString id = file.left(file.indexOf(u'.') < 0 ? file.size() : file.indexOf(u'.'));
    static const QRegularExpression digits(QRegularExpression::anchoredPattern(u"[0-9]+"_s));
    if (!digits.match(id).hasMatch())
        return std::nullopt;
    QStringList pathParts = segments.mid(0, movie);
    pathParts.append(u"player_api.php"_s);
    QUrl request;
    request.setScheme(address.scheme());
    request.setHost(address.host());
    request.setPort(address.port());
    request.setPath(u"/"_s + pathParts.join(u'/'), QUrl::TolerantMode);
    auto encode
        = [](const QString &value) { return QString::fromLatin1(QUrl::toPercentEncoding(value)); };
    request.setQuery(u"username="_s + encode(user) + u"&password="_s + encode(password)
            + u"&action=get_vod_info&vod_id="_s + id,
        QUrl::StrictMode);
    return request;
}

// Asks the provider for a film's details and fills only the fields the item lacks. The item comes
// back unchanged when its address is not a provider film address or the answer has no info object;
// request failures are thrown to the caller.
QCoro::Task<MediaContent> providerInfo(std::shared_ptr<State> state, MediaContent item)
{
    const std::optional<QUrl> address = providerInfoAddress(item.uri());
    if (!address)
        co_return item;
    const Json answer = co_await getJson(state, *address);
    const Json *info = child(answer, "info");
    if (!info || !info->is_object())
        co_return item;

    // The date is looked up under both spellings of the key, the second only when the first is
    // absent or empty.
    QString date = providerText(*info, "releasedate");
    if (date.isEmpty())
        date = providerText(*info, "releaseDate");
    const std::optional<qint64> year = metadata_text::firstYear(date);
    std::optional<double> rating;
    bool ok = false;
    // Accepts a decimal comma, so "7,5" is read as 7.5. Zero, values above 10 and text that is not
    // a number leave the rating unset.
    const double value = providerText(*info, "rating").replace(u',', u'.').toDouble(&ok);
    if (ok && value > 0 && value <= 10)
        rating = value;
    static const QRegularExpression separators(u"[,/|]"_s);
    QStringList genres;
    // One text may list several genres: "Drama, Crime/Thriller" gives three, and empty pieces
    // between separators are dropped.
    for (const QString &part : providerText(*info, "genre").split(separators)) {
        if (!part.trimmed().isEmpty())
            genres.append(part.trimmed());
    }
    const QString image = providerText(*info, "movie_image");
    const bool imageValid = isWebAddress(QUrl(image, QUrl::StrictMode));
    const QString plot = TvmazeService::plainSummary(providerText(*info, "plot"));

    MetadataUpdate update;
    if (item.artworkUri().isEmpty() && imageValid)
        update.artworkUri = image;
    if (item.overview().isEmpty() && !plot.isEmpty())
        update.overview = plot;
    if (!item.releaseYear() && year)
        update.releaseYear = year;
    if (!item.rating() && rating)
        update.rating = rating;
    if (item.genres().isEmpty() && !genres.isEmpty())
        update.genres = genres;
    if (item.ratingSource().isEmpty())
        update.ratingSource = u"Kaynak"_s;
    update.metadataSource = u"Kaynak"_s;
    co_return item.withMetadata(update);
}

// The values of a property's usable statements.
QList<Json> values(const Json &claims, const char *property)
{
    QList<Json> found;
    const Json *statements = child(claims, property);
    if (!statements || !statements->is_array())
        return found;
    for (const Json &statement : *statements) {
        // Deprecated statements are ones Wikidata keeps but marks as wrong, and snaks of a type
        // other than "value" state an unknown or absent value, so neither can serve as a fact.
        if (!statement.is_object() || stringAt(statement, "rank") == u"deprecated")
            continue;
        const Json *snak = child(statement, "mainsnak");
        if (!snak || !snak->is_object() || stringAt(*snak, "snaktype") != u"value")
            continue;
        const Json *data = child(*snak, "datavalue");
        if (!data || !data->is_object())
            continue;
        if (const Json *value = child(*data, "value"))
            found.append(*value);
    }
    return found;
}

std::optional<qint64> dateYear(const Json &value)
{
    // Takes the four digits after an optional plus sign: "+1999-03-31T00:00:00Z" gives 1999. A
    // time with a minus sign does not match and gives no year.
    static const QRegularExpression year(u"^\\+?([0-9]{4})"_s);
    const QRegularExpressionMatch match = year.match(stringAt(value, "time"));
    if (!match.hasMatch())
        return std::nullopt;
    return match.captured(1).toLongLong();
}

// Decides whether an entity is the wanted film by three tests in turn: its class, its name and,
// when a year is known, a release date in that year. wantedName must already be normalized,
// because each candidate name is normalized and compared for equality, not for containment.
bool qualifies(const Json &entity, const QString &wantedName, std::optional<qint64> knownYear)
{
    const Json *claims = child(entity, "claims");
    if (!claims)
        return false;
    // Only these classes count when named directly by the entity; no further request is made to
    // see whether another class is a kind of film.
    static const QSet<QString> filmClasses{ u"Q11424"_s, u"Q24869"_s, u"Q506240"_s };
    bool film = false;
    for (const Json &value : values(*claims, "P31"))
        film = film || filmClasses.contains(stringAt(value, "id"));
    if (!film)
        return false;

    QStringList names;
    if (const Json *labels = child(entity, "labels"); labels && labels->is_object()) {
        for (const Json &label : *labels)
            names.append(stringAt(label, "value"));
    }
    if (const Json *aliases = child(entity, "aliases"); aliases && aliases->is_object()) {
        for (const Json &list : *aliases) {
            if (!list.is_array())
                continue;
            for (const Json &alias : list)
                names.append(stringAt(alias, "value"));
        }
    }
    for (const Json &title : values(*claims, "P1476"))
        names.append(stringAt(title, "text"));
    bool named = false;
    for (const QString &name : std::as_const(names))
        named = named || (!name.isEmpty() && normalizeSearch(name) == wantedName);
    if (!named)
        return false;

    // Without a known year, class and name are enough, and movieFacts() settles ambiguity by
    // requiring a single match. With one, any listed date in that year will do, but an entity
    // without dates fails.
    if (!knownYear)
        return true;
    for (const Json &date : values(*claims, "P577")) {
        if (dateYear(date) == knownYear)
            return true;
    }
    return false;
}

// Searches Wikidata by title, loads the candidates in one request and uses the result only if
// exactly one qualifies. A third request fetches genre names when the item has none. In every
// doubtful case the item returns unchanged, since wrong facts would be worse than missing ones.
QCoro::Task<MediaContent> movieFacts(std::shared_ptr<State> state, MediaContent item)
{
    const QString cleaned = FreeMetadataService::cleanTitle(item.title());
    // Titles too short to search for, or that still contain an address, are not sent to Wikidata.
    if (cleaned.size() < 2 || cleaned.contains(u"://"_s))
        co_return item;
    // cleanTitle() removes the year from the search text, so it is taken from the original title
    // to tell apart films that share a name.
    std::optional<qint64> knownYear = item.releaseYear();
    if (!knownYear)
        knownYear = metadata_text::firstYear(item.title());

    QStringList ids;
    const QStringList languages{ u"tr"_s, u"en"_s };
    // Both searches feed one list without duplicates. With a limit of 10 each, at most 20 ids go
    // into the entity request, in the order they were found.
    for (const QString &language : languages) {
        const QueryItems search{ { u"action"_s, u"wbsearchentities"_s }, { u"search"_s, cleaned },
            { u"language"_s, language }, { u"limit"_s, u"10"_s }, { u"type"_s, u"item"_s } };
        const Json answer = co_await api(state, search);
        const Json *results = child(answer, "search");
        if (!results || !results->is_array())
            continue;
        for (const Json &result : *results) {
            const QString id = stringAt(result, "id");
            if (isEntityId(id) && !ids.contains(id))
                ids.append(id);
        }
    }
    if (ids.isEmpty())
        co_return item;

    const QueryItems entityQuery{ { u"action"_s, u"wbgetentities"_s }, { u"ids"_s, ids.join(u'|') },
        { u"props"_s, u"claims|labels|aliases"_s }, { u"languages"_s, u"tr|en"_s } };
    const Json entities = co_await api(state, entityQuery);
    const QString wantedName = normalizeSearch(cleaned);
    std::optional<Json> match;
    int qualifying = 0;
    if (const Json *all = child(entities, "entities"); all && all->is_object()) {
        for (const Json &entity : *all) {
            if (qualifies(entity, wantedName, knownYear)) {
                ++qualifying;
                match = entity;
            }
        }
    }
    // Two films with the same name and no known year both qualify, and choosing between them would
    // be a guess. match holds the last one found, so it is meaningful only when the count is 1.
    if (qualifying != 1)
        co_return item;
    const Json &entity = *match;
    // Never null here, because qualifies() rejects an entity without claims.
    const Json *claims = child(entity, "claims");

    QStringList genreIds;
    for (const Json &genre : values(*claims, "P136")) {
        const QString id = stringAt(genre, "id");
        // Keeps the first eight valid genres, which bounds the size of the label request.
        if (isEntityId(id) && genreIds.size() < 8)
            genreIds.append(id);
    }
    QStringList genres = item.genres();
    // Genres the item already has are kept, which also saves the request.
    if (genres.isEmpty() && !genreIds.isEmpty()) {
        const QueryItems labelQuery{ { u"action"_s, u"wbgetentities"_s },
            { u"ids"_s, genreIds.join(u'|') }, { u"props"_s, u"labels"_s },
            { u"languages"_s, state->language + u"|tr|en"_s } };
        const Json labels = co_await api(state, labelQuery);
        if (const Json *all = child(labels, "entities"); all && all->is_object()) {
            const std::string language = toStd(state->language);
            for (const Json &genre : *all) {
                const Json *names = child(genre, "labels");
                if (!names)
                    continue;
                // Prefers the name in the user's language and falls back to English; a genre with
                // neither is left out.
                const Json *label = child(*names, language.c_str());
                if (!label)
                    label = child(*names, "en");
                if (label && child(*label, "value") && child(*label, "value")->is_string())
                    genres.append(stringAt(*label, "value"));
            }
        }
    }

    std::optional<qint64> year = item.releaseYear();
    // The item's own year wins, then the earliest release date, then the year from the title.
    // Dates of 2001 and 1999 give 1999, so a later release elsewhere does not replace the first
    // one.
    if (!year) {
        for (const Json &date : values(*claims, "P577")) {
            const std::optional<qint64> found = dateYear(date);
            if (found && (!year || *found < *year))
                year = found;
        }
    }
    if (!year)
        year = knownYear;

    MetadataUpdate update;
    update.wikidataId = stringAt(entity, "id");
    if (year)
        update.releaseYear = year;
    update.genres = genres;
    update.metadataSource = u"Wikidata"_s;
    update.metadataConfidence = 1.0;
    if (item.ratingSource().isEmpty())
        update.ratingSource = u"Kaynak"_s;
    co_return item.withMetadata(update);
}

// Picks the sources by kind and runs them in order. A stage that fails or runs out of time sets
// incomplete and leaves the item as it was before that stage.
QCoro::Task<MediaContent> enrichItem(std::shared_ptr<State> state, MediaContent item)
{
    item = withoutLegacyTmdb(item);
    // Setting the year before any look-up means the provider's date does not replace it, and
    // Wikidata candidates are checked against it.
    if (!item.isLive() && !item.releaseYear()) {
        if (const auto year = metadata_text::firstYear(item.title())) {
            MetadataUpdate update;
            update.releaseYear = year;
            item = item.withMetadata(update);
        }
    }
    const CatalogMetadata placement = item.metadata();
    if (placement.kind == MediaKind::Live)
        co_return item;

    if (placement.kind == MediaKind::Series) {
        // Shares this look-up's client; closing the look-up ends its requests.
        TvmazeService tvmaze(state->options.tvmaze, state->client);
        QCoro::Task<std::optional<MediaContent>> series = tvmaze.enrich(item);
        const auto found = co_await withinLimit(std::move(series), state->options.tvmazeStage);
        // The outer optional is empty when the stage did not finish; an empty inner one means
        // TVmaze answered without a match, which is a complete answer.
        if (!found)
            state->incomplete = true;
        if (found && *found) {
            MetadataUpdate update;
            update.ratingSource = u"TVmaze"_s;
            co_return (*found)->withMetadata(update);
        }
        co_return item;
    }

    QCoro::Task<MediaContent> provider = providerInfo(state, item);
    if (auto fromProvider = co_await withinLimit(std::move(provider), state->options.providerStage))
        item = *fromProvider;
    else
        state->incomplete = true;
    // Wikidata is asked only for what the provider left open: a film that already has a year and
    // genres makes no further requests.
    if (item.releaseYear() && !item.genres().isEmpty())
        co_return item;
    QCoro::Task<MediaContent> facts = movieFacts(state, item);
    if (auto fromWikidata = co_await withinLimit(std::move(facts), state->options.wikidataStage))
        item = *fromWikidata;
    else
        state->incomplete = true;
    co_return item;
}

} // namespace

FreeMetadataOptions defaultFreeMetadataOptions()
{
    // Fields not assigned here, such as the request limits and stage times, keep the values the
    // options type gives them.
    FreeMetadataOptions options;
    options.wikidataApi = QUrl(u"https://www.wikidata.org/w/api.php"_s);
    options.productSite = u"https://vexaplayer.example"_s;
    options.contactEmail = u"destek@vexaplayer.example"_s;
    options.tvmaze = defaultTvmazeOptions();
    return options;
}

FreeMetadataService::FreeMetadataService(QString languageCode, FreeMetadataOptions options)
    : m_state(std::make_shared<State>())
{
    static const QStringList known{ u"tr"_s, u"en"_s, u"de"_s, u"fr"_s, u"es"_s };
    // A language outside the known list falls back to English, so the label request always names a
    // listed code.
    m_state->language = known.contains(languageCode) ? languageCode : u"en"_s;
    m_state->options = std::move(options);
    m_state->client = std::make_shared<MetadataHttpClient>();
}

FreeMetadataService::~FreeMetadataService() = default;

bool FreeMetadataService::answeredFully() const
{
    // Nothing sets the flag back, so one incomplete look-up makes this false for the rest of the
    // service's life.
    return !m_state->incomplete;
}

void FreeMetadataService::close()
{
    m_state->client->close();
}

QCoro::Task<MediaContent> FreeMetadataService::enrich(MediaContent item) const
{
    std::shared_ptr<State> state = m_state;
    // enrichItem() receives the item by move, so a copy is kept to return if anything throws.
    const MediaContent original = item;
    try {
        QCoro::Task<MediaContent> enriching = enrichItem(state, std::move(item));
        co_return co_await std::move(enriching);
    } catch (...) {
        // Every stage already ends its own failures; this keeps the promise
        // never to fail for anything unforeseen.
        state->incomplete = true;
    }
    co_return original;
}

// Reduces a catalogue title to the words worth searching for. "TR | FILM: Alien (1979) 1080p"
// loses "TR | ", then "FILM: ", then the year, the quality mark and the brackets, leaving "Alien".
QString FreeMetadataService::cleanTitle(const QString &title)
{
    // A prefix counts only when a separator follows it, so "Film Noir" keeps its first word.
    static const QRegularExpression tag(u"^\\s*(?:TR|EN|DE|VOD|FILMLER|FILM)\\s*[|:>\\-]+\\s*"_s,
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
    static const QRegularExpression quality
        = metadata_text::wholeWords({ u"2160p"_s, u"1080p"_s, u"720p"_s, u"4k"_s, u"uhd"_s,
            u"hdr"_s, u"hevc"_s, u"x264"_s, u"x265"_s, u"dual"_s, u"dublaj"_s, u"altyazılı"_s });
    static const QRegularExpression punctuation(u"[()\\[\\]_.\\-]"_s);
    QString text = title;
    // Prefixes can be stacked, so removal repeats until none matches. Each round shortens the
    // text, which guarantees an end.
    for (;;) {
        const QRegularExpressionMatch match = tag.match(text);
        if (!match.hasMatch() || match.capturedLength() == 0)
            break;
        text.remove(0, match.capturedLength());
    }
    // Matches become spaces, not nothing, so that their neighbours do not run together:
    // "Alien.1979.Cut" ends as "Alien Cut". simplified() then collapses the extra spaces.
    text.replace(metadata_text::yearPattern(), u" "_s);
    text.replace(quality, u" "_s);
    text.replace(punctuation, u" "_s);
    return text.simplified();
}

MediaContent withoutLegacyTmdb(const MediaContent &item)
{
    if (item.metadataSource() != u"TMDB")
        return item;
    QString artwork = item.artworkUri();
    // Artwork from another host did not come from TMDB and is kept, and the source then becomes
    // "Kaynak". Without such artwork the source is left empty.
    if (artwork.contains(QString::fromUtf16(kTmdbImageHost)))
        artwork.clear();
    MetadataUpdate update;
    update.clearTmdb = true;
    update.artworkUri = artwork;
    update.backdropUri = QString();
    update.overview = QString();
    update.genres = QStringList();
    update.cast = QList<MediaPerson>();
    update.director = QString();
    update.metadataConfidence = 0.0;
    update.ratingSource = QString();
    update.metadataSource = artwork.isEmpty() ? QString() : u"Kaynak"_s;
    return item.withMetadata(update);
}

// Names where a rating came from, preferring the recorded source and then the metadata source. An
// item described by Wikidata gets "Kaynak", as that stage supplies no rating.
QString metadataRatingSource(const MediaContent &item)
{
    if (!item.ratingSource().isEmpty())
        return item.ratingSource();
    if (item.metadataSource() == u"TVmaze")
        return u"TVmaze"_s;
    if (item.metadataSource() == u"TMDB")
        return u"TMDB"_s;
    return u"Kaynak"_s;
}

QString metadataKey(const MediaContent &item)
{
    const CatalogMetadata placement = item.metadata();
    // A series is keyed by its catalogue title instead of the item's own, so items placed under
    // the same series title share a key. The kind in front keeps a film and a series of the same
    // name apart.
    const QString title = placement.kind == MediaKind::Series ? placement.title : item.title();
    return mediaKindName(placement.kind) + u'|' + normalizeSearch(title);
}

// Carries a look-up's results over to another item, such as one with the same metadataKey(). Title
// and address are not part of the update, so the target keeps its identity while its descriptive
// fields take the enriched values.
MediaContent enrichedCopy(const MediaContent &target, const MediaContent &enriched)
{
    MetadataUpdate update;
    update.clearTmdb = true;
    update.artworkUri = enriched.artworkUri();
    update.backdropUri = enriched.backdropUri();
    update.overview = enriched.overview();
    update.wikidataId = enriched.wikidataId();
    update.ratingSource = enriched.ratingSource();
    update.releaseYear = enriched.releaseYear();
    update.rating = enriched.rating();
    update.metadataRuntime = enriched.metadataRuntime();
    update.genres = enriched.genres();
    update.cast = enriched.cast();
    update.director = enriched.director();
    update.metadataSource = enriched.metadataSource();
    update.metadataConfidence = enriched.metadataConfidence();
    // Set only when the enriched item has an id, so that a look-up without one does not write an
    // empty id into the update.
    if (enriched.tvmazeId())
        update.tvmazeId = enriched.tvmazeId();
    return target.withMetadata(update);
}

} // namespace vexa
