/*
 * Edits a draft of the category order and the hidden keys, which reaches the collections only
 * through saveLayout. reset fills m_order and m_hidden from the catalogue and the collections;
 * start picks the tab and then does the same. Tabs are filters over the one draft: visibleDraft
 * picks what a tab shows, rebuildRows turns that into rows, and reorder writes a move back into
 * m_order. While m_saving is set, tab changes, edits, cancel and a second save are ignored.
 */
#include "catalog/desktop_category_layout_editor_state.h"

#include "catalog/library_catalog.h"
#include "catalog/user_collections.h"
#include "core/detached_task.h"

using namespace Qt::StringLiterals;

namespace vexa {

DesktopCategoryLayoutEditorState::DesktopCategoryLayoutEditorState(QObject *parent)
    : QObject(parent)
    , m_rows(new CatalogCategoryRowModel(this))
{
}

void DesktopCategoryLayoutEditorState::setCatalog(LibraryCatalog *catalog)
{
    // The draft keeps its old content here; a new catalogue shows only after start or reset.
    m_catalog = catalog;
    Q_EMIT inputsChanged();
}

void DesktopCategoryLayoutEditorState::setCollections(UserCollections *collections)
{
    m_collections = collections;
    Q_EMIT inputsChanged();
}

void DesktopCategoryLayoutEditorState::setOnlyKind(int kind)
{
    m_onlyKind = kind;
    Q_EMIT inputsChanged();
}

void DesktopCategoryLayoutEditorState::start()
{
    // A kind of 1 opens tab 2; anything outside 0 to 2, such as the default -1, opens the home
    // tab.
    m_tab = m_onlyKind >= 0 && m_onlyKind <= 2 ? m_onlyKind + 1 : 0;
    reset();
}

void DesktopCategoryLayoutEditorState::setTab(int tab)
{
    if (m_saving || tab < 0 || tab > 3 || tab == m_tab)
        return;
    m_tab = tab;
    rebuildRows();
    Q_EMIT changed();
}

QStringList DesktopCategoryLayoutEditorState::orderKeys() const
{
    QStringList keys;
    keys.reserve(m_order.size());
    for (const CatalogCategory &category : m_order)
        keys.append(category.id);
    return keys;
}

void DesktopCategoryLayoutEditorState::reset()
{
    if (m_catalog && m_collections) {
        m_order = catalogCategories(m_catalog->index(), *m_collections, std::nullopt, true);
        m_hidden = m_collections->hiddenHomeShelves();
    } else {
        m_order.clear();
        m_hidden.clear();
    }
    rebuildRows();
    Q_EMIT changed();
}

bool DesktopCategoryLayoutEditorState::shownOnTab(const CatalogCategory &category) const
{
    if (m_tab == 0)
        return true;
    // Tabs 1 to 3 stand for kinds 0 to 2. Built-in categories have a row on the home tab only,
    // whatever their kind.
    return !category.builtin && int(category.kind) == m_tab - 1;
}

QList<CatalogCategory> DesktopCategoryLayoutEditorState::visibleDraft() const
{
    QList<CatalogCategory> shown;
    for (const CatalogCategory &category : m_order) {
        if (shownOnTab(category))
            shown.append(category);
    }
    return shown;
}

void DesktopCategoryLayoutEditorState::rebuildRows()
{
    QList<CatalogCategoryRow> rows;
    const QSet<QString> hidden(m_hidden.cbegin(), m_hidden.cend());
    for (const CatalogCategory &category : visibleDraft()) {
        rows.append({ .objectKey = u"desktop-layout-"_s + category.id,
            .categoryKey = category.id,
            .title = category.title,
            .label = m_tab == 0 ? category.homeLabel() : category.title,
            .kindName = mediaKindName(category.kind),
            .count = int(category.entries.size()),
            .hidden = hidden.contains(category.id),
            .builtin = category.builtin });
    }
    m_rows->setRows(std::move(rows));
}

void DesktopCategoryLayoutEditorState::reorder(int from, int to)
{
    if (m_saving)
        return;
    QList<CatalogCategory> draft = visibleDraft();
    // This also stops moveUp on the first row (to is -1) and moveDown on the last.
    if (from < 0 || from >= draft.size() || to < 0 || to >= draft.size() || from == to)
        return;
    draft.move(from, to);
    QSet<QString> keys;
    for (const CatalogCategory &category : std::as_const(draft))
        keys.insert(category.id);
    // Only the places held by categories of this tab are refilled, in their new order. With A, x,
    // B, C in m_order and x not on the tab, moving C to the front gives C, x, A, B.
    qsizetype next = 0;
    for (CatalogCategory &category : m_order) {
        if (keys.contains(category.id))
            category = draft.at(next++);
    }
    rebuildRows();
    Q_EMIT changed();
}

void DesktopCategoryLayoutEditorState::toggleHidden(int row)
{
    if (m_saving || row < 0 || row >= m_rows->count())
        return;
    const QString key = m_rows->rows().at(row).categoryKey;
    // Hidden keys without a row are left alone, so they are saved again as they were.
    if (m_hidden.contains(key))
        m_hidden.removeAll(key);
    else
        m_hidden.append(key);
    rebuildRows();
    Q_EMIT changed();
}

void DesktopCategoryLayoutEditorState::cancel()
{
    if (m_saving)
        return;
    reset();
    Q_EMIT closeRequested();
}

void DesktopCategoryLayoutEditorState::save()
{
    runDetached(saveLayout());
}

QCoro::Task<> DesktopCategoryLayoutEditorState::saveLayout()
{
    if (m_saving || !m_collections)
        co_return;
    // Set before the wait, so that an edit or a second save meanwhile returns at once.
    m_saving = true;
    Q_EMIT changed();

    const QStringList current = orderKeys();
    const QSet<QString> currentKeys(current.cbegin(), current.cend());
    QStringList order;
    // Categories missing from this catalogue keep their stored places ahead.
    for (const QString &key : m_collections->homeShelfOrder()) {
        if (!currentKeys.contains(key))
            order.append(key);
    }
    // With x, a, b stored and b, a in the draft, the saved order is x, b, a.
    order.append(current);

    // The editor can be destroyed during the wait, so self is tested before a member is touched
    // again.
    const QPointer<DesktopCategoryLayoutEditorState> self(this);
    QPointer<UserCollections> collections = m_collections;
    bool failed = false;
    try {
        co_await collections->setHomeLayout(order, m_hidden);
    } catch (...) {
        failed = true;
    }
    if (!self)
        co_return;
    if (failed)
        Q_EMIT notice(u"Kategoriler kaydedilemedi. Tekrar deneyin."_s, 4000);
    else
        Q_EMIT notice(u"Kategori sırası ve görünürlüğü kaydedildi."_s, 2000);
    m_saving = false;
    Q_EMIT changed();
}

} // namespace vexa
