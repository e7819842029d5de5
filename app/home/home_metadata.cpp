/*
 * Looks up details of films and series and carries the answers to the home's lists, the whole
 * catalogue and the library. Callers enter through metadataForDetails(), which lets those asking
 * for the same production share one request; fetchMetadata() asks the service, stores the answer
 * by production key and starts the spreading. Shown items are changed at once in
 * applyMetadataToShown(), with one queued rebuild, while applyMetadataToCatalog() matches the full
 * lists on another thread and then puts the copies in place. Stored answers stay with the home,
 * and reapplyMetadata() lays them over its items again.
 */
#include "home/home_screen_state.h"

#include "core/detached_task.h"
#include "core/off_thread.h"
#include "library/media_library.h"
#include "library/vault_database.h"
#include "online/free_metadata_service.h"
#include "online/tmdb_exception.h"
#include "shell/app_language.h"

#include <QLocale>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace vexa {

namespace {

constexpr char16_t kLookupFailed[] = u"Film bilgileri alınamadı: ";

// Closes the look-up's client however the look-up ends.
class ServiceCloser
{
public:
    explicit ServiceCloser(FreeMetadataService &service)
        : m_service(service)
    {
    }
    ~ServiceCloser() { m_service.close(); }
    ServiceCloser(const ServiceCloser &) = delete;
    ServiceCloser &operator=(const ServiceCloser &) = delete;

private:
    FreeMetadataService &m_service;
};

// Reads the kind off the front of a production key, which is the kind's name, a '|' and then the
// title. With a name of 5 characters the key needs at least 6 and a '|' at index 5; the length
// test comes first so that at() stays in range. Other keys give no kind.
std::optional<MediaKind> kindOfKey(const QString &key)
{
    for (const MediaKind kind : { MediaKind::Movie, MediaKind::Series }) {
        const QString name = mediaKindName(kind);
        if (key.size() > name.size() && key.startsWith(name) && key.at(name.size()) == u'|')
            return kind;
    }
    return std::nullopt;
}

// Where the enriched copies go in every item and in the items of the shown
// source, with the copies for each list (an item of the shown source carries
// that source's id).
struct CatalogCopies
{
    std::shared_ptr<const std::vector<QString>> keys;
    // Each position pairs with the copy at the same index of its list. These point into the full
    // item list; the source positions point into the shown source's list, where the same item can
    // sit elsewhere.
    std::vector<qint32> allPositions;
    QList<MediaContent> allCopies;
    std::vector<qint32> sourcePositions;
    QList<MediaContent> sourceCopies;
};

// Holds what a matching pass reads, so the worker thread doesn't touch the home while the home
// goes on changing. The Qt containers share their data until one side writes, which keeps the
// copying cheap.
struct CatalogSnapshot
{
    QList<MediaContent> all;
    std::shared_ptr<const std::vector<QString>> keys;
    QHash<QString, MediaContent> results;
    std::shared_ptr<const CatalogMembership> membership;
    std::optional<QString> sourceId;
    qsizetype sourceCount = 0;
};

CatalogCopies findCatalogCopies(const CatalogSnapshot &snapshot)
{
    CatalogCopies found;
    const QList<MediaContent> &all = snapshot.all;
    // Keys built by an earlier pass are reused when there is one per item; otherwise they are
    // built anew. A live item gets an empty key, which the loop below skips.
    if (snapshot.keys && snapshot.keys->size() == size_t(all.size())) {
        found.keys = snapshot.keys;
    } else {
        auto keys = std::make_shared<std::vector<QString>>();
        keys->reserve(size_t(all.size()));
        for (const MediaContent &item : all)
            keys->push_back(item.isLive() ? QString() : metadataKey(item));
        found.keys = std::move(keys);
    }
    const std::vector<QString> &keys = *found.keys;
    const std::vector<qint32> *members = nullptr;
    if (snapshot.sourceId && snapshot.membership) {
        const auto at = snapshot.membership->positions.constFind(*snapshot.sourceId);
        if (at != snapshot.membership->positions.cend())
            members = &*at;
    }
    for (qsizetype i = 0; i < all.size(); ++i) {
        const QString &key = keys[size_t(i)];
        if (key.isEmpty())
            continue;
        const auto result = snapshot.results.constFind(key);
        if (result == snapshot.results.cend())
            continue;
        const MediaContent copy = enrichedCopy(all.at(i), *result);
        if (copy == all.at(i))
            continue;
        found.allPositions.push_back(qint32(i));
        found.allCopies.append(copy);
        // With no source chosen the source list is taken to be the front part of all items, so
        // position i is the same in both as long as it lies below sourceCount.
        if (!snapshot.sourceId) {
            if (i < snapshot.sourceCount) {
                found.sourcePositions.push_back(qint32(i));
                found.sourceCopies.append(copy);
            }
            continue;
        }
        if (!members)
            continue;
        // Binary search, so the member positions must be in ascending order. The index found is
        // the item's place in the source's list: with members 2, 5, 9 item 5 has rank 1, while
        // item 6 lands on 9 and is skipped as no member.
        const auto member = std::lower_bound(members->cbegin(), members->cend(), qint32(i));
        if (member == members->cend() || *member != qint32(i))
            continue;
        const qint32 rank = qint32(member - members->cbegin());
        if (rank >= snapshot.sourceCount)
            continue;
        found.sourcePositions.push_back(rank);
        found.sourceCopies.append(
            copy.sourceId() == snapshot.sourceId ? copy : copy.withSourceId(*snapshot.sourceId));
    }
    return found;
}

QCoro::Task<CatalogCopies> findCatalogCopiesOffThread(CatalogSnapshot snapshot)
{
    return runOffThread([snapshot = std::move(snapshot)] { return findCatalogCopies(snapshot); });
}

// Puts the copies in place, each only over the same item (same id).
void placeCopies(QList<MediaContent> &list, const std::vector<qint32> &positions,
    const QList<MediaContent> &copies)
{
    for (size_t i = 0; i < positions.size(); ++i) {
        const qint32 position = positions[i];
        if (position < list.size() && list.at(position).id() == copies.at(qsizetype(i)).id())
            list[position] = copies.at(qsizetype(i));
    }
}

QCoro::Task<> storeCopies(MediaLibrary *library, QList<MediaContent> copies)
{
    // A failed write keeps the copies in memory until the next load.
    try {
        QCoro::Task<qint64> writing = library->updateItems(std::move(copies));
        co_await std::move(writing);
    } catch (...) {
    }
}

std::shared_ptr<const FreeMetadataOptions> &defaultOptions()
{
    static std::shared_ptr<const FreeMetadataOptions> options;
    return options;
}

} // namespace

