/*
 * Drives the metadata service and its helper functions against loopback servers that play the
 * stream provider, Wikidata and TVmaze. A Fixture points the service at those servers; a test
 * registers answers, runs a film or an episode through enrich(), and then compares both the
 * returned item and the requests the servers logged. Answers must be registered before enrich() is
 * awaited, because the handlers run during that wait. Oversized, redirected, malformed and
 * unfinished answers come from a separate HttpTestServer.
 */
#include "online/free_metadata_service.h"
#include "online/metadata_text.h"

#include "fixture_server.h"
#include "metadata_fixtures.h"
#include "support/async_test.h"
#include "support/http_test_server.h"

#include <QElapsedTimer>
#include <QHash>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using vexa::FreeMetadataOptions;
using vexa::FreeMetadataService;
using vexa::Json;
using vexa::MediaContent;
using vexa::MediaContentFields;
using vexa::test::await;
using vexa::test::film;
using vexa::test::FixtureReply;
using vexa::test::FixtureRequest;
using vexa::test::FixtureServer;

namespace {

QByteArray dump(const Json &value)
{
    return vexa::json::dump(value);
}

// Wraps the info fields in the shape of the provider's get_vod_info answer. The movie_data part is
// fixed, so stream_id stays 123 whatever vod_id was asked for.
Json vodInfo(const Json &info)
{
    return { { "info", info },
        { "movie_data",
            { { "stream_id", 123 }, { "name", "Film" }, { "container_extension", "mkv" } } } };
}

struct Fixture
{
    // Each service has a server of its own, so the logs show which of them was asked and which was
    // left alone.
    FixtureServer provider;
    FixtureServer wikidata;
    FixtureServer tvmaze;
    // Answers of the Wikidata API by action (and language for searches).
    QHash<QString, Json> wikidataAnswers;

    Fixture()
    {
        // One path serves every Wikidata call, so the answer is chosen by a key built from the
        // query: a Turkish search becomes "wbsearchentities|tr", a request for labels
        // "wbgetentities|labels". The handler captures this, so a Fixture must stay at the address
        // where it was built.
        wikidata.on(u"/w/api.php"_s, [this](const FixtureRequest &request) {
            const QString action = request.query.queryItemValue(u"action"_s);
            QString key = action;
            if (action == u"wbsearchentities")
                key += u'|' + request.query.queryItemValue(u"language"_s);
            if (action == u"wbgetentities")
                key += u'|' + request.query.queryItemValue(u"props"_s);
            // A key without an entry gets an empty object with status 200. A test therefore lists
            // only the answers it needs.
            const Json answer = wikidataAnswers.value(key, Json::object());
            return FixtureReply{ 200, dump(answer), { { "Content-Type", "application/json" } } };
        });
    }

    FreeMetadataOptions options() const
    {
        // Everything but the two service addresses keeps its default. The provider has no option
        // here, because its address is taken from the film's own URI, which filmAddress() builds.
        FreeMetadataOptions options = vexa::defaultFreeMetadataOptions();
        options.wikidataApi = wikidata.url(u"/w/api.php"_s);
        options.tvmaze.apiBase = tvmaze.url(u"/"_s);
        return options;
    }

    QString filmAddress(const QString &path = u"/movie/u/p/123.mkv"_s) const
    {
        return provider.url(path).toString();
    }

    void provide(const Json &info) { provider.json(u"/player_api.php"_s, dump(vodInfo(info))); }

    // One film entity found by both searches, with its genres' labels.
    void wikidataFilm(const Json &entity, const QStringList &genreLabels = {})
    {
        const QString id = vexa::fromStd(entity["id"].get<std::string>());
        wikidataAnswers.insert(u"wbsearchentities|tr"_s, vexa::test::wikidataSearch({ id }));
        // Q5 comes back from the English search only and has no entity in the answer below, so a
        // test can see the ids of both searches being merged.
        wikidataAnswers.insert(
            u"wbsearchentities|en"_s, vexa::test::wikidataSearch({ id, u"Q5"_s }));
        wikidataAnswers.insert(
            u"wbgetentities|claims|labels|aliases"_s, vexa::test::wikidataEntities({ entity }));
        QList<QPair<QString, QString>> labels;
        // Labels are numbered from Q100 by position, so genreLabels must follow the genre ids
        // given to the entity: the first label belongs to Q100, the second to Q101.
        for (int i = 0; i < genreLabels.size(); ++i)
            labels.append({ u"Q"_s + QString::number(100 + i), genreLabels.at(i) });
        wikidataAnswers.insert(u"wbgetentities|labels"_s, vexa::test::wikidataLabels(labels, "tr"));
    }

