#include "catalog/catalog_index.h"

#include "catalog/catalog_text_index.h"

#include <QCoroFuture>
#include <QHash>
#include <QThreadPool>
#include <QtConcurrent>

#include <algorithm>
#include <array>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <span>
#include <vector>

using namespace Qt::StringLiterals;

namespace vexa {
namespace {

size_t kindSlot(MediaKind kind)
{
    return size_t(kind);
}

const CatalogEntryList &emptyEntries()
{
    static const CatalogEntryList empty;
    return empty;
}

struct SearchTexts
{
    QString title;
    QString searchable;
};

SearchTexts searchTexts(const MediaContent &item, const CatalogMetadata &metadata)
{
    const QString title = item.title(); // decoded from the compact record on each call
    QString raw;
    raw.reserve(title.size() + metadata.category.size() + metadata.title.size() + 48);
    raw.append(title);
    raw.append(u' ');
    raw.append(metadata.category);
    raw.append(u' ');
    raw.append(metadata.title);
    raw.append(u' ');
    raw.append(label(metadata.kind));
    if (metadata.seasonNumber) {
        raw.append(u" sezon ");
        raw.append(QString::number(*metadata.seasonNumber));
    }
    if (metadata.episodeNumber) {
        raw.append(u" bölüm ");
        raw.append(QString::number(*metadata.episodeNumber));
    }
    raw.append(u' ');
    if (const std::optional<qint64> year = item.releaseYear())
        raw.append(QString::number(*year));
    raw.append(u' ');
    raw.append(item.genres().join(u' '));
    raw.append(u' ');
    const QList<MediaPerson> &cast = item.cast();
    for (qsizetype i = 0; i < cast.size(); ++i) {
        if (i > 0)
            raw.append(u' ');
        raw.append(cast[i].name);
        raw.append(u' ');
        raw.append(cast[i].role);
    }
    raw.append(u' ');
    raw.append(item.director());
    return SearchTexts{ normalizeSearch(title), normalizeSearch(raw) };
}

// A category of one kind while the index is built.
struct CategoryWork
{
    QString name;
    CatalogEntryList entries;
    qsizetype homeShelf = 0;
};

// What each item needs before it joins the index; prepared in parallel.
struct PreparedItem
{
    qsizetype position = 0;
    MediaKind kind = MediaKind::Live; // kept apart: the placement moves metadata away
    CatalogMetadata metadata;
    SearchTexts texts;
    QString production; // the folded production key
};

void prepare(const QList<MediaContent> &items, PreparedItem &prepared)
{
    const MediaContent &item = items[prepared.position];
    prepared.metadata = item.metadata();
    prepared.kind = prepared.metadata.kind;
    prepared.texts = searchTexts(item, prepared.metadata);
    prepared.production = prepared.metadata.kind == MediaKind::Series
        ? normalizeSearch(prepared.metadata.title)
        : prepared.texts.title;
}

// Items are prepared in blocks on the pool, and each prepared block is then
// joined into the index by a few consumers, each taking the blocks in
// catalogue order but independently of the others. Every thread, the
// building one and the pool's helpers, does whatever is ready: a consumer's
// next block first (consumers are sequential, so they set the pace), else
// the preparation of a block ahead. Only a window of blocks is held, so that
// the folded texts of the whole catalogue never are.
class JoinPipeline
{
public:
    static constexpr qsizetype kBlock = 2048;
    using Consumer = std::function<void(std::span<PreparedItem>)>;

    JoinPipeline(const QList<MediaContent> &items, std::vector<Consumer> consumers)
        : m_items(items)
        , m_blockCount((items.size() + kBlock - 1) / kBlock)
        , m_consumers(std::move(consumers))
        , m_lanes(m_consumers.size())
        , m_ready(size_t(m_blockCount), false)
    {
    }

    // Returns once every consumer has taken every block.
    void run(int helpers)
    {
        m_window = qsizetype(helpers) + qsizetype(m_consumers.size()) + 1;
        m_slots.resize(size_t(m_window));
        QList<QFuture<void>> started;
        for (int i = 0; i < helpers; ++i)
            started.append(QtConcurrent::run([this] { work(); }));
        work();
        // A helper the pool has not started yet is run here and finds no work.
        for (QFuture<void> &helper : started)
            helper.waitForFinished();
    }

private:
    struct Lane
    {
        qsizetype next = 0;
        bool busy = false;
    };