void HomeScreenState::setDefaultMetadataOptions(const FreeMetadataOptions &options)
{
    defaultOptions() = std::make_shared<const FreeMetadataOptions>(options);
}

void HomeScreenState::setMetadataOptions(const FreeMetadataOptions &options)
{
    m_metadataOptions = std::make_shared<FreeMetadataOptions>(options);
}

bool HomeScreenState::needsMetadata(const MediaContent &item) const
{
    return !m_metadataDone.contains(metadataKey(item));
}

// Returns the item unchanged when it is live or its production is done. Otherwise joins the
// request already running for the key or starts one, then waits; a failure reaches each waiter as
// a TmdbException.
QCoro::Task<MediaContent> HomeScreenState::metadataForDetails(MediaContent item)
{
    if (item.isLive() || !needsMetadata(item))
        co_return item;
    const QString key = metadataKey(item);
    const auto running = m_metadataRequests.constFind(key);
    OneShot<MetadataOutcome> request;
    if (running != m_metadataRequests.cend()) {
        request = running->outcome;
    } else {
        const quint64 serial = ++m_metadataRequestSerial;
        m_metadataRequests.insert(key, MetadataRequest{ serial, request });
        // The lambda captures nothing and gets its data as parameters, because parameters are
        // copied into the coroutine's frame while captures would die with the temporary lambda at
        // the end of this statement.
        runDetached([](QPointer<HomeScreenState> home, QString key, quint64 serial,
                        MediaContent item, OneShot<MetadataOutcome> request) -> QCoro::Task<> {
            MetadataOutcome outcome;
            if (home) {
                QCoro::Task<MetadataOutcome> lookingUp = home->runMetadataLookup(std::move(item));
                outcome = co_await std::move(lookingUp);
            }
            if (home) {
                // The entry is removed before the request settles, so a waiter that asks again
                // starts a new look-up instead of joining the finished one. The serial keeps this
                // from removing a later request stored under the same key.
                const auto stored = home->m_metadataRequests.constFind(key);
                if (stored != home->m_metadataRequests.cend() && stored->serial == serial)
                    home->m_metadataRequests.remove(key);
            } else if (!outcome.item) {
                outcome.error = QString::fromUtf16(kLookupFailed);
            }
            request.settle(std::move(outcome));
        }(QPointer<HomeScreenState>(this), key, serial, item, request));
    }
    const MetadataOutcome outcome = co_await request;
    if (!outcome.item)
        throw TmdbException(outcome.error);
    co_return *outcome.item;
}

