#pragma once

#include "catalog/catalog_index.h"
#include "core/one_shot.h"
#include "guide/epg_guide.h"
#include "home/home_catalog.h"
#include "home/home_models.h"
#include "models/catalog_load_progress.h"
#include "models/library_source.h"
#include "models/media_item.h"
#include "models/playback_progress.h"
#include "parental/parental_entry.h"
#include "shell/app_services.h"
#include "shell/vexa_player_app_state.h"

#include <QCoroQmlTask>
#include <QCoroTask>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace vexa {

class AppServices;
class DatabasePlaybackProgressStore;
class EpgService;
class HomeSmbActions;
struct FreeMetadataOptions;
class ImportCancellation;
class MediaLibrary;
class ParentalControls;
class PlaylistImportFlow;
class PreferenceStore;
class StartupUpdateCheck;
class UpdateService;
class UserCollections;
class VexaPlayerAppState;

// The home screen's state for the whole run: the loaded catalogue of every
// source, the sources, the shown source, the visible items after the
// parental filter and their index, watch positions, recent channels, the
// programme guide and the flags of every load, switch and refresh. Every
// request to open content goes through here. Knows no QML item: pages and
// dialogs are opened by name through one opener (the navigator unless a test
// hands in another). Interface thread only; heavy work runs on workers.
class HomeScreenState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_MOC_INCLUDE("shell/vexa_player_app_state.h")
    Q_MOC_INCLUDE("catalog/user_collections.h")
    Q_PROPERTY(vexa::VexaPlayerAppState *app READ app WRITE setApp NOTIFY appChanged)

    Q_PROPERTY(bool initialLoading READ initialLoading NOTIFY changed)
    Q_PROPERTY(bool switchingSource READ switchingSource NOTIFY changed)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(bool showPlaylists READ showPlaylists NOTIFY changed)
    Q_PROPERTY(bool importRunning READ importRunning NOTIFY changed)
    Q_PROPERTY(bool importSaving READ importSaving NOTIFY changed)
    Q_PROPERTY(int importCount READ importCount NOTIFY changed)
    Q_PROPERTY(bool libraryEmpty READ libraryEmpty NOTIFY changed)
    Q_PROPERTY(QString notice READ notice NOTIFY changed)
    Q_PROPERTY(bool refreshingSources READ refreshingSources NOTIFY changed)
    Q_PROPERTY(QVariantMap loadProgress READ loadProgressMap NOTIFY progressChanged)
    Q_PROPERTY(bool usageGuideSeen READ usageGuideSeen NOTIFY changed)
    Q_PROPERTY(int itemCount READ itemCount NOTIFY changed)
    Q_PROPERTY(int allVisibleCount READ allVisibleCount NOTIFY changed)
    Q_PROPERTY(QVariantList playlistSources READ playlistSources NOTIFY changed)

    Q_PROPERTY(int section READ section NOTIFY sectionChanged)
    Q_PROPERTY(QString sectionCategory READ sectionCategory NOTIFY sectionChanged)
    Q_PROPERTY(QString homeCategory READ homeCategory NOTIFY sectionChanged)
    Q_PROPERTY(QString homeQuery READ homeQuery NOTIFY searchChanged)
    Q_PROPERTY(bool homeSearching READ homeSearching NOTIFY searchChanged)
    Q_PROPERTY(int homeResultCount READ homeResultCount NOTIFY searchChanged)
    Q_PROPERTY(QString searchText READ searchText NOTIFY topSearchChanged)

    Q_PROPERTY(vexa::HomeShelfListModel *shelves READ shelves CONSTANT)
    Q_PROPERTY(vexa::MediaItemListModel *recentChannels READ recentChannelModel CONSTANT)
    Q_PROPERTY(vexa::HomeContinueModel *continueWatching READ continueModel CONSTANT)
    Q_PROPERTY(vexa::CatalogEntryListModel *homeResults READ homeResultModel CONSTANT)
    Q_PROPERTY(vexa::CatalogEntryListModel *topResults READ topResultModel CONSTANT)
    Q_PROPERTY(int liveCount READ liveCount NOTIFY changed)
    Q_PROPERTY(int movieCount READ movieCount NOTIFY changed)
    Q_PROPERTY(int seriesCount READ seriesCount NOTIFY changed)
    Q_PROPERTY(int myListCount READ myListCount NOTIFY myListChanged)
    Q_PROPERTY(QVariantList myListPreview READ myListPreview NOTIFY myListChanged)
    Q_PROPERTY(vexa::UserCollections *collections READ collections NOTIFY appChanged)

    // "vod", "live" or empty: what the header shows.
    Q_PROPERTY(QString headerMode READ headerMode NOTIFY headerChanged)
    Q_PROPERTY(vexa::MediaItem headerItem READ headerItem NOTIFY headerChanged)
    Q_PROPERTY(QString focusedId READ focusedId NOTIFY headerChanged)

    Q_PROPERTY(bool epgLoading READ epgLoading NOTIFY epgRevisionChanged)
    Q_PROPERTY(QString epgMessage READ epgMessage NOTIFY epgRevisionChanged)
    Q_PROPERTY(int epgRevision READ epgRevision NOTIFY epgRevisionChanged)
    // The loaded guide as an EpgGuideValue (invalid while none).
    Q_PROPERTY(QVariant guide READ guideValue NOTIFY epgRevisionChanged)

