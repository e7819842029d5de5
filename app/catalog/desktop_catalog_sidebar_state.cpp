/*
 * Builds the category rows of the desktop sidebar for the current section and turns clicks on them
 * into signals. Each setter stores its input, rebuilds all rows and emits inputsChanged(); a
 * change in the catalogue or the collections rebuilds them as well. The chosen category and home
 * shelf are inputs here: choosing or hiding a row just emits the wanted value, and the highlight
 * moves when the receiver sets it back. Hiding runs as a coroutine, since it waits for the
 * collections to save the layout.
 */
#include "catalog/desktop_catalog_sidebar_state.h"

#include "catalog/catalog_categories.h"
#include "catalog/library_catalog.h"
#include "catalog/user_collections.h"
#include "core/detached_task.h"

using namespace Qt::StringLiterals;

namespace vexa {

namespace {

// Sections 0 and 2 have no media kind; listKey() and heading() then use their home texts.
std::optional<MediaKind> sectionKind(int section)
{
    switch (section) {
    case 1:
        return MediaKind::Live;
    case 3:
        return MediaKind::Movie;
    case 4:
        return MediaKind::Series;
    default:
        return std::nullopt;
    }
}

QString textOf(const QVariant &value)
{
    return value.isNull() || !value.isValid() ? QString() : value.toString();
}

} // namespace

DesktopCatalogSidebarState::DesktopCatalogSidebarState(QObject *parent)
    : QObject(parent)
    , m_rows(new CatalogCategoryRowModel(this))
{
}

void DesktopCatalogSidebarState::setCatalog(LibraryCatalog *catalog)
{
    // Drops the old catalogue's connection first, so that it no longer triggers rebuilds for a
    // sidebar that has moved on.
    if (m_catalog)
        disconnect(m_catalog, nullptr, this, nullptr);
    m_catalog = catalog;
    if (m_catalog)
        connect(
            m_catalog, &LibraryCatalog::changed, this, &DesktopCatalogSidebarState::rebuildRows);
    rebuildRows();
    Q_EMIT inputsChanged();
}

void DesktopCatalogSidebarState::setCollections(UserCollections *collections)
{
    if (m_collections)
        disconnect(m_collections, nullptr, this, nullptr);
    m_collections = collections;
    if (m_collections) {
        connect(m_collections, &UserCollections::changed, this,
            &DesktopCatalogSidebarState::rebuildRows);
    }
    rebuildRows();
    Q_EMIT inputsChanged();
}

void DesktopCatalogSidebarState::setSection(int section)
{
    // Out-of-range values are pulled to the nearest end: 7 becomes 4 and -1 becomes 0.
    m_section = std::clamp(section, 0, 4);
    rebuildRows();
    Q_EMIT inputsChanged();
}

void DesktopCatalogSidebarState::setCategory(const QVariant &category)
{
    m_category = category;
    rebuildRows();
    Q_EMIT inputsChanged();
}

void DesktopCatalogSidebarState::setHomeShelf(const QVariant &shelf)
{
    m_homeShelf = shelf;
    rebuildRows();
    Q_EMIT inputsChanged();
}

QString DesktopCatalogSidebarState::listKey() const
{
    const auto kind = sectionKind(m_section);
    return u"desktop-categories-"_s + (kind ? mediaKindName(*kind) : u"home"_s);
}

QString DesktopCatalogSidebarState::heading() const
{
    const auto kind = sectionKind(m_section);
    return kind ? label(*kind) : u"Ana sayfa"_s;
}

// Leaves the list empty until both catalogue and collections are set. The home section identifies
// the chosen row by category id, the others by title, and choose() emits the matching one.
void DesktopCatalogSidebarState::rebuildRows()
{
    QList<CatalogCategoryRow> rows;
    if (hasList() && m_catalog && m_collections) {
        const bool home = isHomeSection();
        const QVariant chosen = home ? m_homeShelf : m_category;
        const bool none = chosen.isNull() || !chosen.isValid();
        // This row has to stay first and without a categoryKey: hideCategory() protects it by its
        // index 0, and choose() recognises it by the empty key.
        rows.append({ .objectKey = u"desktop-category-all"_s, .label = u"Tümü"_s, .chosen = none });
        const auto categories
            = catalogCategories(m_catalog->index(), *m_collections, sectionKind(m_section));
        for (const CatalogCategory &category : categories) {
            // The test of none matters because textOf() turns an unset choice into an empty
            // string, which would otherwise match a category whose id or title is empty.
            rows.append({ .objectKey
                = u"desktop-category-"_s + (home ? category.id : category.title),
                .categoryKey = category.id,
                .title = category.title,
                .label = home ? category.homeLabel() : category.title,
                .kindName = mediaKindName(category.kind),
                .count = int(category.entries.size()),
                .chosen = !none
                    && (home ? textOf(chosen) == category.id : textOf(chosen) == category.title),
                .builtin = category.builtin });
        }
    }
    m_rows->setRows(std::move(rows));
}

void DesktopCatalogSidebarState::choose(int row)
{
    if (row < 0 || row >= m_rows->count())
        return;
    const CatalogCategoryRow &chosen = m_rows->rows().at(row);
    // A null QVariant stands for no restriction, the same value that marks the first row as chosen
    // in rebuildRows().
    const bool all = chosen.categoryKey.isEmpty();
    if (isHomeSection())
        Q_EMIT homeShelfChosen(all ? QVariant() : QVariant(chosen.categoryKey));
    else
        Q_EMIT categoryChosen(all ? QVariant() : QVariant(chosen.title));
}

void DesktopCatalogSidebarState::hide(int row)
{
    runDetached(hideCategory(row));
}

QCoro::Task<> DesktopCatalogSidebarState::hideCategory(int row)
{
    if (row <= 0 || row >= m_rows->count() || !m_collections)
        co_return;
    // Copied, not referenced, because a rebuild during the await below would replace the rows.
    const CatalogCategoryRow hidden = m_rows->rows().at(row);
    QPointer<UserCollections> collections = m_collections;
    // The new key is added to the existing hidden ones and the shelf order is passed back
    // unchanged, so shelves hidden earlier stay hidden.
    QStringList hiddenSet = collections->hiddenHomeShelves();
    hiddenSet.append(hidden.categoryKey);
    const QPointer<DesktopCatalogSidebarState> self(this);
    bool failed = false;
    try {
        co_await collections->setHomeLayout(collections->homeShelfOrder(), hiddenSet);
    } catch (...) {
        failed = true;
    }
    // The sidebar may be destroyed while the save is awaited, so self is checked before any member
    // is touched or signal emitted.
    if (!self)
        co_return;
    if (failed) {
        Q_EMIT notice(u"Kategori gizlenemedi. Tekrar deneyin."_s, 4000);
        co_return;
    }
    // If the category just hidden was the chosen one, asks to go back to showing all, as its row
    // can no longer be picked. A failed save returns earlier and leaves the choice as it was.
    if (isHomeSection()) {
        if (textOf(m_homeShelf) == hidden.categoryKey && !m_homeShelf.isNull())
            Q_EMIT homeShelfChosen(QVariant());
    } else if (!m_category.isNull() && textOf(m_category) == hidden.title) {
        Q_EMIT categoryChosen(QVariant());
    }
}

} // namespace vexa
