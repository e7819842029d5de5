#include "models/media_content.h"

using namespace Qt::StringLiterals;

namespace vexa {
namespace {

qint64 wholeMillis(Micros span)
{
    // Truncates toward zero, as the stored format has always done.
    return span.count() / 1000;
}

QStringList readGenres(const Json &object)
{
    QStringList genres;
    const Json *list = json::member(object, "genres");
    if (!list)
        return genres;
    if (!list->is_array())
        throw RecordFormatError(u"genres"_s);
    for (const Json &entry : *list) {
        if (entry.is_string())
            genres.append(fromStd(entry.get_ref<const std::string &>()));
    }
    return genres;
}

QList<MediaPerson> readCast(const Json &object)
{
    QList<MediaPerson> cast;
    const Json *list = json::member(object, "cast");
    if (!list)
        return cast;
    if (!list->is_array())
        throw RecordFormatError(u"cast"_s);
    for (const Json &entry : *list) {
        if (!entry.is_object())
            continue;
        MediaPerson person = MediaPerson::fromJson(entry);
        if (!person.name.isEmpty())
            cast.append(std::move(person));
    }
    return cast;
}

template <typename T> void assignIfGiven(T &target, const std::optional<T> &value)
{
    if (value)
        target = *value;
}

} // namespace

Json MediaPerson::toJson() const
{
    Json object = Json::object();
    object["name"] = toStd(name);
    if (!role.isEmpty())
        object["role"] = toStd(role);
    if (!profileUri.isEmpty())
        object["profileUri"] = toStd(profileUri);
    return object;
}

MediaPerson MediaPerson::fromJson(const Json &object)
{
    json::requireObject(object, "person");
    return MediaPerson{ json::optionalString(object, "name").value_or(QString()),
        json::optionalString(object, "role").value_or(QString()),
        json::optionalString(object, "profileUri").value_or(QString()) };
}

bool MediaContent::Enrichment::isEmpty() const
{
    return overview.isEmpty() && wikidataId.isEmpty() && ratingSource.isEmpty()
        && youtubeTrailerKey.isEmpty() && director.isEmpty() && metadataSource.isEmpty()
        && genres.isEmpty() && cast.isEmpty() && !tmdbId && !tvmazeId && !releaseYear && !rating
        && metadataRuntime.count() == 0 && metadataConfidence == 0;
}

MediaContent::MediaContent(MediaContentFields f)
{
    auto base = std::make_shared<Base>();
    base->id = std::move(f.id);
    base->title = std::move(f.title);
    base->subtitle = std::move(f.subtitle);
    base->uri = std::move(f.uri);
    base->artworkUri = std::move(f.artworkUri);
    base->backdropUri = std::move(f.backdropUri);
    base->trailerUri = std::move(f.trailerUri);
    base->epgId = std::move(f.epgId);
    base->mediaType = std::move(f.mediaType);
    base->seriesTitle = std::move(f.seriesTitle);
    base->sourceId = std::move(f.sourceId);
    base->seasonNumber = f.seasonNumber;
    base->episodeNumber = f.episodeNumber;
    base->duration = f.duration;
    base->colorValue = f.colorValue;
    base->storedIsLive = f.storedIsLive;
    base->isPlaylistEntry = f.isPlaylistEntry;
    m_base = std::move(base);

    Enrichment extra;
    extra.overview = std::move(f.overview);
    extra.wikidataId = std::move(f.wikidataId);
    extra.ratingSource = std::move(f.ratingSource);
    extra.youtubeTrailerKey = std::move(f.youtubeTrailerKey);
    extra.director = std::move(f.director);
    extra.metadataSource = std::move(f.metadataSource);
    extra.genres = std::move(f.genres);
    extra.cast = std::move(f.cast);
    extra.tmdbId = f.tmdbId;
    extra.tvmazeId = f.tvmazeId;
    extra.releaseYear = f.releaseYear;
    extra.rating = f.rating;
    extra.metadataRuntime = f.metadataRuntime;
    extra.metadataConfidence = f.metadataConfidence;
    if (extra.isEmpty())
        return;
    // Items made in bulk mostly carry the same few metadata fields (every
    // playlist entry names its provider as source and nothing else), so a
    // block equal to the previous one is shared instead of copied.
    thread_local std::shared_ptr<const Enrichment> previous;
    const auto same = [](const Enrichment &a, const Enrichment &b) {
        return a.overview == b.overview && a.wikidataId == b.wikidataId
            && a.ratingSource == b.ratingSource && a.youtubeTrailerKey == b.youtubeTrailerKey
            && a.director == b.director && a.metadataSource == b.metadataSource
            && a.genres == b.genres && a.cast == b.cast && a.tmdbId == b.tmdbId
            && a.tvmazeId == b.tvmazeId && a.releaseYear == b.releaseYear && a.rating == b.rating
            && a.metadataRuntime == b.metadataRuntime
            && a.metadataConfidence == b.metadataConfidence;
    };
    if (previous && same(*previous, extra)) {
        m_extra = previous;
        return;
    }
    m_extra = std::make_shared<const Enrichment>(std::move(extra));
    previous = m_extra;
}

MediaContent::MediaContent(
    std::shared_ptr<const Base> base, std::shared_ptr<const Enrichment> extra)
    : m_base(std::move(base))
    , m_extra(std::move(extra))
{
}

const MediaContent::Enrichment &MediaContent::extra() const
{
    static const Enrichment none;
    return m_extra ? *m_extra : none;
}

MediaContentFields MediaContent::fields() const
{
    const Base &b = *m_base;
    const Enrichment &e = extra();
    return MediaContentFields{
        .id = b.id,
        .title = b.title,
        .subtitle = b.subtitle,
        .duration = b.duration,
        .colorValue = b.colorValue,
        .uri = b.uri,
        .storedIsLive = b.storedIsLive,
        .mediaType = b.mediaType,
        .seriesTitle = b.seriesTitle,
        .seasonNumber = b.seasonNumber,
        .episodeNumber = b.episodeNumber,
        .artworkUri = b.artworkUri,
        .backdropUri = b.backdropUri,
        .trailerUri = b.trailerUri,
        .overview = e.overview,
        .tmdbId = e.tmdbId,
        .tvmazeId = e.tvmazeId,
        .wikidataId = e.wikidataId,
        .ratingSource = e.ratingSource,
        .youtubeTrailerKey = e.youtubeTrailerKey,
        .releaseYear = e.releaseYear,
        .rating = e.rating,
        .metadataRuntime = e.metadataRuntime,
        .genres = e.genres,
        .cast = e.cast,
        .director = e.director,
        .metadataSource = e.metadataSource,
        .metadataConfidence = e.metadataConfidence,
        .sourceId = b.sourceId,
        .epgId = b.epgId,
        .isPlaylistEntry = b.isPlaylistEntry,
    };
}

MediaContent MediaContent::fromJson(const Json &object)
{
    json::requireObject(object, "item");
    MediaContentFields f;
    f.id = json::requiredString(object, "id");
    f.title = json::requiredString(object, "title");
    f.subtitle = json::requiredString(object, "subtitle");
    f.duration = std::chrono::milliseconds(json::requiredInteger(object, "durationMs"));
    f.colorValue = json::requiredInteger(object, "colorValue");
    f.uri = json::requiredString(object, "uri");
    f.storedIsLive = json::optionalBool(object, "isLive").value_or(false);
    f.mediaType = json::optionalString(object, "mediaType");
    f.seriesTitle = json::optionalString(object, "seriesTitle");
    f.seasonNumber = json::optionalInteger(object, "seasonNumber");
    f.episodeNumber = json::optionalInteger(object, "episodeNumber");
    f.artworkUri = json::optionalString(object, "artworkUri").value_or(QString());
    f.backdropUri = json::optionalString(object, "backdropUri").value_or(QString());
    f.trailerUri = json::optionalString(object, "trailerUri").value_or(QString());
    f.overview = json::optionalString(object, "overview").value_or(QString());
    f.tmdbId = json::optionalInteger(object, "tmdbId");
    f.tvmazeId = json::optionalInteger(object, "tvmazeId");
    f.wikidataId = json::optionalString(object, "wikidataId").value_or(QString());
    f.ratingSource = json::optionalString(object, "ratingSource").value_or(QString());
    f.youtubeTrailerKey = json::optionalString(object, "youtubeTrailerKey").value_or(QString());
    f.releaseYear = json::optionalInteger(object, "releaseYear");
    f.rating = json::optionalNumber(object, "rating");
    f.metadataRuntime
        = std::chrono::milliseconds(json::optionalInteger(object, "metadataRuntimeMs").value_or(0));
    f.genres = readGenres(object);
    f.cast = readCast(object);
    f.director = json::optionalString(object, "director").value_or(QString());
    f.metadataSource = json::optionalString(object, "metadataSource").value_or(QString());
    f.metadataConfidence = json::optionalNumber(object, "metadataConfidence").value_or(0);
    f.sourceId = json::optionalString(object, "sourceId");
    f.epgId = json::optionalString(object, "epgId").value_or(QString());
    f.isPlaylistEntry = json::optionalBool(object, "isPlaylistEntry").value_or(false);
    return MediaContent(std::move(f));
}

Json MediaContent::toJson() const
{
    const Base &b = *m_base;
    const Enrichment &e = extra();
    Json o = Json::object();
    o["id"] = toStd(b.id);
    o["title"] = toStd(b.title);
    o["subtitle"] = toStd(b.subtitle);
    o["durationMs"] = wholeMillis(b.duration);
    o["colorValue"] = b.colorValue;
    o["uri"] = toStd(b.uri);
    o["isLive"] = isLive();
    o["isPlaylistEntry"] = b.isPlaylistEntry;
    if (b.mediaType)
        o["mediaType"] = toStd(*b.mediaType);
    if (b.seriesTitle)
        o["seriesTitle"] = toStd(*b.seriesTitle);
    if (b.seasonNumber)
        o["seasonNumber"] = *b.seasonNumber;
    if (b.episodeNumber)
        o["episodeNumber"] = *b.episodeNumber;
    if (!b.artworkUri.isEmpty())
        o["artworkUri"] = toStd(b.artworkUri);
    if (!b.backdropUri.isEmpty())
        o["backdropUri"] = toStd(b.backdropUri);
    if (!b.trailerUri.isEmpty())
        o["trailerUri"] = toStd(b.trailerUri);
    if (!e.overview.isEmpty())
        o["overview"] = toStd(e.overview);
    if (e.tmdbId)
        o["tmdbId"] = *e.tmdbId;
    if (e.tvmazeId)
        o["tvmazeId"] = *e.tvmazeId;
    if (!e.youtubeTrailerKey.isEmpty())
        o["youtubeTrailerKey"] = toStd(e.youtubeTrailerKey);
    if (e.releaseYear)
        o["releaseYear"] = *e.releaseYear;
    if (e.rating)
        o["rating"] = *e.rating;
    if (e.metadataRuntime.count() > 0)
        o["metadataRuntimeMs"] = wholeMillis(e.metadataRuntime);
    if (!e.genres.isEmpty()) {
        Json genres = Json::array();
        for (const QString &genre : e.genres)
            genres.push_back(toStd(genre));
        o["genres"] = std::move(genres);
    }
    if (!e.cast.isEmpty()) {
        Json cast = Json::array();
        for (const MediaPerson &person : e.cast)
            cast.push_back(person.toJson());
        o["cast"] = std::move(cast);
    }
    if (!e.director.isEmpty())
        o["director"] = toStd(e.director);
    if (!e.metadataSource.isEmpty())
        o["metadataSource"] = toStd(e.metadataSource);
    if (e.metadataConfidence > 0)
        o["metadataConfidence"] = e.metadataConfidence;
    if (!e.wikidataId.isEmpty())
        o["wikidataId"] = toStd(e.wikidataId);
    if (!e.ratingSource.isEmpty())
        o["ratingSource"] = toStd(e.ratingSource);
    if (b.sourceId)
        o["sourceId"] = toStd(*b.sourceId);
    if (!b.epgId.isEmpty())
        o["epgId"] = toStd(b.epgId);
    return o;
}

MediaContent MediaContent::withMetadata(const MetadataUpdate &u) const
{
    std::shared_ptr<const Base> base = m_base;
    if (u.title || u.artworkUri || u.backdropUri || u.clearTmdb) {
        auto changed = std::make_shared<Base>(*m_base);
        assignIfGiven(changed->title, u.title);
        assignIfGiven(changed->artworkUri, u.artworkUri);
        if (u.backdropUri)
            changed->backdropUri = *u.backdropUri;
        else if (u.clearTmdb && changed->backdropUri.contains(QStringView(kTmdbImageHost)))
            changed->backdropUri.clear();
        base = std::move(changed);
    }

    Enrichment e = extra();
    assignIfGiven(e.overview, u.overview);
    if (u.tvmazeId)
        e.tvmazeId = u.tvmazeId;
    assignIfGiven(e.wikidataId, u.wikidataId);
    assignIfGiven(e.ratingSource, u.ratingSource);
    assignIfGiven(e.metadataRuntime, u.metadataRuntime);
    assignIfGiven(e.genres, u.genres);
    assignIfGiven(e.cast, u.cast);
    assignIfGiven(e.director, u.director);
    assignIfGiven(e.metadataSource, u.metadataSource);
    assignIfGiven(e.metadataConfidence, u.metadataConfidence);
    if (u.clearTmdb) {
        e.tmdbId.reset();
        e.youtubeTrailerKey.clear();
        e.releaseYear = u.releaseYear;
        e.rating = u.rating;
    } else {
        if (u.tmdbId)
            e.tmdbId = u.tmdbId;
        assignIfGiven(e.youtubeTrailerKey, u.youtubeTrailerKey);
        if (u.releaseYear)
            e.releaseYear = u.releaseYear;
        if (u.rating)
            e.rating = u.rating;
    }
    std::shared_ptr<const Enrichment> extraBlock;
    if (!e.isEmpty())
        extraBlock = std::make_shared<const Enrichment>(std::move(e));
    return MediaContent(std::move(base), std::move(extraBlock));
}

MediaContent MediaContent::withSourceId(std::optional<QString> sourceId) const
{
    if (m_base->sourceId == sourceId)
        return *this;
    auto base = std::make_shared<Base>(*m_base);
    base->sourceId = std::move(sourceId);
    return MediaContent(std::move(base), m_extra);
}

CatalogMetadata MediaContent::metadata() const
{
    const Base &b = *m_base;
    return CatalogMetadata::infer({ .title = b.title,
        .group = b.subtitle,
        .uri = b.uri,
        .storedIsLive = b.storedIsLive,
        .mediaType = b.mediaType,
        .seriesTitle = b.seriesTitle,
        .seasonNumber = b.seasonNumber,
        .episodeNumber = b.episodeNumber });
}

bool MediaContent::isLive() const
{
    return metadata().kind == MediaKind::Live;
}

bool MediaContent::operator==(const MediaContent &other) const
{
    return toJson() == other.toJson() && storedIsLive() == other.storedIsLive();
}

} // namespace vexa
