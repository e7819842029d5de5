#include "models/catalog_load_progress.h"

#include "catalog/catalog_fixtures.h"
#include "support/async_test.h"

#include <QTest>

using namespace Qt::StringLiterals;
using namespace vexa;

namespace {

std::vector<StoredCatalogRow> storedRows(int count)
{
    std::vector<StoredCatalogRow> rows;
    for (int i = 0; i < count; ++i) {
        MediaContentFields fields = test::film(u"Film %1"_s.arg(i)).fields();
        fields.sourceId = u"old"_s;
        rows.push_back({ json::dump(MediaContent(fields).toJson()),
            i % 2 ? std::optional<QString>(u"new"_s) : std::nullopt });
    }
    return rows;
}

} // namespace

// The background decode hands its rows to a worker; the awaited future
// must not free them while the caller still holds its own copy.
class CatalogRowsTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void decodesInTheBackgroundWithAndWithoutProgress()
    {
        const std::vector<StoredCatalogRow> rows = storedRows(500);
        const QList<MediaContent> plain = test::await(decodeCatalogRows(rows));
        QList<CatalogLoadProgress> reports;
        const QList<MediaContent> counted = test::await(
            decodeCatalogRows(rows, [&](const CatalogLoadProgress &p) { reports.append(p); }));

        QCOMPARE(plain.size(), 500);
        QCOMPARE(counted, plain);
        QCOMPARE(plain[0].sourceId(), std::optional<QString>(u"old"_s));
        QCOMPARE(plain[1].sourceId(), std::optional<QString>(u"new"_s));
        QCOMPARE(reports.constFirst(), (CatalogLoadProgress{ 0, 0, 0, 500, false }));
        QCOMPARE(reports.constLast(), (CatalogLoadProgress{ 0, 500, 0, 500, true }));
        QCOMPARE(rows.size(), size_t(500));
    }

    // Small loads decode on one worker, large ones on several: a bad row
    // fails either with its own error.
    void oneBadRowFailsTheDecode()
    {
        for (const auto &[count, bad] : { std::pair{ 3, 1 }, std::pair{ 60000, 55000 } }) {
            std::vector<StoredCatalogRow> rows = storedRows(count);
            rows[size_t(bad)].payload = "{\"title\":";
            QVERIFY_THROWS_EXCEPTION(RecordFormatError, test::await(decodeCatalogRows(rows)));
        }
    }
};

QTEST_GUILESS_MAIN(CatalogRowsTest)
#include "catalog_rows_test.moc"
