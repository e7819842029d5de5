/*
 * Starts the home, loads the stored catalogue and switches between sources. setApp connects the
 * services and may start initialize, which reads the parental controls and then runs load; both
 * load and openSource get their lists and index from prepareShown. They swap the results in on the
 * interface thread in a fixed order: old lists to m_retired, new lists and index in, then publish,
 * rebuild and retire. A coroutine here can outlive the home, so it checks a QPointer after its
 * waits, and generation numbers make outdated work drop its result.
 */
#include "home/home_screen_state.h"

#include "catalog/library_catalog.h"
#include "catalog/user_collections.h"
#include "core/app_error.h"
#include "core/detached_task.h"
#include "core/drop_in_background.h"
#include "core/off_thread.h"
#include "guide/epg_service.h"
#include "library/database_playback_progress_store.h"
#include "library/media_library.h"
#include "library/recent_channels.h"
#include "library/vault_database.h"
#include "online/free_metadata_service.h"
#include "online/startup_update_check.h"
#include "parental/parental_controls.h"
#include "parental/parental_prompts.h"
#include "platform/preference_store.h"
#include "playlist/import_cancellation.h"
#include "shell/app_services.h"
#include "shell/navigator.h"
#include "shell/usage_guide_state.h"
#include "shell/vexa_player_app_state.h"

#include <QCoroTimer>

using namespace Qt::StringLiterals;

