#pragma once

#include "catalog/catalog_index.h"
#include "models/media_item.h"

#include <QAbstractListModel>
#include <QtQml/qqmlregistration.h>

namespace vexa {

// Catalogue entries offered to fill a multi-view slot: the suggestion cards
// under the grid (subtitle: kind label and category) and the rows of the
// search page (subtitle: the entry's location). Holds at most a page of
// entries, never the catalogue.
class MultiContentModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the multi-view screen")
    Q_PROPERTY(int count READ rowCount NOTIFY countChanged)

public:
    enum Role {
        ItemRole = Qt::UserRole + 1,
        IdRole,
        TitleRole,
        SubtitleRole,
        ArtworkRole,
        KindRole,
        LiveRole,
    };
    enum class Subtitle { KindAndCategory, Location };

    explicit MultiContentModel(Subtitle subtitle, QObject *parent = nullptr);

    // The entries must belong to an index that outlives the model's use.
    void setEntries(CatalogEntryList entries);
    const CatalogEntryList &entries() const { return m_entries; }

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    Q_INVOKABLE vexa::MediaItem at(int row) const;

Q_SIGNALS:
    void countChanged();

private:
    Subtitle m_subtitle;
    CatalogEntryList m_entries;
};

// "Canlı TV", "Filmler" or "Diziler", translated.
QString multiKindLabel(MediaKind kind);

} // namespace vexa