    MediaContent enrich(const MediaContent &item, const QString &language = u"tr"_s)
    {
        FreeMetadataService service(language, options());
        // The result is awaited before close(), because closing ends requests still in flight and
        // would return the item without its new data.
        MediaContent result = await(service.enrich(item));
        service.close();
        return result;
    }
};

} // namespace

// Qt Test pairs each slot with the one of the same name plus _data and runs it once per row. A
// column's type must match the QFETCH that reads it, or the test stops at run time.
class FreeMetadataServiceTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cleansTitles_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("clean");
        // Several kinds of noise go at once: the country prefix, the VOD label, the year in
        // brackets and the resolution.
        QTest::newRow("tags and year") << u"TR | VOD: The Matrix (1999) 1080p"_s << u"The Matrix"_s;
        QTest::newRow("film tag") << u"FILMLER > Yeşil Yol"_s << u"Yeşil Yol"_s;
        // The letter ı lies outside ASCII. A word boundary that knew only ASCII letters would not
        // see the end of Altyazılı and would leave the tag in place.
        QTest::newRow("dotless i ends a word")
            << u"Kurtlar Vadisi Altyazılı"_s << u"Kurtlar Vadisi"_s;
        // Hdrama begins with hd, but a tag counts only as a whole word, so the title comes back
        // unchanged.
        QTest::newRow("word inside a word stays") << u"Hdrama Dublajlı"_s << u"Hdrama Dublajlı"_s;
        // The same boundary rule holds for years: the ı right after 2019 makes it part of a longer
        // word.
        QTest::newRow("year glued to a letter stays") << u"Kuruluş 2019ı"_s << u"Kuruluş 2019ı"_s;
        QTest::newRow("punctuation") << u"Dune_Part.Two-[x265]"_s << u"Dune Part Two"_s;
        // Tren begins with TR, but no separator follows, so the letters are not taken for a
        // country prefix.
        QTest::newRow("tag needs a separator") << u"Tren"_s << u"Tren"_s;
    }
    void cleansTitles()
    {
        QFETCH(QString, title);
        QFETCH(QString, clean);
        QCOMPARE(FreeMetadataService::cleanTitle(title), clean);
    }

    // A live channel loses its legacy overview and gets no year, although its title holds 2024.
    // Neither Wikidata nor TVmaze may be asked about it.
    void liveChannelsGoNowhere()
    {
        Fixture fixture;
        MediaContentFields fields = vexa::test::liveChannel(u"Haber 2024"_s).fields();
        fields.metadataSource = u"TMDB"_s;
        fields.overview = u"eski"_s;
        const MediaContent result = fixture.enrich(MediaContent(fields));
        QCOMPARE(result.overview(), QString());
        QCOMPARE(result.releaseYear(), std::nullopt);
        QCOMPARE(fixture.wikidata.allRequests().size() + fixture.tvmaze.allRequests().size(), 0);
    }

    void asksTheProviderAtItsOwnAddress_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("asked"); // empty: not asked
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::newRow("plain") << u"/movie/u/p/123.mkv"_s << u"/player_api.php"_s << u"u"_s
                               << u"p"_s;
        // Whatever stands before /movie is kept as the folder of the API, so /iptv/movie/... is
        // asked at /iptv/player_api.php. The id may also come without a file extension.
        QTest::newRow("under a folder")
            << u"/iptv/movie/ali/gizli/77"_s << u"/iptv/player_api.php"_s << u"ali"_s << u"gizli"_s;
        // The password is split off first and decoded once: %2F becomes a slash inside the
        // password instead of a path separator, %26 becomes an ampersand, and the plus stays a
        // plus rather than a space.
        QTest::newRow("encoded slash and plus in the password")
            << u"/movie/ali/a%2Fb+c%26d/5.mp4"_s << u"/player_api.php"_s << u"ali"_s
            << u"a/b+c&d"_s;
        // The provider is asked only when the path ends in user, password and a numeric id right
        // after movie. An id of letters or one extra segment means no request at all.
        QTest::newRow("id not digits")
            << u"/movie/u/p/abc.mkv"_s << QString() << QString() << QString();
        QTest::newRow("too deep") << u"/movie/u/p/x/123.mkv"_s << QString() << QString()
                                  << QString();
    }
    void asksTheProviderAtItsOwnAddress()
    {
        QFETCH(QString, path);
        QFETCH(QString, asked);
        QFETCH(QString, user);
        QFETCH(QString, password);
        Fixture fixture;
        const Json info = { { "releasedate", "1999-03-31" }, { "genre", "Aksiyon / Bilim Kurgu" } };
        // Both candidate paths give the same answer, so the result cannot show which was asked.
        // The request log checked below does.
        fixture.provider.json(u"/player_api.php"_s, dump(vodInfo(info)));
        fixture.provider.json(u"/iptv/player_api.php"_s, dump(vodInfo(info)));
        const MediaContent result = fixture.enrich(film(u"Matrix"_s, fixture.filmAddress(path)));
        if (asked.isEmpty()) {
            QCOMPARE(fixture.provider.allRequests().size(), 0);
            return;
        }
        const auto requests = fixture.provider.requests(asked);
        QCOMPARE(requests.size(), 1);
        const QUrlQuery &query = requests.first().query;
        // Four items are username, password, action and vod_id, so the count proves that nothing
        // else was sent.
        QCOMPARE(query.queryItems(QUrl::FullyDecoded).size(), 4);
        QCOMPARE(query.queryItemValue(u"username"_s, QUrl::FullyDecoded), user);
        QCOMPARE(query.queryItemValue(u"password"_s, QUrl::FullyDecoded), password);
        QCOMPARE(query.queryItemValue(u"action"_s), u"get_vod_info"_s);
        // The expected id is the last path segment up to its first dot: 123.mkv gives 123, and 77
        // stays 77.
        QCOMPARE(query.queryItemValue(u"vod_id"_s), path.section(u'/', -1).section(u'.', 0, 0));
        // Year and genre came from the provider: no public service was asked,
        // and the credentials went nowhere else.
        QCOMPARE(result.releaseYear(), std::optional<qint64>(1999));
        // The single genre string is split at the slash and the spaces around it are trimmed.
        QCOMPARE(result.genres(), (QStringList{ u"Aksiyon"_s, u"Bilim Kurgu"_s }));
        QCOMPARE(result.metadataSource(), u"Kaynak"_s);
        QCOMPARE(fixture.wikidata.allRequests().size(), 0);
    }

    void readsProviderFields_data()
    {
        QTest::addColumn<QByteArray>("info");
        QTest::addColumn<std::optional<double>>("rating");
        QTest::addColumn<QString>("artwork");
        QTest::addColumn<QString>("overview");
        // Three conversions in one row: the comma in "7,5" is read as a decimal point, the p tags
        // are stripped from the plot, and &amp; is decoded to a plain ampersand.
        QTest::newRow("decimal comma")
            << QByteArray("{\"rating\":\"7,5\",\"movie_image\":\"https://img.example/p.jpg\","
                          "\"plot\":\"<p>Bir &amp; iki</p>\"}")
            << std::optional<double>(7.5) << u"https://img.example/p.jpg"_s << u"Bir & iki"_s;
        // Zero counts as no rating, and 11 in the next row lies beyond the accepted range. Both
        // leave the field empty instead of being clamped.
        QTest::newRow("zero rating")
            << QByteArray("{\"rating\":0}") << std::optional<double>() << QString() << QString();
        QTest::newRow("eleven") << QByteArray("{\"rating\":\"11\"}") << std::optional<double>()
                                << QString() << QString();
        // An image address that carries a user name and password is dropped whole, not stripped of
        // them. The next row drops a file address, because its scheme is not a web one.
        QTest::newRow("image with user")
            << QByteArray("{\"movie_image\":\"https://a:b@img.example/p.jpg\"}")
            << std::optional<double>() << QString() << QString();
        QTest::newRow("image not web") << QByteArray("{\"movie_image\":\"file:///etc/passwd\"}")
                                       << std::optional<double>() << QString() << QString();
    }
    void readsProviderFields()
    {
        QFETCH(QByteArray, info);
        QFETCH(std::optional<double>, rating);
        QFETCH(QString, artwork);
        QFETCH(QString, overview);
        Fixture fixture;
        fixture.provide(vexa::json::parse(info));
        const MediaContent result = fixture.enrich(film(u"Bir Film"_s, fixture.filmAddress()));
        QCOMPARE(result.rating(), rating);
        QCOMPARE(result.artworkUri(), artwork);
        QCOMPARE(result.overview(), overview);
        // The source is named Kaynak in every row, also where the rating itself was refused.
        QCOMPARE(result.ratingSource(), u"Kaynak"_s);
    }

    void completesFilmsFromWikidata()
    {
        Fixture fixture;
        // Here info is an empty array where an object is usual. It adds nothing, so the year and
        // the genres have to come from Wikidata.
        fixture.provider.json(u"/player_api.php"_s, "{\"info\":[]}");
        fixture.wikidataFilm(vexa::test::wikidataFilm(u"Q83495"_s, u"The Matrix"_s,
                                 { u"+1999-03-31T00:00:00Z"_s, u"+1999-06-11T00:00:00Z"_s },
                                 { u"Q100"_s, u"Q101"_s }),
            { u"bilimkurgu filmi"_s, u"aksiyon filmi"_s });
        // The prefix and the bracketed tag are cleaned away before the search, which is why the
        // search text checked below is plain "The Matrix".
        const MediaContent result = fixture.enrich(film(u"TR: The Matrix [1080p]"_s,
            fixture.filmAddress(u"/movie/ali/gizli-parola/123.mkv"_s)));
        QCOMPARE(result.wikidataId(), u"Q83495"_s);
        QCOMPARE(result.releaseYear(), std::optional<qint64>(1999));
        QCOMPARE(result.genres(), (QStringList{ u"bilimkurgu filmi"_s, u"aksiyon filmi"_s }));
        QCOMPARE(result.metadataSource(), u"Wikidata"_s);
        QCOMPARE(result.metadataConfidence(), 1.0);

        const auto requests = fixture.wikidata.requests(u"/w/api.php"_s);
        // Two searches come first, one per language, then one request for the entities and one for
        // the labels of their genres. The indexes used below rely on this order.
        QCOMPARE(requests.size(), 4);
        const QUrlQuery &search = requests.first().query;
        QStringList keys;
        for (const auto &[key, value] : search.queryItems())
            keys.append(key);
        // queryItems() keeps the order of the query string, so this fixes the order of the
        // parameters as well as their names.
        QCOMPARE(keys,
            (QStringList{ u"action"_s, u"search"_s, u"language"_s, u"limit"_s, u"type"_s,
                u"format"_s, u"maxlag"_s }));
        QCOMPARE(search.queryItemValue(u"search"_s), u"The Matrix"_s);
        // Q83495 was found by both searches but is asked for once, with Q5 from the English search
        // after it.
        QCOMPARE(requests.at(2).query.queryItemValue(u"ids"_s, QUrl::FullyDecoded), u"Q83495|Q5"_s);
        QCOMPARE(
            requests.at(3).query.queryItemValue(u"languages"_s, QUrl::FullyDecoded), u"tr|tr|en"_s);
        QVERIFY(requests.first().header("user-agent").startsWith("DODADUZoriri/metadata-trial ("));
        // The provider's credentials never reach Wikidata.
        QCOMPARE(fixture.provider.requests(u"/player_api.php"_s).size(), 1);
        // The check looks for gizli, the first part of the password, so a copy with the hyphen
        // encoded or the rest cut off would be found too.
        for (const FixtureRequest &request : requests) {
            QVERIFY(!request.query.toString().contains(u"gizli"_s));
            for (const auto &[name, value] : request.headers)
                QVERIFY(!value.contains("gizli"));
        }
    }

    void refusesUnsureMatches_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QList<Json>>("entities");
        // The name fits, but 1999 in the title contradicts the entity's only release year, 2003,
        // and the year decides.
        QTest::newRow("year in the title differs")
            << u"Matrix 1999"_s
            << QList<Json>{ vexa::test::wikidataFilm(
                   u"Q1"_s, u"Matrix"_s, { u"+2003-05-15T00:00:00Z"_s }) };
        // Names are compared without regard to case, so both entities fit. With no year in the
        // title nothing decides between them, and neither is taken.
        QTest::newRow("two of the name, no year")
            << u"Matrix"_s
            << QList<Json>{ vexa::test::wikidataFilm(
                                u"Q1"_s, u"Matrix"_s, { u"+1999-01-01T00:00:00Z"_s }),
                   vexa::test::wikidataFilm(u"Q2"_s, u"MATRIX"_s, { u"+2021-01-01T00:00:00Z"_s }) };
        QTest::newRow("not a film")
            << u"Matrix"_s
            << QList<Json>{ vexa::test::wikidataFilm(u"Q1"_s, u"Matrix"_s, {}, {}, u"Q5398426"_s) };
        // Sharing the first word is not enough: "Matrix 2" is a different name from "Matrix".
        QTest::newRow("other name")
            << u"Matrix"_s << QList<Json>{ vexa::test::wikidataFilm(u"Q1"_s, u"Matrix 2"_s, {}) };
    }
    void refusesUnsureMatches()
    {
        QFETCH(QString, title);
        QFETCH(QList<Json>, entities);
        Fixture fixture;
        // Only the Turkish search is answered; the English one gets the empty object. Q2 is listed
        // in every row, even where no entity for it follows, so an id without an entity must be
        // harmless.
        fixture.wikidataAnswers.insert(
            u"wbsearchentities|tr"_s, vexa::test::wikidataSearch({ u"Q1"_s, u"Q2"_s }));
        fixture.wikidataAnswers.insert(
            u"wbgetentities|claims|labels|aliases"_s, vexa::test::wikidataEntities(entities));
        const MediaContent result = fixture.enrich(film(title));
        QCOMPARE(result.wikidataId(), QString());
        QCOMPARE(result.metadataSource(), QString());
        // A refused match does not cost the film the year in its own title: "Matrix 1999" still
        // ends up with 1999.
        QCOMPARE(result.releaseYear(), vexa::metadata_text::firstYear(title));
    }

    void doesNotSearchUnsearchableTitles_data()
    {
        QTest::addColumn<QString>("title");
        // Cleaning leaves only X, and a single character is too short to search for.
        QTest::newRow("one character") << u"TR: X (2001)"_s;
        QTest::newRow("an address") << u"http://a.example/x"_s;
    }
    void doesNotSearchUnsearchableTitles()
    {
        QFETCH(QString, title);
        Fixture fixture;
        fixture.enrich(film(title));
        QCOMPARE(fixture.wikidata.allRequests().size(), 0);
    }

    void answersThatAddNothing_data()
    {
        // The number selects the case in the switch of answersThatAddNothing(), so rows and cases
        // must be changed together.
        QTest::addColumn<int>("mode");
        QTest::newRow("answer over 2,000,000 bytes") << 0;
        QTest::newRow("redirect") << 1;
        QTest::newRow("malformed JSON") << 2;
        QTest::newRow("bad UTF-8") << 3;
        QTest::newRow("not an object") << 4;
        QTest::newRow("no answer head in time") << 5;
        QTest::newRow("body pauses too long") << 6;
    }
    void answersThatAddNothing()
    {
        QFETCH(int, mode);
        Fixture fixture;
        vexa::test::HttpTestServer odd;
        const QByteArray search = dump(vexa::test::wikidataSearch({ u"Q1"_s }));
        switch (mode) {
        case 0:
            // The search answer is valid JSON padded with spaces to 2,000,001 bytes, one more than
            // the limit. Trailing spaces are legal in JSON, so only the size can be the reason to
            // refuse it.
            odd.reply(u"/w/api.php"_s, search + QByteArray(2000001 - search.size(), ' '));
            break;
        case 1:
            odd.redirect(u"/w/api.php"_s, fixture.wikidata.url(u"/w/api.php"_s));
            break;
        case 2:
            odd.reply(u"/w/api.php"_s, "{\"search\":[");
            break;
        case 3:
            // The byte 0xFF cannot occur in UTF-8, while the JSON around it is well formed, so
            // this row tests the encoding alone.
            odd.reply(u"/w/api.php"_s, "{\"search\":[],\"x\":\"\xFF\"}");
            break;
        case 4:
            odd.reply(u"/w/api.php"_s, "[]");
            break;
        case 5:
            // Nothing is sent at all here, so the head limit has to end the wait. The next case
            // sends an opening brace and then pauses, which is left to the bodyIdle limit.
            odd.silent(u"/w/api.php"_s);
            break;
        case 6:
            odd.stall(u"/w/api.php"_s, "{");
            break;
        }
        // A complete set of good answers waits on the fixture's own server. If the redirect were
        // followed, Q1 would be found and both checks at the end would fail.
        fixture.wikidataFilm(
            vexa::test::wikidataFilm(u"Q1"_s, u"Matrix"_s, { u"+1999-01-01T00:00:00Z"_s }));
        FreeMetadataOptions options = fixture.options();
        options.wikidataApi = odd.url(u"/w/api.php"_s);
        // Cases 5 and 6 end only when a limit runs out, so short limits keep them quick.
        options.limits.head = 200ms;
        options.limits.bodyIdle = 200ms;
        FreeMetadataService service(u"tr"_s, options);
        const MediaContent result = await(service.enrich(film(u"Matrix"_s)));
        QCOMPARE(result.wikidataId(), QString());
        QCOMPARE(fixture.wikidata.allRequests().size(), 0);
    }

    void stagesStopWaitingAtTheirLimits()
    {
        Fixture fixture;
        vexa::test::HttpTestServer slow;
        slow.silent(u"/player_api.php"_s);
        fixture.wikidataFilm(
            vexa::test::wikidataFilm(u"Q1"_s, u"Matrix"_s, { u"+1999-01-01T00:00:00Z"_s }));
        FreeMetadataOptions options = fixture.options();
        // The provider stays silent, so this limit is what lets the run move on. Finding Q1 below
        // proves that the Wikidata stage still ran after the provider stage was given up.
        options.providerStage = 200ms;
        FreeMetadataService service(u"tr"_s, options);
        QElapsedTimer clock;
        clock.start();
        const MediaContent result
            = await(service.enrich(film(u"Matrix"_s, slow.url(u"/movie/u/p/1.mkv"_s).toString())));
        // The bound is far above the 200 ms limit to leave room for a slow machine. It only shows
        // that the wait was cut short.
        QVERIFY(clock.elapsed() < 4000);
        QCOMPARE(result.wikidataId(), u"Q1"_s);
        service.close();
    }

    void closingEndsRequestsInFlight()
    {
        Fixture fixture;
        vexa::test::HttpTestServer silent;
        silent.silent(u"/player_api.php"_s);
        fixture.wikidataFilm(
            vexa::test::wikidataFilm(u"Q1"_s, u"Matrix"_s, { u"+1999-01-01T00:00:00Z"_s }));
        FreeMetadataService service(u"tr"_s, fixture.options());
        const MediaContent item = film(u"Matrix"_s, silent.url(u"/movie/u/p/1.mkv"_s).toString());
        auto task = service.enrich(item);
        // close() has to meet a request already in flight, so the test waits until the server has
        // counted it. QTRY_COMPARE runs the event loop meanwhile, which lets the request go out.
        QTRY_COMPARE(silent.requestCount(u"/player_api.php"_s), 1);
        QElapsedTimer clock;
        clock.start();
        service.close();
        // The task is awaited after close() here, the reverse of Fixture::enrich(). It must still
        // finish, soon and with the item unenriched, and Wikidata must not be asked once the
        // service is closed.
        const MediaContent result = await(std::move(task));
        QVERIFY(clock.elapsed() < 2000);
        QCOMPARE(result.wikidataId(), QString());
        QCOMPARE(fixture.wikidata.allRequests().size(), 0);
    }

    void seriesGoToTvmazeOnly()
    {
        Fixture fixture;
        fixture.tvmaze.json(u"/search/shows"_s,
            dump(vexa::test::tvmazeSearch(
                { vexa::test::tvmazeShow(3, u"Dark"_s, u"2017-12-01"_s) })));
        // The show id from the search leads to the path of the cast request, so 3 must match in
        // both. An empty cast does not spoil the match.
        fixture.tvmaze.json(u"/shows/3/cast"_s, "[]");
        const MediaContent result = fixture.enrich(vexa::test::episode(u"Dark"_s));
        QCOMPARE(result.tvmazeId(), std::optional<qint64>(3));
        QCOMPARE(result.ratingSource(), u"TVmaze"_s);
        QCOMPARE(fixture.provider.allRequests().size() + fixture.wikidata.allRequests().size(), 0);
        QVERIFY(fixture.tvmaze.requests(u"/search/shows"_s)
                    .first()
                    .header("user-agent")
                    .startsWith("VexaPlayer/TVmaze ("));

        // A failing TVmaze leaves the series as it was, with the title's year.
        Fixture failing;
        // 429 is HTTP's Too Many Requests. With no data from TVmaze, the year 2017 can only come
        // from the title.
        failing.tvmaze.json(u"/search/shows"_s, "{}", 429);
        const MediaContent unchanged = failing.enrich(vexa::test::episode(u"Dark 2017"_s));
        QCOMPARE(unchanged.tvmazeId(), std::nullopt);
        QCOMPARE(unchanged.releaseYear(), std::optional<qint64>(2017));
    }

    void dropsLegacyData_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("artwork");
        QTest::addColumn<QString>("keptArtwork");
        QTest::addColumn<QString>("newSource");
        // The cleaning applies only to items whose source is TMDB, and the artwork's host then
        // decides the rest. A legacy image is dropped and leaves the source empty; an image from
        // elsewhere is kept and the source becomes Kaynak.
        QTest::newRow("legacy artwork")
            << u"TMDB"_s << u"https://image.tmdb.org/t/p/a.jpg"_s << QString() << QString();
        QTest::newRow("provider artwork") << u"TMDB"_s << u"https://img.example/a.jpg"_s
                                          << u"https://img.example/a.jpg"_s << u"Kaynak"_s;
        // The same legacy image address survives here, because the item's source is TVmaze and the
        // item is not touched.
        QTest::newRow("other source") << u"TVmaze"_s << u"https://image.tmdb.org/t/p/a.jpg"_s
                                      << u"https://image.tmdb.org/t/p/a.jpg"_s << u"TVmaze"_s;
    }
    void dropsLegacyData()
    {
        QFETCH(QString, source);
        QFETCH(QString, artwork);
        QFETCH(QString, keptArtwork);
        QFETCH(QString, newSource);
        MediaContentFields fields = film(u"Eski"_s).fields();
        fields.metadataSource = source;
        fields.artworkUri = artwork;
        fields.overview = u"özet"_s;
        fields.tmdbId = 5;
        fields.rating = 7.0;
        fields.ratingSource = u"TMDB"_s;
        const MediaContent result = vexa::withoutLegacyTmdb(MediaContent(fields));
        QCOMPARE(result.artworkUri(), keptArtwork);
        QCOMPARE(result.metadataSource(), newSource);
        if (source == u"TMDB") {
            QCOMPARE(result.overview(), QString());
            QCOMPARE(result.tmdbId(), std::nullopt);
            QCOMPARE(result.rating(), std::nullopt);
            // The item was given TMDB as its rating source, so this shows that the old name no
            // longer reaches the display, whether or not an image was kept.
            QCOMPARE(vexa::metadataRatingSource(result), u"Kaynak"_s);
        } else {
            QCOMPARE(result, MediaContent(fields));
        }
    }

    void namesTheRatingSource_data()
    {
        QTest::addColumn<QString>("ratingSource");
        QTest::addColumn<QString>("metadataSource");
        QTest::addColumn<QString>("shown");
        // The lookup goes from the rating's own source to the metadata source and then to Kaynak.
        // This row sets the first two to different names, so the order shows.
        QTest::newRow("own") << u"Wikidata"_s << u"TVmaze"_s << u"Wikidata"_s;
        QTest::newRow("tvmaze") << QString() << u"TVmaze"_s << u"TVmaze"_s;
        QTest::newRow("legacy") << QString() << u"TMDB"_s << u"TMDB"_s;
        QTest::newRow("default") << QString() << QString() << u"Kaynak"_s;
    }
    void namesTheRatingSource()
    {
        QFETCH(QString, ratingSource);
        QFETCH(QString, metadataSource);
        QFETCH(QString, shown);
        MediaContentFields fields = film(u"X"_s).fields();
        fields.ratingSource = ratingSource;
        fields.metadataSource = metadataSource;
        QCOMPARE(vexa::metadataRatingSource(MediaContent(fields)), shown);
    }

    // A catalogue of 2,000 items is enriched one production at a time and
    // each result is copied to every item of its production.
    void enrichesACatalogue()
    {
        Fixture fixture;
        fixture.provider.on(u"/player_api.php"_s, [](const FixtureRequest &request) {
            const QString id = request.query.queryItemValue(u"vod_id"_s);
            // The year follows from the last digit of the id: film 37 gives 10 + 7 = 17 and so
            // 2017. The years therefore run from 2010 to 2019.
            const Json info = { { "releasedate",
                                    "20" + std::to_string(10 + id.toInt() % 10) + "-01-01" },
                { "genre", "Dram" }, { "rating", "6.5" }, { "plot", "Film " + id.toStdString() } };
            return FixtureReply{ 200, dump(vodInfo(info)), {} };
        });
        QList<Json> shows;
        for (int s = 0; s < 40; ++s)
            fixture.tvmaze.json(u"/shows/"_s + QString::number(s) + u"/cast"_s, "[]");
        fixture.tvmaze.on(u"/search/shows"_s, [](const FixtureRequest &request) {
            // The name holds a space, so it is fully decoded before its last word is read as the
            // id: "Dizi 7" gives show 7, whose cast path was registered above.
            const QString name = request.query.queryItemValue(u"q"_s, QUrl::FullyDecoded);
            const qint64 id = name.section(u' ', -1).toLongLong();
            return FixtureReply{ 200,
                dump(vexa::test::tvmazeSearch(
                    { vexa::test::tvmazeShow(id, name, u"2019-01-01"_s) })),
                {} };
        });

        QList<MediaContent> catalogue;
        for (int i = 0; i < 400; ++i)
            catalogue.append(film(u"Film "_s + QString::number(i),
                fixture.filmAddress(u"/movie/u/p/"_s + QString::number(i) + u".mkv"_s)));
        // 1,600 episodes are spread over 40 series, 40 to each: i % 40 picks the series and 1 + i
        // / 400 the season, from 1 to 4. Episode 850 belongs to "Dizi 10", season 3.
        for (int i = 0; i < 1600; ++i)
            catalogue.append(
                vexa::test::episode(u"Dizi "_s + QString::number(i % 40), 1 + i / 400, i));
        QCOMPARE(catalogue.size(), 2000);

        QHash<QString, MediaContent> byProduction;
        for (const MediaContent &item : std::as_const(catalogue)) {
            // Only the first item of each production is enriched. Later episodes share its key and
            // are skipped, so they cause no requests.
            const QString key = vexa::metadataKey(item);
            if (byProduction.contains(key))
                continue;
            FreeMetadataService service(u"tr"_s, fixture.options());
            byProduction.insert(key, await(service.enrich(item)));
            service.close();
        }
        // 400 films and 40 series make 440 productions. The 40 searches checked next show that one
        // request served all episodes of a series.
        QCOMPARE(byProduction.size(), 440);
        QCOMPARE(fixture.tvmaze.requests(u"/search/shows"_s).size(), 40);

        QList<MediaContent> enriched;
        for (const MediaContent &item : std::as_const(catalogue))
            enriched.append(
                vexa::enrichedCopy(item, *byProduction.constFind(vexa::metadataKey(item))));
        for (int i = 0; i < enriched.size(); ++i) {
            const MediaContent &before = catalogue.at(i);
            const MediaContent &after = enriched.at(i);
            // Identity has to stay with the item. An id, address or episode number taken from the
            // production's first item would make the episodes of a series indistinguishable.
            QCOMPARE(after.id(), before.id());
            QCOMPARE(after.uri(), before.uri());
            QCOMPARE(after.episodeNumber(), before.episodeNumber());
            QVERIFY(after.releaseYear().has_value());
            QVERIFY(!after.genres().isEmpty());
            QCOMPARE(after.metadataSource(),
                before.metadata().kind == vexa::MediaKind::Series ? u"TVmaze"_s : u"Kaynak"_s);
        }
        // The provider gave every film its year and genres, so nothing was left to ask Wikidata
        // for.
        QCOMPARE(fixture.wikidata.allRequests().size(), 0);
    }

    void enrichedCopiesKeepTheirPlaylistFields()
    {
        MediaContentFields fields = vexa::test::episode(u"Dark"_s, 2, 5).fields();
        // The two legacy fields must vanish from the copy, while the TVmaze id and the trailer
        // address must stay, since the richer item sets neither.
        fields.tmdbId = 4;
        fields.youtubeTrailerKey = u"key"_s;
        fields.tvmazeId = 12;
        fields.trailerUri = u"https://t.example/t.mp4"_s;
        const MediaContent target(fields);
        // The richer item is another episode, season 1 instead of 2, so a season copied by mistake
        // would show below.
        MediaContentFields richer = vexa::test::episode(u"Dark"_s, 1, 1).fields();
        richer.overview = u"Özet"_s;
        richer.rating = 8.0;
        richer.metadataSource = u"TVmaze"_s;
        const MediaContent copy = vexa::enrichedCopy(target, MediaContent(richer));
        QCOMPARE(copy.id(), target.id());
        QCOMPARE(copy.trailerUri(), target.trailerUri());
        QCOMPARE(copy.seasonNumber(), std::optional<qint64>(2));
        QCOMPARE(copy.overview(), u"Özet"_s);
        QCOMPARE(copy.rating(), std::optional<double>(8.0));
        QCOMPARE(copy.tvmazeId(), std::optional<qint64>(12));
        QCOMPARE(copy.tmdbId(), std::nullopt);
        QCOMPARE(copy.youtubeTrailerKey(), QString());
        // The key is made of the kind and the lower-cased title, without season or episode. That
        // is what lets one result serve a whole series.
        QCOMPARE(vexa::metadataKey(copy), u"series|dark"_s);
    }
};

// This main() creates a QCoreApplication, which gives the servers and tasks an event loop without
// a GUI. The .moc include after it is needed because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(FreeMetadataServiceTest)
#include "free_metadata_service_test.moc"