// Turns a thrown failure into an error text, so the detached caller goes on to settle() and its
// waiters are not left hanging.
QCoro::Task<HomeScreenState::MetadataOutcome> HomeScreenState::runMetadataLookup(MediaContent item)
{
    MetadataOutcome outcome;
    try {
        QCoro::Task<MediaContent> fetching = fetchMetadata(std::move(item));
        outcome.item = co_await std::move(fetching);
    } catch (const AppError &error) {
        outcome.error = error.message();
    } catch (const std::exception &error) {
        outcome.error = QString::fromUtf16(kLookupFailed) + QString::fromUtf8(error.what());
    } catch (...) {
        outcome.error = QString::fromUtf16(kLookupFailed);
    }
    co_return outcome;
}

QCoro::Task<MediaContent> HomeScreenState::metadataForPreview(MediaContent item)
{
    QCoro::Task<MediaContent> looking = metadataForDetails(std::move(item));
    co_return co_await std::move(looking);
}

void HomeScreenState::prefetchMetadata(const MediaContent &item)
{
    if (item.isLive() || !needsMetadata(item))
        return;
    runDetached([](QPointer<HomeScreenState> home, MediaContent item) -> QCoro::Task<> {
        if (!home)
            co_return;
        try {
            QCoro::Task<MediaContent> looking = home->metadataForDetails(std::move(item));
            co_await std::move(looking);
        } catch (...) {
        }
    }(QPointer<HomeScreenState>(this), item));
}

QCoro::Task<MediaContent> HomeScreenState::detailsItem(MediaContent item)
{
    const MediaContent shown = visibleItem(item.id()).value_or(item);
    try {
        QCoro::Task<MediaContent> looking = metadataForPreview(shown);
        co_return co_await std::move(looking);
    } catch (...) {
        // A failed look-up is not shown: the page opens with the library's copy.
    }
    co_return shown;
}

void HomeScreenState::prefetchItemMetadata(const MediaItem &item)
{
    if (item.isValid())
        prefetchMetadata(item.get());
}

namespace {

QCoro::Task<QVariant> previewAnswer(
    QPointer<HomeScreenState> home, std::optional<MediaContent> item)
{
    if (!home || !item)
        co_return QVariant::fromValue(MediaItem());
    try {
        QCoro::Task<MediaContent> looking = home->metadataForPreview(std::move(*item));
        co_return QVariant::fromValue(MediaItem(co_await std::move(looking)));
    } catch (...) {
    }
    co_return QVariant::fromValue(MediaItem());
}

} // namespace

QCoro::QmlTask HomeScreenState::previewItemMetadata(const MediaItem &item)
{
    return QCoro::QmlTask(previewAnswer(QPointer<HomeScreenState>(this),
        item.isValid() ? std::optional<MediaContent>(item.get()) : std::nullopt));
}

QCoro::Task<MediaContent> HomeScreenState::fetchMetadata(MediaContent item)
{
    QPointer<HomeScreenState> self(this);
    const QString key = metadataKey(item);
    AppLanguage *language = AppLanguage::instance();
    const QString code
        = AppLanguage::resolve(language ? language->choice() : std::nullopt, QLocale::system());
    // Options set on this home win over the process-wide default, which wins over the built-in
    // ones.
    FreeMetadataService service(code,
        m_metadataOptions      ? *m_metadataOptions
            : defaultOptions() ? *defaultOptions()
                               : defaultFreeMetadataOptions());
    // Declared after the service, so it is destroyed first and close() runs on a live object, also
    // when enrich() throws.
    const ServiceCloser closer(service);
    ++m_metadataLookups;

    MediaContent enriched = item;
    bool answered = false;
    try {
        QCoro::Task<MediaContent> enriching = service.enrich(item);
        enriched = co_await std::move(enriching);
        answered = service.answeredFully();
    } catch (const std::exception &error) {
        throw TmdbException(QString::fromUtf16(kLookupFailed) + QString::fromUtf8(error.what()));
    }
    if (!self)
        co_return enriched;
    try {
        // A source that failed leaves the production open for a later try;
        // what did arrive is kept all the same.
        if (answered)
            m_metadataDone.insert(key);
        if (enriched == item)
            co_return item;
        // Kept beyond this call, because reapplyMetadata() and the catalogue pass read it again.
        // It must be stored before that pass starts, as the pass takes its snapshot from here.
        m_metadataResults.insert(key, enriched);
        if (!applyMetadataToShown(key, enriched).isEmpty())
            scheduleMetadataRebuild();
        detach(applyMetadataToCatalog());
        co_return visibleItem(item.id()).value_or(enriched);
    } catch (const AppError &error) {
        throw TmdbException(QString::fromUtf16(kLookupFailed) + error.message());
    } catch (const std::exception &error) {
        throw TmdbException(QString::fromUtf16(kLookupFailed) + QString::fromUtf8(error.what()));
    }
}

