#include "library/vault_database_worker.h"
#include "library_fixtures.h"
#include "models/catalog_load_progress.h"

#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using vexa::Json;
using vexa::VaultDatabaseWorker;
using namespace vexa::test;

namespace {

const QString kKey = u"00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff"_s;
const QString kSourceA = u"http://a.test/list.m3u"_s;
const QString kSourceB = u"http://b.test/list.m3u"_s;

Json mergeArgs(Json items, Json source = nullptr, Json replaceId = nullptr)
{
    Json args = Json::object();
    args["items"] = std::move(items);
    args["source"] = std::move(source);
    args["replaceId"] = std::move(replaceId);
    return args;
}

QStringList titlesOf(const Json &loaded)
{
    QStringList titles;
    for (const Json &item : loaded)
        titles.append(vexa::fromStd(item["title"].get<std::string>()));
    return titles;
}

// JSON text written with single quotes, which keeps test tables readable.
QByteArray quoted(const char *text)
{
    return QByteArray(text).replace('\'', '"');
}

QString idOf(const QString &uri)
{
    return vexa::contentId(uri);
}

// Json itself is no QtTest type; its compact text shows both sides.
#define JCOMPARE(actual, expected) QCOMPARE(vexa::json::dump(actual), vexa::json::dump(expected))

} // namespace

class VaultDatabaseWorkerTest : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<VaultDatabaseWorker> m_worker;
    QString m_path;

    Json run(const char *op, const Json &args = Json::object())
    {
        return m_worker->run(QString::fromLatin1(op), args);
    }

