#pragma once

#include "catalog/catalog_index.h"
#include "models/media_kind.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace vexa {

class UserCollections;

// One shelf of categories as the browsing screens list them.
struct CatalogCategory
{
    // The kind's name, "|" and the category as written, or a built-in id.
    QString id;
    QString title;
    MediaKind kind = MediaKind::Movie;
    // A category's entries in catalogue order; a built-in shelf's recent ones.
    CatalogEntryList entries;
    bool builtin = false;

    // The shelf's title on the home page: "Filmler • Aksiyon".
    QString homeLabel() const;
};

inline constexpr char16_t kRecentMoviesShelfId[] = u"builtin|recent-movies";
inline constexpr char16_t kRecentSeriesShelfId[] = u"builtin|recent-series";

// The categories of the index in the viewer's shelf order, without hidden
// ones unless includeHidden. Without a kind, the built-in shelves of
// recently added films and series come first in the natural order.
QList<CatalogCategory> catalogCategories(const CatalogIndex &index, const QStringList &shelfOrder,
    const QStringList &hiddenShelves, std::optional<MediaKind> kind = std::nullopt,
    bool includeHidden = false);
// The same with the viewer's stored order and hidden set.
QList<CatalogCategory> catalogCategories(const CatalogIndex &index,
    const UserCollections &collections, std::optional<MediaKind> kind = std::nullopt,
    bool includeHidden = false);

} // namespace vexa
