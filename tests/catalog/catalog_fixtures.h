/*
 * Builds MediaContent values with few words: film, channel and episode each fill an ItemFields and
 * pass it to makeItem, which derives the address and id and creates the item.
 */
#pragma once

// Small hand-made catalogue items for the catalogue tests.

#include "models/content_id.h"
#include "models/media_content.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace vexa::test {

// An aggregate, so a test can name just the fields it needs. Designated initializers must follow
// the member order, so moving a member breaks the callers.
struct ItemFields
{
    QString title;
    QString group;
    QString mediaType = QStringLiteral("movie"); // "live", "movie" or "series"
    std::optional<QString> seriesTitle;
    std::optional<qint64> season;
    std::optional<qint64> episode;
    QStringList genres;
    QList<MediaPerson> cast;
    QString director;
    std::optional<qint64> year;
    std::optional<double> rating;
    QString uri; // made from the title and the numbers when empty
};

inline MediaContent makeItem(const ItemFields &shape)
{
    MediaContentFields fields;
    fields.title = shape.title;
    fields.subtitle = shape.group;
    // The group is not part of the made-up address: two films with the same title share address
    // and id even in different groups. Missing numbers appear as -1.
    fields.uri = shape.uri.isEmpty() ? QStringLiteral("http://iptv.test/") + shape.mediaType + u'/'
            + shape.title + u'/' + QString::number(shape.season.value_or(-1)) + u'/'
            + QString::number(shape.episode.value_or(-1))
                                     : shape.uri;
    // The id is computed from the address, so the address must be set first.
    fields.id = contentId(fields.uri);
    fields.mediaType = shape.mediaType;
    fields.storedIsLive = shape.mediaType == QStringLiteral("live");
    fields.seriesTitle = shape.seriesTitle;
    fields.seasonNumber = shape.season;
    fields.episodeNumber = shape.episode;
    fields.genres = shape.genres;
    fields.cast = shape.cast;
    fields.director = shape.director;
    fields.releaseYear = shape.year;
    fields.rating = shape.rating;
    fields.isPlaylistEntry = true;
    return MediaContent(std::move(fields));
}

inline MediaContent film(const QString &title, const QString &group = QStringLiteral("Aksiyon"))
{
    return makeItem({ .title = title, .group = group });
}

inline MediaContent channel(const QString &title, const QString &group = QStringLiteral("Ulusal"))
{
    return makeItem({ .title = title, .group = group, .mediaType = QStringLiteral("live") });
}

inline MediaContent episode(const QString &series, qint64 season, qint64 number,
    const QString &group = QStringLiteral("Dram"))
{
    // Numbers are padded to two digits, so series "Dizi" with 1 and 2 becomes "Dizi S01E02". The
    // plain name stays in seriesTitle, which ties the episodes to one production.
    return makeItem({ .title = series
            + QStringLiteral(" S%1E%2")
                  .arg(season, 2, 10, QChar(u'0'))
                  .arg(number, 2, 10, QChar(u'0')),
        .group = group,
        .mediaType = QStringLiteral("series"),
        .seriesTitle = series,
        .season = season,
        .episode = number });
}

} // namespace vexa::test
