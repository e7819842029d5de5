/*
 * Serves a flat list of category rows to QML views, which read each row's fields by role name.
 * setRows replaces the whole list inside a model reset, so views reread everything, including the
 * first and last flags that data works out from a row's position.
 */
#include "catalog/catalog_category_rows.h"

namespace vexa {

CatalogCategoryRowModel::CatalogCategoryRowModel(QObject *parent)
    : QAbstractListModel(parent)
{
}

void CatalogCategoryRowModel::setRows(QList<CatalogCategoryRow> rows)
{
    // Compared before the move below overwrites the old list. Replacing five rows with five others
    // resets the model but emits no countChanged.
    const bool counted = rows.size() != m_rows.size();
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
    if (counted)
        Q_EMIT countChanged();
}

int CatalogCategoryRowModel::rowCount(const QModelIndex &parent) const
{
    // A valid parent is a row, and rows have no children.
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant CatalogCategoryRowModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const CatalogCategoryRow &row = m_rows.at(index.row());
    switch (role) {
    case ObjectKeyRole:
        return row.objectKey;
    case CategoryKeyRole:
        return row.categoryKey;
    case TitleRole:
        return row.title;
    case LabelRole:
        return row.label;
    case KindNameRole:
        return row.kindName;
    case EntryCountRole:
        return row.count;
    case ChosenRole:
        return row.chosen;
    case HiddenRole:
        return row.hidden;
    case BuiltinRole:
        return row.builtin;
    case FirstRole:
        return index.row() == 0;
    case LastRole:
        // A single row is both first and last.
        return index.row() == m_rows.size() - 1;
    default:
        return {};
    }
}

QHash<int, QByteArray> CatalogCategoryRowModel::roleNames() const
{
    // Delegates bind to these strings, some of which differ from the field names, such as
    // "rowText" for label.
    return {
        { ObjectKeyRole, "objectKey" },
        { CategoryKeyRole, "categoryKey" },
        { TitleRole, "categoryTitle" },
        { LabelRole, "rowText" },
        { KindNameRole, "kindName" },
        { EntryCountRole, "entryCount" },
        { ChosenRole, "isChosen" },
        { HiddenRole, "isHidden" },
        { BuiltinRole, "isBuiltin" },
        { FirstRole, "isFirst" },
        { LastRole, "isLast" },
    };
}

} // namespace vexa
