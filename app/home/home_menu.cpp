/*
 * Turns a menu value into the screen, dialog or flow behind it, and wires the home to the flows
 * that add content. wireActions() builds the import flow and the SMB actions and mirrors the
 * import's state in the home, announcing it through changed(). menu() does the dispatching and
 * runs detached, suspended while its page is awaited, so the home may be destroyed meanwhile.
 * Callbacks therefore hold a QPointer and go through small free coroutines that test it, and the
 * members test their own QPointer before they touch the home after a wait. Update services come
 * from a replaceable factory.
 */
#include "home/home_screen_state.h"

#include "catalog/library_catalog.h"
#include "catalog/user_collections.h"
#include "guide/epg_guide_value.h"
#include "home/home_callback.h"
#include "library/media_library.h"
#include "library/vault_database.h"
#include "online/startup_update_check.h"
#include "online/update_service.h"
#include "parental/parental_controls.h"
#include "parental/parental_prompts.h"
#include "shell/app_language.h"
#include "shell/usage_guide_state.h"
#include "shell/vexa_player_app_state.h"
#include "sources/add_source_record.h"
#include "sources/home_smb_actions.h"
#include "sources/playlist_import_flow.h"

using namespace Qt::StringLiterals;

namespace vexa {

namespace {

// Built outside the coroutine: GCC 12 mishandles the lifetime of braced
// temporaries holding a shared pointer inside a coroutine body.
QVariantMap updatePromptInputs(VexaPlayerAppState *app,
    const std::shared_ptr<UpdateService> &service, const UpdateRelease &release)
{
    QVariantMap inputs;
    inputs.insert(u"app"_s, QVariant::fromValue(app));
    inputs.insert(u"service"_s, QVariant::fromValue(service));
    inputs.insert(u"release"_s, QVariant::fromValue(release));
    inputs.insert(u"prompt"_s, true);
    return inputs;
}

QVariantMap updatePageInputs(const std::shared_ptr<UpdateService> &service)
{
    QVariantMap inputs;
    inputs.insert(u"service"_s, QVariant::fromValue(service));
    inputs.insert(u"prompt"_s, false);
    return inputs;
}

// Opens the update screen in prompt mode for a found release, calling the opener directly and not
// the home's open(). Returns without a prompt when the home is gone or no opener was set.
QCoro::Task<> offerUpdate(QPointer<HomeScreenState> home, std::shared_ptr<UpdateService> service,
    UpdateRelease release, HomeScreenState::Opener opener, QPointer<VexaPlayerAppState> app)
{
    if (!home || !opener)
        co_return;
    QVariantMap inputs = updatePromptInputs(app.data(), service, release);
    QCoro::Task<QVariant> opening = opener(u"UpdateScreen"_s, std::move(inputs), false);
    co_await std::move(opening);
}

QCoro::Task<std::optional<UpdateRelease>> checkWith(std::shared_ptr<UpdateService> service)
{
    co_return co_await service->check();
}

// Takes the pointer by value so that it lives in the coroutine's own frame; the lambda that calls
// this is no coroutine and may be gone while the refresh is still stopping.
QCoro::Task<> stopRefreshOf(QPointer<HomeScreenState> home)
{
    if (home)
        co_await home->stopBackgroundRefresh();
}

// Answers false when the home is gone, so a caller waiting for the parent's consent is refused
// rather than let through.
QCoro::Task<bool> parentActionOf(QPointer<HomeScreenState> home)
{
    if (!home)
        co_return false;
    co_return co_await home->parentAction();
}

// A playlist sent by a phone goes in as an address typed by hand, without
// a guide address.
QCoro::Task<bool> importTransfer(QPointer<PlaylistImportFlow> flow, TvPairingTransfer transfer)
{
    if (!flow)
        co_return false;
    AddSourceRecord record{ .epgUrl = {},
        .live = transfer.live,
        .name = transfer.name,
        .playlist = transfer.playlist,
        .url = transfer.url };
    co_return co_await flow->importUrl(std::move(record));
}

QCoro::Task<> reloadOf(QPointer<HomeScreenState> home)
{
    if (home)
        co_await home->load();
}

QCoro::Task<> guideRefreshOf(QPointer<HomeScreenState> home)
{
    if (home)
        co_await home->loadEpg(true);
}

// A static inside the function is built on first use, so the setter works at whatever point of
// start-up it is called. Returning a reference lets the setter assign into it.
std::function<std::shared_ptr<UpdateService>()> &updateServiceFactory()
{
    static std::function<std::shared_ptr<UpdateService>()> factory;
    return factory;
}

// Calls the factory anew for each request, and builds a plain UpdateService when the factory is
// empty. Without a factory the start-up check and the updates page thus hold separate services.
std::shared_ptr<UpdateService> makeUpdateService()
{
    const auto &factory = updateServiceFactory();
    return factory ? factory() : std::make_shared<UpdateService>();
}

} // namespace

void HomeScreenState::setUpdateServiceFactory(std::function<std::shared_ptr<UpdateService>()> make)
{
    updateServiceFactory() = std::move(make);
}

void HomeScreenState::wireActions()
{
    // The flow doubles as the mark that wiring is done. A second pass would connect the signals
    // again and replace both helper objects.
    if (m_importFlow)
        return;
    QPointer<HomeScreenState> self(this);

    // Adding content runs through the sources' flow; the home mirrors its
    // state (busy, progress, saving, notice) and shows what it stored.
    m_importFlow = new PlaylistImportFlow(this);
    m_importFlow->setApp(m_app);
    m_importFlow->setBeforeImport([self]() { return stopRefreshOf(self); });
    // Handed over once here because changed() reports later changes alone. The stateChanged
    // handler below itself ends in changed(), so setHomeBusy() is also called from within the
    // flow's own signal, possibly with a value it already has.
    m_importFlow->setHomeBusy(m_loading);
    connect(this, &HomeScreenState::changed, m_importFlow,
        [this] { m_importFlow->setHomeBusy(m_loading); });
    connect(m_importFlow, &PlaylistImportFlow::stateChanged, this, [this] {
        // Must be worked out before m_importRunning is overwritten, since it compares old with
        // new. When importing goes from false to true the count returns to 0 and the old notice
        // goes; a further signal during the same import finds true and true and leaves both alone.
        const bool starting = m_importFlow->importing() && !m_importRunning;
        m_importBusy = m_importFlow->busy();
        m_importRunning = m_importFlow->importing();
        m_importSaving = m_importFlow->saving();
        if (starting) {
            m_importCount = 0;
            setNotice(std::nullopt);
        }
        Q_EMIT changed();
    });
    connect(m_importFlow, &PlaylistImportFlow::progressChanged, this, [this] {
        if (!m_importFlow->busy())
            return;
        m_loadProgress = m_importFlow->progress();
        m_importCount = m_importFlow->importCount();
        Q_EMIT progressChanged();
        Q_EMIT changed();
    });
    connect(m_importFlow, &PlaylistImportFlow::noticeChanged, this, [this] {
        const QString text = m_importFlow->notice();
        setNotice(text.isEmpty() ? std::nullopt : std::optional<QString>(text));
        Q_EMIT changed();
    });
    // Emitted before the flow asks for the reload: that load then shows the
    // new source (all sources for a single video) as the flow remembered it.
    connect(m_importFlow, &PlaylistImportFlow::imported, this, [this](const QString &sourceId) {
        const std::optional<QString> chosen
            = sourceId.isEmpty() ? std::nullopt : std::optional<QString>(sourceId);
        // A guide belongs to the source it was loaded for, so a change of source drops it and
        // moves the generation on. Importing into the source already shown keeps the guide.
        if (m_sourceId != chosen) {
            ++m_epgGeneration;
            m_epg.reset();
        }
        m_sourceId = chosen;
        m_showPlaylists = false;
    });
    connect(m_importFlow, &PlaylistImportFlow::playRequested, this, [this](const MediaItem &item) {
        if (item.isValid())
            detach(play(item.get()));
    });

    m_smbActions = new HomeSmbActions(this);
    m_smbActions->setApp(m_app);
    m_smbActions->setParentAction([self]() { return parentActionOf(self); });
    QPointer<PlaylistImportFlow> flow(m_importFlow);
    m_smbActions->setImportUrl(
        [flow](TvPairingTransfer transfer) { return importTransfer(flow, std::move(transfer)); });
    connect(m_smbActions, &HomeSmbActions::noticeRequested, this, [this](const QString &text) {
        setNotice(text);
        Q_EMIT changed();
    });
}

QVariant HomeScreenState::guideValue() const
{
    return m_epg ? QVariant::fromValue(EpgGuideValue(*m_epg)) : QVariant();
}

void HomeScreenState::chooseMenu(const QString &value)
{
    // While the catalogue loads or an import runs a choice does nothing.
    if (loading())
        return;
    detach(menu(value));
}

// Runs the same dispatch as chooseMenu() but without the loading test, so the action goes ahead
// during a load or an import.
void HomeScreenState::runAction(const QString &value)
{
    detach(menu(value));
}

// Asks for the parent's consent and opens the page when it is given. The name and properties are
// held by value because they must outlast that wait.
QCoro::Task<> HomeScreenState::openGated(QString name, QVariantMap properties, bool dialog)
{
    QPointer<HomeScreenState> self(this);
    const bool allowed = co_await parentAction();
    if (!allowed || !self)
        co_return;
    co_await open(std::move(name), std::move(properties), dialog);
}

// The value is matched by name, and one that matches no branch falls to the last else, which opens
// the saved list. A new menu value therefore needs its own branch, or it silently shows that list.
QCoro::Task<> HomeScreenState::menu(QString value)
{
    QPointer<HomeScreenState> self(this);
    if (value == u"usage-guide"_s) {
        co_await openUsageGuide();
        co_return;
    }
    if (value == u"parental"_s) {
        co_await openParentSettings();
        co_return;
    }
    // Consent is asked here, ahead of the branch further down that opens the screen, and a refusal
    // ends the choice before the background refresh is stopped.
    if (value == u"sources"_s) {
        const bool allowed = co_await parentAction();
        if (!allowed || !self)
            co_return;
    }
    if (value == u"support"_s) {
        QVariantMap inputs1;
        co_await open(QString(u"VoluntarySupportScreen"_s), std::move(inputs1));
    } else if (value == u"legal"_s) {
        QVariantMap inputs2;
        co_await openBare(QString(u"VexaLegalMenu"_s), std::move(inputs2), true);
    } else if (value == u"large-text"_s) {
        if (m_app)
            m_app->toggleLargeText();
    } else if (value == u"open-file"_s) {
        if (m_importFlow)
            co_await m_importFlow->pickFile();
    } else if (value == u"open-smb"_s) {
        if (m_smbActions)
            co_await m_smbActions->openSmbFlow();
    } else if (value == u"add-url"_s) {
        if (m_importFlow)
            co_await m_importFlow->addUrl();
    } else if (value == u"pair-tv"_s) {
        if (m_smbActions)
            co_await m_smbActions->pairTvFlow();
    } else if (value == u"updates"_s) {
        QVariantMap inputs3 = updatePageInputs(makeUpdateService());
        co_await open(QString(u"UpdateScreen"_s), std::move(inputs3));
    } else if (value == u"sources"_s) {
        co_await stopBackgroundRefresh();
        if (!self)
            co_return;
        // The screen tells the run's services of every change and the home
        // reloads on that signal; a change callback would load twice.
        QVariantMap inputs4;
        co_await open(QString(u"SourcesScreen"_s), std::move(inputs4));
    } else if (value == u"epg"_s) {
        // Lives in the coroutine's frame until the awaited open() finishes, so the model and
        // callbacks it keeps are there for as long as the page is awaited.
        PageObjects owned;
        auto *live = owned.keep(new MediaItemListModel(this));
        QList<MediaContent> channels;
        for (const CatalogEntry *entry : m_index.entriesForKind(MediaKind::Live))
            channels.append(entry->content());
        live->setItems(std::move(channels));
        // The page follows the home's guide, its loading flag and message.
        QVariantMap inputs5{ { u"home"_s, QVariant::fromValue(this) },
            { u"channels"_s, QVariant::fromValue(live) },
            { u"refreshHandler"_s,
                owned.callback(this, [self](QVariant) { return guideRefreshOf(self); }) },
            { u"playHandler"_s, owned.callback(this, [self](QVariant item) {
                 return playOf(self, std::move(item));
             }) } };
        co_await open(QString(u"HomeGuidePage"_s), std::move(inputs5));
    } else if (value == u"switch-source"_s) {
        if (!library())
            co_return;
        QCoro::Task<QList<LibrarySource>> listing = library()->sources();
        QList<LibrarySource> sources = co_await std::move(listing);
        if (!self)
            co_return;
        // Stored after the check because the listing may outlast the home. The playlists view
        // switched on here is switched off again by a finished import.
        m_sources = std::move(sources);
        m_showPlaylists = true;
        Q_EMIT changed();
    } else if (value == u"language"_s) {
        QVariantMap inputs6;
        co_await open(QString(u"LanguageSettingsScreen"_s), std::move(inputs6));
    } else if (value == u"settings"_s) {
        QVariantMap inputs7{ { u"collections"_s, QVariant::fromValue(collections()) } };
        co_await open(QString(u"HomePlaybackSettingsDialog"_s), std::move(inputs7), true);
    } else if (value == u"home-layout"_s) {
        co_await editHomeLayout();
    } else if (value == u"tmdb"_s) {
        PageObjects owned;
        auto *items = owned.keep(new MediaItemListModel(this));
        items->setItems(m_items);
        // The library is no object a view can hold; the page reads it through
        // `app` when it needs it.
        QVariantMap inputs8{ { u"items"_s, QVariant::fromValue(items) },
            { u"changeHandler"_s,
                owned.callback(this, [self](QVariant) { return reloadOf(self); }) } };
        co_await open(QString(u"TmdbSettingsScreen"_s), std::move(inputs8));
    } else {
        if (!m_savedCatalog)
            m_savedCatalog = new LibraryCatalog(this);
        auto fill = [this] {
            CatalogIndex index(m_myListItems);
            m_savedCatalog->replace(m_myListItems, std::move(index));
        };
        fill();
        PageObjects owned;
        // Rebuilt whenever the lists change; the connection goes with the page.
        auto *follower = owned.keep(new QObject(this));
        connect(this, &HomeScreenState::myListChanged, follower, fill);
        QVariantMap inputs9{ { u"title"_s, qyText(u"Listem"_s) },
            { u"catalog"_s, QVariant::fromValue(m_savedCatalog) }, { u"kind"_s, -1 },
            { u"savedOnly"_s, true }, { u"collections"_s, QVariant::fromValue(collections()) },
            { u"playHandler"_s,
                owned.callback(
                    this, [self](QVariant item) { return playOf(self, std::move(item)); }) },
            { u"detailsHandler"_s, owned.callback(this, [self](QVariant item) {
                 return detailsOf(self, std::move(item));
             }) } };
        co_await open(QString(u"HomeBrowserPage"_s), std::move(inputs9));
    }
}

QCoro::Task<> HomeScreenState::openParentSettings()
{
    // The registration's entries go in before the settings open. Without parental controls this
    // step is skipped and the call below still runs.
    if (ParentalControls *controls = parental())
        controls->registerEntries(m_registration);
    co_await openParentalControls(QPointer<QObject>(this), m_app);
}

QCoro::Task<> HomeScreenState::openUsageGuide()
{
    QPointer<HomeScreenState> self(this);
    PreferenceStore *store = preferences();
    if (!store)
        co_return;
    co_await vexa::openUsageGuide(store);
    if (!self)
        co_return;
    // Read again after the guide closes and compared with the old answer, so changed() is emitted
    // when the two really differ.
    const bool seen = usageGuideWasSeen(preferences());
    if (seen != m_usageGuideSeen) {
        m_usageGuideSeen = seen;
        Q_EMIT changed();
    }
}

QCoro::Task<> HomeScreenState::checkUpdateOnStart()
{
    QPointer<HomeScreenState> self(this);
    auto service = makeUpdateService();
    // Copied out of the home before the wait, so that the offer made later doesn't read the
    // members of a home that may be gone.
    const Opener opener = m_opener;
    const QPointer<VexaPlayerAppState> app = m_app;
    // Named, not temporaries of the awaited call: GCC 12 destroys such
    // temporaries twice, releasing the service twice.
    StartupUpdateCheck::Check check
        = [service]() -> QCoro::Task<std::optional<UpdateRelease>> { return checkWith(service); };
    StartupUpdateCheck::Offer offer
        = [self, service, opener, app](UpdateRelease release) -> QCoro::Task<> {
        return offerUpdate(self, service, std::move(release), opener, app);
    };
    QCoro::Task<StartupUpdateOutcome> running
        = m_startupUpdate->run(std::move(check), std::move(offer));
    co_await std::move(running);
}

} // namespace vexa
