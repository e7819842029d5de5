#pragma once

#include <QAbstractListModel>

#include <algorithm>

namespace vexa {

// A list model whose rows are replaced all at once, announced as rows
// removed or inserted at the end and changed rows before them, so that views
// keep the delegates of rows that stay: a search refined by a keystroke
// re-binds the tiles shown instead of destroying them and making them anew.
class KeptRowsListModel : public QAbstractListModel
{
public:
    using QAbstractListModel::QAbstractListModel;

protected:
    // change() turns a model of oldSize rows into one of newSize rows.
    template <typename Change>
    void replaceKeepingRows(qsizetype oldSize, qsizetype newSize, Change &&change)
    {
        if (newSize < oldSize) {
            beginRemoveRows({}, int(newSize), int(oldSize - 1));
            change();
            endRemoveRows();
        } else if (newSize > oldSize) {
            beginInsertRows({}, int(oldSize), int(newSize - 1));
            change();
            endInsertRows();
        } else {
            change();
        }
        const qsizetype kept = std::min(oldSize, newSize);
        if (kept > 0)
            Q_EMIT dataChanged(index(0), index(int(kept - 1)));
    }
};

} // namespace vexa
