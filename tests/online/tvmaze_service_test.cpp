/*
 * Checks how series details are found, copied into a media item and cached, with a loopback server
 * in place of the TVmaze API. enrich() goes from the series name through a search to one show and
 * its cast, or straight to the show when the item already has its id. loadSeason() fetches a
 * show's whole episode list and picks one season from it. Tests register answers for the paths
 * concerned before calling the service, then compare the result, the error text or the recorded
 * requests. Time limits are tried against servers that stay silent or send their body in small
 * pieces.
 */
#include "online/tvmaze_service.h"

#include "fixture_server.h"
#include "metadata_fixtures.h"
#include "support/async_test.h"
#include "support/http_test_server.h"

#include <QTest>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using vexa::Json;
using vexa::MediaContent;
using vexa::TvmazeOptions;
using vexa::TvmazeService;
using vexa::test::await;
using vexa::test::episode;
using vexa::test::failureOf;
using vexa::test::FixtureReply;
using vexa::test::FixtureRequest;
using vexa::test::FixtureServer;
using vexa::test::tvmazeSearch;
using vexa::test::tvmazeShow;

namespace {

QByteArray dump(const Json &value)
{
    return vexa::json::dump(value);
}

struct Fixture
{
    FixtureServer server;

    TvmazeOptions options() const
    {
        TvmazeOptions options = vexa::defaultTvmazeOptions();
        options.apiBase = server.url(u"/"_s);
        return options;
    }

    void search(const QList<Json> &shows)
    {
        server.json(u"/search/shows"_s, dump(tvmazeSearch(shows)));
    }

    // The list has count + 1 entries: the named people, then one with an empty name and a null
    // character. cast(id, 0) therefore still sends one entry.
    void cast(qint64 id, int count)
    {
        Json people = Json::array();
        // An inner pair of braces is a name with its value, and the outer pair makes an object of
        // such pairs. With a single pair around "medium" and its address, the library would build
        // a list of two texts instead.
        for (int i = 0; i < count; ++i)
            people.push_back({ { "person",
                                   { { "id", i }, { "name", "Oyuncu " + std::to_string(i) },
                                       { "image",
                                           { { "medium",
                                               "https://static.tvmaze.com/uploads/p/"
                                                   + std::to_string(i) + ".jpg" } } } } },
                { "character", { { "id", i }, { "name", "Rol " + std::to_string(i) } } } });
        people.push_back({ { "person", { { "name", "" } } }, { "character", nullptr } });
        server.json(u"/shows/"_s + QString::number(id) + u"/cast"_s, dump(people));
    }
};

} // namespace

