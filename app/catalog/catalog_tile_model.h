#pragma once

#include "catalog/catalog_index.h"
#include "models/kept_rows_list_model.h"
#include "models/media_item.h"

#include <QAbstractListModel>
#include <QList>
#include <QtQml/qqmlregistration.h>

namespace vexa {

// One poster of a grid or shelf: an entry, or a folder of one production.
struct CatalogTile
{
    enum class Shape { Entry, Folder, Shelf };

    Shape shape = Shape::Entry;
    // A folder's first entry.
    const CatalogEntry *entry = nullptr;
    // A folder's title; for other tiles the item's or production's title.
    QString title;
    // Entries of a folder or of a grouped shelf production; 0 otherwise.
    qsizetype count = 0;
    QString artworkUri;
    // A tap previews the production instead of activating the item.
    bool opensSeries = false;
};

// The tiles of the browser's grid or of one shelf. Entries point into the
// index the browser holds; the list is replaced whole, keeping the
// delegates of rows that stay.
class CatalogTileModel : public KeptRowsListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the catalogue browser")
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Role {
        ItemRole = Qt::UserRole + 1,
        ItemIdRole,
        KeyRole,
        TitleRole,
        SubtitleRole,
        ArtworkRole,
        KindRole,
        FolderRole,
        OpensSeriesRole,
    };

    explicit CatalogTileModel(QObject *parent = nullptr);

    void setTiles(QList<CatalogTile> tiles);
    // The same, handing back the previous tiles for the caller to free.
    QList<CatalogTile> replaceTiles(QList<CatalogTile> tiles);
    const QList<CatalogTile> &tiles() const { return m_tiles; }
    int count() const { return int(m_tiles.size()); }
    // Shown at the folder level with the section's kind.
    void setFolderKind(MediaKind kind) { m_folderKind = kind; }

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    QString keyAt(int row) const;
    QString titleAt(int row) const;
    QString subtitleAt(int row) const;

Q_SIGNALS:
    void countChanged();

private:
    QList<CatalogTile> m_tiles;
    MediaKind m_folderKind = MediaKind::Series;
};

// One horizontal shelf of the section level or of grouped search results.
struct CatalogShelfRow
{
    QString title;
    QString category;
    MediaKind kind = MediaKind::Movie;
    // The first entry of a result group.
    const CatalogEntry *first = nullptr;
    CatalogTileModel *tiles = nullptr;
};

class CatalogShelfListModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the catalogue browser")
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Role { TitleRole = Qt::UserRole + 1, KindRole, LiveRole, TilesRole };

    explicit CatalogShelfListModel(QObject *parent = nullptr);

    // Takes the tile models as children and lets the previous ones go.
    void setShelves(QList<CatalogShelfRow> shelves);
    const QList<CatalogShelfRow> &shelves() const { return m_shelves; }
    int count() const { return int(m_shelves.size()); }

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

Q_SIGNALS:
    void countChanged();

private:
    QList<CatalogShelfRow> m_shelves;
};

} // namespace vexa