    qsizetype slowestLane() const
    {
        qsizetype slowest = m_blockCount;
        for (const Lane &lane : m_lanes)
            slowest = std::min(slowest, lane.next);
        return slowest;
    }

    void work()
    {
        std::unique_lock lock(m_mutex);
        for (;;) {
            if (slowestLane() == m_blockCount)
                return;
            if (consumeReady(lock))
                continue;
            if (m_nextClaim < m_blockCount && m_nextClaim < slowestLane() + m_window) {
                prepareClaimed(lock);
                continue;
            }
            m_changed.wait(lock);
        }
    }

    bool consumeReady(std::unique_lock<std::mutex> &lock)
    {
        for (size_t c = 0; c < m_lanes.size(); ++c) {
            Lane &lane = m_lanes[c];
            if (lane.busy || lane.next == m_blockCount || !m_ready[size_t(lane.next)])
                continue;
            lane.busy = true;
            lock.unlock();
            m_consumers[c](m_slots[size_t(lane.next % m_window)]);
            lock.lock();
            lane.busy = false;
            ++lane.next;
            m_changed.notify_all();
            return true;
        }
        return false;
    }

    // Claims the next block under the lock and prepares it without.
    void prepareClaimed(std::unique_lock<std::mutex> &lock)
    {
        const qsizetype block = m_nextClaim++;
        lock.unlock();
        std::vector<PreparedItem> &slot = m_slots[size_t(block % m_window)];
        const qsizetype first = block * kBlock;
        slot.resize(size_t(std::min(kBlock, m_items.size() - first)));
        for (size_t i = 0; i < slot.size(); ++i) {
            slot[i].position = first + qsizetype(i);
            prepare(m_items, slot[i]);
        }
        lock.lock();
        m_ready[size_t(block)] = true;
        m_changed.notify_all();
    }

    const QList<MediaContent> &m_items;
    const qsizetype m_blockCount;
    const std::vector<Consumer> m_consumers;
    std::vector<Lane> m_lanes;
    qsizetype m_window = 0;
    std::vector<std::vector<PreparedItem>> m_slots;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<bool> m_ready;
    qsizetype m_nextClaim = 0;
};

// Helpers for a catalogue that is built on the pool: every other thread of it.
int prepareHelpers(qsizetype count)
{
    if (count < kBackgroundIndexThreshold)
        return 0;
    return std::max(1, QThreadPool::globalInstance()->maxThreadCount() - 1);
}

} // namespace

struct CatalogIndexData
{
    CatalogTextIndex text;
    std::vector<CatalogEntry> storage; // never resized after the build
    CatalogEntryList all;
    std::array<CatalogEntryList, 3> byKind;
    std::array<QList<CatalogShelf>, 3> shelves;
    QSet<QString> seriesTitles;
    // Per kind: the folded production keys and each one's entries.
    std::array<InternedTexts, 3> productions;
    std::array<std::vector<quint32>, 3> productionStart;
    std::array<std::vector<const CatalogEntry *>, 3> productionMembers;
    QList<CatalogHomeShelf> homeShelves;
    std::array<CatalogEntryList, 3> recent;

    // Search answers are written into lists made and touched at build time,
    // so that even the first search of a run meets no fresh memory. Two, so
    // that the answer the caller still shows is never overwritten; a third
    // held answer gets a new list. They serve one search at a time: a
    // search on another thread meanwhile (the browser searches on the
    // thread pool) uses its own.
    mutable std::array<CatalogEntryList, 2> answers;
    mutable std::vector<quint32> positions;
    mutable std::atomic_flag scratchBusy;