public:
    // Opens a page, or with dialog a dialog, by its view's name with its
    // inputs, and completes with its result when it closes.
    using Opener
        = std::function<QCoro::Task<QVariant>(QString name, QVariantMap properties, bool dialog)>;
    // Asks the parental PIN; true when a PIN or recovery code was accepted.
    using PinCheck = std::function<QCoro::Task<bool>()>;

    struct Timing
    {
        std::chrono::milliseconds refreshLimit{ 45000 };
        std::chrono::milliseconds searchDelay{ 180 };
        // One frame, so that a loading view is drawn before work starts.
        std::chrono::milliseconds frame{ 16 };
        std::chrono::milliseconds updateLimit{ 15000 };
        std::chrono::milliseconds updateDelay{ 0 };
    };

    // The stored choice of the shown source: an id, or "__all__".
    static constexpr char16_t kLastSourceKey[] = u"vexa.mobile.last_source.v1";

    explicit HomeScreenState(QObject *parent = nullptr);
    ~HomeScreenState() override;

    VexaPlayerAppState *app() const { return m_app; }
    // Takes the run's services and starts (once): reads the protection
    // record, the usage-guide flag and the catalogue.
    void setApp(VexaPlayerAppState *app);

    // Seams for tests; set before setApp.
    void setOpener(Opener opener) { m_opener = std::move(opener); }
    void setPinCheck(PinCheck check) { m_pinCheck = std::move(check); }
    void setTiming(Timing timing) { m_timing = timing; }
    void setAutoStart(bool autoStart) { m_autoStart = autoStart; }
    void setUpdateCheckEnabled(bool enabled) { m_updateCheckEnabled = enabled; }
    // Whether new states ask the update channel after start; tests turn it
    // off so that nothing leaves the machine.
    static void setStartupUpdateCheckDefault(bool enabled);
    // Makes the update service of the start-up check and of the menu's
    // update page; tests point it at a loopback channel. Empty restores the
    // default service.
    static void setUpdateServiceFactory(std::function<std::shared_ptr<UpdateService>()> make);

    // Loading (home_loading.cpp).
    QCoro::Task<> initialize();
    QCoro::Task<> load();
    QCoro::Task<> openSource(std::optional<QString> id);
    QCoro::Task<> removeContinue(QString id);
    QCoro::Task<> restartContent(MediaContent item);

    // Filter (home_filter.cpp).
    ParentalEntry parentEntry(const MediaContent &item) const;
    QList<LibrarySource> parentSources() const;
    QCoro::Task<bool> parentAction();
    QCoro::Task<bool> authorizeEntry(ParentalEntry entry);

    // Routing (home_routing.cpp).
    QCoro::Task<> play(MediaContent item);
    QCoro::Task<> playTrailer(MediaContent item);
    QCoro::Task<> showDetails(MediaContent item);
    QCoro::Task<> openMultiLive(MediaContent item);
    QCoro::Task<> showSeasons(MediaContent item);
    QCoro::Task<> openCategory(MediaKind kind, QString category);
    QCoro::Task<> manageSource(QString sourceId, QString operation);
    QCoro::Task<> editHomeLayout(std::optional<MediaKind> onlyKind = std::nullopt);

    // Refresh (home_refresh.cpp).
    QCoro::Task<> refreshCachedSources();
    QCoro::Task<> waitForCatalogRefresh();
    QCoro::Task<> stopBackgroundRefresh();

    // Guide (home_guide.cpp).
    QCoro::Task<> loadEpg(bool refresh = false);

    // Metadata look-ups (home_metadata.cpp). A look-up runs at most once at
    // a time per production and, once answered, not again in this run.
    bool needsMetadata(const MediaContent &item) const;
    // The enriched item (the home's copy), or the item unchanged; fails with
    // TmdbException.
    QCoro::Task<MediaContent> metadataForDetails(MediaContent item);
    QCoro::Task<MediaContent> metadataForPreview(MediaContent item);
    // Starts a look-up in the background; failures stay silent.
    void prefetchMetadata(const MediaContent &item);
    // The item a detail page shows: enriched, else the library's copy.
    QCoro::Task<MediaContent> detailsItem(MediaContent item);
    // Seams for tests: where the look-ups of this state, or of every state
    // made from now on, go.
    void setMetadataOptions(const FreeMetadataOptions &options);
    static void setDefaultMetadataOptions(const FreeMetadataOptions &options);
    // How many look-ups went out, for tests of "asked once".
    int metadataLookups() const { return m_metadataLookups; }

    // Menu (home_menu.cpp).
    QCoro::Task<> menu(QString value);
    QCoro::Task<> openParentSettings();
    QCoro::Task<> openUsageGuide();
    QCoro::Task<> checkUpdateOnStart();
    // Whatever the menu's pickers and dialogs of other screens open: the
    // parental PIN first when protection is on.
    QCoro::Task<> openGated(QString name, QVariantMap properties, bool dialog);

    // What the view calls; each runs the operation above without waiting.
    Q_INVOKABLE void playItem(const vexa::MediaItem &item);
    Q_INVOKABLE void showItemDetails(const vexa::MediaItem &item);
    Q_INVOKABLE void showItemSeasons(const vexa::MediaItem &item);
    Q_INVOKABLE void openItemCategory(const vexa::MediaItem &item);
    Q_INVOKABLE void openLiveMultiView(const vexa::MediaItem &item);
    Q_INVOKABLE void playItemTrailer(const vexa::MediaItem &item);
    Q_INVOKABLE void restartItem(const vexa::MediaItem &item);
    Q_INVOKABLE void removeContinueEntry(const QString &id);
    Q_INVOKABLE void removeRecentChannel(const QString &id);
    Q_INVOKABLE void toggleCardList(const QString &id);
    Q_INVOKABLE void focusItem(const vexa::MediaItem &item);
    Q_INVOKABLE void selectHomeLive(const vexa::MediaItem &item);
    // The header's live preview waits on these until the viewer is back
    // from the full player or multi-view, then reopens its picture.
    Q_INVOKABLE QCoro::QmlTask playHeaderChannel(const vexa::MediaItem &channel);
    Q_INVOKABLE QCoro::QmlTask openHeaderMultiView(const vexa::MediaItem &channel);
    Q_INVOKABLE void chooseShelfCard(const vexa::MediaItem &item);
    Q_INVOKABLE void chooseResult(const vexa::MediaItem &item);
    Q_INVOKABLE void selectSection(int section);
    Q_INVOKABLE void chooseSideSection(int section);
    Q_INVOKABLE void setSectionCategory(int section, const QString &category);
    Q_INVOKABLE void setHomeCategory(const QString &shelfId);
    Q_INVOKABLE void scheduleHomeSearch(const QString &text);
    Q_INVOKABLE void submitHomeSearch(const QString &text);
    Q_INVOKABLE void setTopSearchText(const QString &text);
    Q_INVOKABLE void chooseTopResult(int row);
    // An empty id shows all sources.
    Q_INVOKABLE void showSource(const QString &id);
    Q_INVOKABLE void manage(const QString &sourceId, const QString &operation);
    Q_INVOKABLE void editLayout(int onlyKind = -1);
    Q_INVOKABLE void chooseMenu(const QString &value);
    // A menu action offered elsewhere on the home (playlists page, set-up
    // card): runs also while the home is busy, where the action itself
    // refuses what it must.
    Q_INVOKABLE void runAction(const QString &value);
    Q_INVOKABLE void refreshGuide();
    Q_INVOKABLE void cancelImport();
    Q_INVOKABLE void prefetchItemMetadata(const vexa::MediaItem &item);
    // Resolves with the enriched item, or an invalid item when the look-up
    // failed (the browser's preview then keeps what it shows).
    Q_INVOKABLE QCoro::QmlTask previewItemMetadata(const vexa::MediaItem &item);

    bool initialLoading() const { return m_initialLoading; }
    bool switchingSource() const { return m_switchingSource; }
    bool loading() const { return m_loading || m_importBusy; }
    bool showPlaylists() const { return m_showPlaylists; }
    bool importRunning() const { return m_importCancellation != nullptr || m_importRunning; }
    bool importSaving() const { return m_importSaving; }
    int importCount() const { return int(m_importCount); }
    bool libraryEmpty() const { return m_allItems.isEmpty(); }
    QString notice() const { return m_notice.value_or(QString()); }
    bool refreshingSources() const { return m_refreshingSources; }
    const CatalogLoadProgress &loadProgress() const { return m_loadProgress; }
    QVariantMap loadProgressMap() const;
    bool usageGuideSeen() const { return m_usageGuideSeen; }
    int itemCount() const { return int(m_items.size()); }
    int allVisibleCount() const;
    QVariantList playlistSources() const;

    int section() const { return m_section; }
    QString sectionCategory() const;
    QString homeCategory() const { return m_homeCategory.value_or(QString()); }
    QString homeQuery() const { return m_homeQuery; }
    bool homeSearching() const { return !m_homeQuery.trimmed().isEmpty(); }
    int homeResultCount() const { return int(m_homeResultModel->rowCount()); }
    QString searchText() const { return m_searchText; }

    HomeShelfListModel *shelves() const { return m_shelves; }
    MediaItemListModel *recentChannelModel() const { return m_recentModel; }
    HomeContinueModel *continueModel() const { return m_continueModel; }
    CatalogEntryListModel *homeResultModel() const { return m_homeResultModel; }
    CatalogEntryListModel *topResultModel() const { return m_topResultModel; }
    int liveCount() const;
    int movieCount() const;
    int seriesCount() const;
    int myListCount() const;
    QVariantList myListPreview() const;
    UserCollections *collections() const;

    QString headerMode() const { return m_headerMode; }
    MediaItem headerItem() const;
    QString focusedId() const { return m_focusedId.value_or(QString()); }

    bool epgLoading() const { return m_epgLoading; }
    QString epgMessage() const { return m_epgMessage.value_or(QString()); }
    int epgRevision() const { return m_epgRevision; }
    const std::optional<EpgGuide> &epg() const { return m_epg; }
    QVariant guideValue() const;
    // The add-source flow and the SMB and pairing actions the home drives.
    PlaylistImportFlow *importFlow() const { return m_importFlow; }
    HomeSmbActions *smbActions() const { return m_smbActions; }

    // The state as tests and other parts read it.
    const QList<MediaContent> &items() const { return m_items; }
    const QList<MediaContent> &sourceItems() const { return m_sourceItems; }
    const QList<MediaContent> &allItems() const { return m_allItems; }
    const QList<LibrarySource> &sources() const { return m_sources; }
    const CatalogIndex &index() const { return m_index; }
    const std::optional<QString> &sourceId() const { return m_sourceId; }
    const QList<PlaybackProgress> &progress() const { return m_progress; }
    const QStringList &recentChannelIds() const { return m_recentChannels; }
    int parentRevision() const { return m_parentRevision; }
    bool loadedOnce() const { return m_loadedOnce; }
    const std::optional<QString> &homeLiveId() const { return m_homeLiveId; }
    const std::optional<QString> &epgSourceId() const { return m_epgSourceId; }
    QList<HomeShelf> homeShelves() const;
    // The home results: every visible entry without a query, else the matches.
    CatalogEntryList homeSearchResults();
    // Counts index builds, for tests of "built once".
    int indexBuilds() const { return m_indexBuilds; }

    static std::optional<MediaContent> featured(
        const CatalogEntryList &items, const std::optional<QString> &focusedId);