// Slots with a partner ending in _data run once per row of its table. Each run that needs a server
// builds a fresh one, so request counts start from zero.
class TvmazeServiceTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Tags are removed before entities are decoded; in the other order "&lt;b&gt;" would become a
    // tag and vanish. A closing paragraph tag turns into a blank line, except at the end, where no
    // text follows.
    void plainSummaries_data()
    {
        QTest::addColumn<QString>("html");
        QTest::addColumn<QString>("plain");
        QTest::newRow("two paragraphs")
            << u"<p>Tom &amp; Jerry</p><p>İkinci</p>"_s << u"Tom & Jerry\n\nİkinci"_s;
        // Tag names match in either case, and a blank before '>' does not hide the closing tag.
        QTest::newRow("closing tag with blanks") << u"<P>a</P >b"_s << u"a\n\nb"_s;
        QTest::newRow("entities") << u"&quot;x&quot; &#39;y&#39;&nbsp;&lt;b&gt;"_s
                                  << u"\"x\" 'y' <b>"_s;
        // Only the markup goes. The text between the removed tags stays, so alert(1) survives as
        // plain words.
        QTest::newRow("script markup stays text")
            << u"<script>alert(1)</script>&lt;i&gt;"_s << u"alert(1)<i>"_s;
        QTest::newRow("empty") << QString() << QString();
    }
    void plainSummaries()
    {
        QFETCH(QString, html);
        QFETCH(QString, plain);
        QCOMPARE(TvmazeService::plainSummary(html), plain);
    }

    // A match by name alone gives 0.88, and one where the year in the series name also agrees with
    // the premiere gives 1.0. There is no result when nothing fits or when several shows fit
    // equally well.
    void matchesOneShow_data()
    {
        QTest::addColumn<QString>("series");
        QTest::addColumn<QList<Json>>("shows");
        QTest::addColumn<qint64>("chosen"); // 0: none
        QTest::addColumn<double>("confidence");
        // "TR:" is not treated as part of the name, and "Dark Matter" does not count as "Dark", so
        // show 1 is the single match.
        QTest::newRow("one of the name") << u"TR: Dark"_s
                                         << QList<Json>{ tvmazeShow(1, u"Dark"_s, u"2017-12-01"_s),
                                                tvmazeShow(2, u"Dark Matter"_s, u"2015-06-12"_s) }
                                         << qint64(1) << 0.88;
        QTest::newRow("two of the name, no year")
            << u"Dark"_s
            << QList<Json>{ tvmazeShow(1, u"Dark"_s, u"2017-12-01"_s),
                   tvmazeShow(2, u"Dark"_s, u"2005-01-01"_s) }
            << qint64(0) << 0.0;
        // 2005 is taken as the year and 1080p is dropped. Of the two shows named Dark only show 2
        // premiered in 2005, so it is chosen with full confidence.
        QTest::newRow("year picks one") << u"Dark (2005) 1080p"_s
                                        << QList<Json>{ tvmazeShow(1, u"Dark"_s, u"2017-12-01"_s),
                                               tvmazeShow(2, u"Dark"_s, u"2005-01-01"_s) }
                                        << qint64(2) << 1.0;
        // The show has no premiere date, so 2005 can neither confirm it nor rule it out, and the
        // name alone decides.
        QTest::newRow("no premiere kept at 0.88")
            << u"Dark 2005"_s << QList<Json>{ tvmazeShow(3, u"Dark"_s, QString()) } << qint64(3)
            << 0.88;
        // The ı directly after 2019 makes the digits part of a word, so they stay in the name.
        // Read as a year, they would agree with the 2019 premiere and give 1.0 instead of 0.88.
        QTest::newRow("year beside a Turkish letter is no year")
            << u"Kuruluş 2019ı"_s
            << QList<Json>{ tvmazeShow(4, u"Kuruluş 2019ı"_s, u"2019-11-20"_s) } << qint64(4)
            << 0.88;
        // The names differ only in case, including Turkish letters such as İ and Ğ, and must still
        // count as equal.
        QTest::newRow("folded Turkish name")
            << u"Diriliş Ertuğrul"_s
            << QList<Json>{ tvmazeShow(5, u"DİRİLİŞ ERTUĞRUL"_s, u"2014-12-10"_s) } << qint64(5)
            << 0.88;
        QTest::newRow("nothing") << u"Dark"_s << QList<Json>{} << qint64(0) << 0.0;
    }
    void matchesOneShow()
    {
        QFETCH(QString, series);
        QFETCH(QList<Json>, shows);
        QFETCH(qint64, chosen);
        QFETCH(double, confidence);
        Fixture fixture;
        fixture.search(shows);
        // Every candidate gets a cast list, so the cast request finds an answer whichever show is
        // chosen.
        for (const Json &show : shows) {
            fixture.cast(show["id"].get<qint64>(), 2);
        }
        TvmazeService service(fixture.options());
        const auto result = await(service.enrich(episode(series)));
        QCOMPARE(result.has_value(), chosen != 0);
        // Rows without a match have no fields to compare and stop here, so the search request is
        // checked for matched rows only.
        if (!result)
            return;
        QCOMPARE(result->tvmazeId(), std::optional<qint64>(chosen));
        QCOMPARE(result->metadataConfidence(), confidence);
        QCOMPARE(result->metadataSource(), u"TVmaze"_s);
        // The search carries only the cleaned title.
        const auto searches = fixture.server.requests(u"/search/shows"_s);
        QCOMPARE(searches.size(), 1);
        QVERIFY(!searches.first().query.queryItemValue(u"q"_s).contains(u"1080p"_s));
    }

    // Starts from an item already filled from TMDB and expects the old details to be replaced as a
    // set. Director, trailer key, TMDB id and backdrop come out empty, so old values do not remain
    // beside the new ones.
    void fillsTheSeries()
    {
        Fixture fixture;
        Json show = tvmazeShow(7, u"Dark"_s, u"2017-12-01"_s);
        // With runtime null, the 61 minutes expected below must come from another field of the
        // show.
        show["runtime"] = nullptr;
        fixture.search({ show });
        fixture.cast(7, 20);
        vexa::MediaContentFields fields = episode(u"Dark"_s).fields();
        fields.metadataSource = u"TMDB"_s;
        fields.tmdbId = 99;
        fields.youtubeTrailerKey = u"abc"_s;
        fields.director = u"Eski"_s;
        fields.overview = u"Eski özet"_s;
        fields.backdropUri = u"https://image.tmdb.org/b.jpg"_s;
        TvmazeService service(fixture.options());
        const auto result = await(service.enrich(MediaContent(fields)));
        QVERIFY(result.has_value());
        QCOMPARE(result->overview(), u"Dark is a drama & more.\n\nSecond."_s);
        QCOMPARE(result->releaseYear(), std::optional<qint64>(2017));
        QCOMPARE(result->rating(), std::optional<double>(8.7));
        QCOMPARE(result->metadataRuntime(), vexa::Micros(std::chrono::minutes(61)));
        QCOMPARE(result->genres(), (QStringList{ u"Drama"_s, u"Thriller"_s }));
        // Twenty-one entries were sent. The cast stops at 12 and keeps the server's order, so "Rol
        // 0" comes first.
        QCOMPARE(result->cast().size(), 12);
        QCOMPARE(result->cast().first().role, u"Rol 0"_s);
        QCOMPARE(result->director(), QString());
        QCOMPARE(result->tmdbId(), std::nullopt);
        QCOMPARE(result->youtubeTrailerKey(), QString());
        QCOMPARE(result->backdropUri(), QString());
        QVERIFY(result->artworkUri().startsWith(u"https://static.tvmaze.com/"_s));
    }

    // An image address must use https and have static.tvmaze.com as its complete host. Comparing
    // only the beginning of the address would accept the last row, where that name is merely the
    // front of a longer host.
    void takesImagesOnlyFromTheImageHost_data()
    {
        QTest::addColumn<QString>("image");
        QTest::addColumn<bool>("taken");
        QTest::newRow("image host") << u"https://static.tvmaze.com/a.jpg"_s << true;
        QTest::newRow("http") << u"http://static.tvmaze.com/a.jpg"_s << false;
        QTest::newRow("other host") << u"https://evil.example/a.jpg"_s << false;
        QTest::newRow("look-alike host")
            << u"https://static.tvmaze.com.evil.example/a.jpg"_s << false;
    }
    void takesImagesOnlyFromTheImageHost()
    {
        QFETCH(QString, image);
        QFETCH(bool, taken);
        Fixture fixture;
        fixture.search({ tvmazeShow(8, u"Dark"_s, u"2017-12-01"_s, image) });
        fixture.cast(8, 0);
        vexa::MediaContentFields fields = episode(u"Dark"_s).fields();
        // The item arrives with a poster from its provider. A refused image must leave this one in
        // place rather than empty the field.
        fields.artworkUri = u"https://provider.example/poster.jpg"_s;
        TvmazeService service(fixture.options());
        const auto result = await(service.enrich(MediaContent(fields)));
        QCOMPARE(result->artworkUri(), taken ? image : fields.artworkUri);
    }

    // A stored id outranks the name: the show is called "Other" and dates from 2001, yet the item
    // named "Dark" gets confidence 1.0. The cast answer is an object instead of a list, which
    // gives an empty cast without failing the whole call.
    void knownShowSkipsTheSearch()
    {
        Fixture fixture;
        fixture.server.json(u"/shows/9"_s, dump(tvmazeShow(9, u"Other"_s, u"2001-01-01"_s)));
        fixture.server.json(u"/shows/9/cast"_s, "{\"not\":\"a list\"}");
        vexa::MediaContentFields fields = episode(u"Dark"_s).fields();
        fields.tvmazeId = 9;
        TvmazeService service(fixture.options());
        const auto result = await(service.enrich(MediaContent(fields)));
        QCOMPARE(result->metadataConfidence(), 1.0);
        QCOMPARE(result->cast().size(), 0);
        QCOMPARE(fixture.server.requests(u"/search/shows"_s).size(), 0);
    }

    // Status 429 has its own text, while 500 and 301 are named by number; the redirect is
    // reported, not followed. An answer with status 200 must still be valid UTF-8, well-formed
    // JSON and a list.
    void reportsFailures_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("failure");
        QTest::newRow("rate limit")
            << 429 << QByteArray("{}")
            << u"TVmaze istek sınırına ulaşıldı; biraz sonra yeniden deneyin."_s;
        QTest::newRow("server error")
            << 500 << QByteArray() << u"Dizi bilgileri alınamadı (500)."_s;
        QTest::newRow("redirect") << 301 << QByteArray() << u"Dizi bilgileri alınamadı (301)."_s;
        QTest::newRow("not a list") << 200 << QByteArray("{}") << u"Dizi bilgileri okunamadı."_s;
        // The list and the object inside it are never closed.
        QTest::newRow("malformed") << 200 << QByteArray("[{") << u"Dizi bilgileri okunamadı."_s;
        // 0xC3 needs a continuation byte after it, and 0x28, an opening bracket, is not one.
        QTest::newRow("bad utf-8")
            << 200 << QByteArray("[\"\xC3\x28\"]") << u"Dizi bilgileri okunamadı."_s;
    }
    void reportsFailures()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, failure);
        Fixture fixture;
        fixture.server.json(u"/search/shows"_s, body, status);
        TvmazeService service(fixture.options());
        QCOMPARE(failureOf(service.enrich(episode(u"Dark"_s))), failure);
    }

    // The server takes the request and sends nothing back, so the 200 ms limit on the answer's
    // head has to end the wait.
    void limitsTheAnswerHead()
    {
        vexa::test::HttpTestServer silent;
        silent.silent(u"/search/shows"_s);
        TvmazeOptions options = vexa::defaultTvmazeOptions();
        options.apiBase = silent.url(u"/"_s);
        options.limits.head = 200ms;
        TvmazeService service(options);
        QCOMPARE(
            failureOf(service.enrich(episode(u"Dark"_s))), u"TVmaze zamanında yanıt vermedi."_s);
    }

    void limitsTheWholeBody()
    {
        vexa::test::HttpTestServer slow;
        // Seven pieces 100 ms apart need about 600 ms, well past the 250 ms body limit, although
        // no single gap reaches it. A limit restarted by each piece would not fire, and the body
        // would then read as a valid empty list.
        slow.chunked(u"/search/shows"_s, { "[", " ", " ", " ", " ", " ", "]" }, 100ms);
        TvmazeOptions options = vexa::defaultTvmazeOptions();
        options.apiBase = slow.url(u"/"_s);
        options.bodyLimit = 250ms;
        TvmazeService service(options);
        QCOMPARE(
            failureOf(service.enrich(episode(u"Dark"_s))), u"TVmaze zamanında yanıt vermedi."_s);
    }

    // Two of the four episodes remain: the second has no number, and the third belongs to season
    // 2. The fourth has no name and null in runtime, image and summary, yet it is kept, with an
    // empty title.
    void loadsASeason()
    {
        Fixture fixture;
        Json episodes = Json::array();
        episodes.push_back({ { "id", 1 }, { "name", "Başlangıç" }, { "season", 1 }, { "number", 1 },
            { "runtime", 52 }, { "summary", "<p>İlk &amp; son</p>" },
            { "image", { { "medium", "https://static.tvmaze.com/e1.jpg" } } } });
        episodes.push_back(
            { { "id", 2 }, { "name", "Özel" }, { "season", 1 }, { "number", nullptr } });
        episodes.push_back(
            { { "id", 3 }, { "name", "Sonraki" }, { "season", 2 }, { "number", 1 } });
        episodes.push_back({ { "id", 4 }, { "season", 1 }, { "number", 2 }, { "runtime", nullptr },
            { "image", nullptr }, { "summary", nullptr } });
        fixture.server.json(u"/shows/5/episodes"_s, dump(episodes));
        TvmazeService service(fixture.options());
        const vexa::TvmazeSeason season = await(service.loadSeason(5, 1));
        QCOMPARE(season.tvmazeId, 5);
        QCOMPARE(season.metadataSource, u"TVmaze"_s);
        QCOMPARE(season.episodes.size(), 2);
        QCOMPARE(season.episodes.at(0).title, u"Başlangıç"_s);
        QCOMPARE(season.episodes.at(0).description, u"İlk & son"_s);
        QCOMPARE(season.episodes.at(0).durationMinutes, 52);
        QCOMPARE(season.episodes.at(0).artworkUri, u"https://static.tvmaze.com/e1.jpg"_s);
        QCOMPARE(season.episodes.at(1).number, 2);
        QCOMPARE(season.episodes.at(1).title, QString());
        // Specials are asked for in the request, although the unnumbered one in the answer is left
        // out of the season.
        QCOMPARE(fixture.server.requests(u"/shows/5/episodes"_s)
                     .first()
                     .query.queryItemValue(u"specials"_s),
            u"1"_s);
    }

    // Answers are kept per show, not per season: seasons 1, 2 and 3 of show 1 are all served by a
    // single request.
    void cachesAndJoinsRequests()
    {
        Fixture fixture;
        // An empty episode list is a successful answer, so these shows are enough to fill the
        // cache.
        for (int id = 1; id <= 41; ++id)
            fixture.server.json(u"/shows/"_s + QString::number(id) + u"/episodes"_s, "[]");
        TvmazeService service(fixture.options());
        // Two loads of one season at once share one request.
        auto first = service.loadSeason(1, 1);
        auto second = service.loadSeason(1, 2);
        // Both loads exist before either is awaited. Awaiting the first one at once would let it
        // finish, and the second would then test the stored answer instead of the shared request.
        await(std::move(first));
        await(std::move(second));
        QCOMPARE(fixture.server.requests(u"/shows/1/episodes"_s).size(), 1);
        // The first answer has arrived by now, so this load is served from the cache.
        await(service.loadSeason(1, 3));
        QCOMPARE(fixture.server.requests(u"/shows/1/episodes"_s).size(), 1);
        // Shows 2 to 41 add forty answers to that of show 1. The cache holds 40, so the oldest,
        // show 1, drops out.
        for (int id = 2; id <= 41; ++id)
            await(service.loadSeason(id, 1));
        // Forty-one answers: the first one is no longer held.
        await(service.loadSeason(2, 1));
        // Show 2 has to be checked before show 1. Loading show 1 again stores a new answer in a
        // full cache, which pushes another one out.
        QCOMPARE(fixture.server.requests(u"/shows/2/episodes"_s).size(), 1);
        await(service.loadSeason(1, 1));
        QCOMPARE(fixture.server.requests(u"/shows/1/episodes"_s).size(), 2);
    }

    // A stored failure would keep the season unavailable even after the server recovers. The
    // second load must ask again, hence two requests.
    void failuresAreNotCached()
    {
        Fixture fixture;
        fixture.server.json(u"/shows/3/episodes"_s, "{}", 503);
        TvmazeService service(fixture.options());
        QVERIFY(!failureOf(service.loadSeason(3, 1)).isEmpty());
        QVERIFY(!failureOf(service.loadSeason(3, 1)).isEmpty());
        QCOMPARE(fixture.server.requests(u"/shows/3/episodes"_s).size(), 2);
    }
};

// None of these tests needs a GUI, so a core application is enough.
QTEST_GUILESS_MAIN(TvmazeServiceTest)
#include "tvmaze_service_test.moc"
