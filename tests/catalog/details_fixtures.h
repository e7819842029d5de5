#pragma once

// A small catalogue for the detail page's tests: one series under two
// spellings with numbered, unnumbered and seasonless episodes, other series
// and films sharing its category or genres, and a live channel.

#include "catalog_fixtures.h"
#include "models/media_content.h"

#include <QList>

namespace vexa::test {

inline MediaContent withShow(const MediaContent &item, qint64 showId)
{
    MetadataUpdate update;
    update.tvmazeId = showId;
    update.metadataSource = QStringLiteral("TVmaze");
    return item.withMetadata(update);
}

inline MediaContent seriesEpisode(const QString &series, std::optional<qint64> season,
    std::optional<qint64> number, const QString &overview = {}, QStringList genres = {},
    const QString &group = QStringLiteral("Dram"))
{
    // Letters, not numbers, so that the title says nothing of the placement.
    const QString tag = QString(QChar(char16_t(u'a' + season.value_or(25))))
        + QChar(char16_t(u'a' + number.value_or(25)));
    MediaContent item = makeItem({ .title = series + QStringLiteral(" ") + tag,
        .group = group,
        .mediaType = QStringLiteral("series"),
        .seriesTitle = series,
        .season = season,
        .episode = number,
        .genres = std::move(genres) });
    MetadataUpdate update;
    update.overview = overview;
    update.metadataRuntime = Micros(std::chrono::minutes(44));
    update.artworkUri = QStringLiteral("http://127.0.0.1:9/own.jpg");
    return item.withMetadata(update);
}

inline QStringList detailGenres()
{
    return { QStringLiteral("Drama"), QStringLiteral("Mystery") };
}

struct DetailCatalogue
{
    MediaContent s2e1 = seriesEpisode(
        QStringLiteral("Kuzey Yıldızı"), 2, 1, QStringLiteral("İkinci"), detailGenres());
    MediaContent s1e2 = seriesEpisode(
        QStringLiteral("Kuzey Yıldızı"), 1, 2, QStringLiteral("Kendi"), detailGenres());
    MediaContent s1e1 = withShow(
        seriesEpisode(QStringLiteral("Kuzey Yıldızı"), 1, 1, QStringLiteral("İlk"), detailGenres()),
        5);
    MediaContent seasonless = seriesEpisode(QStringLiteral("Kuzey Yıldızı"), std::nullopt, 3);
    MediaContent s1Unnumbered = seriesEpisode(QStringLiteral("Kuzey Yıldızı"), 1, std::nullopt);
    MediaContent otherSpelling = seriesEpisode(QStringLiteral("KUZEY YILDIZI"), 1, 4);
    QList<MediaContent> items{ s2e1, s1e2, s1e1, seasonless, s1Unnumbered, otherSpelling };

    DetailCatalogue()
    {
        // Two other productions of the same category, several episodes each.
        for (int e = 1; e <= 3; ++e) {
            items.append(seriesEpisode(QStringLiteral("Sahil Kasabası"), 1, e));
            items.append(
                seriesEpisode(QStringLiteral("Dağ Evi"), 1, e, {}, { QStringLiteral("Drama") }));
        }
        // A production of another category sharing both genres.
        items.append(seriesEpisode(
            QStringLiteral("Sis"), 1, 1, {}, detailGenres(), QStringLiteral("Gizem")));
        items.append(channel(QStringLiteral("Dram TV"), QStringLiteral("Dram")));
        items.append(film(QStringLiteral("Dram Filmi"), QStringLiteral("Dram")));
    }
};

} // namespace vexa::test
