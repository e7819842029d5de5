/*
 * Turns the catalogue index into the list of category shelves the viewer sees. Candidates are
 * first gathered in natural order, then ranked by the stored shelf order, and hidden ones are
 * dropped last. The overload taking the collections only reads the stored order and hidden set
 * from them and passes both on.
 */
#include "catalog/catalog_categories.h"

#include "catalog/user_collections.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <vector>

using namespace Qt::StringLiterals;

namespace vexa {

QString CatalogCategory::homeLabel() const
{
    // A built-in title already says films or series, so a kind prefix would repeat it.
    if (builtin)
        return title;
    return label(kind) + u" • " + title;
}

QList<CatalogCategory> catalogCategories(const CatalogIndex &index, const QStringList &shelfOrder,
    const QStringList &hiddenShelves, std::optional<MediaKind> kind, bool includeHidden)
{
    // Keys must be spelled exactly like the home shelf keys; a shelf without a match below keeps
    // its own entries. The values point at lists owned elsewhere and are copied only when a
    // category is made.
    QHash<QString, const CatalogEntryList *> fullLists;
    for (MediaKind each : { MediaKind::Live, MediaKind::Movie, MediaKind::Series }) {
        for (const CatalogShelf &shelf : index.shelvesForKind(each))
            fullLists.insert(mediaKindName(each) + u'|' + shelf.category, &shelf.entries);
    }

    QList<CatalogCategory> natural;
    if (!kind) {
        const CatalogEntryList &movies = index.recentForKind(MediaKind::Movie);
        if (!movies.isEmpty()) {
            natural.append(CatalogCategory{ QString::fromUtf16(kRecentMoviesShelfId),
                u"Son eklenen filmler"_s, MediaKind::Movie, movies, true });
        }
        const CatalogEntryList &series = index.recentForKind(MediaKind::Series);
        if (!series.isEmpty()) {
            natural.append(CatalogCategory{ QString::fromUtf16(kRecentSeriesShelfId),
                u"Son eklenen diziler"_s, MediaKind::Series, series, true });
        }
    }
    for (const CatalogHomeShelf &shelf : index.homeShelfEntries()) {
        // Needs a non-empty shelf: kind and category are read from its first entry.
        const CatalogEntry *first = shelf.entries.constFirst();
        const MediaKind shelfKind = first->metadata().kind;
        if (kind && shelfKind != *kind)
            continue;
        const CatalogEntryList *entries = fullLists.value(shelf.key);
        natural.append(CatalogCategory{ shelf.key, first->metadata().category, shelfKind,
            entries ? *entries : shelf.entries, false });
    }

    // An id named twice in the stored order takes its last place.
    QHash<QString, qsizetype> position;
    for (qsizetype i = 0; i < shelfOrder.size(); ++i)
        position.insert(shelfOrder[i], i);
    // Ids missing from the stored order share this place, behind every named one. With order C, A
    // and natural A, B, C, D the pairs are (1,0), (2,1), (0,2), (2,3), giving C, A, B, D.
    const qsizetype unnamed = shelfOrder.size();
    std::vector<std::pair<qsizetype, qsizetype>> ranked; // (stored place, natural place)
    ranked.reserve(size_t(natural.size()));
    for (qsizetype i = 0; i < natural.size(); ++i)
        ranked.emplace_back(position.value(natural[i].id, unnamed), i);
    // The natural place breaks ties, so an unstable sort still keeps unnamed shelves in natural
    // order.
    std::sort(ranked.begin(), ranked.end());

    const QSet<QString> hidden(hiddenShelves.cbegin(), hiddenShelves.cend());
    QList<CatalogCategory> result;
    result.reserve(natural.size());
    for (const auto &[place, at] : ranked) {
        if (!includeHidden && hidden.contains(natural[at].id))
            continue;
        // Each index occurs once in the ranking, so no moved-from category is read again.
        result.append(std::move(natural[at]));
    }
    return result;
}

QList<CatalogCategory> catalogCategories(const CatalogIndex &index,
    const UserCollections &collections, std::optional<MediaKind> kind, bool includeHidden)
{
    return catalogCategories(
        index, collections.homeShelfOrder(), collections.hiddenHomeShelves(), kind, includeHidden);
}

} // namespace vexa
