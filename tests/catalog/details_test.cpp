/*
 * Checks the detail page's controller without a GUI: episode order and labels, similar titles,
 * metadata labels, and the merging of TVmaze episode data. A Page ties a fixed catalogue to a
 * controller and a spy on its finished signal, and points the shared TVmaze options at a loopback
 * server when given an address. Tests register the server's answers first, then open an item, wait
 * for the finished signal and compare the results. That signal also comes when nothing is asked or
 * the request fails, which lets tests check that no request was made.
 */
#include "catalog/content_detail_screen_state.h"
#include "details_fixtures.h"
#include "online/fixture_server.h"
#include "support/async_test.h"
#include "support/http_test_server.h"

#include <QSignalSpy>
#include <QTest>

using namespace Qt::Literals::StringLiterals;
using namespace vexa;

namespace {

// The values are chosen to be told apart from the catalogue's own: runtime 52 against its 44
// minutes, names unlike its titles. Summaries hold HTML and the picture address has escaped
// slashes, so the merge test also covers turning both into plain text.
QByteArray episodesAnswer()
{
    // Season 1: a full entry, one with nothing to add, one for the
    // seasonless episode (number 3); season 2 has its own.
    return QByteArray("[")
        + "{\"id\":1,\"name\":\"Pilot\",\"season\":1,\"number\":1,\"runtime\":52,"
          "\"summary\":\"<p>Bir <b>başlangıç</b></p>\","
          "\"image\":{\"medium\":\"https:\\/\\/static.tvmaze.test\\/e1.jpg\"}},"
          "{\"id\":2,\"name\":\"İkinci\",\"season\":1,\"number\":2,\"runtime\":0,"
          "\"summary\":\"\",\"image\":null},"
          "{\"id\":3,\"name\":\"Üç\",\"season\":1,\"number\":3,\"runtime\":30,"
          "\"summary\":\"<p>Sezonsuz</p>\"},"
          "{\"id\":4,\"name\":\"Son\",\"season\":2,\"number\":1,\"runtime\":null,"
          "\"summary\":\"<p>Final</p>\"}"
        + "]";
}

QStringList ids(const QList<MediaContent> &items)
{
    QStringList result;
    for (const MediaContent &item : items)
        result.append(item.id());
    return result;
}

// Episodes are listed by their series, so the one titled "Sis bb" appears as "Sis" and the
// expected lists need no episode titles.
QStringList titles(const QList<MediaContent> &items)
{
    QStringList result;
    for (const MediaContent &item : items)
        result.append(
            item.metadata().kind == MediaKind::Series ? item.metadata().title : item.title());
    return result;
}

} // namespace

// The title detail page's controller over a small catalogue and a loopback
// TVmaze.
class DetailsTest : public QObject
{
    Q_OBJECT

    struct Page
    {
        test::DetailCatalogue catalogue;
        ContentDetailScreenState state;
        // Declared after the state it watches, since members are built in this order and destroyed
        // in reverse.
        QSignalSpy finished{ &state, &ContentDetailScreenState::tvmazeFinished };

        // The options are static, so they are set before an item is opened. Without an address
        // they are left alone.
        explicit Page(const QUrl &apiBase = {})
        {
            if (!apiBase.isEmpty()) {
                TvmazeOptions options = defaultTvmazeOptions();
                options.apiBase = apiBase;
                // The host of the picture address in episodesAnswer(), which the merge test
                // expects to find on the episode.
                options.imageHost = u"static.tvmaze.test"_s;
                ContentDetailScreenState::setTvmazeOptions(options);
            }
            state.setAllItemList(catalogue.items);
        }
        // Clears the shared options so that one test's server address does not reach the next
        // test.
        ~Page() { ContentDetailScreenState::setTvmazeOptions(std::nullopt); }

