#pragma once

// Small hand-made catalogue items for the catalogue tests.

#include "models/content_id.h"
#include "models/media_content.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace vexa::test {

struct ItemSpec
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

inline MediaContent makeItem(const ItemSpec &spec)
{
    MediaContentFields fields;
    fields.title = spec.title;
    fields.subtitle = spec.group;
    fields.uri = spec.uri.isEmpty()
        ? QStringLiteral("http://iptv.test/") + spec.mediaType + u'/' + spec.title + u'/'
            + QString::number(spec.season.value_or(-1)) + u'/'
            + QString::number(spec.episode.value_or(-1))
        : spec.uri;
    fields.id = contentId(fields.uri);
    fields.mediaType = spec.mediaType;
    fields.storedIsLive = spec.mediaType == QStringLiteral("live");
    fields.seriesTitle = spec.seriesTitle;
    fields.seasonNumber = spec.season;
    fields.episodeNumber = spec.episode;
    fields.genres = spec.genres;
    fields.cast = spec.cast;
    fields.director = spec.director;
    fields.releaseYear = spec.year;
    fields.rating = spec.rating;
    fields.isPlaylistEntry = true;
    return MediaContent(std::move(fields));
}

inline MediaContent film(const QString &title, const QString &group = QStringLiteral("Aksiyon"))
{
    return makeItem({.title = title, .group = group});
}

inline MediaContent channel(const QString &title, const QString &group = QStringLiteral("Ulusal"))
{
    return makeItem({.title = title, .group = group, .mediaType = QStringLiteral("live")});
}

inline MediaContent episode(const QString &series, qint64 season, qint64 number,
                            const QString &group = QStringLiteral("Dram"))
{
    return makeItem({.title = series + QStringLiteral(" S%1E%2").arg(season, 2, 10, QChar(u'0')).arg(number, 2, 10, QChar(u'0')),
                     .group = group,
                     .mediaType = QStringLiteral("series"),
                     .seriesTitle = series,
                     .season = season,
                     .episode = number});
}

} // namespace vexa::test
