/*
 * Checks how a catalogue item is written to JSON, read back, changed and identified. Most tests
 * start from the fields of playlistItem, change some, build an item and compare it after a trip
 * through toJson. Two readers are held to the same behaviour: MediaContent::fromJson works on a
 * parsed document, MediaContentReader directly on the stored bytes, and both must accept, refuse
 * and return the same things. The last tests cover the inferred live flag, copies with new
 * metadata and the hash that makes an id from an address.
 */
#include "library/media_content_reader.h"
#include "models/content_id.h"
#include "models/media_content.h"

#include <QTest>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace vexa;

namespace {

// The id is the hash of the address, as keepsStoredTextsExactly needs, and the film path makes the
// inferred live flag false.
MediaContent playlistItem()
{
    const QString uri = u"http://p.example/movie/u/p/7.mkv"_s;
    // 1999 microseconds is deliberately no whole number of milliseconds: it is written as 1, the
    // rest being cut off and not rounded.
    return MediaContent(MediaContentFields{ .id = contentId(uri),
        .title = u"Gizli Yol (2019)"_s,
        .subtitle = u"Filmler"_s,
        .duration = 1999us,
        .colorValue = 0xFF336699,
        .uri = uri,
        .isPlaylistEntry = true });
}

// Uses Json's own parser, not json::parse, so it is meant for well-formed text.
Json parse(const char *text)
{
    return Json::parse(text);
}

} // namespace

class MediaContentTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void writesKeysInOrderAndCompact()
    {
        MediaContentFields f = playlistItem().fields();
        f.storedIsLive = true; // a film path: the inferred flag is written, not this one
        f.mediaType = u"movie"_s;
        f.seasonNumber = 1;
        f.artworkUri = u"http://p.example/a.jpg"_s;
        f.overview = u"Özet \"alıntı\""_s;
        f.tmdbId = 42;
        // Held as a real number, so it is written as 7.0 although an integer was given.
        f.rating = 7;
        // Written in milliseconds: 5400 s become 5400000.
        f.metadataRuntime = 5400s;
        f.genres = { u"Dram"_s };
        // The empty role and picture are left out, so the person is written with a name only.
        f.cast = { MediaPerson{ u"Ayşe"_s, {}, {} } };
        f.metadataConfidence = 0.5;
        f.wikidataId = u"Q1"_s;
        f.sourceId = u"legacy"_s;
        f.epgId = u"trt1.tr"_s;
        const QByteArray text = json::dump(MediaContent(f).toJson());
        // Compared byte for byte, so the order of the keys is part of the check. Fields that were
        // not set, such as the episode number, must not appear at all.
        const QByteArray expected = "{\"id\":\"" + f.id.toUtf8()
            + "\",\"title\":\"Gizli Yol (2019)\",\"subtitle\":\"Filmler\",\"durationMs\":1,"
              "\"colorValue\":4281558681,\"uri\":\"http://p.example/movie/u/p/7.mkv\","
              "\"isLive\":false,\"isPlaylistEntry\":true,\"mediaType\":\"movie\","
              "\"seasonNumber\":1,\"artworkUri\":\"http://p.example/a.jpg\","
              "\"overview\":\"Özet \\\"alıntı\\\"\",\"tmdbId\":42,\"rating\":7.0,"
              "\"metadataRuntimeMs\":5400000,\"genres\":[\"Dram\"],\"cast\":[{\"name\":\"Ayşe\"}],"
              "\"metadataConfidence\":0.5,\"wikidataId\":\"Q1\",\"sourceId\":\"legacy\","
              "\"epgId\":\"trt1.tr\"}";
        QCOMPARE(text, expected);
    }

    void roundTripsEveryField()
    {
        MediaContentFields f = playlistItem().fields();
        f.mediaType = u"series"_s;
        f.seriesTitle = u"Dizi"_s;
        f.seasonNumber = 2;
        f.episodeNumber = 3;
        f.backdropUri = u"b"_s;
        f.trailerUri = u"t"_s;
        f.overview = u"o"_s;
        f.tmdbId = 1;
        f.tvmazeId = 2;
        f.wikidataId = u"Q9"_s;
        f.ratingSource = u"TVmaze"_s;
        f.youtubeTrailerKey = u"k"_s;
        f.releaseYear = 2001;
        f.rating = 8.25;
        f.metadataRuntime = 61s;
        f.genres = { u"A"_s, u"B"_s };
        f.cast = { MediaPerson{ u"N"_s, u"R"_s, u"P"_s } };
        f.director = u"D"_s;
        f.metadataSource = u"S"_s;
        f.metadataConfidence = 0.9;
        f.sourceId = u"x"_s;
        f.epgId = u"e"_s;
        const MediaContent item(f);
        const MediaContent back = MediaContent::fromJson(item.toJson());
        // Compared as JSON and not field by field, because the duration loses its part below a
        // millisecond when written.
        QVERIFY(back.toJson() == item.toJson());
        MediaContentReader reader;
        // The same item again through the reader that works on bytes.
        QVERIFY(reader.read(json::dump(item.toJson())).toJson() == item.toJson());
        QCOMPARE(back.cast(), f.cast);
        QCOMPARE(back.metadataRuntime(), 61s);
        // The 1999 microseconds come back as the 1 ms that was stored.
        QCOMPARE(back.duration(), 1ms);
    }

    // Ids are held as digest bytes when they spell one; every other stored
    // id and every text must come back exactly, a leading byte-order mark
    // included, or an address would no longer hash to its id.
    void keepsStoredTextsExactly_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("uri");
        QTest::addColumn<bool>("digest");
        // The mark is part of the address and so of its hash; dropping it while reading would
        // break the match with the id.
        const QString marked = u"\uFEFFhttp://p.example/a b"_s;
        QTest::newRow("address with a byte-order mark") << contentId(marked) << marked << true;
        // Digest bytes are spelled in lower case when read back, so an upper-case id has to be
        // kept as text to return unchanged.
        QTest::newRow("upper-case hex id") << contentId(u"u"_s).toUpper() << u"u"_s << false;
        // 63 digits are no full digest, so this too stays text.
        QTest::newRow("id one digit short") << contentId(u"u"_s).left(63) << u"u"_s << false;
        QTest::newRow("old free-form id") << u"kanal-7"_s << u"\uFEFF"_s << false;
        QTest::newRow("empty id") << QString() << u"u"_s << false;
    }

    void keepsStoredTextsExactly()
    {
        QFETCH(QString, id);
        QFETCH(QString, uri);
        QFETCH(bool, digest);
        MediaContentFields f = playlistItem().fields();
        f.id = id;
        f.uri = uri;
        f.title = uri;
        const MediaContent item(f);
        // 64 hex digits pack into 32 bytes; an id kept as text has an empty digest.
        QCOMPARE(item.idDigest().size(), digest ? 32 : 0);
        const QByteArray text = json::dump(item.toJson());
        MediaContentReader reader;
        // The same bytes go through both readers, and each must return the texts unchanged.
        for (const MediaContent &back :
            { MediaContent::fromJson(json::parse(text)), reader.read(text) }) {
            QCOMPARE(back.id(), id);
            QCOMPARE(back.uri(), uri);
            QCOMPARE(back.title(), uri);
        }
        // Closes the circle: the address read back must still hash to the stored id.
        if (digest)
            QCOMPARE(contentId(reader.read(text).uri()), id);
    }

    void omitsEmptyMetadata()
    {
        const Json object = playlistItem().toJson();
        // Empty lists, empty texts and a confidence of zero are not written at all.
        for (const char *key : { "genres", "cast", "metadataRuntimeMs", "metadataConfidence",
                 "overview", "sourceId", "epgId", "mediaType" })
            QVERIFY2(!object.contains(key), key);
        const MediaContent back = MediaContent::fromJson(object);
        QVERIFY(back.genres().isEmpty());
        // A missing confidence reads as 0.0, so "not set" and "zero" are the same to a reader.
        QCOMPARE(back.metadataConfidence(), 0.0);
    }

    void readsLeniently()
    {
        // Bad elements are dropped and the rest of the item is kept: of three genres only "Dram"
        // is text, and of three cast entries only the one with a non-empty name remains. A null
        // source id counts as missing, and so do the flags, which then read as false.
        const MediaContent item = MediaContent::fromJson(
            parse("{\"id\":\"i\",\"title\":\"t\",\"subtitle\":\"s\",\"durationMs\":5,"
                  "\"colorValue\":1,\"uri\":\"u\","
                  "\"rating\":7,\"genres\":[\"Dram\",3,null],"
                  "\"cast\":[{\"name\":\"\"},{\"name\":\"A\"},\"bare\"],\"sourceId\":null}"));
        QCOMPARE(item.rating(), std::optional<double>(7.0));
        QCOMPARE(item.genres(), QStringList{ u"Dram"_s });
        QCOMPARE(item.cast().size(), 1);
        QCOMPARE(item.cast().first(), (MediaPerson{ u"A"_s, {}, {} }));
        QVERIFY(!item.storedIsLive());
        QVERIFY(!item.isPlaylistEntry());
        QVERIFY(!item.sourceId());
    }

    void refusesMalformedObjects_data()
    {
        QTest::addColumn<QByteArray>("text");
        const QByteArray full = "{\"id\":\"i\",\"title\":\"t\",\"subtitle\":\"s\",\"durationMs\":5,"
                                "\"colorValue\":1,\"uri\":\"u\"}";
        // One row for each required key. The object is parsed anew each round, so that exactly one
        // key is missing at a time.
        for (const char *key : { "id", "title", "subtitle", "durationMs", "colorValue", "uri" }) {
            Json object = Json::parse(full.toStdString());
            object.erase(key);
            QTest::newRow(QByteArray(QByteArray("missing ") + key).constData())
                << QByteArray::fromStdString(object.dump());
        }
        // Numbers are not converted: neither the text "5" nor the real 5.5 passes as a duration.
        QTest::newRow("duration as text")
            << QByteArray("{\"id\":\"i\",\"title\":\"t\",\"subtitle\":\"s\",\"durationMs\":\"5\","
                          "\"colorValue\":1,\"uri\":\"u\"}");
        QTest::newRow("duration as real")
            << QByteArray("{\"id\":\"i\",\"title\":\"t\",\"subtitle\":\"s\",\"durationMs\":5.5,"
                          "\"colorValue\":1,\"uri\":\"u\"}");
        // An optional member may be missing, but once present it must have the right type.
        QTest::newRow("season as text")
            << QByteArray("{\"id\":\"i\",\"title\":\"t\",\"subtitle\":\"s\",\"durationMs\":5,"
                          "\"colorValue\":1,\"uri\":\"u\",\"seasonNumber\":\"1\"}");
        // Leniency covers the elements of a list, not the list itself.
        QTest::newRow("genres not a list")
            << QByteArray("{\"id\":\"i\",\"title\":\"t\",\"subtitle\":\"s\",\"durationMs\":5,"
                          "\"colorValue\":1,\"uri\":\"u\",\"genres\":\"Dram\"}");
        QTest::newRow("not an object") << QByteArray("[1,2]");
        // Spans are counted in microseconds: 9300000000000000 ms times 1000 is 9.3e18, above the
        // 64-bit limit of about 9.22e18. It must be refused, not wrapped around.
        QTest::newRow("duration beyond a time span")
            << QByteArray(full).replace("\"durationMs\":5", "\"durationMs\":9300000000000000");
        // The same limit on the negative side, for an optional member put in before the address.
        QTest::newRow("runtime beyond a time span") << QByteArray(full).replace(
            "\"uri\"", "\"metadataRuntimeMs\":-9300000000000000,\"uri\"");
    }

    void refusesMalformedObjects()
    {
        QFETCH(QByteArray, text);
        // The texts are all valid JSON, so the refusal comes from reading the item and not from
        // parsing.
        QVERIFY_THROWS_EXCEPTION(
            RecordFormatError, MediaContent::fromJson(Json::parse(text.toStdString())));
        MediaContentReader reader;
        QVERIFY_THROWS_EXCEPTION(RecordFormatError, reader.read(text));
    }

    // The rows hold no expected result: the document reader sets it, so valid and broken texts can
    // stand side by side. A row asks only that both readers agree.
    void readerAgreesWithTheDocumentReader_data()
    {
        QTest::addColumn<QByteArray>("text");
        // Left open on purpose: each row adds its members and the closing brace, and "truncated"
        // uses it as it is.
        const QByteArray head = "{\"id\":\"i\",\"title\":\"t\",\"subtitle\":\"s\",\"durationMs\":5,"
                                "\"colorValue\":1,\"uri\":\"u\"";
        // Elements of the wrong type may hold lists and objects themselves, which the byte reader
        // must step over completely to find the next element.
        QTest::newRow("lenient lists") << QByteArray(head
            + ",\"genres\":[\"A\",[1],{\"x\":2},null],"
              "\"cast\":[[],{\"name\":\"N\",\"extra\":{\"a\":[]}},3]}");
        QTest::newRow("escapes and surrogates")
            << QByteArray(head + ",\"overview\":\"a\\\"b\\\\c\\n\\u00e7\\ud83d\\ude00\"}");
        QTest::newRow("unknown members of every kind")
            << QByteArray(head + ",\"x\":{\"y\":[1,{\"z\":null}]},\"w\":true,\"v\":1.5e3}");
        // An optional member set to null is to be handled as the document reader handles it.
        QTest::newRow("null optional members")
            << QByteArray(head + ",\"seasonNumber\":null,\"rating\":null,\"isLive\":null}");
        // 18446744073709551616 is 2^64, one more than an unsigned 64-bit integer can hold.
        QTest::newRow("huge numbers") << QByteArray(head
            + ",\"rating\":18446744073709551616,"
              "\"metadataConfidence\":-0.5e-3}");
        // The head already has the title "t"; the later "again" replaces it.
        QTest::newRow("duplicate member, last wins") << QByteArray(head + ",\"title\":\"again\"}");
        QTest::newRow("wrong person member") << QByteArray(head + ",\"cast\":[{\"name\":1}]}");
        QTest::newRow("lone surrogate") << QByteArray(head + ",\"overview\":\"\\ud800\"}");
        // The byte C3 opens a two-byte sequence, but 28 is a plain bracket and cannot continue it.
        QTest::newRow("invalid UTF-8") << QByteArray(head + ",\"overview\":\"\xc3\x28\"}");
        // The tab is a raw byte inside the string; JSON allows it only as an escape.
        QTest::newRow("control character") << QByteArray(head + ",\"overview\":\"a\tb\"}");
        QTest::newRow("trailing comma") << QByteArray(head + ",}");
        QTest::newRow("trailing garbage") << QByteArray(head + "}x");
        QTest::newRow("leading zero") << QByteArray(head + ",\"tmdbId\":01}");
        QTest::newRow("truncated") << head;
        // 63 lists inside the outer object make 64 levels.
        QTest::newRow("nesting at the limit")
            << QByteArray(head + ",\"x\":" + QByteArray(63, '[') + QByteArray(63, ']') + "}");
        QTest::newRow("nesting over the limit")
            << QByteArray(head + ",\"x\":" + QByteArray(64, '{') + QByteArray(64, '}') + "}");
        // Far deeper than real data, to show that depth ends in a definite answer and not in an
        // exhausted stack.
        QTest::newRow("deep nesting")
            << QByteArray(head + ",\"x\":" + QByteArray(5000, '[') + QByteArray(5000, ']') + "}");
        // A document keeps the last of two equal members, so the byte reader cannot refuse as soon
        // as it meets the mistyped first one.
        QTest::newRow("member given twice, mistyped first")
            << QByteArray(head + ",\"durationMs\":\"x\",\"durationMs\":7}");
        // The other way round: a good first value must not hide a bad last one.
        QTest::newRow("member given twice, mistyped last")
            << QByteArray(head + ",\"durationMs\":7,\"durationMs\":\"x\"}");
        // The same rule inside a person: the first name is mistyped but replaced, while the second
        // person's role stays mistyped.
        QTest::newRow("person member given twice") << QByteArray(
            head + ",\"cast\":[{\"name\":1,\"name\":\"A\"},{\"name\":\"B\",\"role\":[]}]}");
        // The head's own duration is removed, so that the value out of range is the only one.
        QTest::newRow("duration beyond a time span")
            << QByteArray(head + ",\"durationMs\":9300000000000000}")
                   .replace("\"durationMs\":5,", "");
        QTest::newRow("negative runtime beyond a time span")
            << QByteArray(head + ",\"metadataRuntimeMs\":-9300000000000000}");
        // 9223372036854775 ms times 1000 is 9223372036854775000, just below the limit of
        // 9223372036854775807.
        QTest::newRow("duration at the edge of a time span")
            << QByteArray(head + ",\"metadataRuntimeMs\":9223372036854775}");
        // The explicit length carries the NUL into the row; a reader that stopped there would miss
        // the bytes after it.
        QTest::newRow("bytes after a NUL") << head + QByteArray("}\0{\"x\":1}", 10);
        QTest::newRow("NUL alone at the end") << head + QByteArray("}\0", 2);
        QTest::newRow("byte-order mark before the object")
            << QByteArray("\xEF\xBB\xBF" + head + "}");
        // 1e400 is beyond the largest double, about 1.8e308.
        QTest::newRow("numbers out of a double's range") << QByteArray(head + ",\"rating\":1e400}");
        // These values are too small for a double or plainly zero; the huge negative exponent must
        // not change how the readers agree.
        QTest::newRow("numbers below a double's range")
            << QByteArray(head + ",\"rating\":-1e-400,\"metadataConfidence\":0.0000e-999}");
    }

    void readerAgreesWithTheDocumentReader()
    {
        QFETCH(QByteArray, text);
        std::optional<Json> expected;
        // Only RecordFormatError counts as a refusal; an exception of another type escapes and
        // fails the test.
        try {
            expected = MediaContent::fromJson(json::parse(text)).toJson();
        } catch (const RecordFormatError &) {
        }
        MediaContentReader reader;
        std::optional<Json> actual;
        try {
            actual = reader.read(text).toJson();
        } catch (const RecordFormatError &) {
        }
        // Both must accept or both refuse. This check returns on a difference, so below it a value
        // in actual means there is one in expected.
        QCOMPARE(actual.has_value(), expected.has_value());
        if (actual)
            QVERIFY(*actual == *expected);
    }

    void storesTheInferredLiveFlag()
    {
        MediaContentFields f = playlistItem().fields();
        f.storedIsLive = true;
        const MediaContent film(f);
        // The film path wins over the stored flag, and the inferred value is what gets written.
        QVERIFY(!film.isLive());
        QVERIFY(film.toJson()["isLive"] == Json(false));

        // Same fields and stored flag; the path alone turns the answer round.
        f.uri = u"http://p.example/live/u/p/1.ts"_s;
        QVERIFY(MediaContent(f).isLive());
    }

    void clearsLegacyMetadata()
    {
        MediaContentFields f = playlistItem().fields();
        f.tmdbId = 5;
        f.youtubeTrailerKey = u"abc"_s;
        f.releaseYear = 1999;
        f.rating = 6.5;
        f.backdropUri = u"https://image.tmdb.org/t/p/w780/x.jpg"_s;
        f.overview = u"keep"_s;
        const MediaContent item(f);

        // Drops the id, trailer key, year and rating, and also the backdrop, because it lies on
        // that service's image host. The overview is kept.
        const MediaContent cleared = item.withMetadata({ .clearTmdb = true });
        QVERIFY(!cleared.tmdbId());
        QVERIFY(cleared.youtubeTrailerKey().isEmpty());
        QVERIFY(!cleared.releaseYear());
        QVERIFY(!cleared.rating());
        QVERIFY(cleared.backdropUri().isEmpty());
        QCOMPARE(cleared.overview(), u"keep"_s);

        // A backdrop from another host does not belong to the cleared data and stays.
        f.backdropUri = u"https://art.example/x.jpg"_s;
        // Clearing also beats a new id and a new trailer key given in the same call, but a new
        // year is taken: 2020 replaces the old 1999.
        const MediaContent otherHost = MediaContent(f).withMetadata(
            { .tmdbId = 9, .youtubeTrailerKey = u"new"_s, .releaseYear = 2020, .clearTmdb = true });
        QCOMPARE(otherHost.backdropUri(), u"https://art.example/x.jpg"_s);
        QVERIFY(!otherHost.tmdbId());
        QVERIFY(otherHost.youtubeTrailerKey().isEmpty());
        QCOMPARE(otherHost.releaseYear(), std::optional<qint64>(2020));
    }

    void copiesKeepWhatMetadataMustNotChange()
    {
        const MediaContent item = playlistItem();
        // Only the fields named here change. Id and address stay together, as the id is the hash
        // of the address.
        const MediaContent enriched = item.withMetadata({ .title = u"Yeni"_s,
            .overview = u"Özet"_s,
            .tmdbId = 3,
            .genres = QStringList{ u"Dram"_s } });
        QCOMPARE(enriched.title(), u"Yeni"_s);
        QCOMPARE(enriched.overview(), u"Özet"_s);
        QCOMPARE(enriched.tmdbId(), std::optional<qint64>(3));
        QCOMPARE(enriched.id(), item.id());
        QCOMPARE(enriched.uri(), item.uri());
        QCOMPARE(enriched.duration(), item.duration());
        // withMetadata returns a copy, so other holders of the item see no change.
        QCOMPARE(item.title(), u"Gizli Yol (2019)"_s); // the original is untouched
        QVERIFY(item.overview().isEmpty());
    }

    // The address is hashed exactly as given: a trailing blank, another letter case or a percent
    // escape, even the invalid %zz, is neither trimmed nor normalised. Any tidying would change
    // the ids of items already stored.
    void hashesAddressesExactly_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("id");
        // Digests computed outside this program (Python hashlib).
        QTest::newRow("plain")
            << u"http://a.example/live/1.ts"_s
            << u"45ff2454fa4e5bafba0dd119acfcf23847749b115b7ec2c54b3c5a4e4bd44dec"_s;
        QTest::newRow("trailing blank")
            << u"http://a.example/live/1.ts "_s
            << u"3f2af7e3770b5d96eaf8709a57067268737b02b24bb7bd4fa7bab0fa4f1cbe69"_s;
        QTest::newRow("letter case")
            << u"HTTP://A.EXAMPLE/live/1.ts"_s
            << u"0d94472932205516aab8cab39bfcaf8657584f0c212cc3f60175b1f48cd218f3"_s;
        QTest::newRow("spaces and non-ASCII")
            << u"http://ex.com/Kanal Dİ ş.ts"_s
            << u"004c1d0c8e892f6c969c6f23189acbcf446f40a229541438e983bd13e6511944"_s;
        QTest::newRow("percent signs untouched")
            << u"http://ex.com/a%20b%2Fc?x=1&y=%zz"_s
            << u"47aae8bf7d974fb63f2852e26b40bf9c77c20043ab4bbacaa1b98ac744d905b1"_s;
    }

    void hashesAddressesExactly()
    {
        QFETCH(QString, address);
        QTEST(contentId(address), "id");
    }
};

// Gives a runner the class that only this source file knows; the new object has no parent, so the
// caller must delete it.
QObject *makeMediaContentTest()
{
    return new MediaContentTest;
}

#include "media_content_test.moc"
