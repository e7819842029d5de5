/*
 * Tests the state behind the catalogue browser without any view. A Browser sets up a store, the
 * fixture catalogue and the state, then starts it; the tests tap tiles, search, sort and go back,
 * and read the outcome from the grid, the shelves, the count texts and the signals. Actions meant
 * for the surrounding page, such as playing or opening details, are visible only as signals, so
 * spies record them. Small catalogues answer at once, whereas typed searches, prefetching and
 * large catalogues need waiting.
 */
#include "catalog/catalog_browser_state.h"

#include "browser_fixture.h"
#include "browser_store.h"
#include "catalog/library_catalog.h"
#include "catalog/user_collections.h"
#include "support/catalog_generator.h"

#include <QSemaphore>
#include <QSignalSpy>
#include <QTest>
#include <QThreadPool>

using namespace Qt::StringLiterals;
using namespace vexa;
using vexa::test::await;

namespace {

// The numbers the browser takes as its kind. Tests of the saved list pass -1 instead, because that
// list mixes all kinds.
constexpr int kLive = 0;
constexpr int kMovie = 1;
constexpr int kSeries = 2;

// One browser over the fixture catalogue, as the home builds it.
struct Browser
{
    struct Shape
    {
        int kind = kMovie;
        bool desktop = false;
        bool savedOnly = false;
        // Optional, so that no category at all stays different from one with an empty name.
        std::optional<QString> initial;
        bool metadata = false;
    };

    explicit Browser(
        Shape shape, const QList<MediaContent> &items = vexa::test::browsingCatalogue())
    {
        // The catalogue is filled before it is attached, and start comes after all the settings,
        // so the first build already sees the requested kind, layout and category.
        vexa::test::fillCatalog(catalog, items);
        state.setCatalog(&catalog);
        state.setCollections(store.collections.get());
        state.setKind(shape.kind);
        state.setDesktop(shape.desktop);
        state.setSavedOnly(shape.savedOnly);
        state.setInitialCategory(shape.initial ? QVariant(*shape.initial) : QVariant());
        // These names are looked up at run time. A property renamed in the state would still
        // compile here and merely create a dynamic property that the state does not read.
        state.setProperty("hasCategoryChanged", true);
        state.setProperty("hasPreviewMetadata", shape.metadata);
        state.start();
    }

    UserCollections &collections() { return *store.collections; }

    // The first row with this title, or -1. Items that share a title cannot be told apart this
    // way.
    int gridRow(const QString &title) const
    {
        for (int row = 0; row < state.grid()->count(); ++row) {
            if (state.grid()->titleAt(row) == title)
                return row;
        }
        return -1;
    }

    // Searches by category and not by the displayed title, because a group of search results adds
    // its count to the title, as in "Dram (5)".
    int shelf(const QString &category) const
    {
        const auto &rows = state.shelves()->shelves();
        for (int row = 0; row < rows.size(); ++row) {
            if (rows[row].category == category)
                return row;
        }
        return -1;
    }

    // A shelf tile by its title: shelf row and tile row.
    std::pair<int, int> shelfTile(const QString &title) const
    {
        const auto &rows = state.shelves()->shelves();
        for (int shelf = 0; shelf < rows.size(); ++shelf) {
            for (int row = 0; row < rows[shelf].tiles->count(); ++row) {
                if (rows[shelf].tiles->titleAt(row) == title)
                    return { shelf, row };
            }
        }
        return { -1, -1 };
    }

    void tapShelfTile(const QString &title)
    {
        const auto [shelf, row] = shelfTile(title);
        // A missing title fails the test and is named in the message, but the check returns only
        // from this helper; the calling test goes on.
        QVERIFY2(shelf >= 0, qPrintable(title));
        state.activateShelfTile(shelf, row);
    }

    QStringList gridTitles() const
    {
        QStringList titles;
        for (int row = 0; row < state.grid()->count(); ++row)
            titles.append(state.grid()->titleAt(row));
        return titles;
    }

    QStringList shelfTitles() const
    {
        QStringList titles;
        for (const auto &row : state.shelves()->shelves())
            titles.append(row.title);
        return titles;
    }

