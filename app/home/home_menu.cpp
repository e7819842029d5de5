#include "home/home_screen_state.h"

#include "catalog/library_catalog.h"
#include "catalog/user_collections.h"
#include "library/media_library.h"
#include "library/vault_database.h"
#include "online/startup_update_check.h"
#include "online/update_service.h"
#include "parental/parental_controls.h"
#include "parental/parental_prompts.h"
#include "shell/app_language.h"
#include "shell/usage_guide_state.h"
#include "shell/vexa_player_app_state.h"

using namespace Qt::StringLiterals;

namespace vexa {

namespace {

QCoro::Task<> offerUpdate(QPointer<HomeScreenState> home, std::shared_ptr<UpdateService> service,
    UpdateRelease release, HomeScreenState::Opener opener, QPointer<VexaPlayerAppState> app)
{
    if (!home || !opener)
        co_return;
    QVariantMap inputs{
        { u"app"_s, QVariant::fromValue(app.data()) },
        { u"service"_s, QVariant::fromValue(service) },
        { u"release"_s, QVariant::fromValue(release) },
        { u"startupPrompt"_s, true },
    };
    QCoro::Task<QVariant> opening = opener(u"UpdateScreen"_s, std::move(inputs), false);
    co_await std::move(opening);
}

QCoro::Task<std::optional<UpdateRelease>> checkWith(std::shared_ptr<UpdateService> service)
{
    co_return co_await service->check();
}

} // namespace

void HomeScreenState::chooseMenu(const QString &value)
{
    // While the catalogue loads or an import runs a choice does nothing.
    if (m_loading)
        return;
    detach(menu(value));
}

QCoro::Task<> HomeScreenState::openGated(QString name, QVariantMap properties, bool dialog)
{
    QPointer<HomeScreenState> self(this);
    const bool allowed = co_await parentAction();
    if (!allowed || !self)
        co_return;
    co_await open(std::move(name), std::move(properties), dialog);
}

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
    if (value == u"sources"_s) {
        const bool allowed = co_await parentAction();
        if (!allowed || !self)
            co_return;
        co_await stopBackgroundRefresh();
        if (!self)
            co_return;
        QVariantMap inputs1;
        co_await open(QString(u"SourcesScreen"_s), std::move(inputs1));
        co_return;
    }
    if (value == u"support"_s) {
        QVariantMap inputs2;
        co_await open(QString(u"VoluntarySupportScreen"_s), std::move(inputs2));
    } else if (value == u"legal"_s) {
        QVariantMap inputs3;
        co_await open(QString(u"VexaLegalMenu"_s), std::move(inputs3), true);
    } else if (value == u"large-text"_s) {
        if (m_app)
            m_app->toggleLargeText();
    } else if (value == u"open-file"_s) {
        QVariantMap inputs4{ { u"pickFile"_s, true } };
        co_await openGated(QString(u"PlaylistImportFlow"_s), std::move(inputs4), false);
    } else if (value == u"open-smb"_s) {
        QVariantMap inputs5;
        co_await openGated(QString(u"SmbBrowserScreen"_s), std::move(inputs5), false);
    } else if (value == u"add-url"_s) {
        QVariantMap inputs6;
        co_await openGated(QString(u"AddSourceDialog"_s), std::move(inputs6), true);
    } else if (value == u"pair-tv"_s) {
        QVariantMap inputs7;
        co_await openGated(QString(u"TvPairingDialog"_s), std::move(inputs7), true);
    } else if (value == u"updates"_s) {
        QVariantMap inputs8{ { u"startupPrompt"_s, false } };
        co_await open(QString(u"UpdateScreen"_s), std::move(inputs8));
    } else if (value == u"epg"_s) {
        auto *live = new MediaItemListModel(this);
        QList<MediaContent> channels;
        for (const CatalogEntry *entry : m_index.entriesForKind(MediaKind::Live))
            channels.append(entry->content());
        live->setItems(std::move(channels));
        QPointer<MediaItemListModel> guard(live);
        QVariantMap inputs9{ { u"home"_s, QVariant::fromValue(this) },
            { u"liveItems"_s, QVariant::fromValue(live) },
            { u"guide"_s, m_epg ? QVariant::fromValue(*m_epg) : QVariant() },
            { u"loading"_s, m_epgLoading }, { u"message"_s, epgMessage() } };
        co_await open(QString(u"EpgGuideScreen"_s), std::move(inputs9));
        if (guard)
            guard->deleteLater();
    } else if (value == u"switch-source"_s) {
        if (!library())
            co_return;
        QCoro::Task<QList<LibrarySource>> listing = library()->sources();
        QList<LibrarySource> sources = co_await std::move(listing);
        if (!self)
            co_return;
        m_sources = std::move(sources);
        m_showPlaylists = true;
        Q_EMIT changed();
    } else if (value == u"language"_s) {
        QVariantMap inputs10;
        co_await open(QString(u"LanguageSettingsScreen"_s), std::move(inputs10));
    } else if (value == u"settings"_s) {
        QVariantMap inputs11{ { u"collections"_s, QVariant::fromValue(collections()) } };
        co_await open(QString(u"HomePlaybackSettingsDialog"_s), std::move(inputs11), true);
    } else if (value == u"home-layout"_s) {
        co_await editHomeLayout();
    } else if (value == u"tmdb"_s) {
        QVariantMap inputs12;
        co_await open(QString(u"TmdbSettingsScreen"_s), std::move(inputs12));
    } else {
        if (!m_savedCatalog)
            m_savedCatalog = new LibraryCatalog(this);
        auto fill = [this] {
            CatalogIndex index(m_myListItems);
            m_savedCatalog->replace(m_myListItems, std::move(index));
        };
        fill();
        const QMetaObject::Connection following
            = connect(this, &HomeScreenState::myListChanged, m_savedCatalog, fill);
        QVariantMap inputs13{ { u"title"_s, qyText(u"Listem"_s) },
            { u"catalog"_s, QVariant::fromValue(m_savedCatalog) }, { u"savedItemsMode"_s, true },
            { u"heading"_s, u"Kayıtlı içerikler"_s },
            { u"collections"_s, QVariant::fromValue(collections()) } };
        co_await open(QString(u"CatalogBrowser"_s), std::move(inputs13));
        if (self)
            disconnect(following);
    }
}

QCoro::Task<> HomeScreenState::openParentSettings()
{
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
    const bool seen = usageGuideWasSeen(preferences());
    if (seen != m_usageGuideSeen) {
        m_usageGuideSeen = seen;
        Q_EMIT changed();
    }
}

QCoro::Task<> HomeScreenState::checkUpdateOnStart()
{
    QPointer<HomeScreenState> self(this);
    auto service = std::make_shared<UpdateService>();
    const Opener opener = m_opener;
    const QPointer<VexaPlayerAppState> app = m_app;
    co_await m_startupUpdate->run(
        [service]() -> QCoro::Task<std::optional<UpdateRelease>> { return checkWith(service); },
        [self, service, opener, app](UpdateRelease release) -> QCoro::Task<> {
            return offerUpdate(self, service, std::move(release), opener, app);
        });
}

} // namespace vexa
