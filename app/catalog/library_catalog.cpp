#include "catalog/library_catalog.h"

#include "core/drop_in_background.h"

#include <utility>

namespace vexa {

LibraryCatalog::LibraryCatalog(QObject *parent)
    : QObject(parent)
{
}

void LibraryCatalog::replace(QList<MediaContent> items, CatalogIndex index)
{
    auto previous = std::make_pair(
        std::exchange(m_items, std::move(items)), std::exchange(m_index, std::move(index)));
    ++m_revision;
    Q_EMIT changed();
    // A catalogue of 200,000 items takes tens of milliseconds to free.
    dropInBackground(std::move(previous));
}

} // namespace vexa
