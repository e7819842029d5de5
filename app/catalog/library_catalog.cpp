#include "catalog/library_catalog.h"

namespace vexa {

LibraryCatalog::LibraryCatalog(QObject *parent)
    : QObject(parent)
{
}

void LibraryCatalog::replace(QList<MediaContent> items, CatalogIndex index)
{
    m_items = std::move(items);
    m_index = std::move(index);
    ++m_revision;
    Q_EMIT changed();
}

} // namespace vexa
