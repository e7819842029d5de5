/*
 * Carries out what the user starts from the home: playback, trailers, details, seasons,
 * categories, multi view, source management and layout. The entry points taking a MediaItem check
 * it and detach a coroutine, which builds a map of named inputs and awaits a page through open()
 * or openBare(). Handlers in those inputs lead back to the home's own actions, so a details page
 * can start playback. Objects made for one page are held by a PageObjects in the waiting
 * coroutine, and a QPointer tells whether the home still exists after a wait.
 */
#include "home/home_screen_state.h"

#include "catalog/library_catalog.h"
#include "catalog/user_collections.h"
#include "core/detached_task.h"
#include "home/home_callback.h"
#include "library/database_playback_progress_store.h"
#include "library/recent_channels.h"
#include "models/content_id.h"
#include "parental/parental_controls.h"
#include "playback/next_episode.h"
#include "playlist/import_cancellation.h"
#include "playlist/m3u_parser.h"
#include "shell/app_language.h"
#include "shell/vexa_player_app_state.h"
#include "sources/playlist_import_flow.h"

#include <QUrl>

using namespace Qt::StringLiterals;

namespace vexa {

namespace {

QVariant itemValue(const MediaContent &item)
{
    return QVariant::fromValue(MediaItem(item));
}

QVariant optionalItem(const std::optional<MediaContent> &item)
{
    // An invalid QVariant stands for no item.
    return item ? itemValue(*item) : QVariant();
}

// The arguments are taken by value, so they live in the coroutine's own frame and do not depend on
// the handler that started it. If the home is gone or the variant holds no valid item, nothing
// happens.
QCoro::Task<> trailerOf(QPointer<HomeScreenState> home, QVariant item)
{
    const MediaItem chosen = item.value<MediaItem>();
    if (home && chosen.isValid())
        co_await home->playTrailer(chosen.get());
}

QCoro::Task<> multiLiveOf(QPointer<HomeScreenState> home, QVariant item)
{
    const MediaItem chosen = item.value<MediaItem>();
    if (home && chosen.isValid())
        co_await home->openMultiLive(chosen.get());
}

QCoro::Task<> layoutOf(QPointer<HomeScreenState> home, std::optional<MediaKind> kind)
{
    if (home)
        co_await home->editHomeLayout(kind);
}

} // namespace

QCoro::Task<QVariant> HomeScreenState::openBare(QString name, QVariantMap properties, bool dialog)
{
    // Without an opener the caller gets an invalid value, the same as a page that gives no answer;
    // askResume() treats that as a cancel.
    if (!m_opener)
        co_return QVariant();
    QCoro::Task<QVariant> opening = m_opener(std::move(name), std::move(properties), dialog);
    co_return co_await std::move(opening);
}

QCoro::Task<QVariant> HomeScreenState::open(QString name, QVariantMap properties, bool dialog)
{
    // Adds the app object to the page's inputs, replacing an "app" entry the caller may have set.
    // Pages that should not receive it go through openBare() directly.
    if (m_app)
        properties.insert(u"app"_s, QVariant::fromValue(m_app.data()));
    co_return co_await openBare(std::move(name), std::move(properties), dialog);
}

std::optional<MediaContent> HomeScreenState::visibleItem(const QString &id) const
{
    // Searches in list order and returns a copy of the first match, so the result stays usable
    // after m_items changes.
    for (const MediaContent &item : m_items) {
        if (hasId(item, id))
            return item;
    }
    return std::nullopt;
}

QCoro::Task<bool> HomeScreenState::askResume(MediaContent item, std::chrono::milliseconds position)
{
    QVariantMap inputs1{ { u"title"_s, qyText(u"Kaldığın yerden devam et"_s) },
        { u"text"_s, QString(item.title() + u"\nSon konum: "_s + formatPosition(position)) } };
    const QVariant answer = co_await open(QString(u"HomeResumeDialog"_s), std::move(inputs1), true);
    // The dialog has three outcomes: true resumes, false starts from the beginning, and closing it
    // without an answer throws. The exception lets play() stop altogether instead of taking the
    // missing answer for false.
    if (!answer.isValid() || answer.isNull())
        throw CancelledError(QString());
    co_return answer.toBool();
}

QCoro::Task<> HomeScreenState::play(MediaContent item)
{
    QPointer<HomeScreenState> self(this);
    // The parental check comes before anything else, so a refused item neither starts an import
    // nor enters the recent channels. A home that is still loading ignores the request.
    const bool allowed = co_await authorizeEntry(parentEntry(item));
    if (!allowed || !self || loading())
        co_return;

    const QUrl address(item.uri());
    // A web address that looks like a playlist is imported instead of played. Items that came from
    // a playlist skip this test and go to the player whatever their address looks like.
    if (!item.isPlaylistEntry() && address.isValid()
        && (address.scheme() == u"http"_s || address.scheme() == u"https"_s)
        && looksLikePlaylist(address)) {
        co_await importPlaylistAddress(std::move(item));
        co_return;
    }

    using std::chrono::duration_cast;
    using std::chrono::milliseconds;
    milliseconds start{ 0 };
    const QString id = item.id();
    // Stays at zero when the item has no record; if several records carry the id, the last one
    // counts.
    for (const PlaybackProgress &record : std::as_const(m_progress)) {
        if (record.contentId == id)
            start = duration_cast<milliseconds>(record.position);
    }
    const CatalogMetadata metadata = item.metadata();
    const bool live = metadata.kind == MediaKind::Live;
    // A live channel has no position to return to, so a stored one is dropped and the question
    // below is not asked.
    if (live)
        start = milliseconds(0);
    if (start.count() > 0 && !live) {
        try {
            // With a stored position of 725 s the dialog shows "12:05". The answer true keeps
            // 725,000 ms as the start, false sets it to 0, and a cancel leaves without opening the
            // player.
            const bool resume = co_await askResume(item, start);
            if (!self)
                co_return;
            if (!resume)
                start = milliseconds(0);
        } catch (const CancelledError &) {
            co_return;
        }
    }
    if (live) {
        // A failed write of the list must not keep the channel from playing.
        try {
            if (PreferenceStore *store = preferences()) {
                m_recentChannels = RecentChannels::record(*store, id);
                // The lookups are rebuilt because the recent channels changed. The rebuild is
                // detached, so the player does not wait for it.
                detach(rebuildLookups(++m_lookupGeneration));
            }
        } catch (...) {
        }
    }

    QList<MediaContent> liveItems;
    // Just a live channel gets the list of all live entries; for a film or an episode the player
    // receives an empty model.
    if (live) {
        for (const CatalogEntry *entry : m_index.entriesForKind(MediaKind::Live))
            liveItems.append(entry->content());
    }
    // Declared before the page is opened and kept until this coroutine ends, so the model outlasts
    // the wait for the player.
    PageObjects owned;
    auto *liveModel = owned.keep(new MediaItemListModel(this));
    liveModel->setItems(std::move(liveItems));
    // The start position is passed in milliseconds. The store is cast to its base class because a
    // QVariant records the static type of the pointer, and the following episode is looked up
    // among the items now shown.
    QVariantMap inputs{
        { u"item"_s, itemValue(item) },
        { u"startPosition"_s, qint64(start.count()) },
        { u"progressStore"_s,
            QVariant::fromValue(static_cast<PlaybackProgressStore *>(progressStore())) },
        { u"followingEpisode"_s, optionalItem(nextEpisode(item, m_items)) },
        { u"autoAdvance"_s, collections() && collections()->autoNext() },
        { u"savesProgress"_s, true },
        { u"liveItems"_s, QVariant::fromValue(liveModel) },
        { u"guide"_s, m_epg ? QVariant::fromValue(*m_epg) : QVariant() },
        { u"collections"_s, QVariant::fromValue(collections()) },
    };
    const QVariant result = co_await open(u"PlayerScreen"_s, std::move(inputs));
    if (!self)
        co_return;
    // The player can answer with an item to go on with. It runs through play() again, with its own
    // parental check and resume question, while this call waits and then returns without reading
    // the progress itself.
    const MediaItem next = result.value<MediaItem>();
    if (next.isValid()) {
        co_await play(next.get());
        co_return;
    }
    if (!progressStore())
        co_return;
    // The player was opened with saving on, so the positions in memory may be out of date and are
    // read again from the store.
    QCoro::Task<QList<PlaybackProgress>> reading = progressStore()->loadAll();
    QList<PlaybackProgress> progress = co_await std::move(reading);
    // The list was first read into a local variable because the home may have gone during the
    // read; it is stored only after this test.
    if (!self)
        co_return;
    m_progress = std::move(progress);
    // The lookups are rebuilt for the new positions, under a new generation number.
    detach(rebuildLookups(++m_lookupGeneration));
}

// Without an import flow this does nothing, and play() still returns without opening the player.
QCoro::Task<> HomeScreenState::importPlaylistAddress(MediaContent item)
{
    // Downloaded as a remote source that replaces the single item; nothing
    // plays afterwards.
    if (m_importFlow)
        co_await m_importFlow->importReplacing(QUrl(item.uri()), item.id());
}

// Tries the item's own trailer address first, then its YouTube key, and shows a message when it
// has neither.
QCoro::Task<> HomeScreenState::playTrailer(MediaContent item)
{
    QPointer<HomeScreenState> self(this);
    const ParentalEntry entry = parentEntry(item);
    const bool allowed = co_await authorizeEntry(entry);
    if (!allowed || !self)
        co_return;
    if (!item.trailerUri().isEmpty()) {
        MediaContentFields fields;
        // The trailer gets an id of its own, so "film42" becomes "trailer-film42" and is not taken
        // for the film itself.
        fields.id = u"trailer-"_s + item.id();
        fields.title = item.title() + u" • Fragman"_s;
        fields.subtitle = qyText(u"Fragman"_s);
        fields.colorValue = item.colorValue();
        fields.uri = item.trailerUri();
        fields.artworkUri = item.artworkUri();
        fields.backdropUri = item.backdropUri();
        const MediaContent trailer(fields);
        // The new id is bound to the parental entry of the item that was just allowed, before the
        // player opens with it.
        if (parental())
            parental()->bindAlias(fields.id, entry);
        // A trailer starts at zero, saves no progress and leads to no next episode. The input
        // names match those in play(), as both open the same screen.
        QVariantMap inputs3{
            { u"item"_s, itemValue(trailer) },
            { u"startPosition"_s, qint64(0) },
            { u"progressStore"_s,
                QVariant::fromValue(static_cast<PlaybackProgressStore *>(progressStore())) },
            { u"followingEpisode"_s, QVariant() },
            { u"autoAdvance"_s, false },
            { u"savesProgress"_s, false },
            { u"liveItems"_s, QVariant::fromValue(QVariantList()) },
            { u"guide"_s, QVariant() },
            // None, rather than the run's own that an absent input means.
            { u"collections"_s, QVariant::fromValue<UserCollections *>(nullptr) },
        };
        co_await open(QString(u"PlayerScreen"_s), std::move(inputs3));
        co_return;
    }
    if (!item.youtubeTrailerKey().isEmpty()) {
        const CatalogMetadata metadata = item.metadata();
        // For a series the metadata title names the series, while the item's title belongs to the
        // single entry.
        const QString title = metadata.kind == MediaKind::Series ? metadata.title : item.title();
        QVariantMap inputs4{ { u"videoKey"_s, item.youtubeTrailerKey() }, { u"title"_s, title } };
        co_await open(QString(u"YoutubeTrailerScreen"_s), std::move(inputs4));
        co_return;
    }
    showTransient(u"Bu içerik için fragman bulunamadı."_s);
}

QCoro::Task<> HomeScreenState::showDetails(MediaContent item)
{
    QPointer<HomeScreenState> self(this);
    const bool allowed = co_await authorizeEntry(parentEntry(item));
    if (!allowed || !self)
        co_return;
    // The check above was made on the item as chosen; the page shows what detailsItem() returns
    // for it, and the home may have gone while that was awaited.
    const MediaContent shown = co_await detailsItem(item);
    if (!self)
        co_return;
    PageObjects owned;
    // The catalogue is passed as a plain QObject pointer, null when there are no services. The
    // handlers capture the QPointer instead of relying on this, so trailerOf() can tell when the
    // home is gone.
    QVariantMap inputs5{
        { u"item"_s, itemValue(shown) },
        { u"allItems"_s,
            QVariant::fromValue<QObject *>(m_services ? m_services->catalog() : nullptr) },
        { u"collections"_s, QVariant::fromValue(collections()) },
        { u"playHandler"_s,
            owned.callback(this, [self](QVariant item) { return playOf(self, std::move(item)); }) },
        { u"trailerHandler"_s,
            owned.callback(
                this, [self](QVariant item) { return trailerOf(self, std::move(item)); }) },
    };
    co_await open(QString(u"ContentDetailScreen"_s), std::move(inputs5));
}

QCoro::Task<> HomeScreenState::openMultiLive(MediaContent item)
{
    QPointer<HomeScreenState> self(this);
    const bool allowed = co_await authorizeEntry(parentEntry(item));
    // With an empty catalogue the multi view is not opened, even for an allowed item.
    if (!allowed || !self || m_index.entries().isEmpty())
        co_return;
    PageObjects owned;
    QVariantMap inputs6{ { u"firstItem"_s, itemValue(item) },
        { u"playHandler"_s, owned.callback(this, [self](QVariant item) {
             return playOf(self, std::move(item));
         }) } };
    co_await open(QString(u"MultiLiveScreen"_s), std::move(inputs6));
}

QCoro::Task<> HomeScreenState::showSeasons(MediaContent item)
{
    const CatalogMetadata wanted = item.metadata();
    QList<MediaContent> episodes;
    for (const CatalogEntry *entry : m_index.entriesForKind(MediaKind::Series)) {
        // Title and category must both match, so two series called "Dark" in different categories
        // keep separate episode lists.
        if (entry->metadata().title == wanted.title
            && entry->metadata().category == wanted.category)
            episodes.append(entry->content());
    }
    // An item without a matching series entry opens no dialog.
    if (episodes.isEmpty())
        co_return;
    QPointer<HomeScreenState> self(this);
    PageObjects owned;
    // The dialog reads its episodes from this model, so owned has to hold it until the dialog has
    // answered.
    auto *model = owned.keep(new MediaItemListModel(this));
    model->setItems(std::move(episodes));
    QVariantMap inputs7{
        { u"collections"_s, QVariant::fromValue(collections()) },
        { u"episodes"_s, QVariant::fromValue(model) },
        { u"title"_s, wanted.title },
        { u"detailsHandler"_s,
            owned.callback(
                this, [self](QVariant item) { return detailsOf(self, std::move(item)); }) },
        { u"playHandler"_s,
            owned.callback(this, [self](QVariant item) { return playOf(self, std::move(item)); }) },
    };
    // Opened through openBare(), so this dialog gets exactly the inputs above and no app object.
    co_await openBare(QString(u"WindowsSeasonDialog"_s), std::move(inputs7), true);
}

QCoro::Task<> HomeScreenState::openCategory(MediaKind kind, QString category)
{
    QPointer<HomeScreenState> self(this);
    PageObjects owned;
    // The browser reads the shown catalogue, the one the home published.
    QVariantMap inputs8{
        { u"title"_s, category },
        { u"kind"_s, int(kind) },
        { u"initialCategory"_s, category },
        { u"desktop"_s, false },
        { u"savedOnly"_s, false },
        { u"collections"_s, QVariant::fromValue(collections()) },
        { u"playHandler"_s,
            owned.callback(this, [self](QVariant item) { return playOf(self, std::move(item)); }) },
        { u"detailsHandler"_s,
            owned.callback(
                this, [self](QVariant item) { return detailsOf(self, std::move(item)); }) },
        { u"multiLiveHandler"_s,
            owned.callback(
                this, [self](QVariant item) { return multiLiveOf(self, std::move(item)); }) },
        { u"editCategoriesHandler"_s,
            owned.callback(this, [self, kind](QVariant) { return layoutOf(self, kind); }) },
    };
    co_await open(QString(u"HomeBrowserPage"_s), std::move(inputs8));
}

QCoro::Task<> HomeScreenState::manageSource(QString sourceId, QString operation)
{
    QPointer<HomeScreenState> self(this);
    const bool allowed = co_await parentAction();
    if (!allowed || !self)
        co_return;
    // Waits until the background refresh has ended, so it is not still working on the sources when
    // the screen for managing them opens.
    co_await stopBackgroundRefresh();
    if (!self)
        co_return;
    // The screen tells the run's services of each change and the home
    // reloads on that signal; a change callback would load twice.
    QVariantMap inputs9{ { u"initialSourceId"_s, sourceId }, { u"initialAction"_s, operation } };
    co_await open(QString(u"SourcesScreen"_s), std::move(inputs9));
    if (!self)
        co_return;
    co_await load();
}

// No kind is passed to the dialog as -1; editLayout() turns such a number back into no kind.
QCoro::Task<> HomeScreenState::editHomeLayout(std::optional<MediaKind> onlyKind)
{
    // The dialog (850 x 660) holds the editor and closes on its close action.
    QVariantMap inputs10{ { u"onlyKind"_s, onlyKind ? int(*onlyKind) : -1 },
        { u"collections"_s, QVariant::fromValue(collections()) } };
    co_await open(QString(u"HomeLayoutEditorDialog"_s), std::move(inputs10), true);
}

void HomeScreenState::playItem(const MediaItem &item)
{
    // The coroutine takes its item by value, so it stays valid after the caller's reference is
    // gone. An item that is not valid is ignored.
    if (item.isValid())
        detach(play(item.get()));
}

void HomeScreenState::showItemDetails(const MediaItem &item)
{
    if (item.isValid())
        detach(showDetails(item.get()));
}

void HomeScreenState::showItemSeasons(const MediaItem &item)
{
    if (item.isValid())
        detach(showSeasons(item.get()));
}

void HomeScreenState::openItemCategory(const MediaItem &item)
{
    if (!item.isValid())
        return;
    // Kind and category are read before the coroutine starts, which then needs nothing more from
    // the item.
    const CatalogMetadata metadata = item.get().metadata();
    detach(openCategory(metadata.kind, metadata.category));
}

void HomeScreenState::openLiveMultiView(const MediaItem &item)
{
    if (item.isValid())
        detach(openMultiLive(item.get()));
}

void HomeScreenState::playItemTrailer(const MediaItem &item)
{
    if (item.isValid())
        detach(playTrailer(item.get()));
}

void HomeScreenState::restartItem(const MediaItem &item)
{
    if (item.isValid())
        detach(restartContent(item.get()));
}

void HomeScreenState::removeContinueEntry(const QString &id)
{
    detach(removeContinue(id));
}

void HomeScreenState::toggleCardList(const QString &id)
{
    UserCollections *lists = collections();
    if (!lists)
        return;
    // The lambda captures nothing and gets all it needs as parameters. The lambda object is gone
    // at the end of this statement while its coroutine may still be waiting, and parameters are
    // copied into the coroutine's frame where captures are not.
    runDetached([](QPointer<HomeScreenState> home, QPointer<UserCollections> lists,
                    QString id) -> QCoro::Task<> {
        try {
            QCoro::Task<> toggling = lists->toggleList(std::move(id));
            co_await std::move(toggling);
        } catch (...) {
            // A failed save ends here instead of leaving the detached task, and the message is
            // shown only if the home still exists.
            if (home)
                home->showTransient(u"Seçim kaydedilemedi. Tekrar deneyin."_s);
        }
    }(this, lists, id));
}

void HomeScreenState::manage(const QString &sourceId, const QString &operation)
{
    detach(manageSource(sourceId, operation));
}

void HomeScreenState::editLayout(int onlyKind)
{
    // Only 0 to 2 are turned into a MediaKind, and the range is tested before the cast. Other
    // numbers, such as -1 or 3, open the editor without a limit to one kind.
    detach(editHomeLayout(onlyKind >= 0 && onlyKind <= 2
            ? std::optional<MediaKind>(MediaKind(onlyKind))
            : std::nullopt));
}

void HomeScreenState::showSource(const QString &id)
{
    // An empty id means that no single source is chosen.
    detach(openSource(id.isEmpty() ? std::nullopt : std::optional<QString>(id)));
}

void HomeScreenState::cancelImport()
{
    // The token and the import flow are cancelled independently, as either can be absent.
    if (m_importCancellation)
        m_importCancellation->cancel();
    if (m_importFlow)
        m_importFlow->cancel();
}

} // namespace vexa
