#pragma once

#include "models/catalog_metadata.h"
#include "models/media_content.h"
#include "models/media_kind.h"

#include <QCoroTask>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace vexa {

class CatalogTextIndex;
struct CatalogIndexData;

// One item of an index, with its placement inferred once at build time and
// its folded search texts.
class CatalogEntry
{
public:
    const MediaContent &content() const { return m_content; }
    // Position in the list the index was built from (0-based).
    qsizetype order() const { return m_order; }
    const CatalogMetadata &metadata() const { return m_metadata; }

    // normalizeSearch of the item's title.
    QString title() const;
    // The folded text searched: title, category, production, kind label,
    // season, episode, year, genres, cast and director.
    QString searchable() const;
    // The distinct words of searchable(), in first-appearance order.
    QStringList words() const;

    // Breadcrumb: kind label › category, and for a series entry also
    // › production title › season label.
    QString location() const;

private:
    friend struct CatalogIndexData;
    friend class CatalogIndex;
    CatalogEntry(MediaContent content, CatalogMetadata metadata, qsizetype order,
        const CatalogTextIndex *text)
        : m_content(std::move(content))
        , m_metadata(std::move(metadata))
        , m_text(text)
        , m_order(order)
    {
    }

    MediaContent m_content;
    CatalogMetadata m_metadata;
    const CatalogTextIndex *m_text;
    qsizetype m_order;
};

// Entries point into the index that made them and stay valid while any copy
// of that index lives. Lists handed out are never to be modified.
using CatalogEntryList = QList<const CatalogEntry *>;

// One category of a kind with all its entries in catalogue order.
struct CatalogShelf
{
    QString category;
    CatalogEntryList entries;
};

// The first entries of one category for the home page; the key is the
// kind's name, "|" and the category as written ("movie|Aksiyon").
struct CatalogHomeShelf
{
    QString key;
    CatalogEntryList entries;
};

// The in-memory index of a loaded catalogue. Every lookup is prepared by the
// constructor; afterwards the index is only read, except that an entry's
// item may be replaced by an enriched copy. Copies share one index, so the
// replacement is seen through every copy. Read and searched on one thread.
class CatalogIndex
{
public:
    // The index of an empty catalogue.
    CatalogIndex();
    explicit CatalogIndex(const QList<MediaContent> &items);

    static constexpr qsizetype kHomeShelfSize = 30;
    static constexpr qsizetype kRecentSize = 20;

    const CatalogEntryList &entries() const;
    const CatalogEntryList &entriesForKind(MediaKind kind) const;
    qsizetype countForKind(MediaKind kind) const;
    // Distinct folded series production titles.
    qsizetype seriesCount() const;
    const QSet<QString> &seriesTitles() const;
    // Categories of the kind sorted by folded name.
    const QList<CatalogShelf> &shelvesForKind(MediaKind kind) const;
    // In the order in which categories first appear in the catalogue.
    const QList<CatalogHomeShelf> &homeShelfEntries() const;
    // At most 20 entries, one per item (live, film) or per production (series).
    const CatalogEntryList &recentForKind(MediaKind kind) const;
    // Every entry of the production whose folded title equals that of title.
    CatalogEntryList entriesForProduction(MediaKind kind, const QString &title) const;

    // Best first; an empty folded query answers the scope unchanged. With a
    // scope, only its entries are searched.
    CatalogEntryList search(const QString &query) const;
    CatalogEntryList search(const QString &query, const CatalogEntryList &scope) const;

    // Puts an enriched copy of the same item into the entry at order and
    // recomputes its search texts; its placement and every lookup stay.
    void replaceContent(qsizetype order, MediaContent enriched);

    // Differs between two indexes that are alive at the same time.
    const void *identity() const;

private:
    std::shared_ptr<CatalogIndexData> m_data;
};

// Builds the index; from 2000 items on in a background worker, below that
// at once on the calling thread.
QCoro::Task<CatalogIndex> prepareCatalogIndex(QList<MediaContent> items);

inline constexpr qsizetype kBackgroundIndexThreshold = 2000;

// "Sezon bilgisi yok", "Özel bölümler" for 0, otherwise "N. Sezon".
QString seasonLabel(std::optional<qint64> season);

} // namespace vexa
