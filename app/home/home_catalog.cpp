/*
 * Maps sources to the catalogue items they list and derives from that what the home shows, what
 * parental control is given and which source opens first. Membership holds row positions, not
 * items, so it is only meaningful beside the item list it was built for. The off-thread variants
 * run the same plain functions on copies they own. An absent source id stands for all sources
 * throughout.
 */
#include "home/home_catalog.h"

#include "core/off_thread.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace vexa {

namespace {

// Nothing is answered for an id without a name, which stays distinct from a name that is empty.
std::optional<QString> nameOf(const QHash<QString, QString> &names, const QString &sourceId)
{
    const auto found = names.constFind(sourceId);
    if (found == names.cend())
        return std::nullopt;
    return *found;
}

ParentalEntry entryOf(const MediaContent &item, const QHash<QString, QString> &names)
{
    return ParentalEntry::media(item, nameOf(names, item.sourceId().value_or(QString())));
}

} // namespace

bool CatalogMembership::hasItems(const QString &sourceId) const
{
    const auto found = positions.constFind(sourceId);
    return found != positions.cend() && !found->empty();
}

// Row numbers are item positions and are added in ascending order. Rows {A}, {A, B}, {B} give A
// the positions 0, 1 and B the positions 1, 2.
CatalogMembership CatalogMembership::fromRows(const std::vector<QStringList> &rows)
{
    CatalogMembership membership;
    for (size_t row = 0; row < rows.size(); ++row) {
        for (const QString &source : rows[row])
            membership.positions[source].push_back(qint32(row));
    }
    return membership;
}

// Items keep catalogue order. Entries are filled only on request and then match the items index by
// index.
HomeSelection selectSource(const QList<MediaContent> &all, const CatalogMembership &membership,
    const std::optional<QString> &sourceId, const QHash<QString, QString> &sourceNames,
    bool withEntries)
{
    HomeSelection selection;
    if (!sourceId) {
        selection.items = all;
    } else {
        const auto found = membership.positions.constFind(*sourceId);
        if (found != membership.positions.cend()) {
            selection.items.reserve(qsizetype(found->size()));
            for (const qint32 position : *found) {
                // Positions past the end of the list are skipped, so a membership with more rows
                // than items does no harm here.
                if (position >= all.size())
                    continue;
                const MediaContent &item = all.at(position);
                // An item listed by several sources carries just one id. Under another source it
                // is handed out as a copy with the chosen id, so the name lookup below finds the
                // chosen source.
                if (item.sourceId() == *sourceId)
                    selection.items.append(item);
                else
                    selection.items.append(item.withSourceId(*sourceId));
            }
        }
    }
    if (withEntries) {
        selection.entries.reserve(selection.items.size());
        for (const MediaContent &item : std::as_const(selection.items))
            selection.entries.append(entryOf(item, sourceNames));
        warmParentalKeys(selection.entries);
    }
    return selection;
}

// Gives one entry per item and source pair, the item's own source first. With rows {A}, {A, B},
// {B}, where item 1 carries A, the result is 0/A, 1/A, 1/B, 2/B: four entries for three items.
QList<ParentalEntry> registrationEntries(const QList<MediaContent> &all,
    const CatalogMembership &membership, const QHash<QString, QString> &sourceNames)
{
    // The sources that list each item beyond the one it carries.
    QHash<qint32, QStringList> extra;
    for (auto it = membership.positions.cbegin(); it != membership.positions.cend(); ++it) {
        for (const qint32 position : it.value()) {
            if (position < all.size() && all.at(position).sourceId() != it.key())
                extra[position].append(it.key());
        }
    }
    QList<ParentalEntry> entries;
    // A lower bound: an item with several further sources adds more than one entry.
    entries.reserve(all.size() + extra.size());
    for (qsizetype i = 0; i < all.size(); ++i) {
        const MediaContent &item = all.at(i);
        entries.append(entryOf(item, sourceNames));
        const auto more = extra.constFind(qint32(i));
        if (more == extra.cend())
            continue;
        for (const QString &source : *more)
            entries.append(entryOf(item.withSourceId(source), sourceNames));
    }
    return entries;
}

// The keys are requested and dropped, so the work is done here and not at first use by the reader
// of the entries.
void warmParentalKeys(const QList<ParentalEntry> &entries)
{
    for (const ParentalEntry &entry : entries)
        entry.keys();
}

QCoro::Task<HomeSelection> selectSourceOffThread(QList<MediaContent> all,
    std::shared_ptr<const CatalogMembership> membership, std::optional<QString> sourceId,
    QHash<QString, QString> sourceNames, bool withEntries)
{
    // The lambda owns its lists and shares the membership, so the caller may replace its own while
    // the work runs.
    return runOffThread(
        [all = std::move(all), membership = std::move(membership), sourceId = std::move(sourceId),
            sourceNames = std::move(sourceNames), withEntries] {
            return selectSource(all, *membership, sourceId, sourceNames, withEntries);
        });
}

QCoro::Task<QList<ParentalEntry>> registrationEntriesOffThread(QList<MediaContent> all,
    std::shared_ptr<const CatalogMembership> membership, QHash<QString, QString> sourceNames)
{
    return runOffThread([all = std::move(all), membership = std::move(membership),
                            sourceNames = std::move(sourceNames)] {
        QList<ParentalEntry> entries = registrationEntries(all, *membership, sourceNames);
        // Done in the same job, so the keys are computed off the calling thread as well.
        warmParentalKeys(entries);
        return entries;
    });
}

QHash<QString, QString> sourceNamesOf(const QList<LibrarySource> &sources)
{
    QHash<QString, QString> names;
    for (const LibrarySource &source : sources) {
        // The first source with an id gives the name; later duplicates are ignored.
        if (!names.contains(source.id))
            names.insert(source.id, source.name);
    }
    return names;
}

// Tries the remembered choice first, then the most recently updated source that has items. No
// value means all sources, either by choice or because no source has items.
std::optional<QString> startSourceId(const CatalogMembership &membership,
    const QList<LibrarySource> &sources, const std::optional<QString> &remembered)
{
    if (remembered == QStringView(kAllSourcesChoice))
        return std::nullopt;
    // A remembered source must still be listed and still have items, otherwise the home would open
    // on an empty selection.
    if (remembered && membership.hasItems(*remembered)
        && std::any_of(sources.cbegin(), sources.cend(),
            [&](const LibrarySource &source) { return source.id == *remembered; }))
        return remembered;
    // Sources without an update time count as 1970, behind those with a later one.
    const QDateTime epoch = QDateTime::fromMSecsSinceEpoch(0, Qt::UTC);
    const LibrarySource *best = nullptr;
    for (const LibrarySource &source : sources) {
        if (!membership.hasItems(source.id))
            continue;
        // Strictly newer, so the earlier in the list wins a tie: with A undated and B and C
        // equally recent, B is chosen.
        if (!best || source.updatedAt.value_or(epoch) > best->updatedAt.value_or(epoch))
            best = &source;
    }
    if (!best)
        return std::nullopt;
    return best->id;
}

} // namespace vexa
