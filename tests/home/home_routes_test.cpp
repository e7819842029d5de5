// Every entry of the home's main menu and every play route, driven on the
// real home over a real navigator and library: each opens its own page or
// dialog with the inputs that view defines, and the callbacks those pages
// get lead back through the home. Then adding a source from the menu,
// against a loopback playlist, ends with the new items on the home.

#include "catalog/user_collections.h"
#include "home/home_screen_state.h"
#include "home_rig.h"
#include "method_codec.h"
#include "models/media_item.h"
#include "multiview/multiview_fixtures.h"
#include "online/update_service.h"
#include "platform/voice_capture_client.h"
#include "playback/player_session.h"
#include "playlist/m3u_parser.h"
#include "shell/app_language.h"
#include "shell/navigator.h"
#include "sources/home_smb_actions.h"
#include "sources/playlist_import_flow.h"
#include "support/app_fixture.h"
#include "support/catalog_generator.h"
#include "support/http_test_server.h"
#include "support/scripted_source_dialogs.h"
#include "support/view_harness.h"

#include <QJSValue>
#include <QQmlComponent>
#include <QQmlContext>
#include <QStandardPaths>

using namespace Qt::StringLiterals;
using namespace vexa;

using test::callable;
using test::HomeRig;
using test::kSlowMs;
using test::viewOf;

namespace {

// The number n ends the address, so each entry of a catalogue needs its own: catalogue() uses 1, 2
// and 3 here, and keyedFilm() has 4 written in. The address is on loopback, so opening an entry in
// a player asks nothing of a remote host.
MediaContent item(
    const QString &title, const QString &group, bool live, int n, const QString &trailer = {})
{
    MediaFromUriOptions options;
    options.title = title;
    options.group = group;
    options.live = live;
    options.playlistEntry = true;
    options.trailerUri = trailer;
    return mediaFromUri(u"http://127.0.0.1:9/v/"_s + QString::number(n), options);
}

// A film whose trailer is only a video-site key.
MediaContent keyedFilm()
{
    // The fields are filled in directly, so this function also has to work out the id from the
    // address itself. No trailer address is set, and that is what sends the "trailer key" row to
    // the video-site page, while "Uzun Yol" with its trailer address goes to the player.
    MediaContentFields fields;
    fields.uri = u"http://127.0.0.1:9/v/4"_s;
    fields.id = contentId(fields.uri);
    fields.title = u"Kısa Yol"_s;
    fields.subtitle = u"Filmler | Dram"_s;
    fields.youtubeTrailerKey = u"abc123"_s;
    fields.isPlaylistEntry = true;
    return MediaContent(std::move(fields));
}

// Season and number are padded to two digits in the title but not in the address: episode(1, 2) is
// titled "Kuzey S01E02" and its address ends in 1/2. The tests look episodes up by that exact
// padded title. The shared series title is what the season dialog later shows as its heading.
MediaContent episode(int season, int number)
{
    MediaFromUriOptions options;
    options.title = u"Kuzey S%1E%2"_s.arg(season, 2, 10, QLatin1Char('0'))
                        .arg(number, 2, 10, QLatin1Char('0'));
    options.group = u"Diziler | Yerli"_s;
    options.playlistEntry = true;
    options.seriesTitle = u"Kuzey"_s;
    options.seasonNumber = season;
    options.episodeNumber = number;
    return mediaFromUri(u"http://127.0.0.1:9/s/%1/%2"_s.arg(season).arg(number), options);
}

// Two live channels, two films and two episodes of one series. Later checks count on this mix: six
// items on the home, two channels in the guide and the player, two episodes in the season dialog,
// and two titles containing "Yol" in the voice search. A new entry here means going through those
// numbers.
QList<MediaContent> catalogue()
{
    return { item(u"TRT 1"_s, u"TR | Ulusal"_s, true, 1),
        item(u"Show TV"_s, u"TR | Ulusal"_s, true, 2),
        item(u"Uzun Yol"_s, u"Filmler | Dram"_s, false, 3, u"http://127.0.0.1:9/t.mp4"_s),
        keyedFilm(), episode(1, 1), episode(1, 2) };
}

// The visible item with that title.
MediaItem shown(HomeScreenState *home, const QString &title)
{
    // The entry is taken from what the home currently lists, not from catalogue(), so a title
    // hidden by the current source or section is not found. The first match wins, which is enough
    // because the titles in catalogue() differ. Without a match the result is a default item,
    // which everyPlayRouteOpensItsScreen rejects through isValid().
    for (const MediaContent &content : home->items()) {
        if (content.title() == title)
            return MediaItem(content);
    }
    return MediaItem();
}

} // namespace

