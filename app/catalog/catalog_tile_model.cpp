/*
 * Serves catalogue tiles and shelves to views as two flat list models. A new tile list is swapped
 * in whole through the kept-rows base, while a new shelf list resets its model and hands it
 * ownership of the tile models in its rows. A tile's key, title and subtitle are worked out from
 * its shape when read, and data() passes those roles to the same methods that other callers use.
 * Tiles hold plain pointers to catalogue entries, so the entries must outlive the tiles.
 */
#include "catalog/catalog_tile_model.h"

#include <QVariant>

using namespace Qt::StringLiterals;

namespace vexa {

CatalogTileModel::CatalogTileModel(QObject *parent)
    : KeptRowsListModel(parent)
{
}

void CatalogTileModel::setTiles(QList<CatalogTile> tiles)
{
    replaceTiles(std::move(tiles));
}

// The swap leaves the previous tiles in the parameter, which is then returned. countChanged
// depends on size alone: replacing 5 tiles with 5 others does not emit it.
QList<CatalogTile> CatalogTileModel::replaceTiles(QList<CatalogTile> tiles)
{
    const bool counted = tiles.size() != m_tiles.size();
    replaceKeepingRows(m_tiles.size(), tiles.size(), [&] { std::swap(m_tiles, tiles); });
    if (counted)
        Q_EMIT countChanged();
    return tiles;
}

int CatalogTileModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_tiles.size());
}

// The prefix keeps shapes apart: an id of a7 gives "entry-a7" for an entry and "shelf-entry-a7"
// for a shelf production. Folders are keyed by title, so two folders in one list need different
// titles. The row must be in range.
QString CatalogTileModel::keyAt(int row) const
{
    const CatalogTile &tile = m_tiles.at(row);
    switch (tile.shape) {
    case CatalogTile::Shape::Folder:
        return u"folder-"_s + tile.title;
    case CatalogTile::Shape::Shelf:
        return u"shelf-entry-"_s + tile.entry->content().id();
    case CatalogTile::Shape::Entry:
        break;
    }
    return u"entry-"_s + tile.entry->content().id();
}

QString CatalogTileModel::titleAt(int row) const
{
    const CatalogTile &tile = m_tiles.at(row);
    return tile.title.isEmpty() && tile.entry ? tile.entry->content().title() : tile.title;
}

QString CatalogTileModel::subtitleAt(int row) const
{
    const CatalogTile &tile = m_tiles.at(row);
    switch (tile.shape) {
    case CatalogTile::Shape::Folder:
        return u"%1 içerik"_s.arg(tile.count);
    case CatalogTile::Shape::Shelf:
        // An ungrouped shelf tile has count 0 and so gets an empty subtitle instead of "0 bölüm".
        return tile.count > 0 ? u"%1 bölüm"_s.arg(tile.count) : QString();
    case CatalogTile::Shape::Entry:
        break;
    }
    return tile.entry->location();
}

QVariant CatalogTileModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_tiles.size())
        return {};
    const CatalogTile &tile = m_tiles.at(index.row());
    // Folders answer the item and id roles with empty values; the other shapes read through entry
    // and therefore need it set.
    const bool folder = tile.shape == CatalogTile::Shape::Folder;
    switch (role) {
    case ItemRole:
        return folder ? QVariant() : QVariant::fromValue(MediaItem(tile.entry->content()));
    case ItemIdRole:
        return folder ? QString() : tile.entry->content().id();
    case KeyRole:
        return keyAt(index.row());
    case TitleRole:
        return titleAt(index.row());
    case SubtitleRole:
        return subtitleAt(index.row());
    case ArtworkRole:
        return folder ? tile.artworkUri : tile.entry->content().artworkUri();
    case KindRole:
        // setFolderKind() stores the kind without notifying views, so set it before the tiles that
        // should show it.
        return int(folder ? m_folderKind : tile.entry->metadata().kind);
    case FolderRole:
        return folder;
    case OpensSeriesRole:
        return tile.opensSeries;
    default:
        return {};
    }
}

QHash<int, QByteArray> CatalogTileModel::roleNames() const
{
    return {
        { ItemRole, "item" },
        { ItemIdRole, "itemId" },
        { KeyRole, "key" },
        { TitleRole, "title" },
        { SubtitleRole, "subtitle" },
        { ArtworkRole, "artworkUri" },
        { KindRole, "kind" },
        { FolderRole, "folder" },
        { OpensSeriesRole, "opensSeries" },
    };
}

CatalogShelfListModel::CatalogShelfListModel(QObject *parent)
    : QAbstractListModel(parent)
{
}

// After the swap the parameter holds the old rows, whose models are deleted later. A tile model
// must therefore not be carried over from the old list to the new one, and tiles must be set in
// all rows.
void CatalogShelfListModel::setShelves(QList<CatalogShelfRow> shelves)
{
    const bool counted = shelves.size() != m_shelves.size();
    beginResetModel();
    std::swap(m_shelves, shelves);
    for (const CatalogShelfRow &row : std::as_const(m_shelves))
        row.tiles->setParent(this);
    endResetModel();
    // Delegates of the old rows may still hold their models until they go.
    for (const CatalogShelfRow &row : std::as_const(shelves))
        row.tiles->deleteLater();
    if (counted)
        Q_EMIT countChanged();
}

int CatalogShelfListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_shelves.size());
}

QVariant CatalogShelfListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_shelves.size())
        return {};
    const CatalogShelfRow &row = m_shelves.at(index.row());
    switch (role) {
    case TitleRole:
        return row.title;
    case KindRole:
        return int(row.kind);
    case LiveRole:
        return row.kind == MediaKind::Live;
    case TilesRole:
        return QVariant::fromValue(static_cast<QObject *>(row.tiles));
    default:
        return {};
    }
}

QHash<int, QByteArray> CatalogShelfListModel::roleNames() const
{
    return { { TitleRole, "title" }, { KindRole, "kind" }, { LiveRole, "live" },
        { TilesRole, "tiles" } };
}

} // namespace vexa