QList<MediaContent> HomeScreenState::applyMetadataToShown(
    const QString &key, const MediaContent &enriched)
{
    QList<MediaContent> copies;
    const std::optional<MediaKind> kind = kindOfKey(key);
    if (!kind)
        return copies;
    const QString title = key.mid(mediaKindName(*kind).size() + 1);
    for (const CatalogEntry *entry : m_index.entriesForProduction(*kind, title)) {
        const qsizetype position = entry->order();
        if (position < 0 || position >= m_items.size())
            continue;
        const MediaContent copy = enrichedCopy(m_items.at(position), enriched);
        if (copy == m_items.at(position))
            continue;
        // The list and its index hold the same content, so both are replaced together.
        m_items[position] = copy;
        m_index.replaceContent(position, copy);
        copies.append(copy);
    }
    return copies;
}

void HomeScreenState::scheduleMetadataRebuild()
{
    m_homeSearchKey.reset();
    // exchange() returns the old flag: the first answer sees false and queues the rebuild, the
    // next sees true and leaves.
    if (std::exchange(m_metadataRebuildQueued, true))
        return;
    // Answers that arrive together are shown together: one rebuild of the
    // home's lists per turn of the event loop, not one per answer.
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Cleared before the rebuild, so an answer that arrives from now on queues a new one.
            m_metadataRebuildQueued = false;
            publishCatalog();
            rebuild();
        },
        Qt::QueuedConnection);
}

// Reports whether shown items changed and leaves the rebuild of the lists to the caller. The
// catalogue pass is started even when none changed, since items outside the shown list may still
// need it.
bool HomeScreenState::reapplyMetadata()
{
    if (m_metadataResults.isEmpty())
        return false;
    bool changed = false;
    // The call stands left of the ||, so each answer is applied even after one has changed
    // something; the other way round the first change would end the work.
    for (auto it = m_metadataResults.cbegin(); it != m_metadataResults.cend(); ++it)
        changed = !applyMetadataToShown(it.key(), it.value()).isEmpty() || changed;
    if (changed)
        m_homeSearchKey.reset();
    detach(applyMetadataToCatalog());
    return changed;
}

QCoro::Task<> HomeScreenState::applyMetadataToCatalog()
{
    // One pass at a time; a pass asked for meanwhile runs after it with
    // everything answered by then.
    if (m_catalogApplyRunning) {
        m_catalogApplyAgain = true;
        co_return;
    }
    QPointer<HomeScreenState> self(this);
    m_catalogApplyRunning = true;
    do {
        m_catalogApplyAgain = false;
        // Remembers which lists the snapshot comes from. They may be replaced while the worker
        // runs, and its positions fit the old lists alone.
        const int allSerial = m_allItemsSerial;
        const int sourceSerial = m_sourceItemsSerial;
        CatalogSnapshot snapshot;
        snapshot.all = m_allItems;
        snapshot.keys = m_metadataKeysSerial == allSerial ? m_metadataKeys : nullptr;
        snapshot.results = m_metadataResults;
        snapshot.membership = m_membership;
        snapshot.sourceId = m_sourceId;
        snapshot.sourceCount = m_sourceItems.size();
        QCoro::Task<CatalogCopies> finding = findCatalogCopiesOffThread(std::move(snapshot));
        CatalogCopies found = co_await std::move(finding);
        if (!self)
            co_return;
        if (allSerial != m_allItemsSerial) {
            // In a do-while loop continue jumps to the condition, so the flag must be set or the
            // loop would end here with nothing applied.
            m_catalogApplyAgain = true;
            continue;
        }
        // The keys depend on the full list alone, so they are kept even when the source list
        // changed and the pass has to run again.
        m_metadataKeys = std::move(found.keys);
        m_metadataKeysSerial = allSerial;
        if (sourceSerial != m_sourceItemsSerial) {
            m_catalogApplyAgain = true;
            continue;
        }
        // No wait lies between the serial checks and these calls, so the positions still fit the
        // lists.
        placeCopies(m_allItems, found.allPositions, found.allCopies);
        placeCopies(m_sourceItems, found.sourcePositions, found.sourceCopies);
        if (!found.allCopies.isEmpty() && library())
            detach(storeCopies(library(), std::move(found.allCopies)));
    } while (m_catalogApplyAgain);
    m_catalogApplyRunning = false;
}

} // namespace vexa