// Qt Test runs the slots in the order they are declared, and all but the voice test share m_rig.
// The order matters: the route tests expect the six entries of "ev",
// openFileImportsAVideoAndPlaysIt then raises the count to seven and leaves no single source
// selected, and the adding test comes after that. Each test has to close what it opened, or the
// next one starts over a foreign page.
class HomeRoutesTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // Test mode sends the standard paths to separate test locations, so it has to be on before
        // the rig, and with it any storage, is created.
        QStandardPaths::setTestModeEnabled(true);
        m_rig = std::make_unique<HomeRig>();
        LibrarySource source;
        source.uri = u"/media/ev.m3u"_s;
        source.id = u"ev"_s;
        source.name = u"Ev"_s;
        source.kind = u"file"_s;
        m_source = source;
        // The catalogue is stored before the home starts, so the home finds it as an existing
        // library and no import takes place.
        m_rig->store(catalogue(), source);
        QVERIFY(m_rig->start());
        QTRY_COMPARE_WITH_TIMEOUT(m_rig->home->itemCount(), 6, kSlowMs);
        QTRY_VERIFY_WITH_TIMEOUT(m_rig->find(u"home-page"_s), kSlowMs);
        // The blocks above the grid grew with the catalogue; the page still
        // shows its top.
        QQuickItem *page = m_rig->find(u"home-page"_s);
        // The top of the page is originY, not zero. Content above the first grid row pushes the
        // origin below zero, which the next check confirms, so comparing contentY with zero would
        // accept a page that had scrolled past those blocks.
        QTRY_COMPARE(page->property("contentY").toReal(), page->property("originY").toReal());
        QVERIFY(page->property("originY").toReal() < 0);
    }

    // This runs inside the test run, while the application object still exists, so the window and
    // engine of the rig are not left to be torn down later. It also holds if the set-up stopped
    // early, since resetting an empty pointer does nothing.
    void cleanupTestCase() { m_rig.reset(); }

    // The first column is the entry's value in the menu, the second the name of an item that
    // appears once its view is open. That item may be only a part of the view, such as a heading
    // or a close button. The entries "large-text" and "open-file" have tests of their own because
    // they do not simply open a view.
    void everyMenuEntryOpensItsScreen_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("key");
        QTest::newRow("parental") << u"parental"_s << u"parental-controls"_s;
        QTest::newRow("usage-guide") << u"usage-guide"_s << u"usage-guide-heading"_s;
        QTest::newRow("support") << u"support"_s << u"voluntary-support"_s;
        QTest::newRow("legal") << u"legal"_s << u"legal-menu-close"_s;
        QTest::newRow("add-url") << u"add-url"_s << u"source-url"_s;
        QTest::newRow("open-smb") << u"open-smb"_s << u"smb-browser"_s;
        QTest::newRow("pair-tv") << u"pair-tv"_s << u"pairing-title"_s;
        QTest::newRow("switch-source") << u"switch-source"_s << u"playlists-title"_s;
        QTest::newRow("sources") << u"sources"_s << u"sources-screen"_s;
        QTest::newRow("epg") << u"epg"_s << u"epg-guide-screen"_s;
        QTest::newRow("my-list") << u"my-list"_s << u"catalog-browser"_s;
        QTest::newRow("home-layout") << u"home-layout"_s << u"desktop-category-layout-editor"_s;
        QTest::newRow("settings") << u"settings"_s << u"settings-close"_s;
        QTest::newRow("tmdb") << u"tmdb"_s << u"tmdb-settings"_s;
        QTest::newRow("updates") << u"updates"_s << u"update-screen"_s;
        QTest::newRow("language") << u"language"_s << u"language-settings"_s;
    }

    void everyMenuEntryOpensItsScreen()
    {
        QFETCH(QString, value);
        QFETCH(QString, key);
        HomeRig &rig = *m_rig;
        // The factory must be in place before the menu entry is chosen. It builds its options from
        // the defaults and replaces both site addresses with the rig's server, so no request
        // leaves the machine.
        if (value == u"updates"_s) {
            // The update page asks its channel at once: a loopback one.
            HomeScreenState::setUpdateServiceFactory([&rig] {
                UpdateOptions options = defaultUpdateOptions();
                options.productSite = rig.server.url(QString());
                options.makerSite = rig.server.url(QString());
                return std::make_shared<UpdateService>(options);
            });
        }
        rig.chooseInMenu(value);
        QQuickItem *shown = rig.waitFor(key);
        QVERIFY2(shown, qPrintable(key));
        // Where the key names an inner part, the inputs sit on the view around it. The settings
        // row needs this: its key is the close button, while the collections are a property of the
        // page.
        QObject *view = viewOf(shown);

        if (value == u"open-smb"_s) {
            QVERIFY(shown->property("fileChosenHandler").value<QObject *>());
        } else if (value == u"epg"_s) {
            auto *channels = shown->property("channels").value<MediaItemListModel *>();
            QVERIFY(channels);
            // Only the live entries of the six reach the guide, in catalogue order: "TRT 1" first,
            // then "Show TV". Films and episodes must not appear as channels.
            QCOMPARE(channels->rowCount(), 2);
            QCOMPARE(channels->at(0).title(), u"TRT 1"_s);
            QCOMPARE(shown->property("message").toString(), rig.home->epgMessage());
            QCOMPARE(shown->property("loading").toBool(), rig.home->epgLoading());
            QVERIFY(callable(shown->property("refreshHandler")));
            QVERIFY(callable(shown->property("playHandler")));
        } else if (value == u"my-list"_s) {
            // The saved list is the same browser view that the "category" play route opens. What
            // sets it apart is savedOnly, the kind of -1 and the title in the app bar, so these
            // are checked and not just the page name.
            QCOMPARE(shown->property("savedOnly").toBool(), true);
            QCOMPARE(shown->property("kind").toInt(), -1);
            QVERIFY(callable(shown->property("playHandler")));
            QVERIFY(callable(shown->property("detailsHandler")));
            QCOMPARE(rig.harness.text(u"app-bar-title"_s), qyText(u"Listem"_s));
        } else if (value == u"home-layout"_s) {
            // From the menu the editor gets -1, whereas the "layout" play route calls
            // editLayout(1) and the same editor receives 1.
            QCOMPARE(shown->property("onlyKind").toInt(), -1);
            QVERIFY(callable(shown->property("closeHandler")));
        } else if (value == u"settings"_s) {
            QCOMPARE(view->property("collections").value<QObject *>(),
                rig.fixture.services->collections());
        } else if (value == u"updates"_s) {
            // Opened from the menu, the page gets a service to ask but no release found
            // beforehand, and it does not act as a prompt.
            QCOMPARE(shown->property("prompt").toBool(), false);
            QVERIFY(shown->property("service").isValid());
            QVERIFY(!shown->property("release").isValid());
            // The factory is set on the class, not on one home, and its lambda refers to this rig.
            // Clearing it keeps later homes from using it.
            HomeScreenState::setUpdateServiceFactory({});
        } else if (value == u"switch-source"_s) {
            // Here the playlists are a state of the home. Choosing a source ends that state by
            // itself, so this row waits for the home page and returns without the common closing
            // step below.
            QVERIFY(rig.home->showPlaylists());
            // Back to the home by choosing the shown source again.
            rig.harness.click(rig.find(u"playlist-ev"_s));
            QTRY_VERIFY_WITH_TIMEOUT(rig.find(u"home-page"_s), kSlowMs);
            return;
        }
        // The rows share one rig, so the view is closed again before the next row opens the menu.
        rig.closeAll(key);
    }

    // The entry toggles a setting and opens no page. The starting value is read, not assumed, and
    // a second choice puts it back so that later tests see the layout they would have had. A
    // navigator depth of 1 at the end means only the home is left.
    void largeTextEntrySwitchesAtOnce()
    {
        HomeRig &rig = *m_rig;
        const bool before = rig.fixture.app->largeText();
        rig.chooseInMenu(u"large-text"_s);
        QTRY_COMPARE(rig.fixture.app->largeText(), !before);
        // The entries are rebuilt with the new label; the menu still closes.
        QTRY_VERIFY(!rig.dialogOpen());
        rig.chooseInMenu(u"large-text"_s);
        QTRY_COMPARE(rig.fixture.app->largeText(), before);
        QTRY_VERIFY(!rig.dialogOpen());
        QCOMPARE(rig.navigator.depth(), 1);
    }

    // The title chooses an entry whose data forces the route: "Uzun Yol" has a trailer address,
    // "Kısa Yol" only a key. The two "play" rows differ in kind, live and episode, since the
    // player gets different inputs for each. For "manage" and "layout" the title only has to
    // exist; those calls do not use the item.
    void everyPlayRouteOpensItsScreen_data()
    {
        QTest::addColumn<QString>("route");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("key");
        QTest::newRow("play live") << u"play"_s << u"TRT 1"_s << u"player-screen"_s;
        QTest::newRow("play episode") << u"play"_s << u"Kuzey S01E01"_s << u"player-screen"_s;
        QTest::newRow("trailer address") << u"trailer"_s << u"Uzun Yol"_s << u"player-screen"_s;
        QTest::newRow("trailer key") << u"trailer"_s << u"Kısa Yol"_s << u"youtube-trailer"_s;
        QTest::newRow("details") << u"details"_s << u"Kısa Yol"_s << u"content-detail"_s;
        QTest::newRow("multi-view") << u"multi"_s << u"Show TV"_s << u"multi-live-screen"_s;
        QTest::newRow("seasons") << u"seasons"_s << u"Kuzey S01E01"_s << u"season-dialog-title"_s;
        QTest::newRow("category") << u"category"_s << u"Uzun Yol"_s << u"catalog-browser"_s;
        QTest::newRow("manage source") << u"manage"_s << u"TRT 1"_s << u"sources-screen"_s;
        QTest::newRow("layout for films")
            << u"layout"_s << u"TRT 1"_s << u"desktop-category-layout-editor"_s;
    }

    void everyPlayRouteOpensItsScreen()
    {
        QFETCH(QString, route);
        QFETCH(QString, title);
        QFETCH(QString, key);
        HomeRig &rig = *m_rig;
        HomeScreenState *home = rig.home;
        const MediaItem chosen = shown(home, title);
        // Stopping here separates a missing catalogue entry from a route that fails to open.
        QVERIFY(chosen.isValid());
        if (route == u"play"_s)
            home->playItem(chosen);
        else if (route == u"trailer"_s)
            home->playItemTrailer(chosen);
        else if (route == u"details"_s)
            home->showItemDetails(chosen);
        else if (route == u"multi"_s)
            home->openLiveMultiView(chosen);
        else if (route == u"seasons"_s)
            home->showItemSeasons(chosen);
        else if (route == u"category"_s)
            home->openItemCategory(chosen);
        else if (route == u"manage"_s)
            home->manage(u"ev"_s, u"rename"_s);
        else if (route == u"layout"_s)
            home->editLayout(1);
        QQuickItem *page = rig.waitFor(key);
        QVERIFY2(page, qPrintable(key));

        // The routes "play" and "trailer" have two rows each with different expectations, so those
        // are told apart by row name. The other routes have a single row and are matched by route
        // below.
        const QString tag = QString::fromLatin1(QTest::currentDataTag());
        if (tag == u"play live"_s) {
            QCOMPARE(page->property("item").value<MediaItem>().id(), chosen.id());
            QCOMPARE(page->property("startPosition").toLongLong(), 0);
            // A live channel brings the whole list of live channels with it, both "TRT 1" and
            // "Show TV". The episode row below expects an empty list instead, and the next episode
            // in its place.
            QCOMPARE(page->property("liveItems").value<MediaItemListModel *>()->rowCount(), 2);
            QCOMPARE(page->property("savesProgress").toBool(), true);
            QVERIFY(page->property("progressStore").isValid());
        } else if (tag == u"play episode"_s) {
            // Starting at S01E01, the player must already know S01E02 as the one to follow.
            QCOMPARE(page->property("followingEpisode").value<MediaItem>().id(),
                shown(home, u"Kuzey S01E02"_s).id());
            QCOMPARE(page->property("liveItems").value<MediaItemListModel *>()->rowCount(), 0);
            QCOMPARE(page->property("collections").value<QObject *>(),
                rig.fixture.services->collections());
        } else if (tag == u"trailer address"_s) {
            const MediaItem trailer = page->property("item").value<MediaItem>();
            // The trailer is a new item, not the film: its title is the film's with a suffix and
            // its address is the film's trailer address. It is opened without saving progress and
            // without the collections, so watching it is not recorded as watching the film.
            QCOMPARE(trailer.title(), u"Uzun Yol • Fragman"_s);
            QCOMPARE(trailer.uri(), u"http://127.0.0.1:9/t.mp4"_s);
            QCOMPARE(page->property("savesProgress").toBool(), false);
            QVERIFY(!page->property("collections").value<QObject *>());
        } else if (tag == u"trailer key"_s) {
            QCOMPARE(page->property("videoKey").toString(), u"abc123"_s);
            QCOMPARE(page->property("title").toString(), u"Kısa Yol"_s);
        } else if (route == u"details"_s) {
            QCOMPARE(page->property("item").value<MediaItem>().id(), chosen.id());
            QVERIFY(page->property("allItems").value<QObject *>());
            QVERIFY(callable(page->property("playHandler")));
            QVERIFY(callable(page->property("trailerHandler")));
        } else if (route == u"multi"_s) {
            QCOMPARE(page->property("firstItem").value<MediaItem>().id(), chosen.id());
            QVERIFY(callable(page->property("playHandler")));
        } else if (route == u"seasons"_s) {
            // The key is the dialog's heading, so the dialog itself is looked up from it. Asking
            // for the seasons of one episode must bring both episodes that share the series title.
            QObject *dialog = viewOf(page);
            QCOMPARE(dialog->property("title").toString(), u"Kuzey"_s);
            QCOMPARE(dialog->property("episodes").value<QObject *>()->property("count").toInt(), 2);
            QVERIFY(callable(dialog->property("playHandler")));
            QVERIFY(callable(dialog->property("detailsHandler")));
        } else if (route == u"category"_s) {
            // Opening a film's category fixes both the kind and the category. The expected name is
            // read from the item, so the check does not depend on how the group text is split into
            // a category.
            QCOMPARE(page->property("kind").toInt(), int(MediaKind::Movie));
            QCOMPARE(page->property("initialCategory").toString(), chosen.category());
            QCOMPARE(page->property("savedOnly").toBool(), false);
            QVERIFY(callable(page->property("multiLiveHandler")));
            QVERIFY(callable(page->property("editCategoriesHandler")));
            QCOMPARE(rig.harness.text(u"app-bar-title"_s), chosen.category());
        } else if (route == u"manage"_s) {
            QCOMPARE(page->property("initialSourceId").toString(), u"ev"_s);
            QCOMPARE(page->property("initialAction").toString(), u"rename"_s);
        } else if (route == u"layout"_s) {
            QCOMPARE(page->property("onlyKind").toInt(), 1);
        }
        rig.closeAll(key);
    }

    // The callbacks the pages got play through the home: the player opens
    // over the page that asked.
    void pageCallbacksPlayThroughTheHome_data()
    {
        QTest::addColumn<QString>("page");
        QTest::newRow("guide") << u"epg-guide-screen"_s;
        QTest::newRow("multi-view") << u"multi-live-screen"_s;
        QTest::newRow("details") << u"content-detail"_s;
    }

    // The page's play handler is called from C++ in the way its script would call it. The item
    // handed over is "Show TV", which none of these pages was opened with, so the id check proves
    // that the player uses the argument and not the page's own item.
    void pageCallbacksPlayThroughTheHome()
    {
        QFETCH(QString, page);
        HomeRig &rig = *m_rig;
        HomeScreenState *home = rig.home;
        if (page == u"epg-guide-screen"_s)
            rig.chooseInMenu(u"epg"_s);
        else if (page == u"multi-live-screen"_s)
            home->openLiveMultiView(shown(home, u"TRT 1"_s));
        else
            home->showItemDetails(shown(home, u"Kısa Yol"_s));
        QQuickItem *opened = rig.waitFor(page);
        QVERIFY(opened);
        // The depth is read once the page is open. If the page stands at depth 2, the player must
        // make it 3: it goes on top of the page and does not replace it.
        const int depth = rig.navigator.depth();
        const MediaItem channel = shown(home, u"Show TV"_s);
        QJSValue handler = opened->property("playHandler").value<QJSValue>();
        const QJSValue answer = handler.call({ rig.harness.engine.toScriptValue(channel) });
        QVERIFY(!answer.isError());
        // A callable "then" means the handler answers with a promise, which a page can wait on.
        QVERIFY(answer.property(u"then"_s).isCallable());
        QQuickItem *player = rig.waitFor(u"player-screen"_s);
        QVERIFY(player);
        QCOMPARE(player->property("item").value<MediaItem>().id(), channel.id());
        QCOMPARE(rig.navigator.depth(), depth + 1);
        rig.closeAll(u"player-screen"_s);
    }

    void openFileImportsAVideoAndPlaysIt()
    {
        HomeRig &rig = *m_rig;
        // The answer is queued first, because the scripted dialog takes it when the menu entry
        // asks for a file. The title expected below is the file name with its extension.
        rig.files.openAnswers.enqueue(u"/srv/videolar/Tatil.mp4"_s);
        rig.chooseInMenu(u"open-file"_s);
        QQuickItem *player = rig.waitFor(u"player-screen"_s);
        QVERIFY(player);
        QCOMPARE(player->property("item").value<MediaItem>().title(), u"Tatil.mp4"_s);
        QCOMPARE(rig.files.opened.size(), 1);
        rig.closeAll(u"player-screen"_s);
        // The single video is stored and the home shows all sources.
        QTRY_COMPARE_WITH_TIMEOUT(rig.home->sourceId(), std::optional<QString>(), kSlowMs);
        // The six entries of "ev" plus the imported video make seven. With no source selected the
        // home lists them together.
        QTRY_COMPARE_WITH_TIMEOUT(rig.home->itemCount(), 7, kSlowMs);
    }

    void addSourceFromTheMenuEndsWithTheNewItemsOnTheHome()
    {
        HomeRig &rig = *m_rig;
        // The playlist has to be on the server before its address is submitted. Its 30 entries are
        // the count expected on the home at the end.
        rig.server.reply(u"/yeni.m3u"_s, test::generatePlaylist(30, 4));
        rig.chooseInMenu(u"add-url"_s);
        QVERIFY(rig.waitFor(u"source-url"_s));
        // Typed keys go to whatever has focus, so typing before the address field has it would
        // lose the first characters.
        QTRY_VERIFY_WITH_TIMEOUT(rig.harness.hasFocus(u"source-url"_s), kSlowMs);
        rig.type(rig.server.url(u"/yeni.m3u"_s).toString());
        rig.find(u"source-name-input"_s)->forceActiveFocus();
        rig.type(u"Yeni liste"_s);
        rig.harness.click(rig.find(u"source-add"_s));

        QTRY_VERIFY_WITH_TIMEOUT(!rig.find(u"source-url"_s), kSlowMs);
        // The button's press must reach nothing under the dialog (here a
        // section tile of the home).
        QCOMPARE(rig.home->section(), 0);
        rig.home->selectSection(0);
        const QList<LibrarySource> *sources = nullptr;
        // The import ends some time after the dialog has closed, so the list is looked at only
        // once it holds both the first source and the new one.
        QTRY_VERIFY_WITH_TIMEOUT(rig.home->sources().size() == 2, kSlowMs);
        sources = &rig.home->sources();
        // The new source is found by the name typed above; the test does not know its id in
        // advance, and the checks below need it.
        const auto added = std::find_if(sources->cbegin(), sources->cend(),
            [](const LibrarySource &source) { return source.name == u"Yeni liste"_s; });
        QVERIFY(added != sources->cend());
        // The new list is the one shown and remembered; its items are on the home.
        QTRY_COMPARE_WITH_TIMEOUT(rig.home->sourceId(), std::optional<QString>(added->id), kSlowMs);
        QTRY_COMPARE_WITH_TIMEOUT(rig.home->itemCount(), 30, kSlowMs);
        QVERIFY(!rig.home->loading());
        QVERIFY(rig.home->notice().isEmpty());
        // The same id must also be in the preferences, as the source to show on the next start.
        QCOMPARE(rig.fixture.preferences.string(u"vexa.mobile.last_source.v1"_s), added->id);
        QTRY_VERIFY_WITH_TIMEOUT(rig.find(u"home-page"_s), kSlowMs);
        const MediaContent first = rig.home->items().first();
        QTRY_VERIFY_WITH_TIMEOUT(
            rig.find(u"shelf-"_s + first.id()) || rig.home->shelves()->rowCount() > 0, kSlowMs);
    }

    // A dictation's final text goes into the field its button sits in, and
    // that field searches.
    void voiceResultsSearchTheHome()
    {
        int dictations = 0;
        auto sender = [&dictations](const std::string &, std::vector<std::uint8_t> bytes,
                          HostChannel::ReplyCallback reply) {
            const channel::MethodCall call = channel::decodeMethodCall(bytes);
            channel::MethodReply answer = channel::MethodReply::success();
            if (call.method == "start")
                ++dictations;
            if (call.method == "poll") {
                channel::Map final{ { "state", "final" } };
                final.set("text", dictations == 1 ? "  Yol " : "Show");
                answer = channel::MethodReply::success(channel::List{ final });
            }
            // The answer is sent from the event loop, after the sender has returned, so the caller
            // sees an asynchronous reply. The callback is moved into the lambda because the
            // parameter is gone by then.
            QTimer::singleShot(1,
                [reply = std::move(reply), answer] { reply(channel::encodeMethodReply(answer)); });
        };
        // The host sender is an option given when a rig is built, so this test needs a rig of its
        // own instead of the shared one.
        HomeRig rig(QSize(1280, 800), test::AppFixture::Options{ .hostSender = sender });
        LibrarySource source;
        source.uri = u"/media/ses.m3u"_s;
        source.id = u"ses"_s;
        source.name = u"Ses"_s;
        source.kind = u"file"_s;
        rig.store(catalogue(), source);
        QVERIFY(rig.start());
        QTRY_VERIFY_WITH_TIMEOUT(rig.find(u"home-page"_s), kSlowMs);

        // The field sits below the header: focus scrolls it into view.
        rig.find(u"home-search"_s)->forceActiveFocus();
        // Both search fields contain a button with this name, so it is looked up inside its field;
        // a search by name alone could return the other one.
        QQuickItem *homeVoice = rig.findIn(u"home-search"_s, u"voice-search"_s);
        QVERIFY(homeVoice);
        // A click is sent to a position in the window, so the whole button must have scrolled into
        // view first.
        QTRY_VERIFY(QRectF(QPointF(), rig.harness.window.size())
                        .contains(homeVoice->mapRectToScene(homeVoice->boundingRect())));
        rig.harness.click(homeVoice);
        QTRY_COMPARE_WITH_TIMEOUT(rig.home->homeQuery(), u"Yol"_s, kSlowMs);
        QCOMPARE(rig.find(u"home-search"_s)->property("text").toString(), u"Yol"_s);
        // "Uzun Yol" and "Kısa Yol" are the two matches.
        QTRY_COMPARE_WITH_TIMEOUT(
            rig.harness.text(u"home-results-heading"_s), u"Arama sonuçları · 2"_s, kSlowMs);

        QQuickItem *topVoice = rig.findIn(u"top-global-search"_s, u"voice-search"_s);
        QVERIFY(topVoice);
        rig.harness.click(topVoice);
        // The top field keeps its query in searchText, apart from the homeQuery of the field on
        // the page, so each button must fill only its own.
        QTRY_COMPARE_WITH_TIMEOUT(rig.home->searchText(), u"Show"_s, kSlowMs);
        QCOMPARE(rig.find(u"top-global-search"_s)->property("text").toString(), u"Show"_s);
        QTRY_VERIFY_WITH_TIMEOUT(rig.find(u"top-search-panel"_s), kSlowMs);
    }

private:
    std::unique_ptr<HomeRig> m_rig;
    LibrarySource m_source;
};

QTEST_MAIN(HomeRoutesTest)
#include "home_routes_test.moc"
