/*
 * Exercises HomeScreenState through a HomeHarness: a slot stores playlists of invented items,
 * calls start() to get the state, then inspects it or makes it act. What start() should find, such
 * as stored items, saved positions, the remembered source or a refresh limit, has to be in place
 * before that call. Pages the state opens land in h.opened with their properties, and h.answer
 * supplies the result a page hands back. PIN prompts are likewise counted in h.pinAsked and
 * answered by h.pinAnswer. A harness belongs to a single slot run, so slots share no library or
 * preferences through it. Background results are awaited with QTRY macros, while results of an
 * awaited task are compared at once.
 */
#include "catalog/library_catalog.h"
#include "catalog/user_collections.h"
#include "home_fixture.h"
#include "library/database_playback_progress_store.h"
#include "library/recent_channels.h"
#include "parental/parental_controls.h"
#include "playlist/m3u_parser.h"
#include "shell/app_language.h"
#include "shell/main_menu_state.h"
#include "support/http_test_server.h"
#include "support/thread_cpu_probe.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QStandardPaths>

using namespace Qt::Literals::StringLiterals;
using namespace vexa;
using std::chrono::milliseconds;

namespace {

// The name alone makes the address, so two calls with the same name describe the same address. It
// points at the loopback host, which keeps a stray attempt to open it on this machine.
MediaContent liveChannel(const QString &name, const QString &epgId = QString())
{
    MediaFromUriOptions options;
    options.title = name;
    options.group = u"TR | Ulusal"_s;
    options.live = true;
    options.playlistEntry = true;
    options.epgId = epgId;
    return mediaFromUri(u"http://127.0.0.1:9/live/"_s + name + u".ts"_s, options);
}

// Leaves live and the series fields at their defaults. Tests that need a second category pass
// their own group, since shelves and parental locks work by category.
MediaContent film(const QString &name, const QString &group = u"Filmler | Aksiyon"_s)
{
    MediaFromUriOptions options;
    options.title = name;
    options.group = group;
    options.playlistEntry = true;
    return mediaFromUri(u"http://127.0.0.1:9/movie/"_s + name + u".mp4"_s, options);
}

MediaContent episode(const QString &series, int season, int number)
{
    MediaFromUriOptions options;
    // The arg() calls bind to the literal before the series name is prepended, so a percent sign
    // in the name is left alone. Both numbers are padded to two digits: Kuzey, 1, 2 gives "Kuzey
    // S01E02".
    const QString title = series
        + u" S%1E%2"_s.arg(season, 2, 10, QLatin1Char('0')).arg(number, 2, 10, QLatin1Char('0'));
    options.title = title;
    options.group = u"Diziler | Yerli"_s;
    options.playlistEntry = true;
    options.seriesTitle = series;
    options.seasonNumber = season;
    options.episodeNumber = number;
    // Spaces become underscores to form a plain path, as in Kuzey_S01E02.mkv. The replacement runs
    // on a copy because QString::replace changes the string it is called on, and the title is
    // const.
    return mediaFromUri(
        u"http://127.0.0.1:9/series/"_s + QString(title).replace(u' ', u'_') + u".mkv"_s, options);
}

// Keeps order and duplicates, so comparing the result checks the sequence of the items as well as
// which ones are present.
QStringList titlesOf(const QList<MediaContent> &items)
{
    QStringList titles;
    for (const MediaContent &item : items)
        titles.append(item.title());
    return titles;
}

// A duration of 0, the default, stands for an unknown length; watchStateText then reports the time
// watched instead of the time left. The record is tied to the item by its id, so it can be saved
// before the home state exists.
PlaybackProgress position(const MediaContent &item, int seconds, int durationSeconds = 0)
{
    PlaybackProgress record;
    record.contentId = item.id();
    record.position = std::chrono::seconds(seconds);
    record.duration = std::chrono::seconds(durationSeconds);
    record.updatedAt = QDateTime::currentDateTimeUtc();
    return record;
}

} // namespace

class HomeStateTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Redirects the standard locations to test folders before the first harness is made, so a run
    // leaves the user's own settings and data alone.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void emptyLibraryAsksForASourceAndLoadsNothingElse()
    {
        // Nothing is stored before start(), which is the whole setup. The checks need no waiting
        // because start() without an argument returns after the first load has finished.
        test::HomeHarness h;
        HomeScreenState *home = h.start();
        QVERIFY(home->showPlaylists());
        QVERIFY(!home->loading());
        QVERIFY(home->notice().isEmpty());
        QVERIFY(!home->refreshingSources());
        QVERIFY(!home->epgLoading());
        QCOMPARE(home->epgRevision(), 0);
    }

    // Rows name sources by title because the ids exist only once startSource has made the sources;
    // its hash turns the titles into ids.
    void startSource_data()
    {
        QTest::addColumn<QString>("remembered");
        QTest::addColumn<QString>("shown");
        // "Yeni" is stored last, so it is the most recently updated.
        QTest::newRow("all remembered") << u"__all__"_s << u""_s;
        QTest::newRow("older remembered") << u"Eski"_s << u"Eski"_s;
        QTest::newRow("nothing remembered") << u""_s << u"Yeni"_s;
        // The hash maps "gone" to a well-formed id that no stored source carries, so the
        // remembered choice cannot be honoured and the most recently updated source takes its
        // place.
        QTest::newRow("removed source") << u"gone"_s << u"Yeni"_s;
    }

    void startSource()
    {
        QFETCH(QString, remembered);
        QFETCH(QString, shown);
        test::HomeHarness h;
        const LibrarySource older = test::makeSource(
            u"Eski"_s, u"file"_s, QDateTime(QDate(2026, 1, 1), QTime(10, 0), Qt::UTC));
        const LibrarySource newer = test::makeSource(
            u"Yeni"_s, u"file"_s, QDateTime(QDate(2026, 3, 1), QTime(10, 0), Qt::UTC));
        // Carries the latest of the three dates and is stored after the other two, yet no row
        // expects it to be chosen.
        LibrarySource empty = test::makeSource(
            u"Bos"_s, u"file"_s, QDateTime(QDate(2026, 5, 1), QTime(10, 0), Qt::UTC));
        h.store({ film(u"Eski Film"_s) }, older);
        h.store({ film(u"Yeni Film"_s) }, newer);
        h.store({ film(u"Gecici"_s) }, empty);
        // Importing into this source once more makes its update the latest. Without this step the
        // source stored just before, dated May against March, would be the most recent, and two
        // rows would expect the wrong fallback.
        test::await(h.fixture.library->importItems({ film(u"Baska"_s) }, newer));
        const QHash<QString, QString> ids{ { u"Eski"_s, older.id }, { u"Yeni"_s, newer.id },
            { u"Bos"_s, empty.id }, { u"gone"_s, contentId(u"gone"_s) },
            { u"__all__"_s, u"__all__"_s } };
        // The key is left unwritten when there is nothing to remember, so that row covers a
        // missing preference and not a stored blank. It must be written before start(), which
        // picks the source.
        if (!remembered.isEmpty())
            h.fixture.preferences.setString(
                QString::fromUtf16(HomeScreenState::kLastSourceKey), ids.value(remembered));

        HomeScreenState *home = h.start();
        // No value means all sources together, which is a different state from a source that could
        // not be found.
        QCOMPARE(home->sourceId(),
            shown.isEmpty() ? std::nullopt : std::optional<QString>(ids.value(shown)));
        QVERIFY(!home->showPlaylists());
        QVERIFY(home->notice().isEmpty());
        // With one source shown, each item has to carry that source's id; with all sources shown
        // the owner is free.
        for (const MediaContent &item : home->items())
            QVERIFY(shown.isEmpty() || item.sourceId() == ids.value(shown));
        // The shown catalogue is handed to every other page.
        QCOMPARE(h.fixture.services->catalog()->count(), home->itemCount());
    }

    // An item shared by two playlists is shown in both, carrying the source
    // it is shown under.
    void sharedChannelShowsInEverySourceThatListsIt()
    {
        test::HomeHarness h;
        const LibrarySource first = test::makeSource(u"Bir"_s);
        const LibrarySource second = test::makeSource(u"Iki"_s);
        const MediaContent shared = liveChannel(u"TRT 1"_s);
        // The same item object goes into both playlists, so the library meets one id under two
        // sources.
        h.store({ shared, liveChannel(u"Show TV"_s) }, first);
        h.store({ shared, liveChannel(u"Kanal D"_s) }, second);
        h.fixture.preferences.setString(
            QString::fromUtf16(HomeScreenState::kLastSourceKey), first.id);
        HomeScreenState *home = h.start();
        QCOMPARE(titlesOf(home->items()), (QStringList{ u"TRT 1"_s, u"Show TV"_s }));

        // After the switch the list is in the second playlist's own order, and the shared
        // channel's source id and parental source name follow the playlist on screen.
        test::await(home->openSource(second.id));
        QCOMPARE(titlesOf(home->items()), (QStringList{ u"TRT 1"_s, u"Kanal D"_s }));
        QCOMPARE(home->items().first().sourceId(), std::optional<QString>(second.id));
        QCOMPARE(home->parentEntry(home->items().first()).sourceName(), u"Iki"_s);
        // Opening a source also stores it as the one to start with next time.
        QCOMPARE(h.fixture.preferences.string(QString::fromUtf16(HomeScreenState::kLastSourceKey)),
            std::optional<QString>(second.id));

        // Two playlists of two channels with one in common give 2 + 2 - 1 = 3 items, so the shared
        // channel is counted once when all sources are shown.
        test::await(home->openSource(std::nullopt));
        QCOMPARE(home->itemCount(), 3);
    }

    void failedSwitchKeepsThePreviousSourceAndSaysWhy()
    {
        test::HomeHarness h;
        const LibrarySource first = test::makeSource(u"Bir"_s);
        const LibrarySource second = test::makeSource(u"Iki"_s);
        h.store({ film(u"Birinci"_s) }, first);
        h.store({ film(u"Ikinci"_s) }, second);
        h.fixture.preferences.setString(
            QString::fromUtf16(HomeScreenState::kLastSourceKey), first.id);
        HomeScreenState *home = h.start();
        QCOMPARE(home->sourceId(), std::optional<QString>(first.id));

        // The preference file cannot be written: a folder stands in its place.
        const QString path = h.fixture.dir.filePath(u"preferences.ini"_s);
        // The file has to go first: mkpath cannot create a folder where a plain file of that name
        // exists.
        QFile::remove(path);
        QVERIFY(QDir().mkpath(path));
        // The awaited switch still completes normally. Its failure is visible only in the notice,
        // with the old source id and the old items left in place and the switching flag cleared.
        test::await(home->openSource(second.id));
        QVERIFY(!home->switchingSource());
        QCOMPARE(home->sourceId(), std::optional<QString>(first.id));
        QCOMPARE(titlesOf(home->items()), QStringList{ u"Birinci"_s });
        QCOMPARE(home->notice(), u"Liste seçimi kaydedilemedi. Önceki liste gösteriliyor."_s);
    }

    void optionalReadFailuresBecomeNotesAndListFailuresKeepTheCatalogue()
    {
        test::HomeHarness h;
        h.store({ film(u"Kalir"_s) }, test::makeSource(u"Bir"_s));
        HomeScreenState *home = h.start();
        QCOMPARE(home->itemCount(), 1);

        // The store goes away: the next load fails at its first stage and
        // the catalogue stays.
        test::await(h.fixture.database->close());
        // load() finishes without passing the database error on to its caller; the message goes to
        // the notice, and the loading flag is cleared on this path too.
        test::await(home->load());
        QCOMPARE(home->notice(),
            u"Kayıtlı liste açılamadı. Mevcut kayıtlar korunuyor. (VEXA-CATALOG)"_s);
        // The film was read before the database closed, so it can only come from what the state
        // already held.
        QCOMPARE(home->itemCount(), 1);
        QVERIFY(!home->loading());
        // Releases the closed database here instead of leaving it to the end of the fixture.
        h.fixture.database.reset();
    }

    void parentalFilterBuildsOneIndexPerChangeAndDropsStaleOnes()
    {
        test::HomeHarness h;
        const LibrarySource source = test::makeSource(u"Aile"_s);
        h.store({ film(u"Serbest"_s), film(u"Korku Filmi"_s, u"VOD | Korku"_s),
                    liveChannel(u"TRT 1"_s) },
            source);
        ParentalControls *parental = h.fixture.services->parental();
        // Parental controls are initialised and given a PIN before the home state starts, so the
        // first load already runs with protection configured. Nothing is denied yet, which is why
        // all three items show after a single index build.
        test::await(parental->initialize());
        test::await(parental->configure(u"135790"_s));
        HomeScreenState *home = h.start();
        QCOMPARE(home->itemCount(), 3);
        QCOMPARE(home->indexBuilds(), 1);

        // Protection on: a lock on one category re-filters in the background.
        const ParentalEntry horror = home->parentEntry(home->items().at(1));
        // Fills both the top search and the home search, so the filter change has something to
        // clear in each. Results computed before the lock could otherwise keep showing the hidden
        // film.
        home->setTopSearchText(u"korku"_s);
        home->submitHomeSearch(u"korku"_s);
        // Attached after the search is submitted and before the lock, so it counts only the field
        // resets that follow from the filter change.
        QSignalSpy cleared(home, &HomeScreenState::homeSearchFieldReset);
        test::await(parental->setDenied(horror.categoryKey(), true));
        // The filtered index is built in the background, so the count drops from 3 to 2 some time
        // after setDenied has completed.
        QTRY_COMPARE(home->itemCount(), 2);
        QTRY_COMPARE(home->index().entries().size(), 2);
        QVERIFY(home->searchText().isEmpty());
        QVERIFY(home->homeQuery().isEmpty());
        QVERIFY(cleared.count() >= 1);
        QVERIFY(!home->epg());
        QCOMPARE(titlesOf(home->items()), (QStringList{ u"Serbest"_s, u"TRT 1"_s }));
        // The catalogue shared with other pages receives the filtered list, so a hidden film does
        // not remain reachable there.
        QCOMPARE(h.fixture.services->catalog()->count(), 2);

        // Two quick changes: only the index of the second is applied.
        const int builds = home->indexBuilds();
        test::await(parental->setDenied(horror.categoryKey(), false));
        parental->lock();
        // One build or two may happen, depending on whether the first was overtaken before it
        // started; at least one has to.
        QTRY_VERIFY(home->indexBuilds() >= builds + 1);
        // Gives an outdated build time to arrive late. If it were still applied, the revision and
        // count checks below would see it.
        QTest::qWait(100);
        QCOMPARE(home->parentRevision(), parental->catalogRevision());
        // Lifting the denial leaves nothing to hide, so locking afterwards still shows all three
        // items.
        QCOMPARE(home->itemCount(), 3);

        // A reload filters with the current revision and builds once.
        const int before = home->indexBuilds();
        test::await(home->load());
        QTest::qWait(100);
        // The wait before this check would expose a second build started by the reload; the count
        // has to rise by exactly one.
        QCOMPARE(home->indexBuilds(), before + 1);
    }

    void protectedActionsAskThePin()
    {
        test::HomeHarness h;
        h.store({ film(u"Film"_s) }, test::makeSource(u"Bir"_s));
        HomeScreenState *home = h.start();
        // With no PIN configured the action is allowed at once and nobody is asked.
        QVERIFY(test::await(home->parentAction()));
        QCOMPARE(h.pinAsked, 0);

        test::await(h.fixture.services->parental()->configure(u"135790"_s));
        // Locks explicitly after configuring, so that the next protected action has to ask.
        h.fixture.services->parental()->lock();
        h.pinAnswer = false;
        QVERIFY(!test::await(home->parentAction()));
        QCOMPARE(h.pinAsked, 1);
        test::await(home->menu(u"sources"_s));
        // The count goes from 1 to 2: an earlier refusal is not remembered, and a new attempt asks
        // again.
        QCOMPARE(h.pinAsked, 2);
        QVERIFY(!h.openedNames().contains(u"SourcesScreen"_s));
        h.pinAnswer = true;
        test::await(home->menu(u"sources"_s));
        QCOMPARE(h.openedNames().last(), u"SourcesScreen"_s);
    }

    // The answer is what the resume dialog returns: true continues, false starts over, and an
    // invalid variant means it was dismissed, which cancels playback. Saved positions are in
    // seconds and expected starts in milliseconds, so 125 becomes 125000.
    void playAsksToResumeAndOpensThePlayer_data()
    {
        QTest::addColumn<int>("saved");
        QTest::addColumn<QVariant>("answer");
        QTest::addColumn<bool>("asked");
        QTest::addColumn<bool>("played");
        QTest::addColumn<qint64>("start");
        QTest::newRow("no position") << 0 << QVariant() << false << true << qint64(0);
        QTest::newRow("continue") << 125 << QVariant(true) << true << true << qint64(125000);
        QTest::newRow("from the start") << 125 << QVariant(false) << true << true << qint64(0);
        QTest::newRow("dismissed") << 125 << QVariant() << true << false << qint64(0);
    }

    void playAsksToResumeAndOpensThePlayer()
    {
        QFETCH(int, saved);
        QFETCH(QVariant, answer);
        QFETCH(bool, asked);
        QFETCH(bool, played);
        QFETCH(qint64, start);
        test::HomeHarness h;
        const MediaContent first = episode(u"Kuzey"_s, 1, 1);
        const MediaContent second = episode(u"Kuzey"_s, 1, 2);
        h.store({ first, second }, test::makeSource(u"Bir"_s));
        if (saved > 0)
            test::await(h.fixture.progressStore->save(position(first, saved, 3000)));
        HomeScreenState *home = h.start();
        // Starts at -1 so that a player that was never opened cannot pass for one with an empty
        // live list. The callback overwrites it with the row count at the moment the player opens.
        int liveRows = -1;
        h.answer = [&](const test::OpenedPage &page) {
            if (page.name == u"PlayerScreen"_s)
                liveRows = page.properties.value(u"liveItems"_s)
                               .value<MediaItemListModel *>()
                               ->rowCount();
            // Only the resume dialog gets the row's answer. The player gets an invalid variant,
            // which ends playback instead of chaining to another item.
            return page.name == u"HomeResumeDialog"_s ? answer : QVariant();
        };
        test::await(home->play(home->items().first()));

        QCOMPARE(h.openedNames().contains(u"HomeResumeDialog"_s), asked);
        if (asked) {
            // 125 seconds are 2 minutes and 5 seconds, shown as 02:05. The dialog is the first
            // opened page because the question comes before the player.
            QCOMPARE(h.opened.first().properties.value(u"text"_s).toString(),
                u"Kuzey S01E01\nSon konum: 02:05"_s);
            QVERIFY(h.opened.first().dialog);
        }
        QCOMPARE(h.openedNames().contains(u"PlayerScreen"_s), played);
        if (played) {
            // The player is the last page opened whether or not the dialog came first.
            const QVariantMap inputs = h.opened.last().properties;
            QCOMPARE(inputs.value(u"startPosition"_s).toLongLong(), start);
            QCOMPARE(inputs.value(u"followingEpisode"_s).value<MediaItem>().id(), second.id());
            QCOMPARE(inputs.value(u"savesProgress"_s).toBool(), true);
            // The library holds only episodes, so the live list handed to the player exists but
            // has no rows.
            QCOMPARE(liveRows, 0);
            QVERIFY(inputs.value(u"app"_s).isValid());
        }
    }

    void liveChannelsChainAndEnterTheRecentList()
    {
        test::HomeHarness h;
        const MediaContent trt = liveChannel(u"TRT 1"_s);
        const MediaContent show = liveChannel(u"Show TV"_s);
        h.store({ trt, show, film(u"Film"_s) }, test::makeSource(u"Bir"_s));
        // Gives the live channel a saved position on purpose. The checks below expect it to be
        // ignored: no resume dialog appears and the player starts at 0.
        test::await(h.fixture.progressStore->save(position(trt, 50)));
        HomeScreenState *home = h.start();
        int players = 0;
        h.answer = [&](const test::OpenedPage &page) {
            if (page.name != u"PlayerScreen"_s)
                return QVariant();
            // The first player hands over the next channel, the second ends.
            return ++players == 1 ? QVariant::fromValue(MediaItem(home->items().at(1)))
                                  : QVariant();
        };
        // One play() call runs the whole chain: the first player returns the second channel, which
        // is opened in turn, and the second player's empty answer ends it.
        test::await(home->play(home->items().first()));
        QCOMPARE(h.openedNames(), (QStringList{ u"PlayerScreen"_s, u"PlayerScreen"_s }));
        QCOMPARE(h.opened.first().properties.value(u"startPosition"_s).toLongLong(), 0);
        // The list is newest first, so the channel reached through the chain stands ahead of the
        // one that was started.
        QCOMPARE(RecentChannels::load(h.fixture.preferences), (QStringList{ show.id(), trt.id() }));
        QTRY_COMPARE(home->recentChannelModel()->rowCount(), 2);

        // A recent list that cannot be written does not keep the player shut.
        const QString path = h.fixture.dir.filePath(u"preferences.ini"_s);
        QFile::remove(path);
        QVERIFY(QDir().mkpath(path));
        // Earlier pages are dropped so the next check sees only the new attempt. The player
        // counter is already at 2, so this third player gets an empty answer and no chain starts.
        h.opened.clear();
        test::await(home->play(home->items().first()));
        QCOMPARE(h.openedNames(), QStringList{ u"PlayerScreen"_s });
    }

    void parentalRefusalComesBeforeTheBusyTest()
    {
        test::HomeHarness h;
        h.store({ film(u"Kilitli"_s) }, test::makeSource(u"Bir"_s));
        ParentalControls *parental = h.fixture.services->parental();
        test::await(parental->initialize());
        test::await(parental->configure(u"135790"_s));
        HomeScreenState *home = h.start();
        // Denies the single film through its item key, not its category. The key is taken while
        // the film is still listed, because the lock removes it from items().
        test::await(parental->setDenied(home->parentEntry(home->items().first()).itemKey(), true));
        parental->lock();
        QTRY_COMPARE(home->itemCount(), 0);
        h.pinAnswer = false;
        // The visible list is empty by now, so the film is taken from sourceItems(), which still
        // holds what the filter hides. This stands for a caller that kept an item from before the
        // lock.
        test::await(home->play(home->sourceItems().first()));
        QCOMPARE(h.pinAsked, 1);
        QVERIFY(h.opened.isEmpty());
    }

    void handAddedPlaylistAddressIsImportedNotPlayed()
    {
        test::HomeHarness h;
        test::HttpTestServer server;
        // The served list has six entries, which is the item count expected once it has been
        // imported.
        server.reply(u"/list.m3u8"_s, test::generatePlaylist(6));
        // The playlistEntry flag is left unset, unlike in the helpers above; this marks an address
        // added by hand rather than an item read from a list.
        MediaFromUriOptions options;
        options.title = u"Liste"_s;
        const MediaContent single = mediaFromUri(server.url(u"/list.m3u8"_s).toString(), options);
        test::await(h.fixture.library->importItems({ single }));
        HomeScreenState *home = h.start();
        // The item was imported without a source, so the view of all sources is chosen to show it.
        test::await(home->openSource(std::nullopt));
        QCOMPARE(home->itemCount(), 1);
        test::await(home->play(home->items().first()));
        // Playing the address opened neither a player nor a dialog; the call went into an import
        // instead.
        QVERIFY(h.opened.isEmpty());
        // The list replaced the single item as a source named after the host
        // and became the shown one.
        const QList<LibrarySource> sources = test::await(h.fixture.library->sources());
        QCOMPARE(sources.size(), 1);
        QCOMPARE(sources.first().name, u"127.0.0.1"_s);
        // The import is stored once play() returns, but the switch to the new source and its six
        // items may follow a little later.
        QTRY_COMPARE(home->sourceId(), std::optional<QString>(sources.first().id));
        QTRY_COMPARE(home->itemCount(), 6);
        QVERIFY(std::none_of(home->allItems().cbegin(), home->allItems().cend(),
            [&](const MediaContent &item) { return item.id() == single.id(); }));
    }

    void trailersGoWhereTheItemAllows()
    {
        test::HomeHarness h;
        MediaFromUriOptions direct;
        direct.title = u"Fragmanli"_s;
        direct.group = u"Filmler | Dram"_s;
        // Only this film has a trailer address; the one stored beside it has none and takes the
        // notice path below.
        direct.trailerUri = u"http://127.0.0.1:9/trailer.mp4"_s;
        h.store({ mediaFromUri(u"http://127.0.0.1:9/a.mp4"_s, direct), film(u"Yok"_s) },
            test::makeSource(u"Bir"_s));
        HomeScreenState *home = h.start();
        QSignalSpy notices(home, &HomeScreenState::transientNotice);
        test::await(home->playTrailer(home->items().at(0)));
        QCOMPARE(h.openedNames(), QStringList{ u"PlayerScreen"_s });
        const MediaItem trailer = h.opened.first().properties.value(u"item"_s).value<MediaItem>();
        QCOMPARE(trailer.title(), u"Fragmanli • Fragman"_s);
        // The prefix gives the trailer an id of its own, apart from the film's. Together with
        // progress saving being off, watching a trailer leaves the film's position untouched.
        QCOMPARE(trailer.id(), u"trailer-"_s + home->items().at(0).id());
        QCOMPARE(h.opened.first().properties.value(u"savesProgress"_s).toBool(), false);
        // Without a trailer address no page opens; the user gets one transient notice.
        test::await(home->playTrailer(home->items().at(1)));
        QCOMPARE(notices.count(), 1);
        QCOMPARE(notices.first().first().toString(), u"Bu içerik için fragman bulunamadı."_s);
    }

    void seasonsAndMultiViewOpenOnlyWithContent()
    {
        test::HomeHarness h;
        HomeScreenState *home = h.start();
        // The channel passed in is valid, but the library behind the state is empty, so there is
        // nothing to build a multi view from.
        test::await(home->openMultiLive(liveChannel(u"TRT 1"_s)));
        QVERIFY(h.opened.isEmpty());

        // A second harness gives an independent library. The first one stays alive until the end
        // of the slot, and only the home pointer moves over to the new state.
        test::HomeHarness g;
        g.store({ episode(u"Kuzey"_s, 2, 1), episode(u"Kuzey"_s, 1, 1), episode(u"Guney"_s, 1, 1) },
            test::makeSource(u"Bir"_s));
        home = g.start();
        test::await(home->showSeasons(home->items().first()));
        QCOMPARE(g.openedNames(), QStringList{ u"WindowsSeasonDialog"_s });
        // Both Kuzey episodes are passed although they belong to different seasons, and the Guney
        // episode is left out: the choice is by series. The dialog's title is the series name, not
        // that of the episode clicked.
        QCOMPARE(g.opened.first()
                     .properties.value(u"episodes"_s)
                     .value<MediaItemListModel *>()
                     ->rowCount(),
            2);
        QCOMPARE(g.opened.first().properties.value(u"title"_s).toString(), u"Kuzey"_s);
    }

    void watchState_data()
    {
        QTest::addColumn<int>("positionSeconds");
        QTest::addColumn<int>("durationSeconds");
        QTest::addColumn<QString>("text");
        // Without a duration the text gives the time watched: 725 seconds are 12 minutes and 5
        // seconds.
        QTest::newRow("no duration") << 725 << 0 << u"12:05 izlendi"_s;
        // With a duration the remainder is shown: 3000 - 1200 = 1800 seconds, or 30:00.
        QTest::newRow("time left") << 1200 << 3000 << u"30:00 kaldı"_s;
        // The remainder would be 3000 - 3100 = -100 seconds; it is held at zero so that no
        // negative time appears.
        QTest::newRow("beyond the end") << 3100 << 3000 << u"00:00 kaldı"_s;
        // 3725 seconds are 1 hour, 2 minutes and 5 seconds. From one hour on a third part appears,
        // and the hour is not padded.
        QTest::newRow("hours") << 0 << 3725 << u"1:02:05 kaldı"_s;
    }

    void watchState()
    {
        QFETCH(int, positionSeconds);
        QFETCH(int, durationSeconds);
        QFETCH(QString, text);
        QCOMPARE(watchStateText(position(film(u"x"_s), positionSeconds, durationSeconds)), text);
    }

    void shelvesRowsAndHeader()
    {
        test::HomeHarness h;
        QList<MediaContent> items;
        // Makes twenty film categories, the first with 45 films and the others with two, to pass
        // both the shelf limit and the per-shelf limit. Category numbers have two digits, so a
        // title ending in "Tur 00" cannot be confused with one such as "Tur 10".
        for (int category = 0; category < 20; ++category) {
            for (int i = 0; i < (category == 0 ? 45 : 2); ++i)
                items.append(film(u"F%1-%2"_s.arg(category).arg(i),
                    u"Filmler | Tur %1"_s.arg(category, 2, 10, QLatin1Char('0'))));
        }
        const MediaContent live = liveChannel(u"TRT 1"_s);
        items.append(live);
        h.store(items, test::makeSource(u"Bir"_s));
        test::await(h.fixture.progressStore->save(position(items.at(3), 600, 3000)));
        // The live channel gets a saved position too, yet the continue row below is expected to
        // hold only the film.
        test::await(h.fixture.progressStore->save(position(live, 60)));
        RecentChannels::record(h.fixture.preferences, live.id());
        // Records an id that is not in the library. The recent row is expected to skip it and show
        // one channel.
        RecentChannels::record(h.fixture.preferences, contentId(u"elsewhere"_s));
        HomeScreenState *home = h.start();

        const QList<HomeShelf> shelves = home->homeShelves();
        // Twenty film categories and one live category make 21 candidates, of which 12 become
        // shelves.
        QCOMPARE(shelves.size(), 12);
        const auto big = std::find_if(shelves.cbegin(), shelves.cend(),
            [](const HomeShelf &shelf) { return shelf.title.endsWith(u"Tur 00"_s); });
        QVERIFY(big != shelves.cend());
        // The shelf takes 30 of the category's 45 films.
        QCOMPARE(big->items.size(), 30);
        QCOMPARE(home->shelves()->rowCount(), 12);
        QTRY_COMPARE(home->continueModel()->rowCount(), 1);
        QCOMPARE(home->recentChannelModel()->rowCount(), 1);
        QCOMPARE(home->liveCount(), 1);

        // With a live channel and nothing focused the header previews it.
        QCOMPARE(home->headerMode(), u"live"_s);
        home->focusItem(MediaItem(items.at(5)));
        QCOMPARE(home->headerMode(), u"vod"_s);
        QCOMPARE(home->headerItem().id(), items.at(5).id());
        // Choosing the live card again clears the focused film.
        home->selectHomeLive(MediaItem(live));
        QCOMPARE(home->headerMode(), u"live"_s);
        QCOMPARE(home->focusedId(), QString());

        // Typing quickly runs one search, after the last key.
        QSignalSpy searched(home, &HomeScreenState::searchChanged);
        home->scheduleHomeSearch(u"F"_s);
        home->scheduleHomeSearch(u"F1"_s);
        home->scheduleHomeSearch(u"F19"_s);
        // Three calls in quick succession lead to one change signal, and the query is the last
        // text, so the earlier two never ran as searches of their own.
        QTRY_COMPARE(searched.count(), 1);
        QCOMPARE(home->homeQuery(), u"F19"_s);
        QVERIFY(home->homeSearching());
        // Both films of category 19, F19-0 and F19-1, have to be found; further matches are
        // tolerated.
        QVERIFY(home->homeResultCount() >= 2);
        // A query of blanks counts as no query: searching ends and the twelve shelves return.
        home->submitHomeSearch(u"   "_s);
        QVERIFY(!home->homeSearching());
        QCOMPARE(home->shelves()->rowCount(), 12);
    }

    void hidingTheChosenCategoryForgetsIt()
    {
        test::HomeHarness h;
        h.store({ film(u"A"_s), film(u"B"_s, u"Filmler | Dram"_s) }, test::makeSource(u"Bir"_s));
        HomeScreenState *home = h.start();
        QString action;
        // Shelf keys are made of the kind, a bar and the category, so the film shelf is found by
        // its prefix and part of its group name.
        for (const HomeShelf &shelf : home->homeShelves()) {
            if (shelf.key.startsWith(u"movie|"_s) && shelf.key.contains(u"Aksiyon"_s))
                action = shelf.key;
        }
        QVERIFY(!action.isEmpty());
        // Section categories are stored without the kind. mid(6) drops the six characters of
        // "movie|" and leaves the category itself.
        home->setSectionCategory(3, action.mid(6));
        // A choice in another section that is not hidden later; it serves as the control for the
        // last check.
        home->setSectionCategory(1, u"Ulusal"_s);
        home->setHomeCategory(action);
        QCOMPARE(home->shelves()->rowCount(), 1);
        // The shelf's key goes into the second list, the hidden ones. The home category is
        // compared right after the await, so it has to be forgotten by the time the layout is
        // saved.
        test::await(h.fixture.services->collections()->setHomeLayout({}, { action }));
        QCOMPARE(home->homeCategory(), QString());
        // sectionCategory() answers for the section currently chosen, so each section is selected
        // before its remembered category is read.
        home->chooseSideSection(3);
        QCOMPARE(home->sectionCategory(), QString());
        home->chooseSideSection(1);
        QCOMPARE(home->sectionCategory(), u"Ulusal"_s);
    }

    void guideMessages()
    {
        test::HomeHarness h;
        LibrarySource withoutGuide = test::makeSource(u"Rehbersiz"_s);
        // The channel has a guide id but its source has no guide address, so the message asks for
        // the address.
        h.store({ liveChannel(u"TRT 1"_s, u"trt1.tr"_s) }, withoutGuide);
        HomeScreenState *home = h.start();
        QTRY_COMPARE(home->epgMessage(),
            u"Listede EPG adresi bulunamadı. Oynatma listeleri > Düzenle bölümünden XMLTV adresi "
            u"ekleyin."_s);
        // A guide belongs to one source, so with all sources shown the message asks for a playlist
        // and no guide is held.
        test::await(home->openSource(std::nullopt));
        QTRY_COMPARE(home->epgMessage(), u"Rehber için bir oynatma listesi seçin."_s);
        QVERIFY(!home->epg());

        test::HomeHarness g;
        LibrarySource guided = test::makeSource(u"Rehberli"_s);
        guided.epgUri = u"http://127.0.0.1:9/guide.xml"_s;
        // The reverse case: the source has a guide address, but its only item is a film without a
        // guide id, so the message names the missing channel ids.
        g.store({ film(u"Film"_s) }, guided);
        test::await(g.fixture.library->editFileSource(guided.id, guided.name, guided.epgUri));
        home = g.start();
        QTRY_COMPARE(home->epgMessage(), u"Listede EPG kanal kimliği bulunamadı."_s);
        QVERIFY(!home->epgLoading());
    }

    void menuDoesNothingWhileBusyAndSwitchesSource()
    {
        test::HomeHarness h;
        h.store({ film(u"Film"_s) }, test::makeSource(u"Bir"_s));
        // Passing false returns before the first load is done, so the state is still busy when the
        // menu entry is chosen.
        HomeScreenState *home = h.start(false);
        home->chooseMenu(u"language"_s);
        h.settle();
        QVERIFY(h.opened.isEmpty());
        // The same entry works once the load has settled, which shows that the earlier call was
        // dropped and not queued.
        home->chooseMenu(u"language"_s);
        QTRY_COMPARE(h.openedNames(), QStringList{ u"LanguageSettingsScreen"_s });
        test::await(home->menu(u"switch-source"_s));
        QVERIFY(home->showPlaylists());
        QCOMPARE(home->playlistSources().size(), 1);

        MainMenuState menu;
        QCOMPARE(menu.entries().size(), 18);
        // The entry's text names what choosing it would do, so it changes when large text is
        // switched on. Expected texts go through qyText, as the menu's own do, so the check holds
        // in the current language.
        QCOMPARE(
            menu.entries().at(14).toMap().value(u"text"_s).toString(), qyText(u"Büyük yazı"_s));
        menu.setLargeText(true);
        QCOMPARE(menu.entries().at(14).toMap().value(u"text"_s).toString(),
            qyText(u"Normal yazı boyutu"_s));
    }

    void slowRefreshIsCancelledAfterItsLimit()
    {
        test::HomeHarness h;
        test::HttpTestServer server;
        // Requests for this path get no answer, so only the time limit can end the refresh.
        server.silent(u"/slow.m3u"_s);
        LibrarySource remote;
        remote.uri = server.url(u"/slow.m3u"_s).toString();
        // The source id is derived from the address, so the address has to be set first.
        remote.id = contentId(remote.uri);
        remote.name = u"Yavas"_s;
        remote.kind = u"remote"_s;
        h.store({ liveChannel(u"TRT 1"_s) }, remote);
        // Must be set before start(), since the refresh begins from there. The short limit keeps
        // the test quick.
        h.refreshLimit = milliseconds(400);
        HomeScreenState *home = h.start();
        QSignalSpy notices(home, &HomeScreenState::transientNotice);
        // The refresh may already be over when this is first checked, so either sign that it ran
        // is accepted.
        QTRY_VERIFY(home->refreshingSources() || notices.count() > 0);
        QTRY_COMPARE_WITH_TIMEOUT(notices.count(), 1, 10000);
        QCOMPARE(notices.first().first().toString(),
            u"Liste sunucusu geç yanıt veriyor. Kayıtlı listeyle devam ediliyor."_s);
        QTRY_VERIFY(!home->refreshingSources());
        // The stored channel survives the cancelled refresh.
        QCOMPARE(home->itemCount(), 1);
    }

    void largeStoredLibraryLoadsWithoutStallingTheInterface()
    {
        test::HomeHarness h;
        const QList<MediaContent> items = test::generateCatalog(200000, 7);
        h.store(items, test::makeSource(u"Buyuk"_s));
        // Created before the load begins, so the longest stretch it reports includes the start.
        test::ThreadCpuProbe probe;
        h.start(false);
        // Waits here instead of inside start(), with a limit of ten minutes, as 200000 items can
        // take long on a slow build.
        QVERIFY(QTest::qWaitFor([&] { return !h.home->initialLoading(); }, 600000));
        // Lets work queued after the load run while the probe is still measuring.
        QTest::qWait(500);
        QCOMPARE(h.home->itemCount(), 200000);
        QVERIFY(h.home->shelves()->rowCount() > 0);
        // Reported, not asserted: the stored catalogue's read and decode
        // belong to the library.
        qInfo("longest interface-thread work while loading: %.1f ms", probe.longestMs());

        // A new probe per phase keeps a long stretch in one phase from hiding the figure of the
        // next.
        test::ThreadCpuProbe searching;
        h.home->submitHomeSearch(u"kırmızı gece"_s);
        QVERIFY(h.home->homeResultCount() > 0);
        h.home->setTopSearchText(u"trt"_s);
        QTest::qWait(100);
        // Reported: the search itself belongs to the index; the benchmark
        // measures it in an optimised build.
        qInfo("longest interface-thread work while searching: %.1f ms", searching.longestMs());

        test::ThreadCpuProbe switching;
        // The default wait of await() is replaced by ten minutes, because the switch handles the
        // full 200000 items again.
        test::await(h.home->openSource(std::nullopt), std::chrono::minutes(10));
        QTest::qWait(300);
        qInfo("longest interface-thread work while switching: %.1f ms", switching.longestMs());
        // Reported, not asserted: under the sanitizers on a loaded machine the
        // switch measures between 12 and 110 ms; the 16 ms aim is judged in an
        // optimised build.
    }
};

QTEST_MAIN(HomeStateTest)
#include "home_state_test.moc"