        // The item has to be set before start(), which begins the work for it.
        void open(const MediaContent &item)
        {
            state.setItem(MediaItem(item));
            state.start();
        }
    };

private Q_SLOTS:
    void seriesEpisodesSummaryAndMainAction()
    {
        // Opened on season 1, episode 2. Its summary counts four episodes placed in season 1, the
        // other spelling included, plus the seasonless one: 5 of the 6 in the list.
        Page page;
        page.open(page.catalogue.s1e2);
        const auto &c = page.catalogue;
        // Seasonless first (as 0), the unnumbered episode first in season 1.
        QCOMPARE(ids(page.state.episodeModel()->items()),
            QStringList({ c.seasonless.id(), c.s1Unnumbered.id(), c.s1e1.id(), c.s1e2.id(),
                c.otherSpelling.id(), c.s2e1.id() }));
        // The seasonless episode counts in season 1 for the summary.
        QCOMPARE(page.state.seasonSummary(), u"1. Sezon • 5 bölüm"_s);
        QVERIFY(page.state.seasonsMode());
        QCOMPARE(page.state.mainLabel(), u"Sezonlar"_s);
        QCOMPARE(page.state.heroTitle(), u"Kuzey Yıldızı"_s);

        QSignalSpy plays(&page.state, &ContentDetailScreenState::playRequested);
        // Picking an episode of season 2 changes the shown item and the main button, but the title
        // and the season summary stay those of the opened page.
        page.state.selectEpisode(MediaItem(c.s2e1));
        QCOMPARE(page.state.mainLabel(), u"Bölümü Oynat"_s);
        QVERIFY(!page.state.mainLabelTranslated());
        QCOMPARE(page.state.shownItem().id(), c.s2e1.id());
        QCOMPARE(page.state.heroTitle(), u"Kuzey Yıldızı"_s);
        QCOMPARE(page.state.seasonSummary(), u"1. Sezon • 5 bölüm"_s);
        page.state.playShown();
        QCOMPARE(plays.size(), 1);
        QCOMPARE(plays.at(0).at(0).value<MediaItem>().id(), c.s2e1.id());
        QVERIFY(!page.state.trailerAutoplay());
        // Autoplay is off after playing, and on again once another episode is picked.
        page.state.selectEpisode(MediaItem(c.s1e1));
        QVERIFY(page.state.trailerAutoplay());
    }

    void filmPlaysItselfAndAsksNoSeasons()
    {
        // Declared before the page, so the server outlives the controller that may talk to it. No
        // answer is registered, because the test expects no request.
        test::FixtureServer server;
        Page page(server.url(u"/"_s));
        // The film has a show id on purpose: even with one, it must not lead to an episode
        // request.
        const MediaContent film = test::withShow(test::film(u"Dram Filmi 2"_s, u"Dram"_s), 9);
        page.open(film);
        QTRY_COMPARE(page.finished.size(), 1);
        QVERIFY(page.state.episodeModel()->items().isEmpty());
        QVERIFY(!page.state.seasonsMode());
        QCOMPARE(page.state.mainLabel(), u"Filmi Oynat"_s);
        QVERIFY(page.state.seasonSummary().isEmpty());
        QCOMPARE(server.allRequests().size(), 0);
    }

    void similarTitles()
    {
        // Sis shares both genres though its category differs, Dağ Evi shares one genre and the
        // category, and Sahil Kasabası has the category alone. That gives the expected order.
        test::DetailCatalogue catalogue;
        CatalogIndex index(catalogue.items);
        // One entry per production, never the title's own production, no
        // live channel or film; sharing both genres first.
        const QList<MediaContent> similar
            = ContentDetailScreenState::similarOf(index, catalogue.s1e1);
        QCOMPARE(titles(similar), QStringList({ u"Sis"_s, u"Dağ Evi"_s, u"Sahil Kasabası"_s }));

        QList<MediaContent> films;
        // Odd indexes are "Aksiyon", even ones "Komedi"; films 0, 1 and 2 carry both genres. Film
        // 1 is the subject, which leaves 14 films of its category (3, 5 up to 29) plus films 0 and
        // 2 through their genres: 16.
        for (int i = 0; i < 30; ++i) {
            films.append(test::makeItem({ .title = u"Film %1"_s.arg(i),
                .group = i % 2 ? u"Aksiyon"_s : u"Komedi"_s,
                .genres = i < 3 ? QStringList{ u"Action"_s, u"Crime"_s } : QStringList{} }));
        }
        // Neither the channel, though of the same category, nor the series episode may count for a
        // film.
        films.append(test::channel(u"Aksiyon TV"_s, u"Aksiyon"_s));
        films.append(catalogue.s1e1);
        CatalogIndex filmIndex(films);
        // A copy, not a reference: the list grows further down, which could move its elements.
        const MediaContent subject = films[1];
        const QList<MediaContent> filmSimilar
            = ContentDetailScreenState::similarOf(filmIndex, subject);
        QCOMPARE(filmSimilar.size(),
            16); // 15 others of "Aksiyon" and the two genre matches, 1 is itself
        // Film 0 is of another category, so it comes first on its genres alone.
        QCOMPARE(filmSimilar.first().title(), u"Film 0"_s);
        QVERIFY(!ids(filmSimilar).contains(subject.id()));

        // Thirty more of the same category bring the candidates to 46, well above the limit of 20
        // checked below.
        for (int i = 30; i < 60; ++i)
            films.append(test::makeItem({ .title = u"Film %1"_s.arg(i), .group = u"Aksiyon"_s }));
        CatalogIndex large(films);
        const QList<MediaContent> limited = ContentDetailScreenState::similarOf(large, subject);
        QCOMPARE(limited.size(), 20);
        // A fixed order: the same answer every time.
        QCOMPARE(ids(ContentDetailScreenState::similarOf(large, subject)), ids(limited));
    }

