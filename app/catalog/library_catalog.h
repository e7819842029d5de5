#pragma once

#include "catalog/catalog_index.h"
#include "models/media_content.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace vexa {

// The catalogue the home shows now, after source choice and parental
// filtering: its items and their index, handed as one object to every page
// that browses or plays from it (pages keep the pointer, not a copy of
// 200,000 items). Replaced whole; interface thread only.
class LibraryCatalog : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by the home")
    Q_PROPERTY(int revision READ revision NOTIFY changed)
    Q_PROPERTY(int count READ count NOTIFY changed)

public:
    explicit LibraryCatalog(QObject *parent = nullptr);

    // The index must have been built from these items.
    void replace(QList<MediaContent> items, CatalogIndex index);

    const QList<MediaContent> &items() const { return m_items; }
    const CatalogIndex &index() const { return m_index; }
    // Grows with every replacement; never reused.
    int revision() const { return m_revision; }
    int count() const { return int(m_items.size()); }

Q_SIGNALS:
    void changed();

private:
    QList<MediaContent> m_items;
    CatalogIndex m_index;
    int m_revision = 0;
};

} // namespace vexa
