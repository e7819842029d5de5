#pragma once

#include "catalog/catalog_index.h"
#include "models/kept_rows_list_model.h"
#include "models/media_content.h"
#include "models/media_item.h"
#include "models/playback_progress.h"

#include <QAbstractListModel>
#include <QList>
#include <QtQml/qqmlregistration.h>

namespace vexa {

// One shelf of the home page: its title and at most 30 items.
struct HomeShelf
{
    QString key;
    QString title;
    QList<MediaContent> items;
};

// The lists of the home page: a count for views, rows replaced whole.
class HomeListModel : public KeptRowsListModel
{
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(int count READ rowCount NOTIFY countChanged)

public:
    using KeptRowsListModel::KeptRowsListModel;

    int rowCount(const QModelIndex &parent = {}) const final;

Q_SIGNALS:
    void countChanged();

protected:
    virtual qsizetype size() const = 0;
    // Replaces every row through change, between the reset notices.
    template <typename Change> void resetRows(Change &&change)
    {
        beginResetModel();
        change();
        endResetModel();
        Q_EMIT countChanged();
    }
    // Replaces every row through change (which makes size() newSize),
    // keeping the delegates of rows that stay.
    template <typename Change> void replaceRows(qsizetype newSize, Change &&change)
    {
        const qsizetype oldSize = size();
        replaceKeepingRows(oldSize, newSize, std::forward<Change>(change));
        if (newSize != oldSize)
            Q_EMIT countChanged();
    }
    bool isRow(const QModelIndex &index) const
    {
        return checkIndex(
            index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid);
    }
};

// The home page's category shelves. Each row hands its cards as a model of
// its own; the rows are replaced whole at each rebuild.
class HomeShelfListModel : public HomeListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Filled by the home")

public:
    enum Role { KeyRole = Qt::UserRole + 1, TitleRole, ItemsRole, LiveRole };

    using HomeListModel::HomeListModel;

    void setShelves(QList<HomeShelf> shelves);
    const QList<HomeShelf> &shelves() const { return m_shelves; }

    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    qsizetype size() const override { return m_shelves.size(); }

    QList<HomeShelf> m_shelves;
    QList<MediaItemListModel *> m_models;
};

// One continue-watching card: the item and its stored position.
struct HomeContinueEntry
{
    MediaContent item;
    PlaybackProgress progress;
};

class HomeContinueModel : public HomeListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Filled by the home")

public:
    enum Role {
        ItemRole = Qt::UserRole + 1,
        IdRole,
        TitleRole,
        ArtworkRole,
        RatioRole,
        WatchStateRole,
        LiveRole,
    };

    using HomeListModel::HomeListModel;

    void setEntries(QList<HomeContinueEntry> entries);
    const QList<HomeContinueEntry> &entries() const { return m_entries; }

    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    qsizetype size() const override { return m_entries.size(); }

    QList<HomeContinueEntry> m_entries;
};

// "12:05 izlendi" without a duration, else the time left with " kaldı"; a
// position beyond the duration leaves nothing, never a negative time.
QString watchStateText(const PlaybackProgress &progress);

// Minutes and seconds, two digits each; hours first from one hour on.
QString formatPosition(std::chrono::milliseconds position);

// Entries of the home's index (search results of the top bar and the home
// grid): the rows are read lazily from the entries, so a result of 200,000
// entries costs one list of pointers.
class CatalogEntryListModel : public HomeListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Filled by the home")

public:
    enum Role {
        ItemRole = Qt::UserRole + 1,
        IdRole,
        TitleRole,
        ArtworkRole,
        LocationRole,
        LiveRole,
        KindRole,
        HomeLocationRole,
    };

    using HomeListModel::HomeListModel;

    // The entries must belong to index.
    void setEntries(CatalogIndex index, CatalogEntryList entries);
    const CatalogEntryList &entries() const { return m_entries; }
    Q_INVOKABLE vexa::MediaItem at(int row) const;

    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    qsizetype size() const override { return m_entries.size(); }

    CatalogIndex m_index;
    CatalogEntryList m_entries;
};

// The place of a home result: "Filmler › Aksiyon", for a series also
// "› " and the series title; the kind label translated.
QString homeLocationLabel(const CatalogEntry &entry);

// Whether the item's id is that text, without decoding the item's id.
bool hasId(const MediaContent &item, const QString &id);

} // namespace vexa
