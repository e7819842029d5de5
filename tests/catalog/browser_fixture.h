/*
 * Builds the shared test items and loads them into a catalogue. browsingCatalogue creates them in
 * a fixed order, channels, then films, then series, and sends each one through withArtwork, which
 * adds an address only when the caller gives a base. fillCatalog then hands a list to a
 * LibraryCatalog together with an index made from that same list. The browser tests compare exact
 * titles, counts and positions, so adding, moving or renaming an item here changes their expected
 * values.
 */
#pragma once

// A small catalogue of about forty items for the browsing tests: channels
// in two categories, rated films in three, and series of two namings (with
// a series title, and only "1x05" in the title) plus a production named
// like a category.

#include "catalog/catalog_fixtures.h"
#include "catalog/catalog_index.h"
#include "catalog/library_catalog.h"

#include <QList>

namespace vexa::test {

inline MediaContent withArtwork(MediaContent item, const QString &base, const QString &name)
{
    if (base.isEmpty())
        return item;
    MetadataUpdate update;
    update.artworkUri = base + u'/' + name;
    return item.withMetadata(update);
}

inline QList<MediaContent> browsingCatalogue(const QString &artBase = {})
{
    QList<MediaContent> items;
    int n = 0;
    const auto art = [&](MediaContent item, const QString &kind) {
        // The counter runs on across channels, films and episodes, so no two items share an
        // address: the last channel gets logo8.png and the first film poster9.png under the base.
        return withArtwork(std::move(item), artBase, kind + QString::number(++n) + u".png");
    };
    for (const char *name : { "TRT 1", "Kanal D", "Show TV", "Star TV" })
        items.append(art(
            channel(QString::fromUtf8(name), QStringLiteral("Ulusal")), QStringLiteral("logo")));
    for (const char *name : { "Spor 1", "Spor 2", "Arena", "Saha" })
        items.append(
            art(channel(QString::fromUtf8(name), QStringLiteral("Spor")), QStringLiteral("logo")));

    struct Film
    {
        const char *title;
        const char *group;
        double rating;
    };
    const Film films[] = {
        { "Kara Şimşek", "Aksiyon", 7.1 },
        { "Son Kale", "Aksiyon", 8.4 },
        { "Gece Operasyonu", "Aksiyon", 0 },
        { "Çelik Yumruk", "Aksiyon", 6.2 },
        { "Sınır Ötesi", "Aksiyon", 9.0 },
        { "Hızlı Takip", "Aksiyon", 5.5 },
        { "Bizim Aile", "Komedi", 6.8 },
        { "Düğün Dernek", "Komedi", 7.4 },
        { "Yanlış Adres", "Komedi", 0 },
        { "Komşu", "Komedi", 5.9 },
        { "Tatil Kaçamağı", "Komedi", 6.1 },
        { "Sessiz Yol", "Dram Filmleri", 8.8 },
        { "Uzak Ev", "Dram Filmleri", 7.7 },
        { "Son Mektup", "Dram Filmleri", 8.1 },
        { "Deniz Feneri", "Belgesel", 7.9 },
        { "Dağların Sesi", "Belgesel", 0 },
    };
    for (const Film &film : films) {
        ItemFields fields{ .title = QString::fromUtf8(film.title),
            .group = QString::fromUtf8(film.group) };
        // A 0 in the table means unrated: the field stays unset instead of holding a rating of
        // zero.
        if (film.rating > 0)
            fields.rating = film.rating;
        items.append(art(makeItem(fields), QStringLiteral("poster")));
    }

    const auto rated = [](MediaContent item, double rating) {
        MetadataUpdate update;
        update.rating = rating;
        return item.withMetadata(update);
    };
    // Kara Sevda: named by a series title.
    for (const auto &[season, number] :
        { std::pair{ 1, 1 }, { 1, 2 }, { 1, 3 }, { 1, 4 }, { 2, 1 }, { 2, 2 } })
        items.append(
            art(rated(episode(QStringLiteral("Kara Sevda"), season, number, QStringLiteral("Dram")),
                    6.0),
                QStringLiteral("poster")));
    // Yalı Çapkını: only the title carries the numbers.
    for (int number = 1; number <= 5; ++number) {
        // The number follows a literal 0, so the titles run from 1x01 to 1x05. No series title is
        // set, which leaves the production's name to be worked out from the title.
        items.append(art(rated(makeItem({ .title = QStringLiteral("Yalı Çapkını 1x0%1").arg(number),
                                   .group = QStringLiteral("Dram"),
                                   .mediaType = QStringLiteral("series") }),
                             7.0),
            QStringLiteral("poster")));
    }
    // A production named like its category.
    items.append(art(rated(episode(QStringLiteral("Dram"), 1, 1, QStringLiteral("Dram")), 5.0),
        QStringLiteral("poster")));
    items.append(art(rated(episode(QStringLiteral("Dram"), 1, 2, QStringLiteral("Dram")), 5.0),
        QStringLiteral("poster")));
    // These three stay unrated and have a category of their own. They bring the series to 6 + 5 +
    // 2 + 3 = 16 episodes in four productions.
    for (int number = 1; number <= 3; ++number)
        items.append(
            art(episode(QStringLiteral("Kuzey"), 1, number, QStringLiteral("Aksiyon Dizileri")),
                QStringLiteral("poster")));
    return items;
}

inline void fillCatalog(LibraryCatalog &catalog, const QList<MediaContent> &items)
{
    // List and index go in together, so the index always describes the items it is stored with.
    catalog.replace(items, CatalogIndex(items));
}

} // namespace vexa::test