namespace vexa {

namespace {

// Left open on purpose: load appends the stage that failed and the closing bracket, as in
// "(VEXA-SOURCES)".
constexpr char16_t kLoadFailed[] = u"Kayıtlı liste açılamadı. Mevcut kayıtlar korunuyor. (VEXA-";
constexpr char16_t kSelectionNote[] = u"Son liste seçimi okunamadı. (VEXA-SELECTION)";
constexpr char16_t kHistoryNote[]
    = u"İzleme geçmişi okunamadı; yayınlar kullanılabilir. (VEXA-HISTORY)";
constexpr char16_t kPreferencesNote[]
    = u"Liste tercihleri okunamadı; yayınlar kullanılabilir. (VEXA-PREFERENCES)";

struct PreparedCatalog
{
    QList<MediaContent> items;
    std::shared_ptr<const CatalogMembership> membership;
};

// Legacy metadata is dropped and the memberships made compact on a worker;
// the per-row lists are freed there too.
QCoro::Task<PreparedCatalog> prepareLoaded(LoadedCatalog loaded)
{
    return runOffThread([loaded = std::move(loaded)]() mutable {
        PreparedCatalog prepared;
        // Items are replaced in place and none is removed, because the membership lists belong to
        // the items by row number.
        for (MediaContent &item : loaded.items) {
            if (item.metadataSource() == u"TMDB"_s)
                item = withoutLegacyTmdb(item);
        }
        prepared.items = std::move(loaded.items);
        prepared.membership = std::make_shared<const CatalogMembership>(
            CatalogMembership::fromRows(loaded.memberships));
        loaded.memberships = {};
        return prepared;
    });
}

// Gives an invalid QVariant when there is no navigator. The constructor sets this as the default
// opener.
QCoro::Task<QVariant> navigatorOpen(QString name, QVariantMap properties, bool dialog)
{
    Navigator *navigator = Navigator::instance();
    if (!navigator)
        co_return QVariant();
    if (dialog)
        co_return co_await navigator->showDialog(QVariant(name), std::move(properties));
    co_return co_await navigator->push(QVariant(name), std::move(properties));
}

// Shared by the whole process and read in the constructor, so a change reaches only home states
// created afterwards.
bool startupUpdateCheckDefault = true;

} // namespace

void HomeScreenState::setStartupUpdateCheckDefault(bool enabled)
{
    startupUpdateCheckDefault = enabled;
}

HomeScreenState::HomeScreenState(QObject *parent)
    : QObject(parent)
    , m_updateCheckEnabled(startupUpdateCheckDefault)
    , m_startupUpdate(std::make_unique<StartupUpdateCheck>())
    , m_shelves(new HomeShelfListModel(this))
    , m_recentModel(new MediaItemListModel(this))
    , m_continueModel(new HomeContinueModel(this))
    , m_homeResultModel(new CatalogEntryListModel(this))
    , m_topResultModel(new CatalogEntryListModel(this))
{
    m_opener = navigatorOpen;
    m_homeSearchTimer.setSingleShot(true);
    // The query typed last takes effect when the timer runs out. If it equals the one in force,
    // the search is not rebuilt.
    connect(&m_homeSearchTimer, &QTimer::timeout, this, [this] {
        if (m_pendingHomeQuery != m_homeQuery) {
            m_homeQuery = m_pendingHomeQuery;
            rebuildSearch();
        }
    });
}

HomeScreenState::~HomeScreenState()
{
    m_homeSearchTimer.stop();
    // Work that is already committing or saving is left to finish; only earlier phases are
    // cancelled.
    if (m_refreshCancellation && !m_refreshCommitting)
        m_refreshCancellation->cancel();
    if (m_importCancellation && !m_importSaving)
        m_importCancellation->cancel();
}

void HomeScreenState::setApp(VexaPlayerAppState *app)
{
    if (m_app == app)
        return;
    if (m_app)
        qWarning("HomeScreenState: the application state is set once");
    // The first application state stays for good. A null one is ignored, so that a later call can
    // still set it.
    if (m_app || !app)
        return;
    m_app = app;
    m_services = app->services();
    // A PIN check set beforehand is kept.
    if (!m_pinCheck)
        m_pinCheck = [] { return requestParentalPin(); };
    if (m_services) {
        connect(m_services->collections(), &UserCollections::changed, this,
            &HomeScreenState::refreshCategoryLayout);
        connect(m_services->collections(), &UserCollections::changed, this,
            &HomeScreenState::rebuildMyList);
        // parentChanged ignores this signal until a first load has finished, so reading the
        // controls in initialize does not filter an empty home.
        connect(m_services->parental(), &ParentalControls::catalogRevisionChanged, this,
            &HomeScreenState::parentChanged);
        connect(m_services, &AppServices::sourcesChanged, this, [this] { detach(load()); });
    }
    wireActions();
    Q_EMIT appChanged();
    // m_started keeps the start sequence from running twice. The update check waits for its own
    // delay, apart from the load.
    if (m_autoStart && !m_started) {
        m_started = true;
        loadRecentChannels();
        detach(initialize());
        if (m_updateCheckEnabled)
            QTimer::singleShot(
                m_timing.updateDelay, this, [this] { detach(checkUpdateOnStart()); });
    }
}

MediaLibrary *HomeScreenState::library() const
{
    return m_app ? m_app->library() : nullptr;
}

PreferenceStore *HomeScreenState::preferences() const
{
    return m_services ? m_services->preferences() : nullptr;
}

DatabasePlaybackProgressStore *HomeScreenState::progressStore() const
{
    return m_app ? m_app->progressStore() : nullptr;
}

ParentalControls *HomeScreenState::parental() const
{
    return m_services ? m_services->parental() : nullptr;
}

EpgService *HomeScreenState::epgService() const
{
    return m_services ? m_services->epg() : nullptr;
}

UserCollections *HomeScreenState::collections() const
{
    return m_services ? m_services->collections() : nullptr;
}

void HomeScreenState::detach(QCoro::Task<> task)
{
    runDetached(std::move(task));
}

void HomeScreenState::setNotice(std::optional<QString> notice)
{
    m_notice = std::move(notice);
}

void HomeScreenState::showTransient(const QString &text)
{
    Q_EMIT transientNotice(text);
}

QCoro::Task<> HomeScreenState::waitFrame()
{
    co_await QCoro::sleepFor(m_timing.frame);
}

void HomeScreenState::retire()
{
    // The lists and index shown before are freed on a worker: taking apart
    // 200,000 items holds a thread for a tenth of a second. Views and the
    // shown catalogue have dropped their copies by now.
    dropInBackground(std::exchange(m_retired, {}));
}

// The old index moves to m_retired instead of being destroyed here; retire must follow once the
// views have been rebuilt. Entry lists hold pointers to entries, so the search key is reset and a
// result found with the old index is not taken for a current one.
void HomeScreenState::setIndex(CatalogIndex index)
{
    m_retired.index = std::move(m_index);
    m_index = std::move(index);
    ++m_indexSerial;
    m_homeSearchKey.reset();
}

// Hands on the items together with the index made from them. Call it after both are set and before
// retire, so that the catalogue no longer holds the old ones.
void HomeScreenState::publishCatalog()
{
    if (m_services)
        m_services->catalog()->replace(m_items, m_index);
}

QCoro::Task<> HomeScreenState::initialize()
{
    QPointer<HomeScreenState> self(this);
    // The controls are read before the first load, because prepareShown asks them whether
    // protection is on and which revision applies.
    if (ParentalControls *controls = parental()) {
        QCoro::Task<> reading = controls->initialize();
        co_await std::move(reading);
    }
    if (!self)
        co_return;
    m_usageGuideSeen = usageGuideWasSeen(preferences());
    co_await load();
}

// Reads the catalogue, sources, watch positions and collections, then prepares the lists and swaps
// them in. Runs at start and again when the sources change. Missing history or preferences only
// add a note, while a failure in the catalogue, sources or index ends the load with a notice
// naming the stage.
QCoro::Task<> HomeScreenState::load()
{
    QPointer<HomeScreenState> self(this);
    QString stage = u"CATALOG"_s;
    bool failed = false;
    try {
        if (!library())
            throw AppError(u"Kütüphane yok."_s);
        // The callback holds a QPointer, so progress reported after the home is gone is dropped.
        QCoro::Task<LoadedCatalog> reading
            = library()->loadWithMemberships([self](const CatalogLoadProgress &progress) {
                  if (self)
                      self->onCatalogLoadProgress(progress);
              });
        LoadedCatalog loaded = co_await std::move(reading);
        if (!self)
            co_return;
        PreparedCatalog prepared = co_await prepareLoaded(std::move(loaded));
        if (!self)
            co_return;

        stage = u"SOURCES"_s;
        QCoro::Task<QList<LibrarySource>> listing = library()->sources();
        QList<LibrarySource> sources = co_await std::move(listing);
        if (!self)
            co_return;

        const bool first = !m_loadedOnce;
        QStringList notes;
        std::optional<QString> remembered;
        // The stored choice counts only for the first load; a later one keeps the source that is
        // open.
        if (first) {
            PreferenceStore *store = preferences();
            if (!store)
                notes.append(QString::fromUtf16(kSelectionNote));
            else
                remembered = store->string(QString::fromUtf16(kLastSourceKey));
        }

        // Starts from the positions already known, so a failed read keeps them instead of clearing
        // the history.
        QList<PlaybackProgress> progress = m_progress;
        try {
            if (!progressStore())
                throw AppError(QString());
            QCoro::Task<QList<PlaybackProgress>> positions = progressStore()->loadAll();
            progress = co_await std::move(positions);
        } catch (...) {
            notes.append(QString::fromUtf16(kHistoryNote));
        }
        if (!self)
            co_return;
        try {
            if (!collections())
                throw AppError(QString());
            QCoro::Task<> lists = collections()->load();
            co_await std::move(lists);
        } catch (...) {
            notes.append(QString::fromUtf16(kPreferencesNote));
        }
        if (!self)
            co_return;

        stage = u"INDEX"_s;
        std::optional<QString> chosen
            = first ? startSourceId(*prepared.membership, sources, remembered) : m_sourceId;
        // A chosen source may have been removed since. The choice then falls back to all sources,
        // and on a reload the playlists page opens as well.
        const bool gone = chosen
            && std::none_of(sources.cbegin(), sources.cend(),
                [&](const LibrarySource &source) { return source.id == *chosen; });
        if (gone)
            chosen.reset();
        // Set before the wait, since parentVisible takes source names from here if it has to make
        // entries itself.
        m_sources = sources;

        QCoro::Task<ShownCatalog> preparing
            = prepareShown(prepared.items, prepared.membership, chosen, sourceNamesOf(sources));
        ShownCatalog shown = co_await std::move(preparing);
        if (!self)
            co_return;
        const int revision = shown.revision;
        QList<ParentalEntry> entries = std::move(shown.entries);
        QList<MediaContent> filtered = std::move(shown.sourceItems);
        QList<MediaContent> visible = std::move(shown.visible);
        CatalogIndex index = std::move(shown.index);

        // m_items is put in as a second reference: the assignment further down then only lets go
        // of one, and the old list is freed by retire on a worker.
        m_retired.lists = { std::exchange(m_allItems, prepared.items),
            std::exchange(m_sourceItems, filtered), m_items };
        ++m_allItemsSerial;
        ++m_sourceItemsSerial;
        m_membership = prepared.membership;
        m_sourceEntries = entries;
        m_sources = sources;
        // The new generation makes a guide load still running for the old source drop its result.
        if (m_sourceId != chosen) {
            ++m_epgGeneration;
            m_epg.reset();
        }
        m_sourceId = chosen;
        if (gone)
            m_showPlaylists = true;
        if (!m_loadedOnce) {
            m_loadedOnce = true;
            // On the first load this alone decides: an empty library opens the playlists page, any
            // other opens the home.
            m_showPlaylists = prepared.items.isEmpty();
        }
        m_items = visible;
        setIndex(std::move(index));
        reapplyMetadata();
        // The revision read before the filtering, not the current one, so the check at the end of
        // the swap can notice a rule change made meanwhile.
        m_parentRevision = revision;
        m_progress = progress;
        setNotice(notes.isEmpty() ? std::nullopt : std::optional<QString>(notes.join(u'\n')));
        publishCatalog();
        rebuild();
        retire();
        detach(registerEntries(++m_registrationGeneration));
        // Only the first load starts the background refresh, and only if there are stored items to
        // show meanwhile.
        if (first && !prepared.items.isEmpty()) {
            startBackgroundRefresh();
            detach(waitForCatalogRefresh());
        }
        // A rule change while the index was built: filter again.
        if (parental() && parental()->catalogRevision() != m_parentRevision)
            parentChanged();
    } catch (const CancelledError &) {
        failed = true;
    } catch (...) {
        failed = true;
    }
    if (!self)
        co_return;
    if (failed)
        setNotice(QString::fromUtf16(kLoadFailed) + stage + u')');
    // Reached after success and failure alike, so a failed load does not leave the loading view
    // up.
    m_loading = false;
    m_initialLoading = false;
    Q_EMIT changed();
    if (!m_showPlaylists)
        detach(loadEpg());
}

// Selects the source's items, filters them by the parental rules and indexes what is left. It
// changes no lists of the home, so a failure leaves the shown ones as they were. Throws
// CancelledError when the home goes away during a wait.
QCoro::Task<HomeScreenState::ShownCatalog> HomeScreenState::prepareShown(QList<MediaContent> all,
    std::shared_ptr<const CatalogMembership> membership, std::optional<QString> sourceId,
    QHash<QString, QString> sourceNames)
{
    QPointer<HomeScreenState> self(this);
    ShownCatalog shown;
    // Entries are asked for only with protection on. If it is switched on during the selection,
    // parentVisible sees the sizes differ and makes them.
    const bool protectedNow = parental() && parental()->enabled();
    shown.revision = parental() ? parental()->catalogRevision() : 0;
    QCoro::Task<HomeSelection> selecting = selectSourceOffThread(std::move(all),
        std::move(membership), std::move(sourceId), std::move(sourceNames), protectedNow);
    HomeSelection selection = co_await std::move(selecting);
    if (!self)
        throw CancelledError(QString());
    // Kept besides the visible items so that a later rule change can filter again without
    // selecting the source anew.
    shown.entries = selection.entries;
    shown.sourceItems = selection.items;
    QCoro::Task<QList<MediaContent>> filtering = parentVisible(std::move(selection));
    shown.visible = co_await std::move(filtering);
    if (!self)
        throw CancelledError(QString());
    QCoro::Task<CatalogIndex> indexing = prepareCatalogIndex(shown.visible);
    shown.index = co_await std::move(indexing);
    if (!self)
        throw CancelledError(QString());
    ++m_indexBuilds;
    co_return shown;
}

// Makes the inventory of all items under all their sources, then starts the count that reads it.
// If a later load has asked for a newer inventory meanwhile, this one is thrown away.
QCoro::Task<> HomeScreenState::registerEntries(int generation)
{
    QPointer<HomeScreenState> self(this);
    QCoro::Task<QList<ParentalEntry>> making = registrationEntriesOffThread(m_allItems,
        m_membership ? m_membership : std::make_shared<const CatalogMembership>(),
        sourceNamesOf(m_sources));
    QList<ParentalEntry> entries = co_await std::move(making);
    // Freeing 200,000 entries holds a thread for about a tenth of a second:
    // the list not kept, new or replaced, goes to a worker.
    if (!self || generation != m_registrationGeneration || !parental()) {
        dropInBackground(std::move(entries));
        co_return;
    }
    // Decisions do not depend on the inventory (an entry's keys come from
    // the item and its source id); the controls take it when their settings
    // open, since taking 200,000 entries holds the interface thread.
    dropInBackground(std::exchange(m_registration, std::move(entries)));
    detach(countVisible(++m_countGeneration));
}

// Switches to one source, or to all for none. A request made during another switch or the initial
// loading is dropped, not queued. The shown lists are replaced only after the new ones are
// complete.
QCoro::Task<> HomeScreenState::openSource(std::optional<QString> id)
{
    if (m_switchingSource || m_initialLoading)
        co_return;
    QPointer<HomeScreenState> self(this);
    m_switchingSource = true;
    m_loadProgress = CatalogLoadProgress{};
    Q_EMIT progressChanged();
    Q_EMIT changed();
    std::optional<QString> failure;
    try {
        // Gives the interface a frame to show the loading state before the work begins.
        co_await waitFrame();
        if (!self)
            co_return;
        // The running refresh is stopped and waited for before the switch; a new one starts after
        // the swap.
        co_await stopBackgroundRefresh();
        if (!self)
            co_return;
        // Throws if the choice cannot be stored, which ends the switch before any shown list has
        // changed.
        rememberSource(id);

        QCoro::Task<ShownCatalog> preparing = prepareShown(m_allItems,
            m_membership ? m_membership : std::make_shared<const CatalogMembership>(), id,
            sourceNamesOf(m_sources));
        ShownCatalog shown = co_await std::move(preparing);
        if (!self)
            co_return;
        const int revision = shown.revision;
        QList<ParentalEntry> entries = std::move(shown.entries);
        QList<MediaContent> filtered = std::move(shown.sourceItems);
        QList<MediaContent> visible = std::move(shown.visible);
        CatalogIndex index = std::move(shown.index);

        if (m_sourceId != id) {
            ++m_epgGeneration;
            m_epg.reset();
        }
        m_sourceId = id;
        // m_allItems is not retired here: a switch selects from the same catalogue and leaves it
        // in place.
        m_retired.lists = { std::exchange(m_sourceItems, filtered), m_items };
        ++m_sourceItemsSerial;
        m_sourceEntries = entries;
        m_items = visible;
        setIndex(std::move(index));
        reapplyMetadata();
        m_parentRevision = revision;
        m_showPlaylists = false;
        m_section = 0;
        // A search belongs to the old list. The timer is stopped too, or a query still pending
        // would be applied to the new one.
        m_homeQuery.clear();
        m_pendingHomeQuery.clear();
        m_homeSearchTimer.stop();
        Q_EMIT homeSearchFieldReset();
        Q_EMIT sectionChanged();
        publishCatalog();
        rebuild();
        retire();
        if (!m_items.isEmpty())
            detach(loadEpg());

        m_refreshStopped = false;
        startBackgroundRefresh();
        // With nothing stored to show, the switch waits for the refresh and the loading state
        // stays on; otherwise the refresh is awaited in the background and the list shows at once.
        if (m_items.isEmpty()) {
            co_await waitForCatalogRefresh();
            if (!self)
                co_return;
        } else {
            detach(waitForCatalogRefresh());
        }
        if (parental() && parental()->catalogRevision() != m_parentRevision)
            parentChanged();
    } catch (const AppError &error) {
        failure = error.message();
    } catch (...) {
        failure = u"Liste değiştirilemedi. Önceki liste gösteriliyor."_s;
    }
    if (!self)
        co_return;
    // Whatever failed, the switch ends and the previous choice stays shown.
    m_switchingSource = false;
    if (failure)
        setNotice(
            failure->isEmpty() ? u"Liste değiştirilemedi. Önceki liste gösteriliyor."_s : *failure);
    Q_EMIT changed();
    if (!failure)
        detach(loadEpg());
}

void HomeScreenState::startBackgroundRefresh()
{
    m_refreshFuture = OneShot<void>();
    // The lambda captures nothing and takes its values as parameters, because those are kept in
    // the coroutine's frame while captures would be gone with the temporary lambda at the first
    // suspension.
    runDetached([](QPointer<HomeScreenState> home, OneShot<void> done) -> QCoro::Task<> {
        if (home) {
            try {
                co_await home->refreshCachedSources();
            } catch (...) {
            }
        }
        // Settled whether the refresh succeeded, threw or found no home, so a waiter is not left
        // hanging.
        done.settle();
    }(QPointer<HomeScreenState>(this), *m_refreshFuture));
}

void HomeScreenState::rememberSource(const std::optional<QString> &id)
{
    PreferenceStore *store = preferences();
    // No id is stored as "__all__", which startSourceId reads back as the choice of all sources.
    const QString value = id.value_or(QString::fromUtf16(kAllSourcesChoice));
    if (!store || !store->setString(QString::fromUtf16(kLastSourceKey), value))
        throw AppError(u"Liste seçimi kaydedilemedi. Önceki liste gösteriliyor."_s);
}

void HomeScreenState::onCatalogLoadProgress(const CatalogLoadProgress &progress)
{
    m_loadProgress = progress;
    // Only a loading view shows the counts; otherwise they are kept quietly.
    if (m_initialLoading || m_switchingSource || m_loading || m_refreshingSources)
        Q_EMIT progressChanged();
}

QVariantMap HomeScreenState::loadProgressMap() const
{
    QVariantMap map{
        { u"live"_s, m_loadProgress.live },
        { u"movies"_s, m_loadProgress.movies },
        { u"series"_s, m_loadProgress.series },
        { u"finishedReading"_s, m_loadProgress.finishedReading },
        { u"total"_s, m_loadProgress.total ? QVariant(*m_loadProgress.total) : QVariant() },
    };
    const std::optional<double> ratio = m_loadProgress.ratio();
    map.insert(u"ratio"_s, ratio ? QVariant(*ratio) : QVariant());
    return map;
}

void HomeScreenState::loadRecentChannels()
{
    if (PreferenceStore *store = preferences())
        m_recentChannels = RecentChannels::load(*store);
}

void HomeScreenState::removeRecentChannel(const QString &id)
{
    if (PreferenceStore *store = preferences())
        m_recentChannels = RecentChannels::remove(*store, id);
    // The generation is raised with each request, so that the rebuild asked for last can be told
    // from earlier ones.
    detach(rebuildLookups(++m_lookupGeneration));
}

// The id is taken by value, as the caller's string may be gone after the wait. The stored record
// is removed first; if that throws, the list in memory keeps its entry and the two still agree.
QCoro::Task<> HomeScreenState::removeContinue(QString id)
{
    QPointer<HomeScreenState> self(this);
    if (!progressStore())
        co_return;
    QCoro::Task<> removing = progressStore()->remove(id);
    co_await std::move(removing);
    if (!self)
        co_return;
    m_progress.removeIf([&](const PlaybackProgress &record) { return record.contentId == id; });
    detach(rebuildLookups(++m_lookupGeneration));
}

QCoro::Task<> HomeScreenState::restartContent(MediaContent item)
{
    QPointer<HomeScreenState> self(this);
    // Finished before playback starts, so that the saved position is gone by then. Without a
    // progress store this returns at once and playback still starts.
    co_await removeContinue(item.id());
    if (!self)
        co_return;
    co_await play(std::move(item));
}

void HomeScreenState::refreshCategoryLayout()
{
    UserCollections *lists = collections();
    if (!lists)
        return;
    // Collections report other changes through the same signal, so order and hidden shelves are
    // joined into one text and compared. Order a, b with c hidden gives "a;b|c".
    const QString signature
        = lists->homeShelfOrder().join(u';') + u'|' + lists->hiddenHomeShelves().join(u';');
    if (signature == m_layoutSignature)
        return;
    m_layoutSignature = signature;
    const QStringList &hidden = lists->hiddenHomeShelves();
    // Iterates over a copy, because writing to m_sectionCategories inside the loop could
    // invalidate its iterators.
    const auto snapshot = m_sectionCategories;
    for (auto it = snapshot.cbegin(); it != snapshot.cend(); ++it) {
        if (!it.value())
            continue;
        // Section 1 is live, section 3 films, and other keys count as series.
        const MediaKind kind = it.key() == 1 ? MediaKind::Live
            : it.key() == 3                  ? MediaKind::Movie
                                             : MediaKind::Series;
        // Hidden shelves are stored as kind name, "|" and category. A section whose chosen
        // category has just been hidden goes back to no category, as it would otherwise stay
        // filtered by a shelf no longer offered.
        if (hidden.contains(mediaKindName(kind) + u'|' + *it.value()))
            m_sectionCategories[it.key()].reset();
    }
    // m_homeCategory already has the form of a shelf key, so it is compared without a kind in
    // front.
    if (m_homeCategory && hidden.contains(*m_homeCategory))
        m_homeCategory.reset();
    Q_EMIT sectionChanged();
    rebuildShelves();
}

} // namespace vexa
