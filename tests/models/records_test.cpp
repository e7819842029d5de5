/*
 * Checks the rules of two stored records, playback progress and library source, and of the ISO
 * time parser. Methods ending in _data fill a table, and QTest runs the method of the same name
 * once for each row. Round trips start from a value or from JSON text and compare the dumped
 * bytes, so key order counts as well as content. Bad records must throw RecordFormatError, except
 * where a field has a fallback. The class stays private to its source file, and makeRecordsTest
 * hands out an instance for a shared main.
 */
#include "models/library_source.h"
#include "models/playback_progress.h"

#include <QTest>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace vexa;

class RecordsTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // The rows pin two ways to be completed: 95 % played, or at most 90 s left when the duration
    // is 10 min or more. At 1,110,000 of 1,200,000 ms only 92.5 % is played, yet 90 s remain, so
    // the row is true. The 5 min clip at 280,000 ms has 20 s left but stands at 93.3 %, so it is
    // false.
    void decidesCompletion_data()
    {
        QTest::addColumn<qint64>("durationMs");
        QTest::addColumn<qint64>("positionMs");
        QTest::addColumn<bool>("completed");
        QTest::newRow("20 min, 91 s left") << 1'200'000LL << 1'109'000LL << false;
        QTest::newRow("20 min, 90 s left") << 1'200'000LL << 1'110'000LL << true;
        QTest::newRow("2 h film at 95 %") << 7'200'000LL << 6'840'000LL << true;
        QTest::newRow("2 h film just before 95 %") << 7'200'000LL << 6'839'000LL << false;
        QTest::newRow("5 min clip, 20 s left") << 300'000LL << 280'000LL << false;
        QTest::newRow("5 min clip at 95 %") << 300'000LL << 285'000LL << true;
        QTest::newRow("exactly 10 min, 90 s left") << 600'000LL << 510'000LL << true;
        QTest::newRow("zero duration") << 0LL << 0LL << false;
        // 200,000 / 100,000 would be 2, so this row also needs the ratio to be capped at 1.
        QTest::newRow("position past the end") << 100'000LL << 200'000LL << true;
    }

    void decidesCompletion()
    {
        QFETCH(qint64, durationMs);
        QFETCH(qint64, positionMs);
        const PlaybackProgress progress{ u"c"_s, std::chrono::milliseconds(positionMs),
            std::chrono::milliseconds(durationMs), QDateTime::currentDateTime() };
        QTEST(progress.isCompleted(), "completed");
        QVERIFY(progress.ratio() >= 0 && progress.ratio() <= 1);
    }

    void ratioUsesWholeMilliseconds()
    {
        // Both values are cut to 0 ms; dividing the raw microseconds would give about 0.5 instead.
        PlaybackProgress progress{ u"c"_s, 500us, 999us, {} };
        QCOMPARE(progress.ratio(), 0.0); // under one millisecond counts as no duration
        progress.duration = 4000ms;
        progress.position = 1000ms;
        QCOMPARE(progress.ratio(), 0.25);
    }

    void progressRoundTrips()
    {
        // The 250 ms in the time make a format that drops fractions of a second fail here.
        const PlaybackProgress progress{ u"id"_s, 1500ms, 60'000ms,
            QDateTime(QDate(2025, 3, 1), QTime(21, 7, 9, 250)) };
        const Json object = progress.toJson();
        QCOMPARE(QByteArray::fromStdString(object.dump()),
            QByteArray("{\"contentId\":\"id\",\"positionMs\":1500,\"durationMs\":60000,"
                       "\"updatedAt\":\"2025-03-01T21:07:09.250\"}"));
        QCOMPARE(PlaybackProgress::fromJson(object), progress);
        // Unreadable time text is an error in a progress record, whereas a library source takes it
        // as no time at all.
        QVERIFY_THROWS_EXCEPTION(RecordFormatError,
            PlaybackProgress::fromJson(Json::parse("{\"contentId\":\"id\",\"positionMs\":1,"
                                                   "\"durationMs\":2,\"updatedAt\":\"gestern\"}")));
        // A bare date is a readable time, so the fractional positionMs is what has to be refused
        // here, not rounded.
        QVERIFY_THROWS_EXCEPTION(RecordFormatError,
            PlaybackProgress::fromJson(
                Json::parse("{\"contentId\":\"id\",\"positionMs\":1.5,\"durationMs\":2,"
                            "\"updatedAt\":\"2025-01-01\"}")));
    }

    void readsIsoTimes_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QDateTime>("expected");
        const QDate day(2025, 3, 1);
        // Digits past the millisecond are cut off: .123456 becomes 123 ms.
        QTest::newRow("local with micros")
            << u"2025-03-01T21:07:09.123456"_s << QDateTime(day, QTime(21, 7, 9, 123));
        QTest::newRow("blank separator")
            << u"2025-03-01 21:07:09"_s << QDateTime(day, QTime(21, 7, 9));
        QTest::newRow("date only") << u"2025-03-01"_s << QDateTime(day, QTime(0, 0));
        QTest::newRow("utc") << u"2025-03-01T21:07:09Z"_s
                             << QDateTime(day, QTime(21, 7, 9), Qt::UTC);
        // 21:07:09 at three hours ahead of UTC is 18:07:09 UTC.
        QTest::newRow("offset") << u"2025-03-01T21:07:09+03:00"_s
                                << QDateTime(day, QTime(18, 7, 9), Qt::UTC);
        // An invalid QDateTime in the expected column means that the parser must return no value.
        QTest::newRow("not a date") << u"dün"_s << QDateTime();
        QTest::newRow("impossible day") << u"2025-02-30"_s << QDateTime();
    }

    void readsIsoTimes()
    {
        QFETCH(QString, text);
        QFETCH(QDateTime, expected);
        const std::optional<QDateTime> parsed = parseIsoDateTime(text);
        QCOMPARE(parsed.has_value(), expected.isValid());
        // Both sides go to UTC, so local, Z and offset rows are compared as the same kind of
        // instant.
        if (parsed)
            QCOMPARE(parsed->toUTC(), expected.toUTC());
    }

    void sourceRoundTripsInOrder()
    {
        const LibrarySource source = LibrarySource::fromJson(
            Json::parse("{\"id\":\"s\",\"name\":\"Liste\",\"uri\":\"http://p.example/"
                        "get.php\",\"kind\":\"remote\","
                        "\"updatedAt\":\"2025-03-01T21:07:09.000\",\"count\":12,\"lastError\":null,"
                        "\"discoveredEpgUri\":\"http://p.example/x.xml\",\"epgUri\":\"http://"
                        "e.example/g.xml\"}"));
        QCOMPARE(QByteArray::fromStdString(source.toJson().dump()),
            QByteArray("{\"id\":\"s\",\"name\":\"Liste\",\"uri\":\"http://p.example/get.php\","
                       "\"kind\":\"remote\",\"updatedAt\":\"2025-03-01T21:07:09.000\",\"count\":12,"
                       "\"lastError\":null,\"discoveredEpgUri\":\"http://p.example/x.xml\","
                       "\"epgUri\":\"http://e.example/g.xml\"}"));

        // Optional fields fall back instead of failing: a missing count reads as 0 and the
        // unreadable time as none.
        const LibrarySource bare
            = LibrarySource::fromJson(Json::parse("{\"id\":\"s\",\"name\":\"n\",\"uri\":\"u\","
                                                  "\"kind\":\"file\",\"updatedAt\":\"bozuk\"}"));
        QCOMPARE(bare.count, 0);
        QVERIFY(!bare.updatedAt);
        QVERIFY(bare.epgUri.isEmpty() && bare.discoveredEpgUri.isEmpty());
        // Empty guide addresses leave their keys out, while a missing time is still written, as
        // null.
        const Json written = bare.toJson();
        QVERIFY(!written.contains("epgUri") && !written.contains("discoveredEpgUri"));
        QVERIFY(written["updatedAt"].is_null());

        // Here kind is absent; in the next record id is a number where text is needed.
        QVERIFY_THROWS_EXCEPTION(RecordFormatError,
            LibrarySource::fromJson(Json::parse("{\"id\":\"s\",\"name\":\"n\",\"uri\":\"u\"}")));
        QVERIFY_THROWS_EXCEPTION(RecordFormatError,
            LibrarySource::fromJson(
                Json::parse("{\"id\":1,\"name\":\"n\",\"uri\":\"u\",\"kind\":\"file\"}")));
    }

    void labelsSourceStatus()
    {
        LibrarySource source{ u"s"_s, u"n"_s, u"u"_s, u"remote"_s, {}, 0, {}, {}, {} };
        QCOMPARE(source.statusLabel(), u"Henüz yenilenmedi • 0 içerik"_s);

        // The 999 ms are dropped, not rounded, so the label shows second 09 and not 10.
        source.updatedAt = QDateTime(QDate(2025, 3, 1), QTime(21, 7, 9, 999));
        source.count = 1200;
        QCOMPARE(source.statusLabel(), u"Son yenileme: 2025-03-01 21:07:09 • 1200 içerik"_s);

        // An error message wins over the time that is still set, and the label keeps the old
        // count.
        source.lastError = u"Yenileme başarısız."_s;
        QCOMPARE(source.statusLabel(), u"Son yenileme başarısız • 1200 içerik korunuyor"_s);

        source.lastError = u""_s;
        QCOMPARE(source.statusLabel(), u"Son yenileme: 2025-03-01 21:07:09 • 1200 içerik"_s);
    }
};

// The object has no parent, so the caller owns it and must delete it.
QObject *makeRecordsTest()
{
    return new RecordsTest;
}

#include "records_test.moc"
