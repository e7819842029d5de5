/*
 * Applies the parental rules to what the home shows. A selection goes through parentVisible, which
 * asks the controls about its items on the interface thread; when the rules' revision moves,
 * parentChanged empties the screen and starts refilter to build the allowed list and its index
 * again. Beside it, countVisible walks the inventory and fills the count and source ids that
 * allVisibleCount and parentSources answer from. Both runs carry a generation number, and an
 * outdated one drops its result. Guarded actions and entries ask for the PIN through parentAction
 * and authorizeEntry.
 */
#include "home/home_screen_state.h"

#include "catalog/library_catalog.h"
#include "core/off_thread.h"
#include "parental/parental_controls.h"

#include <QCoroTimer>
#include <QElapsedTimer>

using namespace Qt::StringLiterals;

namespace vexa {

namespace {

// Decisions are taken on the interface thread (the controls live there), in
// slices that leave the event loop free in between.
constexpr qint64 kSliceMs = 6;

// Used for a selection that came without entries. Items and names are moved into the job, so the
// worker reads nothing of the home, and the keys are derived there too.
QCoro::Task<QList<ParentalEntry>> entriesOffThread(
    QList<MediaContent> items, QHash<QString, QString> names)
{
    return runOffThread([items = std::move(items), names = std::move(names)] {
        QList<ParentalEntry> entries;
        entries.reserve(items.size());
        for (const MediaContent &item : items) {
            // An item whose source is not in the table gets an entry without a source name.
            const auto found = names.constFind(item.sourceId().value_or(QString()));
            entries.append(ParentalEntry::media(
                item, found == names.cend() ? std::nullopt : std::optional<QString>(*found)));
        }
        warmParentalKeys(entries);
        return entries;
    });
}

} // namespace

ParentalEntry HomeScreenState::parentEntry(const MediaContent &item) const
{
    const QString source = item.sourceId().value_or(QString());
    for (const LibrarySource &known : m_sources) {
        if (known.id == source)
            return ParentalEntry::media(item, known.name);
    }
    return ParentalEntry::media(item);
}

// Returns the allowed items in their given order. The selection is taken by value so that it
// outlives the suspensions, during which the home's own lists may be replaced. Throws
// CancelledError when the home or the controls go away midway, so callers must catch it or pass it
// on.
QCoro::Task<QList<MediaContent>> HomeScreenState::parentVisible(HomeSelection selection)
{
    QPointer<HomeScreenState> self(this);
    ParentalControls *controls = parental();
    if (!controls || !controls->enabled())
        co_return selection.items;
    // Entries match items by index, so the sizes must agree. They differ when the selection was
    // made with protection off: 500 items with 0 entries get 500 new entries here.
    if (selection.entries.size() != selection.items.size()) {
        QCoro::Task<QList<ParentalEntry>> making
            = entriesOffThread(selection.items, sourceNamesOf(m_sources));
        selection.entries = co_await std::move(making);
        if (!self)
            throw CancelledError(QString());
    }
    QList<MediaContent> visible;
    QElapsedTimer slice;
    slice.start();
    for (qsizetype i = 0; i < selection.items.size(); ++i) {
        // The clock is read at i = 0, 256, 512 and so on. Once 6 ms have passed, a zero-length
        // sleep lets the event loop run, and the home and controls must be checked again
        // afterwards.
        if ((i & 255) == 0 && slice.elapsed() >= kSliceMs) {
            co_await QCoro::sleepFor(std::chrono::milliseconds(0));
            if (!self || !parental())
                throw CancelledError(QString());
            slice.restart();
        }
        if (parental()->allows(selection.entries.at(i)))
            visible.append(selection.items.at(i));
    }
    co_return visible;
}

QList<LibrarySource> HomeScreenState::parentSources() const
{
    ParentalControls *controls = parental();
    if (!controls || !controls->enabled())
        return m_sources;
    QList<LibrarySource> shown;
    for (const LibrarySource &source : m_sources) {
        // The ids are those for which countVisible found at least one allowed entry.
        if (m_visibleSourceIds.contains(source.id))
            shown.append(source);
    }
    return shown;
}

int HomeScreenState::allVisibleCount() const
{
    ParentalControls *controls = parental();
    if (!controls || !controls->enabled())
        return int(m_allItems.size());
    return m_allVisibleCount;
}

QCoro::Task<> HomeScreenState::countVisible(int generation)
{
    QPointer<HomeScreenState> self(this);
    // A copy of its own, as registerEntries may replace m_registration while this run is
    // suspended.
    const QList<ParentalEntry> entries = m_registration;
    int count = 0;
    QSet<QString> sources;
    QElapsedTimer slice;
    slice.start();
    for (qsizetype i = 0; i < entries.size(); ++i) {
        if ((i & 255) == 0 && slice.elapsed() >= kSliceMs) {
            co_await QCoro::sleepFor(std::chrono::milliseconds(0));
            if (!self || generation != m_countGeneration || !parental())
                co_return;
            slice.restart();
        }
        const ParentalEntry &entry = entries.at(i);
        if (!parental()->allows(entry))
            continue;
        sources.insert(entry.sourceId());
        if (i == 0 || entries.at(i - 1).id() != entry.id())
            ++count;
    }
    // Both results are stored after the last entry, so a half-finished count is not shown.
    m_allVisibleCount = count;
    m_visibleSourceIds = std::move(sources);
    Q_EMIT changed();
}

// True lets the action go on. Without protection no PIN is needed; with protection but no way to
// ask for one, the answer is no.
QCoro::Task<bool> HomeScreenState::parentAction()
{
    ParentalControls *controls = parental();
    if (!controls || !controls->enabled())
        co_return true;
    if (!m_pinCheck)
        co_return false;
    QCoro::Task<bool> asking = m_pinCheck();
    co_return co_await std::move(asking);
}

QCoro::Task<bool> HomeScreenState::authorizeEntry(ParentalEntry entry)
{
    QPointer<HomeScreenState> self(this);
    if (!parental())
        co_return false;
    if (parental()->allows(entry))
        co_return true;
    if (!m_pinCheck)
        co_return false;
    QCoro::Task<bool> asking = m_pinCheck();
    const bool accepted = co_await std::move(asking);
    if (!accepted || !self || !parental())
        co_return false;
    if (parental()->isAdministrator())
        parental()->grant(entry.seriesKey());
    // An accepted PIN does not decide by itself: the rules are asked once more and their answer is
    // returned.
    co_return parental()->allows(entry);
}

void HomeScreenState::parentChanged()
{
    ParentalControls *controls = parental();
    if (!controls || !m_loadedOnce)
        return;
    const int revision = controls->catalogRevision();
    // load and openSource store the revision they filtered with, so a signal for that same
    // revision needs no work.
    if (revision == m_parentRevision)
        return;
    m_parentRevision = revision;
    const int generation = ++m_parentGeneration;

    // Nothing the rules may now hide stays on show while the new list is
    // made: the lists, the searches and the guide are emptied at once.
    m_retired.lists = { std::exchange(m_items, {}) };
    setIndex(CatalogIndex());
    m_homeSearchCache.clear();
    m_searchText.clear();
    m_homeQuery.clear();
    m_pendingHomeQuery.clear();
    m_homeSearchTimer.stop();
    m_epg.reset();
    Q_EMIT topSearchCleared();
    Q_EMIT homeSearchFieldReset();
    Q_EMIT topSearchChanged();
    publishCatalog();
    rebuild();
    retire();
    detach(refilter(generation));
    detach(countVisible(++m_countGeneration));
}

QCoro::Task<> HomeScreenState::refilter(int generation)
{
    QPointer<HomeScreenState> self(this);
    HomeSelection selection;
    // Starts from the unfiltered items of the source, not from m_items, so that items a loosened
    // rule allows again come back.
    selection.items = m_sourceItems;
    selection.entries = m_sourceEntries;
    QList<MediaContent> visible;
    try {
        QCoro::Task<QList<MediaContent>> filtering = parentVisible(std::move(selection));
        visible = co_await std::move(filtering);
    } catch (const CancelledError &) {
        co_return;
    }
    if (!self || generation != m_parentGeneration)
        co_return;
    QCoro::Task<CatalogIndex> indexing = prepareCatalogIndex(visible);
    CatalogIndex index = co_await std::move(indexing);
    // Items and index are swapped in together, and only if no later rule change came during either
    // wait.
    if (!self || generation != m_parentGeneration)
        co_return;
    ++m_indexBuilds;
    m_items = std::move(visible);
    setIndex(std::move(index));
    reapplyMetadata();
    publishCatalog();
    rebuild();
    retire();
    Q_EMIT changed();
}

} // namespace vexa

namespace vexa {

QVariantList HomeScreenState::playlistSources() const
{
    QVariantList list;
    for (const LibrarySource &source : parentSources()) {
        list.append(QVariantMap{ { u"id"_s, source.id }, { u"name"_s, source.name },
            { u"status"_s, source.statusLabel() } });
    }
    return list;
}

} // namespace vexa