Q_SIGNALS:
    void appChanged();
    void changed();
    void progressChanged();
    void sectionChanged();
    void searchChanged();
    void topSearchChanged();
    void myListChanged();
    void headerChanged();
    void epgRevisionChanged();
    // A notice shown for 4 seconds.
    void transientNotice(const QString &text);
    // The top-bar field is to be emptied.
    void topSearchCleared();
    // The home field is to show this text (after a re-filter cleared it).
    void homeSearchFieldReset();

private:
    friend class HomeScreenStateTestAccess;

    // home_loading.cpp
    // What one choice of source shows: its items, their parental entries
    // (when protection is on), the visible items and their index.
    struct ShownCatalog
    {
        QList<ParentalEntry> entries;
        QList<MediaContent> sourceItems;
        QList<MediaContent> visible;
        CatalogIndex index;
        int revision = 0;
    };
    QCoro::Task<ShownCatalog> prepareShown(QList<MediaContent> all,
        std::shared_ptr<const CatalogMembership> membership, std::optional<QString> sourceId,
        QHash<QString, QString> sourceNames);
    void onCatalogLoadProgress(const CatalogLoadProgress &progress);
    void rememberSource(const std::optional<QString> &id);
    // Runs refreshCachedSources with m_refreshFuture as its end.
    void startBackgroundRefresh();
    QCoro::Task<> registerEntries(int generation);
    void refreshCategoryLayout();
    void loadRecentChannels();
    void publishCatalog();
    QCoro::Task<> waitFrame();

    // home_filter.cpp
    QCoro::Task<QList<MediaContent>> parentVisible(HomeSelection selection);
    void parentChanged();
    QCoro::Task<> refilter(int generation);
    QCoro::Task<> countVisible(int generation);

    // home_shelves.cpp
    void rebuild();
    void rebuildShelves();
    void rebuildSearch();
    void rebuildMyList();
    QCoro::Task<> rebuildLookups(int generation);

    // home_header.cpp
    void updateHeader();
    std::optional<MediaContent> headerLiveChannel() const;

    // home_menu.cpp
    void wireActions();

    // home_routing.cpp
    // Opens a view that takes no `app`.
    QCoro::Task<QVariant> openBare(QString name, QVariantMap properties, bool dialog);
    QCoro::Task<QVariant> open(QString name, QVariantMap properties, bool dialog = false);
    QCoro::Task<bool> askResume(MediaContent item, std::chrono::milliseconds position);
    QCoro::Task<> importPlaylistAddress(MediaContent item);

    // home_guide.cpp
    void updateEpg(const std::function<void()> &change);

    // home_metadata.cpp
    struct MetadataOutcome
    {
        std::optional<MediaContent> item;
        QString error;
    };
    QCoro::Task<MediaContent> fetchMetadata(MediaContent item);
    QCoro::Task<MetadataOutcome> runMetadataLookup(MediaContent item);
    // Puts the enriched copies of every production answered so far into the
    // shown items and index; answers the copies made.
    QList<MediaContent> applyMetadataToShown(const QString &key, const MediaContent &enriched);
    void scheduleMetadataRebuild();
    // The same for every item and the items of the shown source, found off
    // this thread; the copies are stored with their memberships kept.
    QCoro::Task<> applyMetadataToCatalog();
    // After a load, a switch or a re-filter replaced the lists: true when a
    // shown item changed.
    bool reapplyMetadata();

    void setNotice(std::optional<QString> notice);
    void showTransient(const QString &text);
    MediaLibrary *library() const;
    PreferenceStore *preferences() const;
    DatabasePlaybackProgressStore *progressStore() const;
    ParentalControls *parental() const;
    EpgService *epgService() const;
    std::optional<MediaContent> visibleItem(const QString &id) const;
    void setIndex(CatalogIndex index);
    void retire();
    void detach(QCoro::Task<> task);

    QPointer<VexaPlayerAppState> m_app;
    QPointer<AppServices> m_services;
    Opener m_opener;
    PinCheck m_pinCheck;
    Timing m_timing;
    bool m_autoStart = true;
    bool m_started = false;
    bool m_updateCheckEnabled = true;
    std::unique_ptr<StartupUpdateCheck> m_startupUpdate;
    class LibraryCatalog *m_savedCatalog = nullptr;

    QList<MediaContent> m_sourceItems;
    QList<ParentalEntry> m_sourceEntries; // of m_sourceItems when filtered
    QList<MediaContent> m_items;
    int m_parentGeneration = 0;
    int m_parentRevision = -1;
    QList<MediaContent> m_allItems;
    std::shared_ptr<const CatalogMembership> m_membership;
    QList<LibrarySource> m_sources;
    int m_registrationGeneration = 0;
    QList<ParentalEntry> m_registration;
    int m_allVisibleCount = 0;
    QSet<QString> m_visibleSourceIds;
    int m_countGeneration = 0;

    int m_epgRevision = 0;
    std::optional<EpgGuide> m_epg;
    std::optional<QString> m_epgSourceId;
    bool m_epgLoading = false;
    std::optional<QString> m_epgMessage;
    int m_epgGeneration = 0;

    std::optional<QString> m_sourceId;
    bool m_showPlaylists = false;
    bool m_loadedOnce = false;
    bool m_refreshingSources = false;
    bool m_refreshCommitting = false;
    bool m_refreshStopped = false;
    std::shared_ptr<ImportCancellation> m_refreshCancellation;
    std::optional<OneShot<void>> m_refreshFuture;
    int m_lookupGeneration = 0;

    CatalogIndex m_index;
    struct Retired
    {
        CatalogIndex index;
        QList<QList<MediaContent>> lists;
    } m_retired;
    quint64 m_indexSerial = 0;
    int m_indexBuilds = 0;
    QList<PlaybackProgress> m_progress;
    QStringList m_recentChannels;
    QString m_homeQuery;
    QString m_searchText;
    QTimer m_homeSearchTimer;
    QString m_pendingHomeQuery;
    int m_section = 0;
    QHash<int, std::optional<QString>> m_sectionCategories;
    std::optional<QString> m_homeCategory;
    QString m_layoutSignature;
    bool m_loading = true;
    bool m_initialLoading = true;
    bool m_switchingSource = false;
    qint64 m_importCount = 0;
    CatalogLoadProgress m_loadProgress;
    std::optional<QString> m_notice;
    std::shared_ptr<ImportCancellation> m_importCancellation;
    bool m_importSaving = false;
    // Mirrors of the import flow's state.
    bool m_importBusy = false;
    bool m_importRunning = false;
    PlaylistImportFlow *m_importFlow = nullptr;
    HomeSmbActions *m_smbActions = nullptr;
    std::optional<QString> m_focusedId;
    std::optional<QString> m_homeLiveId;
    bool m_usageGuideSeen = true;
    std::optional<QString> m_homeSearchKey;
    CatalogEntryList m_homeSearchCache;

    std::shared_ptr<FreeMetadataOptions> m_metadataOptions;
    struct MetadataRequest
    {
        quint64 serial = 0;
        OneShot<MetadataOutcome> outcome;
    };
    QHash<QString, MetadataRequest> m_metadataRequests;
    quint64 m_metadataRequestSerial = 0;
    QSet<QString> m_metadataDone;
    // The enriched item of every production answered in this run.
    QHash<QString, MediaContent> m_metadataResults;
    int m_metadataLookups = 0;
    // Raised whenever m_allItems, or m_sourceItems, is replaced.
    int m_allItemsSerial = 0;
    int m_sourceItemsSerial = 0;
    // The metadata key of every item of m_allItems, made off this thread.
    std::shared_ptr<const std::vector<QString>> m_metadataKeys;
    int m_metadataKeysSerial = -1;
    bool m_catalogApplyRunning = false;
    bool m_metadataRebuildQueued = false;
    bool m_catalogApplyAgain = false;

    QString m_headerMode;
    std::optional<MediaContent> m_headerItem;

    QList<MediaContent> m_myListItems;

    HomeShelfListModel *m_shelves;
    MediaItemListModel *m_recentModel;
    HomeContinueModel *m_continueModel;
    CatalogEntryListModel *m_homeResultModel;
    CatalogEntryListModel *m_topResultModel;
};

} // namespace vexa