    // The state uses the two members above it and is declared last, so it is destroyed first.
    vexa::test::CollectionsStore store;
    LibraryCatalog catalog;
    CatalogBrowserState state;
};

// Reads the item from the first argument of a recorded signal, by default the latest one. The spy
// must have recorded a call, so callers check the count first.
QString titleOf(const QSignalSpy &spy, int at = -1)
{
    const auto &call = at < 0 ? spy.last() : spy.at(at);
    return call.at(0).value<MediaItem>().title();
}

} // namespace

class BrowserStateTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void modesAndCounts_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("desktop");
        QTest::addColumn<bool>("savedOnly");
        QTest::addColumn<QString>("category");
        QTest::addColumn<QString>("query");
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("countLine");
        QTest::addColumn<QString>("resultLine");

        using S = CatalogBrowserState;
        // In a list of categories the count means categories, here 2, while the text also gives
        // the 8 channels inside them. There is no result line in this mode.
        QTest::newRow("live section")
            << kLive << false << false << QString() << QString() << int(S::CategoryList) << 2
            << u"2 kategori • 8 içerik"_s << QString();
        QTest::newRow("film section")
            << kMovie << false << false << QString() << QString() << int(S::CategoryList) << 4
            << u"4 kategori • 16 içerik"_s << QString();
        QTest::newRow("film category")
            << kMovie << false << false << u"Aksiyon"_s << QString() << int(S::Flat) << 6
            << u"6 içerik • Arama yalnızca bu klasörde çalışır"_s << u"6 sonuç"_s;
        // Dram holds 6 + 5 + 2 = 13 episodes, shown as 3 folders. The first line counts the
        // episodes, the second the folders.
        QTest::newRow("series category in folders")
            << kSeries << false << false << u"Dram"_s << QString() << int(S::Folder) << 3
            << u"13 içerik • Arama yalnızca bu klasörde çalışır"_s << u"3 klasör"_s;
        // Six episodes of Kara Sevda match, but they share one tile, so there is one result.
        QTest::newRow("search groups one tile per series")
            << kSeries << false << false << QString() << u"kara"_s << int(S::GroupedSearch) << 1
            << u"0 kategori • 16 içerik"_s << u"1 sonuç"_s;
        // The word for season makes this an episode search. Grouping would hide the episodes asked
        // for, so all six appear.
        QTest::newRow("episode search shows every episode")
            << kSeries << false << false << QString() << u"kara sezon"_s << int(S::GroupedSearch)
            << 6 << u"0 kategori • 16 içerik"_s << u"6 sonuç"_s;
        // The query is written with a plain i and still finds "Yalı", so letters are folded before
        // comparing. The five matching episodes share one tile.
        QTest::newRow("search inside a series category is flat")
            << kSeries << false << false << u"Dram"_s << u"yali"_s << int(S::Flat) << 1
            << u"13 içerik • Arama yalnızca bu klasörde çalışır"_s << u"1 sonuç"_s;
        QTest::newRow("wide films") << kMovie << true << false << QString() << QString()
                                    << int(S::Flat) << 16 << u"16 içerik"_s << u"16 sonuç"_s;
        // The 16 episodes belong to Kara Sevda, Yalı Çapkını, Dram and Kuzey, which gives 4 tiles.
        QTest::newRow("wide series, one tile per production")
            << kSeries << true << false << QString() << QString() << int(S::Flat) << 4
            << u"16 içerik"_s << u"4 sonuç"_s;
        QTest::newRow("wide category")
            << kMovie << true << false << u"Komedi"_s << QString() << int(S::Flat) << 5
            << u"5 içerik • Arama yalnızca bu klasörde çalışır"_s << u"5 sonuç"_s;
        // The saved list shows every item, so its episodes are not grouped: 8 channels, 16 films
        // and 16 episodes make 40.
        QTest::newRow("saved items")
            << -1 << false << true << QString() << QString() << int(S::Flat) << 40
            << u"40 kayıtlı içerik"_s << u"40 sonuç"_s;
        QTest::newRow("no match") << kMovie << false << false << QString() << u"zzqx"_s
                                  << int(S::GroupedSearch) << 0 << u"0 kategori • 16 içerik"_s
                                  << u"0 sonuç"_s;
    }

    void modesAndCounts()
    {
        QFETCH(int, kind);
        QFETCH(bool, desktop);
        QFETCH(bool, savedOnly);
        QFETCH(QString, category);
        QFETCH(QString, query);
        // The table uses an empty string for no category, which is turned back into an unset
        // optional here.
        Browser browser({ .kind = kind,
            .desktop = desktop,
            .savedOnly = savedOnly,
            .initial = category.isEmpty() ? std::nullopt : std::optional(category) });
        // voiceResult applies the query immediately, so the checks below need no waiting.
        if (!query.isEmpty())
            browser.state.voiceResult(query);
        QTEST(int(browser.state.mode()), "mode");
        QTEST(browser.state.count(), "count");
        QTEST(browser.state.countLine(), "countLine");
        QTEST(browser.state.resultLine(), "resultLine");
        QFETCH(int, count);
        // The table row without a match is the one with a count of zero. Its text suggests
        // clearing the search, unlike the text for a section that has no items at all.
        if (count == 0) {
            QCOMPARE(browser.state.emptyText(),
                u"Eşleşme bulunamadı. Aramayı temizleyebilir veya genel aramayı kullanabilirsin."_s);
        }
    }

    void emptySectionSaysSo()
    {
        // The empty second argument replaces the default fixture items, so the section has neither
        // items nor a search to blame.
        Browser browser({ .kind = kMovie }, {});
        QCOMPARE(browser.state.countLine(), u"0 kategori • 0 içerik"_s);
        QCOMPARE(browser.state.emptyText(),
            u"Bu bölümde içerik yok. Liste bu içerikleri sağlamıyorsa burada görünmez."_s);
    }

    void episodeSearch_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<bool>("episode");
        // Season and episode are recognised in several spellings and in either case. The last
        // three rows set the limits: a plain name, a season word that is part of a longer word,
        // and an e without a number do not count.
        QTest::newRow("s01e02") << u"dizi s01e02"_s << true;
        QTest::newRow("1x05") << u"dizi 1x05"_s << true;
        QTest::newRow("e7") << u"e7"_s << true;
        QTest::newRow("Sezon 2") << u"Sezon 2"_s << true;
        QTest::newRow("Bölüm folds") << u"Bölüm 5"_s << true;
        QTest::newRow("upper case") << u"KARA S02E01"_s << true;
        QTest::newRow("series name") << u"kara sevda"_s << false;
        QTest::newRow("inside a word") << u"sezonluk"_s << false;
        QTest::newRow("e without digits") << u"e kara"_s << false;
    }

    void episodeSearch()
    {
        QFETCH(QString, query);
        QTEST(CatalogBrowserState::isEpisodeSearch(query), "episode");
    }

    void previewedChannelPlaysOnFirstTap()
    {
        Browser browser({ .kind = kLive });
        QSignalSpy play(&browser.state, &CatalogBrowserState::playRequested);
        // The section starts with its first channel already in the live header, before anything
        // has been tapped.
        QVERIFY(browser.state.showLiveHeader());
        QCOMPARE(browser.state.liveChannel().title(), u"TRT 1"_s);

        // Shown by default: no second tap needed.
        browser.tapShelfTile(u"TRT 1"_s);
        QCOMPARE(play.count(), 1);
        QCOMPARE(titleOf(play), u"TRT 1"_s);

        // A channel that is not in the header needs two taps: the first moves the preview there,
        // the second plays it.
        browser.tapShelfTile(u"Kanal D"_s);
        QCOMPARE(play.count(), 1);
        QCOMPARE(browser.state.liveChannel().title(), u"Kanal D"_s);
        browser.tapShelfTile(u"Kanal D"_s);
        QCOMPARE(play.count(), 2);
        QCOMPARE(titleOf(play), u"Kanal D"_s);

        // Focus moves the preview without playing.
        const auto [shelf, row] = browser.shelfTile(u"Arena"_s);
        // Focus alone changes the header, and the play count stays at 2.
        browser.state.focusShelfTile(shelf, row);
        QCOMPARE(browser.state.liveChannel().title(), u"Arena"_s);
        QCOMPARE(play.count(), 2);
    }

    void channelTapsWithoutPreview()
    {
        // A category grid of the narrow layout shows no preview: the first
        // tap only chooses.
        Browser grid({ .kind = kLive, .initial = u"Ulusal"_s });
        QSignalSpy play(&grid.state, &CatalogBrowserState::playRequested);
        QVERIFY(!grid.state.showLiveHeader());
        grid.state.activateTile(grid.gridRow(u"TRT 1"_s));
        QCOMPARE(play.count(), 0);
        grid.state.activateTile(grid.gridRow(u"TRT 1"_s));
        QCOMPARE(play.count(), 1);

        // The saved list has no live header either, yet a channel plays there on the first tap.
        Browser saved({ .kind = -1, .savedOnly = true });
        QSignalSpy savedPlay(&saved.state, &CatalogBrowserState::playRequested);
        saved.state.activateTile(saved.gridRow(u"Show TV"_s));
        QCOMPARE(savedPlay.count(), 1);
    }

    void filmTapsSelectThenOpenDetails()
    {
        Browser browser({ .kind = kMovie });
        QSignalSpy details(&browser.state, &CatalogBrowserState::detailsRequested);
        QSignalSpy prefetch(&browser.state, &CatalogBrowserState::prefetchRequested);
        QSignalSpy top(&browser.state, &CatalogBrowserState::scrollToTopRequested);

        // The first tap does four things: it selects the film, shows the header, asks for a
        // prefetch and scrolls to the top, where the header is. Details stay closed.
        browser.tapShelfTile(u"Son Kale"_s);
        QVERIFY(browser.state.showPreviewHeader());
        QCOMPARE(browser.state.previewItem().title(), u"Son Kale"_s);
        QCOMPARE(titleOf(prefetch), u"Son Kale"_s);
        QCOMPARE(top.count(), 1);
        QCOMPARE(details.count(), 0);

        // The second tap opens the details and clears the selection, so the header is gone as
        // well.
        browser.tapShelfTile(u"Son Kale"_s);
        QCOMPARE(details.count(), 1);
        QCOMPARE(titleOf(details), u"Son Kale"_s);
        QVERIFY(!browser.state.showPreviewHeader());
        QVERIFY(browser.state.selectedVodId().isEmpty());

        // Saved items: no header, but the same two taps.
        Browser saved({ .kind = -1, .savedOnly = true });
        QSignalSpy savedDetails(&saved.state, &CatalogBrowserState::detailsRequested);
        saved.state.activateTile(saved.gridRow(u"Komşu"_s));
        QVERIFY(!saved.state.showPreviewHeader());
        QVERIFY(!saved.state.selectedVodId().isEmpty());
        saved.state.activateTile(saved.gridRow(u"Komşu"_s));
        QCOMPARE(savedDetails.count(), 1);
    }

    void searchHidesAndRestoresTheHeader()
    {
        Browser browser({ .kind = kMovie, .desktop = true });
        browser.state.activateTile(browser.gridRow(u"Uzak Ev"_s));
        QVERIFY(browser.state.showPreviewHeader());
        // A search hides the header but keeps the selected id. That is why clearing the search
        // brings the same film back without another tap.
        browser.state.voiceResult(u"komedi"_s);
        QVERIFY(!browser.state.showPreviewHeader());
        QVERIFY(!browser.state.selectedVodId().isEmpty());
        browser.state.clearSearch();
        QVERIFY(browser.state.showPreviewHeader());
        QCOMPARE(browser.state.previewItem().title(), u"Uzak Ev"_s);
    }

    void previewHeaderActions()
    {
        Browser browser({ .kind = kSeries });
        QSignalSpy play(&browser.state, &CatalogBrowserState::playRequested);
        QSignalSpy seasons(&browser.state, &CatalogBrowserState::seasonsRequested);

        // A grouped shelf tile previews the production under its name.
        browser.tapShelfTile(u"Kara Sevda"_s);
        // The tile stands for six episodes, so the preview takes the production's name instead of
        // an episode title.
        QCOMPARE(browser.state.previewItem().title(), u"Kara Sevda"_s);
        browser.state.openPreviewSeasons();
        QCOMPARE(seasons.count(), 1);
        QCOMPARE(seasons.last().at(0).toString(), u"Kara Sevda"_s);
        // Opening the seasons also fills the episode list, here with all six episodes of Kara
        // Sevda, and leaves the header open. Playing, below, closes it.
        QCOMPARE(browser.state.seasonEpisodes()->rowCount(), 6);
        QVERIFY(browser.state.showPreviewHeader());

        browser.state.playPreview();
        QCOMPARE(play.count(), 1);
        QVERIFY(!browser.state.showPreviewHeader());
    }

    void previewMetadataArrivesForTheSelectedItemOnly()
    {
        Browser browser({ .kind = kSeries, .metadata = true });
        QSignalSpy asked(&browser.state, &CatalogBrowserState::previewMetadataRequested);

        browser.tapShelfTile(u"Kara Sevda"_s);
        // With metadata switched on, a new selection sends one request, and the preview counts as
        // loading until an answer or a failure comes back.
        QCOMPARE(asked.count(), 1);
        QVERIFY(browser.state.previewLoading());
        const MediaItem kara = asked.last().at(0).value<MediaItem>();
        MetadataUpdate update;
        update.overview = u"Bir aşk hikâyesi."_s;
        // The update deliberately carries an episode title. The last checks show that the overview
        // is taken over from it but this title is not.
        update.title = u"Kara Sevda S01E01"_s;
        const MediaContent enriched = kara.get().withMetadata(update);

        // The request for Kara Sevda is left open while another series is selected, so that its
        // answer can arrive too late.
        browser.tapShelfTile(u"Yalı Çapkını"_s);
        QCOMPARE(asked.count(), 2);
        const QString yali = asked.last().at(0).value<MediaItem>().id();
        // Late: another title is selected now.
        browser.state.previewMetadataArrived(kara.id(), MediaItem(enriched));
        QCOMPARE(browser.state.previewItem().title(), u"Yalı Çapkını"_s);
        QVERIFY(browser.state.previewLoading());
        // A failure ends the loading state and leaves the preview with the data it had.
        browser.state.previewMetadataFailed(yali);
        QVERIFY(!browser.state.previewLoading());
        QCOMPARE(browser.state.previewItem().title(), u"Yalı Çapkını"_s);

        // The selection moved away in between, so this counts as a first tap again and previews
        // instead of opening details.
        browser.tapShelfTile(u"Kara Sevda"_s);
        browser.state.previewMetadataArrived(kara.id(), MediaItem(enriched));
        QVERIFY(!browser.state.previewLoading());
        // A series keeps the production's name.
        QCOMPARE(browser.state.previewItem().title(), u"Kara Sevda"_s);
        QCOMPARE(browser.state.previewItem().overview(), u"Bir aşk hikâyesi."_s);
    }

    void navigationTellsTheHome()
    {
        Browser browser({ .kind = kMovie });
        QSignalSpy changed(&browser.state, &CatalogBrowserState::categoryChanged);
        // With no category open and no search there is nothing to step back from. False leaves the
        // back action to the caller.
        QVERIFY(!browser.state.handleBack());

        browser.state.setSearchText(u"kom"_s);
        // The typed text is still waiting for its pause at this point. Opening a category has to
        // drop both the text and the pending query, or the search would start inside the category.
        browser.state.seeAll(browser.shelf(u"Komedi"_s));
        QCOMPARE(browser.state.category(), u"Komedi"_s);
        QVERIFY(browser.state.searchText().isEmpty());
        QVERIFY(browser.state.query().isEmpty());
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed.last().at(0).toString(), u"Komedi"_s);

        // The category crumb only clears the search.
        browser.state.openCategoryCrumb();
        QCOMPARE(changed.count(), 1);

        // True means the browser used the back action itself. It left the category, and the signal
        // carries an empty value for no category.
        QVERIFY(browser.state.handleBack());
        QCOMPARE(changed.count(), 2);
        QVERIFY(changed.last().at(0).isNull());
        QVERIFY(!browser.state.category());

        // A result group's "Hepsini gör" goes to its category and drops the
        // selected film.
        browser.tapShelfTile(u"Sessiz Yol"_s);
        browser.state.voiceResult(u"son"_s);
        QCOMPARE(browser.state.mode(), CatalogBrowserState::GroupedSearch);
        // The name is copied before seeAll, because opening the category rebuilds the shelves it
        // was read from.
        const QString group = browser.state.shelves()->shelves().first().category;
        browser.state.seeAll(0);
        QCOMPARE(browser.state.category(), group);
        QVERIFY(browser.state.selectedVodId().isEmpty());
        QCOMPARE(changed.count(), 3);

        // "Kategorisine git" on a tile of a search.
        Browser wide({ .kind = kMovie, .desktop = true });
        QSignalSpy wideChanged(&wide.state, &CatalogBrowserState::categoryChanged);
        wide.state.voiceResult(u"mektup"_s);
        // In the wide layout the result is a tile of the flat grid, so the category comes from the
        // item itself: Son Mektup leads to Dram Filmleri.
        wide.state.openTileLocation(wide.gridRow(u"Son Mektup"_s));
        QCOMPARE(wide.state.category(), u"Dram Filmleri"_s);
        QCOMPARE(wideChanged.count(), 1);
    }

    void hidingTheShownCategoryTellsTheHome()
    {
        Browser browser({ .kind = kMovie, .desktop = true, .initial = u"Aksiyon"_s });
        QSignalSpy changed(&browser.state, &CatalogBrowserState::categoryChanged);
        // The first list is the order, the second the hidden categories, both written as
        // kind|category. Komedi is not the open category, so nothing happens to the browser's own.
        await(browser.collections().setHomeLayout({}, { u"movie|Komedi"_s }));
        QCOMPARE(browser.state.category(), u"Aksiyon"_s);
        QCOMPARE(changed.count(), 0);

        // Each call sets the complete layout, so Komedi has to be named again to stay hidden. Of
        // 16 films, 5 in Komedi and 6 in Aksiyon drop out, which leaves 5.
        await(browser.collections().setHomeLayout({}, { u"movie|Komedi"_s, u"movie|Aksiyon"_s }));
        QVERIFY(!browser.state.category());
        QCOMPARE(changed.count(), 1);
        QVERIFY(changed.last().at(0).isNull());
        // The section's scope now leaves both hidden categories out.
        QCOMPARE(browser.state.count(), 5);
    }

    void wideScopeFollowsTheStoredOrder()
    {
        Browser browser({ .kind = kMovie, .desktop = true });
        QCOMPARE(browser.gridTitles().first(), u"Kara Şimşek"_s);
        // The named categories come first in the stored order, and films keep their catalogue
        // order inside a category. Belgesel gives two films, then Komedi begins with Bizim Aile.
        await(browser.collections().setHomeLayout({ u"movie|Belgesel"_s, u"movie|Komedi"_s }, {}));
        QCOMPARE(browser.gridTitles().mid(0, 3),
            (QStringList{ u"Deniz Feneri"_s, u"Dağların Sesi"_s, u"Bizim Aile"_s }));
    }

    void shelvesFollowOrderHiddenAndGrouping()
    {
        Browser browser({ .kind = kSeries });
        QCOMPARE(browser.shelfTitles(), (QStringList{ u"Aksiyon Dizileri"_s, u"Dram"_s }));
        const CatalogTileModel *dram = browser.state.shelves()->shelves().at(1).tiles;
        // Thirteen episodes become three tiles, and each subtitle gives the number of episodes
        // behind its tile.
        QCOMPARE(dram->count(), 3);
        QCOMPARE(dram->subtitleAt(0), u"6 bölüm"_s);
        QCOMPARE(dram->subtitleAt(1), u"5 bölüm"_s);
        QCOMPARE(dram->subtitleAt(2), u"2 bölüm"_s);
        QCOMPARE(dram->keyAt(0).left(12), u"shelf-entry-"_s);

        await(browser.collections().setHomeLayout({ u"series|Dram"_s }, {}));
        QCOMPARE(browser.shelfTitles(), (QStringList{ u"Dram"_s, u"Aksiyon Dizileri"_s }));
        // Dram is both ordered and hidden, and hidden wins. The count text drops to 1 category but
        // still counts all 16 episodes of the section.
        await(browser.collections().setHomeLayout({ u"series|Dram"_s }, { u"series|Dram"_s }));
        QCOMPARE(browser.shelfTitles(), (QStringList{ u"Aksiyon Dizileri"_s }));
        QCOMPARE(browser.state.countLine(), u"1 kategori • 16 içerik"_s);

        // An episode query turns grouping off in the result groups.
        browser.state.voiceResult(u"kara s01e02"_s);
        // Dram is still hidden as a shelf, yet a search finds its episodes. Five separate tiles
        // show that they are not grouped, since the category has only three productions.
        QCOMPARE(browser.state.shelves()->shelves().first().tiles->count(), 5);
        QCOMPARE(browser.state.shelves()->shelves().first().title, u"Dram (5)"_s);
    }

    void ratingSortOrdersTilesAndFolders()
    {
        Browser films({ .kind = kMovie, .initial = u"Aksiyon"_s });
        // The order follows the ratings 9.0, 8.4, 7.1, 6.2 and 5.5. The unrated film comes last.
        films.state.setRatingSort(int(RatingSort::Highest));
        QCOMPARE(films.gridTitles(),
            (QStringList{ u"Sınır Ötesi"_s, u"Son Kale"_s, u"Kara Şimşek"_s, u"Çelik Yumruk"_s,
                u"Hızlı Takip"_s, u"Gece Operasyonu"_s }));

        Browser series({ .kind = kSeries, .initial = u"Dram"_s });
        // Without a rating sort the folders do not follow the shelf's order, which starts with
        // Kara Sevda.
        QCOMPARE(
            series.gridTitles(), (QStringList{ u"Dram"_s, u"Kara Sevda"_s, u"Yalı Çapkını"_s }));
        // The production named "Dram" keeps its own rating, not the best of
        // its category.
        series.state.setRatingSort(int(RatingSort::Highest));
        QCOMPARE(
            series.gridTitles(), (QStringList{ u"Yalı Çapkını"_s, u"Kara Sevda"_s, u"Dram"_s }));
        // The ratings are 5 for Dram, 6 for Kara Sevda and 7 for Yalı Çapkını, so the lowest sort
        // gives the exact reverse of the highest.
        series.state.setRatingSort(int(RatingSort::Lowest));
        QCOMPARE(
            series.gridTitles(), (QStringList{ u"Dram"_s, u"Kara Sevda"_s, u"Yalı Çapkını"_s }));

        // A folder previews its production.
        series.state.activateTile(series.gridRow(u"Kara Sevda"_s));
        QCOMPARE(series.state.previewItem().title(), u"Kara Sevda"_s);
        // Kara Sevda is in row 1 under the lowest sort. A folder's subtitle counts items, where
        // the shelf tile for the same production counts episodes.
        QCOMPARE(series.state.grid()->subtitleAt(1), u"6 içerik"_s);
    }

    void typingAppliesTheSearchOnceAfterAPause()
    {
        Browser browser({ .kind = kMovie, .desktop = true });
        QSignalSpy top(&browser.state, &CatalogBrowserState::scrollToTopRequested);
        for (const QString &text : { u"s"_s, u"so"_s, u"son"_s })
            browser.state.setSearchText(text);
        // Three changes have been typed, but no search has run yet, so the grid still holds all 16
        // films.
        QVERIFY(browser.state.query().isEmpty());
        QCOMPARE(browser.state.count(), 16);
        QTRY_COMPARE(browser.state.query(), u"son"_s);
        // A single scroll shows that the three changes led to one search and not three.
        QCOMPARE(top.count(), 1);
        QCOMPARE(browser.gridTitles(), (QStringList{ u"Son Kale"_s, u"Son Mektup"_s }));

        // Enter or the arrow applies at once.
        browser.state.setSearchText(u"son kale"_s);
        // Skips the pause, so the query can be checked on the next line without waiting.
        browser.state.applySearch();
        QCOMPARE(browser.state.query(), u"son kale"_s);
        QCOMPARE(browser.gridTitles().first(), u"Son Kale"_s);
    }

    void prefetchIsBoundedPerBuild()
    {
        Browser browser({ .kind = kMovie, .desktop = true });
        QSignalSpy prefetch(&browser.state, &CatalogBrowserState::prefetchRequested);
        // The grid holds 16 films, but one build asks for 8 of them. The requests arrive later,
        // through the event loop, hence the waiting comparison.
        QTRY_COMPARE(prefetch.count(), 8);
        browser.state.setRatingSort(int(RatingSort::Highest));
        // The new sort order builds the grid again and adds 8 more requests, 16 in all.
        QTRY_COMPARE(prefetch.count(), 16);
        browser.state.setRatingSort(int(RatingSort::Lowest));
        // Nothing more may come after the third build. That cannot be waited for as a condition,
        // so the event loop runs for a short fixed time before the count is compared.
        QTest::qWait(20);
        QCOMPARE(prefetch.count(), 16);
    }

    void largeCataloguesShowOnlyTheNewestAnswer()
    {
        // From the background threshold on, results are computed on the
        // thread pool and arrive together with the mode and counts.
        const QList<MediaContent> items
            = vexa::test::generateCatalog(int(kBackgroundIndexThreshold) + 1000, 7);
        // Held by pointer so that the test can destroy the browser at a chosen moment, while an
        // answer is still being computed.
        auto browser
            = std::make_unique<Browser>(Browser::Shape{ .kind = kMovie, .desktop = true }, items);
        CatalogBrowserState &state = browser->state;
        const CatalogIndex &index = browser->catalog.index();
        // Works out the expected count directly from the index, on this thread and without the
        // state under test.
        const auto matches = [&](const QString &query) {
            return int(index.search(query, index.entriesForKind(MediaKind::Movie)).size());
        };
        // Even the first build runs in the background here, so the test waits for it before it
        // records anything.
        QTRY_COMPARE(state.count(), int(index.countForKind(MediaKind::Movie)));
        const int stale = matches(u"gece"_s);
        const int wanted = matches(u"kalp"_s);
        // The two queries must have different counts, or the list of shown counts could not tell
        // an overtaken answer from the wanted one.
        QVERIFY(stale > 0 && wanted > 0 && stale != wanted);

        QList<int> shown;
        QList<bool> searchingAtScroll;
        // Notes the count at each change, so that a wrong answer shown for only a moment is caught
        // too.
        connect(&state, &CatalogBrowserState::changed, this, [&] { shown.append(state.count()); });
        connect(&state, &CatalogBrowserState::scrollToTopRequested, this,
            [&] { searchingAtScroll.append(state.searching()); });
        // The workers are held until both requests are made: on a loaded
        // machine the first answer could otherwise be ready before its
        // request returns.
        QSemaphore gate;
        // One blocked task for each thread of the pool leaves none free, so neither search can
        // start before the gate opens.
        const int workers = QThreadPool::globalInstance()->maxThreadCount();
        for (int i = 0; i < workers; ++i)
            QThreadPool::globalInstance()->start([&gate] { gate.acquire(); });
        state.setSearchText(u"gece"_s);
        state.applySearch();
        // The request has been made, but the visible state stays as it was until an answer
        // arrives.
        QVERIFY(!state.searching());
        state.setSearchText(u"kalp"_s);
        state.applySearch();
        // Releases as many permits as there are blocked tasks. With fewer, some pool threads would
        // stay blocked for good.
        gate.release(workers);
        QTRY_VERIFY(state.searching());
        QCOMPARE(state.count(), wanted);
        QCOMPARE(state.grid()->count(), wanted);
        // Gives a late answer for the first query time to be delivered before the recorded counts
        // are examined.
        QTest::qWait(50);
        QVERIFY2(!shown.contains(stale), "an overtaken answer was shown");
        // The view returns to the top once the answer replaced the grid.
        QCOMPARE(searchingAtScroll.last(), true);

        // A browser closed while its answer is being computed drops it.
        state.clearSearch();
        // The event loop runs on afterwards, so an answer still on its way would be delivered now,
        // with the state already destroyed.
        browser.reset();
        QTest::qWait(100);
    }

    void savedListFollowsANewIndex()
    {
        Browser browser({ .kind = -1, .savedOnly = true });
        browser.state.activateTile(browser.gridRow(u"Son Kale"_s));
        // The first 20 items are the 8 channels and 12 films. Son Kale is the tenth, so it is
        // still in the new catalogue and its selection has to survive the new index.
        const QList<MediaContent> smaller = vexa::test::browsingCatalogue().mid(0, 20);
        vexa::test::fillCatalog(browser.catalog, smaller);
        QCOMPARE(browser.state.count(), 20);
        QCOMPARE(browser.state.countLine(), u"20 kayıtlı içerik"_s);
        QVERIFY(!browser.state.selectedVodId().isEmpty());
    }
};

QTEST_MAIN(BrowserStateTest)
#include "browser_state_test.moc"