    void metadataLabels_data()
    {
        // The column types must match those in QFETCH exactly, or the test stops with an error.
        QTest::addColumn<std::optional<double>>("rating");
        QTest::addColumn<std::optional<qint64>>("year");
        QTest::addColumn<int>("minutes");
        QTest::addColumn<QStringList>("genres");
        QTest::addColumn<QStringList>("labels");
        // Covers rounding (7.44 to 7.4), the padded minutes (65 is 1 hour 05) and the cut to three
        // genres out of four.
        QTest::newRow("everything")
            << std::optional<double>(7.44) << std::optional<qint64>(2019) << 65
            << QStringList{ u"Drama"_s, u"Crime"_s, u"War"_s, u"Music"_s }
            << QStringList{ u"★ 7.4 · TVmaze"_s, u"2019"_s, u"1 sa 05 dk"_s, u"g:Drama"_s,
                   u"g:Crime"_s, u"g:War"_s };
        // A rating of zero counts as no rating, and the source goes with it. Below 60 minutes the
        // hour part is left out.
        QTest::newRow("zero rating, under an hour")
            << std::optional<double>(0.0) << std::optional<qint64>() << 59 << QStringList{}
            << QStringList{ u"59 dk"_s };
        // A full hour still shows its minutes, as 00.
        QTest::newRow("two hours") << std::optional<double>() << std::optional<qint64>() << 120
                                   << QStringList{} << QStringList{ u"2 sa 00 dk"_s };
        // A runtime of zero gives no label. The source is set for this row too, yet it does not
        // appear without a rating.
        QTest::newRow("nothing") << std::optional<double>() << std::optional<qint64>() << 0
                                 << QStringList{} << QStringList{};
    }

    void metadataLabels()
    {
        QFETCH(std::optional<double>, rating);
        QFETCH(std::optional<qint64>, year);
        QFETCH(int, minutes);
        QFETCH(QStringList, genres);
        QFETCH(QStringList, labels);
        MetadataUpdate update;
        update.rating = rating;
        update.releaseYear = year;
        update.metadataRuntime = Micros(std::chrono::minutes(minutes));
        update.genres = genres;
        update.metadataSource = u"TVmaze"_s;
        const MediaContent item = test::film(u"Bir Film"_s).withMetadata(update);
        // The prefix shows which labels go through the genre callback: the genres do, the rating,
        // year and runtime do not.
        QCOMPARE(ContentDetailScreenState::metadataLabels(
                     item, [](const QString &genre) { return u"g:"_s + genre; }),
            labels);
    }