    void build(const QList<MediaContent> &items);
    void prepareAnswers();
    // owned: the caller holds scratchBusy.
    CatalogEntryList answer(std::span<const quint32> found, bool owned) const;
};

void CatalogIndexData::prepareAnswers()
{
    const qsizetype count = qsizetype(storage.size());
    for (CatalogEntryList &list : answers) {
        list.resize(count);
        list.clear();
    }
    positions.resize(size_t(count));
    positions.clear();
}

CatalogEntryList CatalogIndexData::answer(std::span<const quint32> found, bool owned) const
{
    // Small answers come from the warm heap.
    constexpr size_t kLargeAnswer = 4096;
    CatalogEntryList fresh;
    CatalogEntryList *list = &fresh;
    for (CatalogEntryList &candidate : answers) {
        if (owned && found.size() >= kLargeAnswer && candidate.isDetached()) {
            list = &candidate;
            break;
        }
    }
    list->clear();
    list->reserve(qsizetype(found.size()));
    for (quint32 i : found)
        list->append(&storage[i]);
    return *list;
}

void CatalogIndexData::build(const QList<MediaContent> &items)
{
    const qsizetype count = items.size();
    storage.reserve(size_t(count));
    text.reserve(count);
    all.reserve(count);

    std::array<QHash<QString, qsizetype>, 3> categoryIndex;
    std::array<std::vector<CategoryWork>, 3> categories;
    std::array<qsizetype, 3> lastCategory{ -1, -1, -1 };
    std::array<QSet<QString>, 3> recentSeen;
    std::vector<quint32> productionOf(size_t(count), 0);
    QSet<QString> productionTitles;
    // Three consumers that share nothing: the placement of each entry, its
    // words in the text index, and its production.
    auto place = [&](std::span<PreparedItem> block) {
        for (PreparedItem &prepared : block) {
            const qsizetype i = prepared.position;
            const MediaContent &item = items[i];
            CatalogMetadata &placing = prepared.metadata;
            const MediaKind kind = prepared.kind;
            const size_t slot = kindSlot(kind);

            // Playlists list a category's items together; the previous
            // item's category usually answers without a lookup.
            if (lastCategory[slot] < 0
                || categories[slot][size_t(lastCategory[slot])].name != placing.category) {
                auto known = categoryIndex[slot].constFind(placing.category);
                if (known == categoryIndex[slot].cend()) {
                    known = categoryIndex[slot].insert(
                        placing.category, qsizetype(categories[slot].size()));
                    homeShelves.append(
                        CatalogHomeShelf{ mediaKindName(kind) + u'|' + placing.category, {} });
                    categories[slot].push_back(
                        CategoryWork{ placing.category, {}, homeShelves.size() - 1 });
                }
                lastCategory[slot] = *known;
            }
            // Entries of one category, and episodes of one production, share
            // one copy of its name instead of holding one each.
            placing.category = categories[slot][size_t(lastCategory[slot])].name;
            if (kind == MediaKind::Series) {
                const auto shared = productionTitles.constFind(placing.title);
                if (shared == productionTitles.cend())
                    productionTitles.insert(placing.title);
                else
                    placing.title = *shared;
            }

            storage.push_back(CatalogEntry(item, std::move(placing), i, &text));
            const CatalogEntry *entry = &storage.back();
            all.append(entry);
            byKind[slot].append(entry);

            CategoryWork &category = categories[slot][size_t(lastCategory[slot])];
            category.entries.append(entry);

            CatalogEntryList &shelf = homeShelves[category.homeShelf].entries;
            if (shelf.size() < CatalogIndex::kHomeShelfSize)
                shelf.append(entry);

            if (recent[slot].size() < CatalogIndex::kRecentSize) {
                const QString &identity
                    = kind == MediaKind::Series ? prepared.production : item.id();
                if (!recentSeen[slot].contains(identity)) {
                    recentSeen[slot].insert(identity);
                    recent[slot].append(entry);
                }
            }
        }
    };
    auto index = [&](std::span<PreparedItem> block) {
        for (const PreparedItem &prepared : block)
            text.append(prepared.texts.title, prepared.texts.searchable);
    };
    auto group = [&](std::span<PreparedItem> block) {
        for (const PreparedItem &prepared : block) {
            const size_t slot = kindSlot(prepared.kind);
            const qsizetype knownProductions = productions[slot].size();
            productionOf[size_t(prepared.position)] = productions[slot].intern(prepared.production);
            if (prepared.kind == MediaKind::Series && productions[slot].size() > knownProductions)
                seriesTitles.insert(prepared.production);
        }
    };
    JoinPipeline(items, { place, index, group }).run(prepareHelpers(count));
    text.finish();

    for (size_t slot = 0; slot < 3; ++slot) {
        std::vector<std::pair<QString, CategoryWork *>> sorted;
        sorted.reserve(categories[slot].size());
        for (CategoryWork &category : categories[slot])
            sorted.emplace_back(normalizeSearch(category.name), &category);
        std::stable_sort(sorted.begin(), sorted.end(),
            [](const auto &a, const auto &b) { return a.first < b.first; });
        for (const auto &[folded, category] : sorted)
            shelves[slot].append(CatalogShelf{ category->name, std::move(category->entries) });

        std::vector<quint32> &start = productionStart[slot];
        start.assign(size_t(productions[slot].size()) + 1, 0);
        for (const CatalogEntry *entry : std::as_const(byKind[slot]))
            ++start[productionOf[size_t(entry->order())] + 1];
        for (size_t i = 1; i < start.size(); ++i)
            start[i] += start[i - 1];
        productionMembers[slot].resize(size_t(byKind[slot].size()));
        std::vector<quint32> fill(start.begin(), start.end() - 1);
        for (const CatalogEntry *entry : std::as_const(byKind[slot]))
            productionMembers[slot][fill[productionOf[size_t(entry->order())]]++] = entry;
    }
    prepareAnswers();
}

QString CatalogEntry::title() const
{
    return m_text->title(quint32(m_order));
}

QString CatalogEntry::searchable() const
{
    return m_text->searchable(quint32(m_order));
}

QStringList CatalogEntry::words() const
{
    return m_text->words(quint32(m_order));
}

QString CatalogEntry::location() const
{
    QString text = label(m_metadata.kind) + u" › " + m_metadata.category;
    if (m_metadata.kind == MediaKind::Series)
        text += u" › " + m_metadata.title + u" › " + seasonLabel(m_metadata.seasonNumber);
    return text;
}

CatalogIndex::CatalogIndex()
    : m_data(std::make_shared<CatalogIndexData>())
{
    m_data->text.finish();
}

CatalogIndex::CatalogIndex(const QList<MediaContent> &items)
    : m_data(std::make_shared<CatalogIndexData>())
{
    m_data->build(items);
}

const CatalogEntryList &CatalogIndex::entries() const
{
    return m_data->all;
}

const CatalogEntryList &CatalogIndex::entriesForKind(MediaKind kind) const
{
    return m_data->byKind[kindSlot(kind)];
}

qsizetype CatalogIndex::countForKind(MediaKind kind) const
{
    return m_data->byKind[kindSlot(kind)].size();
}

qsizetype CatalogIndex::seriesCount() const
{
    return m_data->seriesTitles.size();
}

const QSet<QString> &CatalogIndex::seriesTitles() const
{
    return m_data->seriesTitles;
}

const QList<CatalogShelf> &CatalogIndex::shelvesForKind(MediaKind kind) const
{
    return m_data->shelves[kindSlot(kind)];
}

const QList<CatalogHomeShelf> &CatalogIndex::homeShelfEntries() const
{
    return m_data->homeShelves;
}

const CatalogEntryList &CatalogIndex::recentForKind(MediaKind kind) const
{
    return m_data->recent[kindSlot(kind)];
}

CatalogEntryList CatalogIndex::entriesForProduction(MediaKind kind, const QString &title) const
{
    const size_t slot = kindSlot(kind);
    const std::optional<quint32> id = m_data->productions[slot].find(normalizeSearch(title));
    if (!id)
        return emptyEntries();
    const quint32 begin = m_data->productionStart[slot][*id];
    const quint32 end = m_data->productionStart[slot][*id + 1];
    CatalogEntryList list;
    list.reserve(end - begin);
    for (quint32 i = begin; i < end; ++i)
        list.append(m_data->productionMembers[slot][i]);
    return list;
}

namespace {

// Holds the index's shared answer lists for one search, when free.
class ScratchClaim
{
public:
    explicit ScratchClaim(std::atomic_flag &flag)
        : m_flag(flag)
        , m_owned(!flag.test_and_set(std::memory_order_acquire))
    {
    }
    ~ScratchClaim()
    {
        if (m_owned)
            m_flag.clear(std::memory_order_release);
    }
    ScratchClaim(const ScratchClaim &) = delete;
    ScratchClaim &operator=(const ScratchClaim &) = delete;

