/*
 * Turns generated catalogue items into stored rows, decodes them again and checks the items, their
 * order and the progress reported on the way. storedRows makes the input, decodeCatalogRows does
 * the work asynchronously, and test::await keeps the event loop running until the result or the
 * error is there. Progress callbacks append to a local list, which is read only after the await
 * has ended. The large case also measures the event loop, to show that decoding does not hold up
 * the interface thread.
 */
#include "models/catalog_load_progress.h"

#include "support/async_test.h"
#include "support/catalog_generator.h"

#include <QElapsedTimer>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace vexa;

namespace {

// Every row gets the same source id, which the decoded items must then carry.
std::vector<StoredCatalogRow> storedRows(const QList<MediaContent> &items)
{
    std::vector<StoredCatalogRow> rows;
    rows.reserve(items.size());
    for (const MediaContent &item : items)
        rows.push_back({ json::dump(item.toJson()), u"source-a"_s });
    return rows;
}

} // namespace

class CatalogDecodingTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void computesRatio()
    {
        // Without a total, or with a total of 0, there is nothing to divide by, so no ratio is
        // given.
        QCOMPARE(CatalogLoadProgress{}.ratio(), std::nullopt);
        QCOMPARE((CatalogLoadProgress{ 1, 2, 3, 0, false }.ratio()), std::nullopt);
        // All three kinds count as read: (50 + 30 + 20) / 200 = 0.5.
        QCOMPARE(
            (CatalogLoadProgress{ 50, 30, 20, 200, false }.ratio()), std::optional<double>(0.5));
        // 550 of 200 would be 2.75; the ratio stops at 1.0 when more items arrive than the total
        // announced.
        QCOMPARE(
            (CatalogLoadProgress{ 500, 30, 20, 200, true }.ratio()), std::optional<double>(1.0));
    }

    void countsByInferredKind()
    {
        const QList<MediaContent> items = test::generateCatalog(50);
        CatalogLoadCounter counter;
        for (const MediaContent &item : items)
            counter.add(item);
        // Each item falls into one of the three counts, so together they give the number added.
        QCOMPARE(counter.live() + counter.movies() + counter.series(), 50);
        counter.add(items.first());
        // The second argument is the amount to add; -1 takes the item back out and leaves the
        // counts as they were.
        counter.add(items.first(), -1);
        QCOMPARE(counter.snapshot(50, true),
            (CatalogLoadProgress{ counter.live(), counter.movies(), counter.series(), 50, true }));
        counter.clear();
        QCOMPARE(counter.snapshot(), CatalogLoadProgress{});
    }

    void decodesWithoutProgress()
    {
        const QList<MediaContent> items = test::generateCatalog(300);
        const QList<MediaContent> decoded = test::await(decodeCatalogRows(storedRows(items)));
        QCOMPARE(decoded.size(), items.size());
        for (qsizetype i = 0; i < items.size(); ++i) {
            QCOMPARE(decoded[i].id(), items[i].id());
            QCOMPARE(decoded[i].sourceId(), std::optional<QString>(u"source-a"_s));
        }
    }

    void reportsFirstAndFinalForEmptyAndQuickLoads()
    {
        // Even an empty load sends both a first and a final report, so a listener always sees the
        // end.
        for (const int count : { 0, 10 }) {
            QList<CatalogLoadProgress> reports;
            const QList<MediaContent> decoded
                = test::await(decodeCatalogRows(storedRows(test::generateCatalog(count)),
                    [&](const CatalogLoadProgress &progress) { reports.append(progress); }));
            QCOMPARE(decoded.size(), count);
            QCOMPARE(reports.size(), 2);
            // The first report already knows the total but has counted nothing.
            QCOMPARE(reports.first(), (CatalogLoadProgress{ 0, 0, 0, count, false }));
            QCOMPARE(reports.last().finishedReading, true);
            QCOMPARE(reports.last().total, std::optional<qint64>(count));
            QCOMPARE(reports.last().live + reports.last().movies + reports.last().series, count);
        }
    }

    void decodesLargeCatalogueOffTheInterfaceThread()
    {
        const int count = 200'000;
        const QList<MediaContent> items = test::generateCatalog(count);
        // Built before the clock starts, so that writing the JSON does not count as decoding time.
        const std::vector<StoredCatalogRow> rows = storedRows(items);
        QList<CatalogLoadProgress> reports;
        QElapsedTimer clock;
        clock.start();
        test::EventLoopProbe probe;
        const QList<MediaContent> decoded = test::await(
            decodeCatalogRows(rows, [&](const CatalogLoadProgress &p) { reports.append(p); }),
            std::chrono::minutes(3));
        // Read before the checks, because the limits for the gaps and for the number of reports
        // both depend on it.
        const qint64 elapsed = clock.elapsed();

        QCOMPARE(decoded.size(), count);
        // Decoded on several workers, kept in stored order.
        for (qsizetype i = 0; i < count; i += 997)
            QCOMPARE(decoded[i].id(), items[i].id());
        QCOMPARE(decoded.last().id(), items.last().id());
        // Decoding on the interface thread would hold the loop for the whole
        // decode; the loop must keep ticking through it. Time slices of a
        // loaded machine can still delay single ticks.
        QVERIFY2(probe.ticks() >= 10 && probe.longestGapMs() < std::max<qint64>(250, elapsed / 3),
            qPrintable(u"%1 ticks in %2 ms, longest gap %3 ms"_s.arg(probe.ticks())
                           .arg(elapsed)
                           .arg(probe.longestGapMs())));
        // First, interim at most every 100 ms, final.
        QVERIFY(reports.size() >= 2);
        // After 1000 ms this allows 10 + 3 = 13 reports.
        QVERIFY2(reports.size() <= elapsed / 100 + 3,
            qPrintable(u"%1 reports in %2 ms"_s.arg(reports.size()).arg(elapsed)));
        QVERIFY(reports.last().finishedReading);
        // Only the last report may be marked finished, and the count read never falls from one
        // report to the next.
        for (qsizetype i = 0; i + 1 < reports.size(); ++i) {
            QVERIFY(!reports[i].finishedReading);
            const qint64 read = reports[i].live + reports[i].movies + reports[i].series;
            const qint64 next = reports[i + 1].live + reports[i + 1].movies + reports[i + 1].series;
            QVERIFY(read <= next);
        }
        QCOMPARE(reports.last().live + reports.last().movies + reports.last().series, count);
    }

    void failsWholeDecodeOnMalformedRow()
    {
        std::vector<StoredCatalogRow> rows = storedRows(test::generateCatalog(20));
        // Valid JSON with a number as title: one such row among 20 fails the whole decode instead
        // of being left out.
        rows[10].payload = "{\"id\":\"x\",\"title\":3}";
        QList<CatalogLoadProgress> reports;
        QVERIFY_THROWS_EXCEPTION(RecordFormatError,
            test::await(
                decodeCatalogRows(rows, [&](const CatalogLoadProgress &p) { reports.append(p); })));
        QCOMPARE(reports.size(), 1); // the first report only; no final one

        // The length is given because the bytes start with a NUL, where a plain literal would end.
        rows[10].payload = QByteArray("\x00\xff{not json", 11);
        QVERIFY_THROWS_EXCEPTION(RecordFormatError, test::await(decodeCatalogRows(rows)));
    }
};

// The class is local to this source file, so a runner gets it from here; the object has no parent
// and belongs to the caller.
QObject *makeCatalogDecodingTest()
{
    return new CatalogDecodingTest;
}

#include "catalog_decoding_test.moc"
