/*
 * Turns the visible items and their index into the lists the home screen shows, and handles
 * choices made in them. Shelves, counts and searches read the index directly on the interface
 * thread. Recent channels, continue watching and My List need items found by id, so one worker
 * pass finds all three. Each such pass carries a generation number, and a result that comes back
 * after a newer pass has started is dropped. Changes of section, category or query rebuild only
 * the part they touch, while rebuild() renews everything.
 */
#include "home/home_screen_state.h"

#include "catalog/catalog_categories.h"
#include "catalog/user_collections.h"
#include "core/off_thread.h"

#include <QByteArray>

using namespace Qt::StringLiterals;

namespace vexa {

namespace {

// At most 12 shelves of 30 cards each, so one rebuild hands over no more than 360 cards.
constexpr qsizetype kShelfLimit = 12;
constexpr qsizetype kShelfCards = 30;

// Positions in the visible list of every item whose id is one of the
// wanted ones, found in one pass without decoding every id.
struct IdPositions
{
    // One id can belong to several items; its positions are in ascending order and never empty.
    QHash<QString, QList<qint32>> positions;
    QList<qint32> myList; // in list order of the items
};

// Splits the wanted ids into those that can be compared as raw digest bytes and the rest. An item
// with a digest is looked up by its bytes, and its id string comes from the table, so nothing is
// decoded for items that don't match.
IdPositions findPositions(
    const QList<MediaContent> &items, const QStringList &wanted, const QSet<QString> &myList)
{
    QHash<QByteArray, QString> digests;
    QSet<QString> plain;
    auto want = [&](const QString &id) {
        const QByteArray digest = QByteArray::fromHex(id.toLatin1());
        // Lower case is required because fromHex gives the same bytes for both cases, although the
        // ids would be different strings.
        if (id.size() == 64 && digest.size() == 32 && id == id.toLower())
            digests.insert(digest, id);
        else
            plain.insert(id);
    };
    for (const QString &id : wanted)
        want(id);
    for (const QString &id : myList)
        want(id);
    IdPositions found;
    for (qsizetype i = 0; i < items.size(); ++i) {
        const MediaContent &item = items.at(i);
        const QByteArrayView digest = item.idDigest();
        QString id;
        if (!digest.isEmpty()) {
            // The key borrows the item's bytes for this look-up only, which saves a copy for every
            // item.
            const auto match = digests.constFind(QByteArray::fromRawData(
                reinterpret_cast<const char *>(digest.data()), digest.size()));
            if (match == digests.cend())
                continue;
            id = *match;
        } else {
            // Without plain ids no item lacking a digest can match, so its id isn't even asked
            // for.
            if (plain.isEmpty())
                continue;
            id = item.id();
            if (!plain.contains(id))
                continue;
        }
        found.positions[id].append(qint32(i));
        if (myList.contains(id))
            found.myList.append(qint32(i));
    }
    return found;
}

} // namespace

// The id look-up may still be running when changed() is emitted; the lists it fills follow later,
// with myListChanged.
void HomeScreenState::rebuild()
{
    rebuildShelves();
    rebuildSearch();
    detach(rebuildLookups(++m_lookupGeneration));
    Q_EMIT changed();
}

QList<HomeShelf> HomeScreenState::homeShelves() const
{
    QList<HomeShelf> shelves;
    UserCollections *lists = collections();
    const QList<CatalogCategory> categories = lists
        ? catalogCategories(m_index, *lists)
        : catalogCategories(m_index, QStringList(), QStringList());
    for (const CatalogCategory &category : categories) {
        // A chosen home category leaves only its own shelf; the skipped ones don't count towards
        // the shelf limit.
        if (m_homeCategory && category.id != *m_homeCategory)
            continue;
        HomeShelf shelf;
        shelf.key = category.id;
        shelf.title = category.homeLabel();
        const qsizetype count = std::min(kShelfCards, category.entries.size());
        shelf.items.reserve(count);
        for (qsizetype i = 0; i < count; ++i)
            shelf.items.append(category.entries.at(i)->content());
        shelves.append(std::move(shelf));
        if (shelves.size() == kShelfLimit)
            break;
    }
    return shelves;
}

void HomeScreenState::rebuildShelves()
{
    // Kept while the home searches (the page hides them): a search that ends
    // shows them again without making a dozen rows of cards anew.
    if (m_section == 0)
        m_shelves->setShelves(homeShelves());
    else
        m_shelves->setShelves({});
}

CatalogEntryList HomeScreenState::homeSearchResults()
{
    // The serial ties the cached results to one index: with serial 7 and a query normalised to
    // "news" the key is "7|news", and a new serial or query misses the cache.
    const QString key = QString::number(m_indexSerial) + u'|' + normalizeSearch(m_homeQuery);
    if (m_homeSearchKey == key)
        return m_homeSearchCache;
    m_homeSearchCache = m_index.search(m_homeQuery);
    m_homeSearchKey = key;
    return m_homeSearchCache;
}

void HomeScreenState::rebuildSearch()
{
    const CatalogEntryList results = homeSearchResults();
    // A query of spaces alone counts as no search, so the result list is then emptied.
    if (homeSearching())
        m_homeResultModel->setEntries(m_index, results);
    else
        m_homeResultModel->setEntries(CatalogIndex(), {});
    Q_EMIT searchChanged();
    updateHeader();
}

// Runs the whole look-up, since one pass serves all three lists; raising the generation discards a
// pass still under way.
void HomeScreenState::rebuildMyList()
{
    detach(rebuildLookups(++m_lookupGeneration));
}

QCoro::Task<> HomeScreenState::rebuildLookups(int generation)
{
    QPointer<HomeScreenState> self(this);
    QStringList wanted = m_recentChannels;
    for (const PlaybackProgress &record : std::as_const(m_progress))
        wanted.append(record.contentId);
    QSet<QString> myList;
    if (UserCollections *lists = collections()) {
        const QStringList ids = lists->myList();
        myList = QSet<QString>(ids.cbegin(), ids.cend());
    }
    // This copy shares its data with m_items and keeps it alive, so the positions found stay valid
    // for it.
    const QList<MediaContent> items = m_items;
    QCoro::Task<IdPositions> finding
        = runOffThread([items, wanted, myList] { return findPositions(items, wanted, myList); });
    const IdPositions found = co_await std::move(finding);
    // The pointer check must come first, as this object may be gone after the wait. Comparing the
    // data addresses also catches a visible list that was replaced or changed without a new
    // generation.
    if (!self || generation != m_lookupGeneration || items.constData() != m_items.constData())
        co_return;

    auto firstOf = [&](const QString &id, bool live) -> std::optional<MediaContent> {
        const auto at = found.positions.constFind(id);
        if (at == found.positions.cend())
            return std::nullopt;
        // With a movie at position 4 and a channel at 9 under the same id, asking for live answers
        // the channel.
        for (const qint32 position : *at) {
            const MediaContent &item = items.at(position);
            if (item.isLive() == live)
                return item;
        }
        return std::nullopt;
    };

    QList<MediaContent> recent;
    for (const QString &id : std::as_const(m_recentChannels)) {
        if (std::optional<MediaContent> channel = firstOf(id, true))
            recent.append(*channel);
    }
    m_recentModel->setItems(std::move(recent));

    QList<HomeContinueEntry> entries;
    for (const PlaybackProgress &record : std::as_const(m_progress)) {
        const auto at = found.positions.constFind(record.contentId);
        if (at == found.positions.cend())
            continue;
        // Progress whose id is found only on live items gets no entry.
        const bool watchable = std::any_of(at->cbegin(), at->cend(),
            [&](qint32 position) { return !items.at(position).isLive(); });
        if (watchable)
            entries.append({ items.at(at->first()), record });
    }
    m_continueModel->setEntries(std::move(entries));

    // Follows the order of the visible items, not the order of the stored list.
    m_myListItems.clear();
    for (const qint32 position : found.myList)
        m_myListItems.append(items.at(position));
    Q_EMIT myListChanged();
}

int HomeScreenState::liveCount() const
{
    return int(m_index.countForKind(MediaKind::Live));
}

int HomeScreenState::movieCount() const
{
    return int(m_index.countForKind(MediaKind::Movie));
}

int HomeScreenState::seriesCount() const
{
    return int(m_index.seriesCount());
}

int HomeScreenState::myListCount() const
{
    return int(m_myListItems.size());
}

QVariantList HomeScreenState::myListPreview() const
{
    QVariantList list;
    for (qsizetype i = 0; i < std::min<qsizetype>(3, m_myListItems.size()); ++i)
        list.append(QVariant::fromValue(MediaItem(m_myListItems.at(i))));
    return list;
}

void HomeScreenState::selectSection(int section)
{
    if (section == m_section || section < 0 || section > 4)
        return;
    m_section = section;
    rebuildShelves();
    Q_EMIT sectionChanged();
}

// Unlike selectSection, choosing the section already shown still rebuilds the shelves and emits
// sectionChanged.
void HomeScreenState::chooseSideSection(int section)
{
    if (section < 0 || section > 4)
        return;
    m_section = section;
    rebuildShelves();
    Q_EMIT sectionChanged();
}

QString HomeScreenState::sectionCategory() const
{
    // A section never set and one reset to no category both answer an empty string.
    return m_sectionCategories.value(m_section).value_or(QString());
}

void HomeScreenState::setSectionCategory(int section, const QString &category)
{
    m_sectionCategories[section]
        = category.isEmpty() ? std::nullopt : std::optional<QString>(category);
    Q_EMIT sectionChanged();
}

void HomeScreenState::setHomeCategory(const QString &shelfId)
{
    m_homeCategory = shelfId.isEmpty() ? std::nullopt : std::optional<QString>(shelfId);
    rebuildShelves();
    Q_EMIT sectionChanged();
}

void HomeScreenState::scheduleHomeSearch(const QString &text)
{
    m_pendingHomeQuery = text;
    // Starting a running timer restarts it: with the default 180 ms, keystrokes at 0, 100 and 200
    // ms let it fire first at 380 ms.
    m_homeSearchTimer.start(m_timing.searchDelay);
}

void HomeScreenState::submitHomeSearch(const QString &text)
{
    // Stopped even when the text is unchanged, so that an earlier scheduled search can't fire
    // after this one.
    m_homeSearchTimer.stop();
    m_pendingHomeQuery = text;
    if (text == m_homeQuery)
        return;
    m_homeQuery = text;
    rebuildSearch();
}

void HomeScreenState::setTopSearchText(const QString &text)
{
    // Adding a space after "news" leaves the trimmed text the same and starts no new search.
    const QString trimmed = text.trimmed();
    if (trimmed == m_searchText)
        return;
    m_searchText = trimmed;
    if (m_searchText.isEmpty())
        m_topResultModel->setEntries(CatalogIndex(), {});
    else
        m_topResultModel->setEntries(m_index, m_index.search(m_searchText));
    Q_EMIT topSearchChanged();
}

void HomeScreenState::chooseTopResult(int row)
{
    // Taken out before the model is emptied below, which removes its row.
    const MediaItem item = m_topResultModel->at(row);
    if (!item.isValid())
        return;
    // Cleared before the signals, so a field that reports its emptied text through
    // setTopSearchText finds it unchanged and triggers nothing more.
    m_searchText.clear();
    m_topResultModel->setEntries(CatalogIndex(), {});
    Q_EMIT topSearchCleared();
    Q_EMIT topSearchChanged();
    if (item.isLive())
        detach(play(item.get()));
    else
        detach(showDetails(item.get()));
}

void HomeScreenState::chooseShelfCard(const MediaItem &item)
{
    if (!item.isValid())
        return;
    // A live card goes to selectHomeLive instead of playing at once, as a live search result does
    // in chooseResult.
    if (item.isLive())
        selectHomeLive(item);
    else
        focusItem(item);
}

void HomeScreenState::chooseResult(const MediaItem &item)
{
    if (!item.isValid())
        return;
    if (item.isLive())
        detach(play(item.get()));
    else
        focusItem(item);
}

} // namespace vexa