    bool owned() const { return m_owned; }

private:
    std::atomic_flag &m_flag;
    bool m_owned;
};

} // namespace

CatalogEntryList CatalogIndex::search(const QString &query) const
{
    const QString folded = normalizeSearch(query);
    if (folded.isEmpty())
        return m_data->all;
    const ScratchClaim claim(m_data->scratchBusy);
    CatalogEntryList result;
    m_data->text.search(folded, nullptr,
        [&](std::span<const quint32> found) { result = m_data->answer(found, claim.owned()); });
    return result;
}

CatalogEntryList CatalogIndex::search(const QString &query, const CatalogEntryList &scope) const
{
    const QString folded = normalizeSearch(query);
    if (folded.isEmpty())
        return scope;

    // The fast path needs the scope to be entries of this index, each once;
    // anything else is scored entry by entry.
    const ScratchClaim claim(m_data->scratchBusy);
    std::vector<quint32> ownPositions;
    const std::vector<CatalogEntry> &storage = m_data->storage;
    std::vector<quint32> &positions = claim.owned() ? m_data->positions : ownPositions;
    positions.clear();
    for (const CatalogEntry *entry : scope) {
        const bool inside = !storage.empty() && entry >= storage.data()
            && entry < storage.data() + storage.size();
        if (!inside)
            break;
        positions.push_back(quint32(entry - storage.data()));
    }
    CatalogEntryList result;
    if (positions.size() == size_t(scope.size())) {
        if (m_data->text.search(folded, &positions, [&](std::span<const quint32> found) {
                result = m_data->answer(found, claim.owned());
            }))
            return result;
    }

    const QList<QStringView> tokens = searchTokens(folded);
    std::vector<std::pair<quint32, const CatalogEntry *>> scored;
    for (const CatalogEntry *entry : scope) {
        const QString title = entry->title();
        const QString searchable = entry->searchable();
        if (const std::optional<quint32> points
            = scoreSearchTexts(title, searchable, tokens, folded)) {
            scored.emplace_back(*points, entry);
        }
    }
    std::stable_sort(scored.begin(), scored.end(), [](const auto &a, const auto &b) {
        if (a.first != b.first)
            return a.first > b.first;
        return a.second->order() < b.second->order();
    });
    result.reserve(qsizetype(scored.size()));
    for (const auto &[points, entry] : scored)
        result.append(entry);
    return result;
}

void CatalogIndex::replaceContent(qsizetype order, MediaContent enriched)
{
    if (order < 0 || size_t(order) >= m_data->storage.size())
        return;
    CatalogEntry &entry = m_data->storage[size_t(order)];
    entry.m_content = std::move(enriched);
    SearchTexts texts = searchTexts(entry.m_content, entry.m_metadata);
    m_data->text.replace(quint32(order), std::move(texts.title), std::move(texts.searchable));
}

const void *CatalogIndex::identity() const
{
    return m_data.get();
}

namespace {

// A plain function, not a coroutine: GCC 12 miscompiles lambdas that
// capture a coroutine's parameters.
QFuture<CatalogIndex> buildInBackground(QList<MediaContent> items)
{
    return QtConcurrent::run([items = std::move(items)] { return CatalogIndex(items); });
}

} // namespace

QCoro::Task<CatalogIndex> prepareCatalogIndex(QList<MediaContent> items)
{
    if (items.size() < kBackgroundIndexThreshold)
        co_return CatalogIndex(items);
    QFuture<CatalogIndex> built = buildInBackground(std::move(items));
    co_return co_await built;
}

QString seasonLabel(std::optional<qint64> season)
{
    if (!season)
        return u"Sezon bilgisi yok"_s;
    if (*season == 0)
        return u"Özel bölümler"_s;
    return QString::number(*season) + u". Sezon"_s;
}

} // namespace vexa
