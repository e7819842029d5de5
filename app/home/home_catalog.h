#pragma once

#include "models/library_source.h"
#include "models/media_content.h"
#include "parental/parental_entry.h"

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

namespace vexa {

// Which stored sources list each item, kept compact: per source the
// positions of its items in the loaded catalogue, ascending. An item that two
// playlists share is listed under both.
struct CatalogMembership
{
    QHash<QString, std::vector<qint32>> positions;

    bool hasItems(const QString &sourceId) const;
    // From the store's per-row membership lists (every source of row i).
    static CatalogMembership fromRows(const std::vector<QStringList> &rows);
};

// What the home works on for one choice of source, made off the interface
// thread: the items of that choice (each carrying the chosen source as its
// source id, so that a shared item is judged and played as that source's)
// and, when asked for, their parental entries, index for index.
struct HomeSelection
{
    QList<MediaContent> items;
    QList<ParentalEntry> entries;
};

// The items of one source (all items for none), in catalogue order.
HomeSelection selectSource(const QList<MediaContent> &all, const CatalogMembership &membership,
    const std::optional<QString> &sourceId, const QHash<QString, QString> &sourceNames,
    bool withEntries);

// The entries of every item under every source that lists it, for the
// parental inventory.
QList<ParentalEntry> registrationEntries(const QList<MediaContent> &all,
    const CatalogMembership &membership, const QHash<QString, QString> &sourceNames);

// Derives every entry's keys; off the interface thread.
void warmParentalKeys(const QList<ParentalEntry> &entries);

// The same off the interface thread; the lists are shared, not copied.
QCoro::Task<HomeSelection> selectSourceOffThread(QList<MediaContent> all,
    std::shared_ptr<const CatalogMembership> membership, std::optional<QString> sourceId,
    QHash<QString, QString> sourceNames, bool withEntries);
QCoro::Task<QList<ParentalEntry>> registrationEntriesOffThread(QList<MediaContent> all,
    std::shared_ptr<const CatalogMembership> membership, QHash<QString, QString> sourceNames);

// Id to name of every source.
QHash<QString, QString> sourceNamesOf(const QList<LibrarySource> &sources);

// The source to open at start: "__all__" means all (none); a remembered
// source with stored items; else the most recently updated source with
// stored items (ties keep store order); none without one.
std::optional<QString> startSourceId(const CatalogMembership &membership,
    const QList<LibrarySource> &sources, const std::optional<QString> &remembered);

inline constexpr char16_t kAllSourcesChoice[] = u"__all__";

} // namespace vexa