private Q_SLOTS:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        m_path = m_dir->filePath(u"vexa-library-v2.db"_s);
        m_worker = std::make_unique<VaultDatabaseWorker>(
            [] { return QDateTime(QDate(2025, 3, 1), QTime(21, 7, 9)); });
        m_worker->open(m_path, kKey);
    }

    void cleanup()
    {
        m_worker.reset();
        m_dir.reset();
    }

    void fileOpensOnlyWithItsKey()
    {
        run("setSetting", Json{ { "key", "auto-next" }, { "value", "true" } });
        m_worker->close();
        const QByteArray before = fileDigest(m_path);

        VaultDatabaseWorker other;
        QVERIFY_THROWS_EXCEPTION(vexa::VaultWorkerError, other.open(m_path, QString(64, u'a')));
        QVERIFY(!other.isOpen());
        QCOMPARE(fileDigest(m_path), before);
        QVERIFY_THROWS_EXCEPTION(vexa::VaultWorkerError, other.open(m_path, kKey.toUpper()));

        other.open(m_path, kKey);
        JCOMPARE(other.run(u"getSetting"_s, Json{ { "key", "auto-next" } }), Json("true"));
        // The file really is encrypted: no plain SQLite header.
        QFile file(m_path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(!file.read(16).startsWith("SQLite format 3"));
    }

    void failedMergeLeavesEveryTableAsBefore()
    {
        const Json source = sourceJson(kSourceA, u"Liste"_s);
        JCOMPARE(run("merge", mergeArgs(itemsJson(10000), source)), Json(0));
        run("saveProgress",
            Json{ { "id", "x" },
                { "value",
                    { { "contentId", "x" }, { "positionMs", 60000 }, { "durationMs", 600000 },
                        { "updatedAt", "2025-03-01T10:00:00.000" } } } });
        const QString before = dumpTables(m_path, kKey);

        Json changed = itemsJson(10000, u"http://other.test/"_s);
        changed[5000].erase("uri");
        QVERIFY_THROWS_EXCEPTION(vexa::AppError, run("merge", mergeArgs(changed, source)));
        QCOMPARE(dumpTables(m_path, kKey), before);
        // The connection is usable afterwards and no transaction is left open.
        JCOMPARE(run("merge", mergeArgs(itemsJson(3), source)), Json(9997));
    }

    void reimportKeepsCatalogueOrderAndReplacesRecords()
    {
        const Json source = sourceJson(kSourceA, u"Liste"_s);
        Json first = Json::array({ itemJson(u"http://tv.test/a"_s, u"A"_s),
            itemJson(u"http://tv.test/b"_s, u"B"_s), itemJson(u"http://tv.test/c"_s, u"C"_s) });
        run("merge", mergeArgs(first, source));
        Json second = Json::array(
            { itemJson(u"http://tv.test/d"_s, u"D"_s), itemJson(u"http://tv.test/c"_s, u"C yeni"_s),
                itemJson(u"http://tv.test/a"_s, u"A yeni"_s) });
        JCOMPARE(run("merge", mergeArgs(second, source)), Json(1));
        QCOMPARE(titlesOf(run("load")), (QStringList{ u"A yeni"_s, u"C yeni"_s, u"D"_s }));

        const Json stored = run("sources")[0];
        JCOMPARE(stored["count"], Json(3));
        JCOMPARE(stored["updatedAt"], Json("2025-03-01T21:07:09.000"));
        QVERIFY(stored["lastError"].is_null());
    }

    void mergeAnswersHowManyItemsLeftTheSource()
    {
        const Json source = sourceJson(kSourceA, u"Liste"_s);
        run("merge", mergeArgs(itemsJson(10), source));
        Json next = itemsJson(7);
        next.push_back(itemJson(u"http://new.test/1"_s, u"Yeni 1"_s));
        next.push_back(itemJson(u"http://new.test/2"_s, u"Yeni 2"_s));
        next.push_back(itemJson(u"http://new.test/1"_s, u"Yeni 1"_s)); // listed twice
        JCOMPARE(run("merge", mergeArgs(next, source)), Json(3));
        JCOMPARE(run("sources")[0]["count"], Json(9));
        QCOMPARE(run("load").size(), size_t(9));

        // Items stored without a source join "legacy" and take nothing away.
        JCOMPARE(
            run("merge",
                mergeArgs(Json::array({ itemJson(u"http://single.test/v.mp4"_s, u"Video"_s) }))),
            Json(0));
        QCOMPARE(run("load").size(), size_t(10));
        QVERIFY_THROWS_EXCEPTION(vexa::VaultWorkerError, run("merge", mergeArgs(Json::array())));
    }

    void itemSharedByTwoSourcesBelongsToBoth()
    {
        const Json shared = itemJson(u"http://tv.test/shared"_s, u"Ortak"_s);
        run("merge", mergeArgs(Json::array({ shared }))); // first stored as a single item
        run("merge",
            mergeArgs(Json::array({ shared, itemJson(u"http://tv.test/a"_s, u"A"_s) }),
                sourceJson(kSourceA, u"A"_s)));
        run("merge", mergeArgs(Json::array({ shared }), sourceJson(kSourceB, u"B"_s)));

        QStringList both{ idOf(kSourceA), idOf(kSourceB) };
        both.sort();
        vexa::StoredCatalog catalog = m_worker->loadCatalog();
        QCOMPARE(catalog.rows.size(), size_t(2));
        QCOMPARE(catalog.memberships[0], both); // re-import took it out of "legacy"
        QCOMPARE(catalog.rows[0].sourceId, std::optional<QString>(both.first()));
        QCOMPARE(catalog.memberships[1], QStringList{ idOf(kSourceA) });

        const QList<vexa::MediaContent> items = vexa::decodeCatalogRowsNow(catalog.rows);
        QCOMPARE(items[0].title(), u"Ortak"_s);
        QCOMPARE(items[0].sourceId(), std::optional<QString>(both.first()));

        run("sourceRemove", Json{ { "id", vexa::toStd(both.first()) } });
        catalog = m_worker->loadCatalog();
        QCOMPARE(catalog.rows.size(), size_t(1 + (both.first() == idOf(kSourceB))));
        QCOMPARE(catalog.memberships[0], QStringList{ both.last() });
    }

    void replaceIdTakesTheSingleItemOutOfLegacy()
    {
        const QString address = u"http://tv.test/live.m3u8"_s;
        run("merge", mergeArgs(Json::array({ itemJson(address, u"Tek"_s) })));
        run("merge",
            mergeArgs(
                itemsJson(2), sourceJson(address, u"Liste"_s), Json(vexa::toStd(idOf(address)))));
        QCOMPARE(titlesOf(run("load")), (QStringList{ u"Kanal 0"_s, u"Kanal 1"_s }));
    }

    void enrichedCopiesKeepTheirMemberships()
    {
        const Json source = sourceJson(kSourceA, u"Liste"_s);
        Json film = itemJson(u"http://tv.test/film.mp4"_s, u"Film"_s);
        run("merge", mergeArgs(Json::array({ film }), source));

        Json enriched = film;
        enriched["overview"] = "Açıklama";
        Json notStored = itemJson(u"http://tv.test/elsewhere.mp4"_s, u"Başka"_s);
        JCOMPARE(
            run("updateItems", Json{ { "items", Json::array({ enriched, notStored }) } }), Json(1));
        vexa::StoredCatalog catalog = m_worker->loadCatalog();
        QCOMPARE(catalog.rows.size(), size_t(1));
        QCOMPARE(catalog.memberships[0], QStringList{ idOf(kSourceA) });
        JCOMPARE(vexa::json::parse(catalog.rows[0].payload)["overview"], Json("Açıklama"));

        // Removing the source hides the enriched item with it.
        run("sourceRemove", Json{ { "id", vexa::toStd(idOf(kSourceA)) } });
        QCOMPARE(run("load").size(), size_t(0));
        QCOMPARE(run("sources").size(), size_t(0));
    }

    void sourceEditChangesOnlyWhatIsGiven_data()
    {
        QTest::addColumn<QByteArray>("edit");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("name only")
            << quoted("{'name':'Yeni ad'}")
            << quoted("{'name':'Yeni "
                      "ad','uri':'http://a.test/list.m3u','epgUri':'http://g.test/"
                      "e.xml','discoveredEpgUri':'http://d.test/x.xml'}");
        QTest::newRow("new address drops the discovered guide")
            << quoted("{'uri':'http://c.test/l.m3u'}")
            << quoted("{'name':'Liste','uri':'http://c.test/l.m3u','epgUri':'http://g.test/"
                      "e.xml','discoveredEpgUri':null}");
        QTest::newRow("same address keeps it")
            << quoted("{'uri':'http://a.test/list.m3u','epgUri':''}")
            << quoted("{'name':'Liste','uri':'http://a.test/"
                      "list.m3u','epgUri':'','discoveredEpgUri':'http://d.test/x.xml'}");
    }

    void sourceEditChangesOnlyWhatIsGiven()
    {
        QFETCH(QByteArray, edit);
        QFETCH(QByteArray, expected);
        Json source = sourceJson(kSourceA, u"Liste"_s);
        source["epgUri"] = "http://g.test/e.xml";
        source["discoveredEpgUri"] = "http://d.test/x.xml";
        run("merge", mergeArgs(itemsJson(1), source));

        Json args = vexa::json::parse(edit);
        args["id"] = vexa::toStd(idOf(kSourceA));
        run("sourceEdit", args);
        const Json stored = run("sources")[0];
        const Json want = vexa::json::parse(expected);
        for (auto it = want.begin(); it != want.end(); ++it)
            JCOMPARE(stored.value(it.key(), Json()), it.value());
    }

    void sourceEditRefusesWhatCouldNotBeReadBack()
    {
        run("merge", mergeArgs(itemsJson(1), sourceJson(kSourceA, u"Liste"_s)));
        const Json id = vexa::toStd(idOf(kSourceA));
        QVERIFY_THROWS_EXCEPTION(
            vexa::AppError, run("sourceEdit", Json{ { "id", id }, { "name", nullptr } }));
        QVERIFY_THROWS_EXCEPTION(vexa::VaultWorkerError,
            run("sourceEdit", Json{ { "id", "missing" }, { "name", "x" } }));
        run("sourceEdit",
            Json{ { "id", id }, { "error", "Yenileme başarısız. Önceki liste korunuyor." } });
        JCOMPARE(
            run("sources")[0]["lastError"], Json("Yenileme başarısız. Önceki liste korunuyor."));
        JCOMPARE(run("sources")[0]["name"], Json("Liste"));
    }

    void flagsAndSettings()
    {
        run("flag", Json{ { "id", "x" }, { "kind", "favorite" }, { "value", true } });
        run("flag", Json{ { "id", "x" }, { "kind", "list" }, { "value", true } });
        run("flag", Json{ { "id", "y" }, { "kind", "watchlist" }, { "value", true } });
        run("flag", Json{ { "id", "y" }, { "kind", "favorite" }, { "value", false } });
        JCOMPARE(run("flags"),
            vexa::json::parse(
                quoted("[{'id':'x','favorite':0,'watchlist':1},                                    "
                       "            {'id':'y','favorite':0,'watchlist':1}]")));

        QVERIFY(run("getSetting", Json{ { "key", "home-layout-v1" } }).is_null());
        run("setSetting", Json{ { "key", "home-layout-v1" }, { "value", "{\"order\":[]}" } });
        run("setSetting",
            Json{ { "key", "home-layout-v1" }, { "value", "{\"order\":[\"live\"]}" } });
        JCOMPARE(
            run("getSetting", Json{ { "key", "home-layout-v1" } }), Json("{\"order\":[\"live\"]}"));
    }

    void unknownOperationFails()
    {
        QVERIFY_THROWS_EXCEPTION(vexa::VaultWorkerError, run("dropEverything"));
        QVERIFY(run("migrationVerified") == Json(false));
    }
};

QTEST_GUILESS_MAIN(VaultDatabaseWorkerTest)
#include "vault_database_worker_test.moc"