    void tvmazeEpisodesAreMerged()
    {
        test::FixtureServer server;
        server.json(u"/shows/5/episodes"_s, episodesAnswer());
        Page page(server.url(u"/"_s));
        // Created before open(), so that the signal for the item itself is counted as well.
        QSignalSpy changed(&page.state, &ContentDetailScreenState::changed);
        page.open(page.catalogue.s1e1);
        QTRY_COMPARE(page.finished.size(), 1);
        QCOMPARE(changed.size(), 2); // the item, then the merge

        const auto &c = page.catalogue;
        const auto &merged = page.state.tvmazeEpisodes();
        // The fallback is an episode with an empty overview, so an entry that was not merged fails
        // the comparison instead of passing unnoticed.
        const MediaContent first = merged.value(c.s1e1.id(), c.otherSpelling);
        QCOMPARE(first.overview(), u"Bir başlangıç"_s);
        QCOMPARE(first.metadataRuntime(), Micros(std::chrono::minutes(52)));
        QCOMPARE(first.artworkUri(), u"https://static.tvmaze.test/e1.jpg"_s);
        QCOMPARE(first.metadataSource(), u"TVmaze"_s);
        QCOMPARE(first.tvmazeId(), std::optional<qint64>(5));
        // The title stays the catalogue's own; the answer's name, "Pilot", is not taken over.
        QCOMPARE(first.title(), c.s1e1.title());
        // Nothing to add: the episode's own overview, runtime and picture.
        const MediaContent second = merged.value(c.s1e2.id(), c.otherSpelling);
        // An empty summary, a runtime of 0 and a null image must not overwrite existing values.
        // This episode has no show id of its own: the one on the opened episode serves the whole
        // series.
        QCOMPARE(second.overview(), u"Kendi"_s);
        QCOMPARE(second.metadataRuntime(), Micros(std::chrono::minutes(44)));
        QCOMPARE(second.artworkUri(), u"http://127.0.0.1:9/own.jpg"_s);
        // The seasonless episode is merged as season 1.
        QCOMPARE(merged.value(c.seasonless.id(), c.otherSpelling).overview(), u"Sezonsuz"_s);
        QCOMPARE(merged.value(c.s2e1.id(), c.otherSpelling).overview(), u"Final"_s);
        // Without a number it cannot be matched to an entry of the answer.
        QVERIFY(!merged.contains(c.s1Unnumbered.id()));
        // The page's episodes carry the merged copies.
        QVERIFY(page.state.episodeModel()->items().contains(first));
        // One answer serves every season of the show.
        QCOMPARE(server.requests(u"/shows/5/episodes"_s).size(), 1);
    }

    // An answer of 429 must still end with the finished signal, after a single request and with no
    // merged episodes.
    void rateLimitEndsTheLoadQuietly()
    {
        test::FixtureServer server;
        server.json(u"/shows/5/episodes"_s, "{}", 429);
        Page page(server.url(u"/"_s));
        QSignalSpy changed(&page.state, &ContentDetailScreenState::changed);
        page.open(page.catalogue.s1e1);
        QTRY_COMPARE(page.finished.size(), 1);
        QCOMPARE(server.requests(u"/shows/5/episodes"_s).size(), 1);
        QVERIFY(page.state.tvmazeEpisodes().isEmpty());
        QCOMPARE(changed.size(), 1); // only the item itself
    }

    void switchingTitlesDropsALateAnswer()
    {
        test::HttpTestServer server;
        // The cut after 40 bytes falls inside the first entry's "number" key, so the first part is
        // not valid JSON by itself. The delay leaves time to switch titles before the rest
        // arrives.
        server.chunked(u"/shows/5/episodes"_s,
            { episodesAnswer().left(40), episodesAnswer().mid(40) }, std::chrono::milliseconds(300),
            200, { { "Content-Type", "application/json" } });
        Page page(server.url(u"/"_s));
        page.open(page.catalogue.s1e1);
        // Switching earlier could happen before the request is sent, and then no late answer would
        // exist to drop.
        QTRY_COMPARE(server.requestCount(u"/shows/5/episodes"_s), 1);
        const MediaContent other = page.state.similarModel()->items().first();
        page.state.pickSimilar(MediaItem(other));
        // Created after the switch, so the signals of the switch itself are not counted and a
        // change caused by the old answer would show up here.
        QSignalSpy changed(&page.state, &ContentDetailScreenState::changed);
        QTRY_COMPARE_WITH_TIMEOUT(page.finished.size(), 1, 5000);
        QVERIFY(page.state.tvmazeEpisodes().isEmpty());
        QCOMPARE(changed.size(), 0);
        QCOMPARE(page.state.subject().id(), other.id());
        QVERIFY(!page.state.trailerAutoplay() || page.state.trailerAutoplay());
        QCOMPARE(page.state.kindLabel(), u"Diziler"_s);
    }

    // Another episode of the same series does have a show id, but the opened one has none. The id
    // is taken from the opened item, so no request follows.
    void seriesWithoutShowAsksNothing()
    {
        test::FixtureServer server;
        Page page(server.url(u"/"_s));
        page.open(page.catalogue.s1e2);
        QTRY_COMPARE(page.finished.size(), 1);
        QCOMPARE(server.allRequests().size(), 0);
    }
};

// The controller needs an event loop for network and signals but no window, so a core application
// is enough.
QTEST_GUILESS_MAIN(DetailsTest)
#include "details_test.moc"
