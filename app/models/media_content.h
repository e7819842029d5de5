#pragma once

#include "core/json.h"
#include "models/catalog_metadata.h"
#include "models/media_kind.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <chrono>
#include <memory>
#include <optional>

namespace vexa {

using Micros = std::chrono::microseconds;

// One cast or crew member of an item.
struct MediaPerson
{
    QString name;
    QString role;
    QString profileUri;

    Json toJson() const;
    // Reads all three members as optional texts.
    static MediaPerson fromJson(const Json &object);
    bool operator==(const MediaPerson &) const = default;
};

// Every field of an item, by name; what MediaContent is built from.
struct MediaContentFields
{
    QString id;
    QString title;
    QString subtitle; // the playlist group
    Micros duration{ 0 };
    qint64 colorValue = 0; // 32-bit ARGB of the placeholder
    QString uri;
    bool storedIsLive = false;
    std::optional<QString> mediaType;
    std::optional<QString> seriesTitle;
    std::optional<qint64> seasonNumber;
    std::optional<qint64> episodeNumber;
    QString artworkUri;
    QString backdropUri;
    QString trailerUri;
    QString overview;
    std::optional<qint64> tmdbId;
    std::optional<qint64> tvmazeId;
    QString wikidataId;
    QString ratingSource;
    QString youtubeTrailerKey;
    std::optional<qint64> releaseYear;
    std::optional<double> rating; // out of 10
    Micros metadataRuntime{ 0 };
    QStringList genres;
    QList<MediaPerson> cast;
    QString director;
    QString metadataSource;
    double metadataConfidence = 0;
    std::optional<QString> sourceId;
    QString epgId;
    bool isPlaylistEntry = false;
};

// The arguments of withMetadata; an absent member keeps the old value.
struct MetadataUpdate
{
    std::optional<QString> title;
    std::optional<QString> artworkUri;
    std::optional<QString> backdropUri;
    std::optional<QString> overview;
    std::optional<qint64> tmdbId;
    std::optional<qint64> tvmazeId;
    std::optional<QString> wikidataId;
    std::optional<QString> ratingSource;
    std::optional<QString> youtubeTrailerKey;
    std::optional<qint64> releaseYear;
    std::optional<double> rating;
    std::optional<Micros> metadataRuntime;
    std::optional<QStringList> genres;
    std::optional<QList<MediaPerson>> cast;
    std::optional<QString> director;
    std::optional<QString> metadataSource;
    std::optional<double> metadataConfidence;
    bool clearTmdb = false;
};

// One playable catalogue item. Immutable and cheap to copy: copies share one
// record. Playlist items carry no enrichment block at all, which keeps a
// catalogue of a few hundred thousand items small.
class MediaContent
{
public:
    explicit MediaContent(MediaContentFields fields);

    static MediaContent fromJson(const Json &object);
    Json toJson() const;

    MediaContent withMetadata(const MetadataUpdate &update) const;
    // A copy that belongs to another source (the store sets it on load).
    MediaContent withSourceId(std::optional<QString> sourceId) const;

    // Inferred anew on every call; bulk users keep the result.
    CatalogMetadata metadata() const;
    bool isLive() const;

    const QString &id() const { return m_base->id; }
    const QString &title() const { return m_base->title; }
    const QString &subtitle() const { return m_base->subtitle; }
    Micros duration() const { return m_base->duration; }
    qint64 colorValue() const { return m_base->colorValue; }
    const QString &uri() const { return m_base->uri; }
    bool storedIsLive() const { return m_base->storedIsLive; }
    const std::optional<QString> &mediaType() const { return m_base->mediaType; }
    const std::optional<QString> &seriesTitle() const { return m_base->seriesTitle; }
    std::optional<qint64> seasonNumber() const { return m_base->seasonNumber; }
    std::optional<qint64> episodeNumber() const { return m_base->episodeNumber; }
    const QString &artworkUri() const { return m_base->artworkUri; }
    const QString &backdropUri() const { return m_base->backdropUri; }
    const QString &trailerUri() const { return m_base->trailerUri; }
    const std::optional<QString> &sourceId() const { return m_base->sourceId; }
    const QString &epgId() const { return m_base->epgId; }
    bool isPlaylistEntry() const { return m_base->isPlaylistEntry; }

    const QString &overview() const { return extra().overview; }
    std::optional<qint64> tmdbId() const { return extra().tmdbId; }
    std::optional<qint64> tvmazeId() const { return extra().tvmazeId; }
    const QString &wikidataId() const { return extra().wikidataId; }
    const QString &ratingSource() const { return extra().ratingSource; }
    const QString &youtubeTrailerKey() const { return extra().youtubeTrailerKey; }
    std::optional<qint64> releaseYear() const { return extra().releaseYear; }
    std::optional<double> rating() const { return extra().rating; }
    Micros metadataRuntime() const { return extra().metadataRuntime; }
    const QStringList &genres() const { return extra().genres; }
    const QList<MediaPerson> &cast() const { return extra().cast; }
    const QString &director() const { return extra().director; }
    const QString &metadataSource() const { return extra().metadataSource; }
    double metadataConfidence() const { return extra().metadataConfidence; }

    // Every field, flat; for copies with a few changes.
    MediaContentFields fields() const;

    bool operator==(const MediaContent &other) const;

private:
    struct Base
    {
        QString id;
        QString title;
        QString subtitle;
        QString uri;
        QString artworkUri;
        QString backdropUri;
        QString trailerUri;
        QString epgId;
        std::optional<QString> mediaType;
        std::optional<QString> seriesTitle;
        std::optional<QString> sourceId;
        std::optional<qint64> seasonNumber;
        std::optional<qint64> episodeNumber;
        Micros duration{ 0 };
        qint64 colorValue = 0;
        bool storedIsLive = false;
        bool isPlaylistEntry = false;
    };
    struct Enrichment
    {
        QString overview;
        QString wikidataId;
        QString ratingSource;
        QString youtubeTrailerKey;
        QString director;
        QString metadataSource;
        QStringList genres;
        QList<MediaPerson> cast;
        std::optional<qint64> tmdbId;
        std::optional<qint64> tvmazeId;
        std::optional<qint64> releaseYear;
        std::optional<double> rating;
        Micros metadataRuntime{ 0 };
        double metadataConfidence = 0;
        bool isEmpty() const;
    };

    MediaContent(std::shared_ptr<const Base> base, std::shared_ptr<const Enrichment> extra);
    const Enrichment &extra() const;

    std::shared_ptr<const Base> m_base;
    std::shared_ptr<const Enrichment> m_extra; // null when nothing was enriched
};

// The host name of the legacy image server whose backdrops clearTmdb drops.
inline constexpr char16_t kTmdbImageHost[] = u"image.tmdb.org";

} // namespace vexa
