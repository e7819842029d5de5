/*
 * Calls the database worker directly, without the client or its thread, and checks what ends up in
 * the encrypted file. A merge stores items and records which source lists each of them, loading
 * returns the rows in catalogue order with their sources, and an item that no source lists is left
 * out. Items merged without a source belong to "legacy". To provoke failures or older layouts, the
 * cases close the worker, change the file with execWithKey() under the same key, and open it
 * again. The worker gets a fixed clock, so stored times can be compared exactly.
 */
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

// Has the form the worker asks for, 64 lower-case hexadecimal digits. The helpers that open the
// file beside the worker use it too.
const QString kKey = u"00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff"_s;
const QString kSourceA = u"http://a.test/list.m3u"_s;
const QString kSourceB = u"http://b.test/list.m3u"_s;

// Without a source the items are stored under "legacy". The replace id names a single item that
// the merge should take out of there.
vexa::MergeRequest mergeOf(const Json &items, std::optional<vexa::LibrarySource> source = {},
    std::optional<QString> replaceId = {})
{
    return vexa::MergeRequest{ encoded(items), std::move(source), std::move(replaceId) };
}

// Keeps the order of the rows, so comparing the result checks the catalogue order as well as the
// titles.
QStringList titlesOf(const vexa::StoredCatalog &catalog)
{
    QStringList titles;
    for (const vexa::StoredCatalogRow &row : catalog.rows)
        titles.append(vexa::fromStd(vexa::json::parse(row.payload)["title"].get<std::string>()));
    return titles;
}

Json firstSource(VaultDatabaseWorker &worker)
{
    const std::vector<QByteArray> sources = worker.sources();
    // An empty list gives a null value, since front() needs at least one element.
    return sources.empty() ? Json() : vexa::json::parse(sources.front());
}

// JSON text written with single quotes, which keeps test tables readable.
QByteArray quoted(const char *text)
{
    // Every single quote is replaced, so the text itself cannot contain an apostrophe.
    return QByteArray(text).replace('\'', '"');
}

// Items and sources both get their id from their address, so this serves for either.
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

    // Makes every write of the item with this id fail inside its statement.
    void blockWritesOf(const char *table, const char *id)
    {
        // The triggers are added over a separate connection, so the worker lets go of the file
        // first and opens it again afterwards.
        m_worker->close();
        // Two triggers are needed: one stops a new row, the other stops a change to a row that
        // already exists. The table and id go into the statement as they are, so they must not
        // contain quotes.
        const QByteArray sql = QByteArray("CREATE TRIGGER block_") + table + " BEFORE INSERT ON "
            + table + " WHEN NEW.id = '" + id + "' BEGIN SELECT RAISE(ABORT, 'blocked'); END;"
            + "CREATE TRIGGER block_update_" + table + " BEFORE UPDATE ON " + table
            + " WHEN NEW.id = '" + id + "' BEGIN SELECT RAISE(ABORT, 'blocked'); END;";
        // 4096 is the page size of the files the worker creates. With another size the key would
        // not open the file.
        QVERIFY(execWithKey(m_path, kKey, sql.constData(), 4096));
        m_worker->open(m_path, kKey);
    }

private Q_SLOTS:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        m_path = m_dir->filePath(u"vexa-library-v2.db"_s);
        // The fixed clock gives 21:07:09 on 1 March 2025, which is expected again as the update
        // time of a merged source.
        m_worker = std::make_unique<VaultDatabaseWorker>(
            [] { return QDateTime(QDate(2025, 3, 1), QTime(21, 7, 9)); });
        m_worker->open(m_path, kKey);
    }

    void cleanup()
    {
        // The worker holds the file open, so it goes before the folder that contains it.
        m_worker.reset();
        m_dir.reset();
    }

    void fileOpensOnlyWithItsKey()
    {
        m_worker->setSetting(u"auto-next"_s, u"true"_s);
        m_worker->close();
        // The digest is taken after closing, when the worker has nothing more to write to the
        // file.
        const QByteArray before = fileDigest(m_path);

        VaultDatabaseWorker other;
        // The key has the right form, so it is the content of the file that refuses it.
        QVERIFY_THROWS_EXCEPTION(vexa::VaultWorkerError, other.open(m_path, QString(64, u'a')));
        QVERIFY(!other.isOpen());
        QCOMPARE(fileDigest(m_path), before);
        // In upper case the digits stand for the same bytes, yet the worker accepts only the
        // lower-case spelling.
        QVERIFY_THROWS_EXCEPTION(vexa::VaultWorkerError, other.open(m_path, kKey.toUpper()));

        // The same object failed twice before, so a failed opening must leave it able to open
        // again.
        other.open(m_path, kKey);
        QCOMPARE(other.setting(u"auto-next"_s), std::optional(u"true"_s));
        // The file really is encrypted: no plain SQLite header.
        QFile file(m_path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // A plain SQLite file starts with this text in its first 16 bytes.
        QVERIFY(!file.read(16).startsWith("SQLite format 3"));
    }

    void newFilesUseLargePagesAndOldFilesOpenAsWritten()
    {
        m_worker->setSetting(u"auto-next"_s, u"true"_s);
        m_worker->close();
        // Only the page size the file was written with decrypts it.
        QVERIFY(execWithKey(m_path, kKey, "SELECT count(*) FROM meta", 4096));
        // The same key with another page size fails, which proves that the check above really
        // depends on 4096.
        QVERIFY(!execWithKey(m_path, kKey, "SELECT count(*) FROM meta", 1024));

        // A library written before the larger page, with the engine's default.
        const QString old = m_dir->filePath(u"old.db"_s);
        QVERIFY(execWithKey(old, kKey,
            "CREATE TABLE meta (key TEXT PRIMARY KEY, value TEXT NOT NULL);"
            "INSERT INTO meta VALUES ('auto-next','false');"));
        // Confirms that the file made without a page size differs from the new ones. Otherwise the
        // rest of the case would prove nothing.
        QVERIFY(!execWithKey(old, kKey, "SELECT count(*) FROM meta", 4096));
        VaultDatabaseWorker reader;
        reader.open(old, kKey);
        QCOMPARE(reader.setting(u"auto-next"_s), std::optional(u"false"_s));
        // The old file contains only the meta table, so the merge also shows that the worker adds
        // the tables it lacks.
        reader.merge(mergeOf(itemsJson(3), source(kSourceA, u"Liste"_s)));
        QCOMPARE(reader.loadCatalog().rows.size(), size_t(3));
        reader.close();
        // It stays in its own page size, and a wrong key still opens nothing.
        QVERIFY(execWithKey(old, kKey, "SELECT count(*) FROM items", 1024));
        const QByteArray before = fileDigest(old);
        // Trying a second page size must not turn a wrong key into a new or rewritten file.
        QVERIFY_THROWS_EXCEPTION(vexa::VaultWorkerError, reader.open(old, QString(64, u'b')));
        QCOMPARE(fileDigest(old), before);
    }

    void failedMergeLeavesEveryTableAsBefore()
    {
        const vexa::LibrarySource list = source(kSourceA, u"Liste"_s);
        // The source is new, so no item can have left it and the answer is 0.
        QCOMPARE(m_worker->merge(mergeOf(itemsJson(10000), list)), 0);
        m_worker->saveProgress(vexa::PlaybackProgress{ u"x"_s, std::chrono::milliseconds(60000),
            std::chrono::milliseconds(600000), QDateTime(QDate(2025, 3, 1), QTime(10, 0)) });
        // The other address gives every item another id. The merge would add 10 000 rows and drop
        // the 10 000 old ones if it went through.
        const Json changed = itemsJson(10000, u"http://other.test/"_s);
        // The blocked item sits in the middle of the list, so a merge that writes in list order
        // has rows to take back.
        blockWritesOf("items", changed[5000]["id"].get<std::string>().c_str());
        // Read only after the triggers are in place, so the two dumps differ by nothing but the
        // failed merge.
        const QString before = dumpTables(m_path, kKey);

        QVERIFY_THROWS_EXCEPTION(vexa::VaultWorkerError, m_worker->merge(mergeOf(changed, list)));
        QCOMPARE(dumpTables(m_path, kKey), before);
        // The connection is usable afterwards and no transaction is left open.
        QCOMPARE(m_worker->merge(mergeOf(itemsJson(3), list)), 9997);
    }

    void reimportKeepsCatalogueOrderAndReplacesRecords()
    {
        const vexa::LibrarySource list = source(kSourceA, u"Liste"_s);
        const Json first = Json::array({ itemJson(u"http://tv.test/a"_s, u"A"_s),
            itemJson(u"http://tv.test/b"_s, u"B"_s), itemJson(u"http://tv.test/c"_s, u"C"_s) });
        m_worker->merge(mergeOf(first, list));
        // The second list has D, C, A. The known items keep their old places and take the new
        // titles, B leaves, and D is new and goes to the end: A, C, D.
        const Json second = Json::array(
            { itemJson(u"http://tv.test/d"_s, u"D"_s), itemJson(u"http://tv.test/c"_s, u"C yeni"_s),
                itemJson(u"http://tv.test/a"_s, u"A yeni"_s) });
        // The answer counts the items that left, which is B alone.
        QCOMPARE(m_worker->merge(mergeOf(second, list)), 1);
        QCOMPARE(
            titlesOf(m_worker->loadCatalog()), (QStringList{ u"A yeni"_s, u"C yeni"_s, u"D"_s }));

        const Json stored = firstSource(*m_worker);
        JCOMPARE(stored["count"], Json(3));
        // The time comes from the clock given to the worker, written with milliseconds and without
        // a time zone.
        JCOMPARE(stored["updatedAt"], Json("2025-03-01T21:07:09.000"));
        QVERIFY(stored["lastError"].is_null());
    }

    void mergeAnswersHowManyItemsLeftTheSource()
    {
        const vexa::LibrarySource list = source(kSourceA, u"Liste"_s);
        m_worker->merge(mergeOf(itemsJson(10), list));
        // The first 7 of the 10 stored items stay, so 3 leave.
        Json next = itemsJson(7);
        next.push_back(itemJson(u"http://new.test/1"_s, u"Yeni 1"_s));
        next.push_back(itemJson(u"http://new.test/2"_s, u"Yeni 2"_s));
        next.push_back(itemJson(u"http://new.test/1"_s, u"Yeni 1"_s)); // listed twice
        QCOMPARE(m_worker->merge(mergeOf(next, list)), 3);
        // The address listed twice counts once: 7 + 2 = 9, although the request held 10 items.
        JCOMPARE(firstSource(*m_worker)["count"], Json(9));
        QCOMPARE(m_worker->loadCatalog().rows.size(), size_t(9));

        // Items stored without a source join "legacy" and take nothing away.
        QCOMPARE(m_worker->merge(
                     mergeOf(Json::array({ itemJson(u"http://single.test/v.mp4"_s, u"Video"_s) }))),
            0);
        QCOMPARE(m_worker->loadCatalog().rows.size(), size_t(10));
        // An empty request is an error and not a merge that does nothing.
        QVERIFY_THROWS_EXCEPTION(vexa::VaultWorkerError, m_worker->merge(mergeOf(Json::array())));
    }

    void itemSharedByTwoSourcesBelongsToBoth()
    {
        const Json shared = itemJson(u"http://tv.test/shared"_s, u"Ortak"_s);
        m_worker->merge(mergeOf(Json::array({ shared }))); // first stored as a single item
        m_worker->merge(mergeOf(Json::array({ shared, itemJson(u"http://tv.test/a"_s, u"A"_s) }),
            source(kSourceA, u"A"_s)));
        m_worker->merge(mergeOf(Json::array({ shared }), source(kSourceB, u"B"_s)));

        QStringList both{ idOf(kSourceA), idOf(kSourceB) };
        // Memberships come back sorted by source id. The ids derive from the addresses, so sorting
        // here saves the test from assuming which is smaller.
        both.sort();
        vexa::StoredCatalog catalog = m_worker->loadCatalog();
        QCOMPARE(catalog.rows.size(), size_t(2));
        QCOMPARE(catalog.memberships[0], both); // re-import took it out of "legacy"
        // A row carries a single source besides the full list, and that is the first in sorted
        // order.
        QCOMPARE(catalog.rows[0].sourceId, std::optional<QString>(both.first()));
        QCOMPARE(catalog.memberships[1], QStringList{ idOf(kSourceA) });

        const QList<vexa::MediaContent> items = vexa::decodeCatalogRowsNow(catalog.rows);
        QCOMPARE(items[0].title(), u"Ortak"_s);
        QCOMPARE(items[0].sourceId(), std::optional<QString>(both.first()));

        m_worker->sourceRemove(both.first());
        catalog = m_worker->loadCatalog();
        // The count depends on which source sorts first. If B is removed, A still lists both items
        // and 2 rows remain. If A is removed, its own item goes too and only the shared one
        // remains.
        QCOMPARE(catalog.rows.size(), size_t(1 + (both.first() == idOf(kSourceB))));
        QCOMPARE(catalog.memberships[0], QStringList{ both.last() });
    }

    // Large catalogues are read in parts on several connections: the rows
    // come back in catalogue order, each with every source that lists it,
    // whichever part its id falls into.
    void largeCatalogueReadInPartsKeepsOrderAndMemberships()
    {
        constexpr int kCount = 40000;
        const Json items = itemsJson(kCount);
        Json shared = Json::array();
        // Every third item from 0 to 39 999 makes 13 334 items that both sources list.
        for (int i = 0; i < kCount; i += 3)
            shared.push_back(items[size_t(i)]);
        // Ids outside the digest alphabet still land in exactly one part.
        vexa::EncodedItems listB = encoded(shared);
        listB.push_back(
            encoded(Json::array({ itemJson(u"http://tv.test/odd"_s, u"Tek"_s) })).front());
        // The id is replaced after encoding, because an id made from an address would not contain
        // capitals like these.
        listB.back().id = "ZZ-odd";
        // The first merge fixes the order of the 40 000 items. The second finds all but one of its
        // items stored and adds only the odd one, at the end.
        m_worker->merge(mergeOf(items, source(kSourceA, u"A"_s)));
        m_worker->merge(vexa::MergeRequest{ std::move(listB), source(kSourceB, u"B"_s), {} });

        const vexa::StoredCatalog catalog = m_worker->loadCatalog();
        QCOMPARE(catalog.rows.size(), size_t(kCount + 1));
        QCOMPARE(catalog.memberships.size(), catalog.rows.size());
        QStringList both{ idOf(kSourceA), idOf(kSourceB) };
        both.sort();
        for (int i = 0; i < kCount; ++i) {
            const Json row = vexa::json::parse(catalog.rows[size_t(i)].payload);
            // Compared by hand so that the loop reports the first wrong row with its number and
            // stops there.
            if (row["title"] != items[size_t(i)]["title"])
                QFAIL(qPrintable(u"row %1 out of order"_s.arg(i)));
            const QStringList expected = i % 3 == 0 ? both : QStringList{ idOf(kSourceA) };
            if (catalog.memberships[size_t(i)] != expected)
                QFAIL(qPrintable(u"row %1 has the wrong sources"_s.arg(i)));
            // For a shared item this is the smaller of the two ids, which need not be the source
            // merged first.
            if (catalog.rows[size_t(i)].sourceId != std::optional<QString>(expected.first()))
                QFAIL(qPrintable(u"row %1 has the wrong first source"_s.arg(i)));
        }
        QCOMPARE(catalog.memberships.back(), QStringList{ idOf(kSourceB) });

        // An item no source lists any more is left out of every part.
        m_worker->sourceRemove(idOf(kSourceA));
        // The division rounds down to 13 333, so one is added for the item at index 0 and one for
        // the odd id: 13 335.
        QCOMPARE(m_worker->loadCatalog().rows.size(), size_t(kCount / 3 + 1 + 1));
    }

    // Libraries written before keep their memberships in a table with row
    // ids and a second index by item; they read the same, and the index,
    // no longer used, goes.
    void membershipsOfTheFormerLayoutReadTheSame()
    {
        // The worker from init() has the usual file open, so it is closed before it turns to the
        // old one.
        m_worker->close();
        const QString old = m_dir->filePath(u"former.db"_s);
        QVERIFY(execWithKey(old, kKey,
            "CREATE TABLE items (id TEXT PRIMARY KEY, payload TEXT NOT NULL);"
            "CREATE TABLE membership (source_id TEXT NOT NULL, item_id TEXT NOT NULL "
            "REFERENCES items(id), PRIMARY KEY(source_id,item_id));"
            "CREATE INDEX membership_item_source ON membership(item_id,source_id);",
            4096));
        m_worker->open(old, kKey);
        const Json items = itemsJson(3);
        m_worker->merge(mergeOf(items, source(kSourceA, u"A"_s)));
        // Item 1 is now in both lists, 0 and 2 are in the first only, and the next merge puts one
        // item into "legacy". That covers every kind of membership expected below.
        m_worker->merge(mergeOf(Json::array({ items[1] }), source(kSourceB, u"B"_s)));
        m_worker->merge(mergeOf(Json::array({ itemJson(u"http://tv.test/tek"_s, u"Tek"_s) })));

        QStringList both{ idOf(kSourceA), idOf(kSourceB) };
        both.sort();
        const vexa::StoredCatalog catalog = m_worker->loadCatalog();
        QCOMPARE(
            titlesOf(catalog), (QStringList{ u"Kanal 0"_s, u"Kanal 1"_s, u"Kanal 2"_s, u"Tek"_s }));
        QCOMPARE(catalog.memberships,
            (std::vector<QStringList>{
                { idOf(kSourceA) }, both, { idOf(kSourceA) }, { u"legacy"_s } }));
        m_worker->close();
        // SQLite refuses to create an index whose name is taken, so this statement succeeds only
        // if the worker has dropped the old one.
        QVERIFY(execWithKey(
            old, kKey, "CREATE INDEX membership_item_source ON membership(item_id)", 4096));
    }

    void replaceIdTakesTheSingleItemOutOfLegacy()
    {
        const QString address = u"http://tv.test/live.m3u8"_s;
        m_worker->merge(mergeOf(Json::array({ itemJson(address, u"Tek"_s) })));
        // The list has the same address as the single item but does not contain it. Only the
        // replace id tells the merge that the item has become this list.
        m_worker->merge(mergeOf(itemsJson(2), source(address, u"Liste"_s), idOf(address)));
        QCOMPARE(titlesOf(m_worker->loadCatalog()), (QStringList{ u"Kanal 0"_s, u"Kanal 1"_s }));
    }

    void enrichedCopiesKeepTheirMemberships()
    {
        const Json film = itemJson(u"http://tv.test/film.mp4"_s, u"Film"_s);
        m_worker->merge(mergeOf(Json::array({ film }), source(kSourceA, u"Liste"_s)));

        Json enriched = film;
        enriched["overview"] = "Açıklama";
        const Json notStored = itemJson(u"http://tv.test/elsewhere.mp4"_s, u"Başka"_s);
        // Two copies are sent and one is counted: an update changes items that are stored and
        // never adds the other.
        QCOMPARE(m_worker->updateItems(encoded(Json::array({ enriched, notStored }))), 1);
        vexa::StoredCatalog catalog = m_worker->loadCatalog();
        QCOMPARE(catalog.rows.size(), size_t(1));
        // The payload was replaced, but the item still belongs to the source that listed it.
        QCOMPARE(catalog.memberships[0], QStringList{ idOf(kSourceA) });
        JCOMPARE(vexa::json::parse(catalog.rows[0].payload)["overview"], Json("Açıklama"));

        // Removing the source hides the enriched item with it.
        m_worker->sourceRemove(idOf(kSourceA));
        QCOMPARE(m_worker->loadCatalog().rows.size(), size_t(0));
        QCOMPARE(m_worker->sources().size(), size_t(0));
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
        // The guide found through the old address goes with it, while the guide address set on the
        // source stays.
        QTest::newRow("new address drops the discovered guide")
            << quoted("{'uri':'http://c.test/l.m3u'}")
            << quoted("{'name':'Liste','uri':'http://c.test/l.m3u','epgUri':'http://g.test/"
                      "e.xml','discoveredEpgUri':null}");
        // Naming the address already stored is no change of address. The empty guide address is a
        // value that gets stored, unlike a field left out.
        QTest::newRow("same address keeps it")
            << quoted("{'uri':'http://a.test/list.m3u','epgUri':''}")
            << quoted("{'name':'Liste','uri':'http://a.test/"
                      "list.m3u','epgUri':'','discoveredEpgUri':'http://d.test/x.xml'}");
    }

    void sourceEditChangesOnlyWhatIsGiven()
    {
        QFETCH(QByteArray, edit);
        QFETCH(QByteArray, expected);
        vexa::LibrarySource list = source(kSourceA, u"Liste"_s);
        list.epgUri = u"http://g.test/e.xml"_s;
        list.discoveredEpgUri = u"http://d.test/x.xml"_s;
        m_worker->merge(mergeOf(itemsJson(1), list));

        const Json given = vexa::json::parse(edit);
        vexa::SourceEdit change{ .id = idOf(kSourceA) };
        // A name missing from the row leaves the field unset, which tells the worker to keep the
        // stored value.
        change.name = vexa::json::optionalString(given, "name");
        change.uri = vexa::json::optionalString(given, "uri");
        change.epgUri = vexa::json::optionalString(given, "epgUri");
        m_worker->sourceEdit(change);
        const Json stored = firstSource(*m_worker);
        const Json want = vexa::json::parse(expected);
        // Only the listed names are compared. A name absent from the stored record reads as null,
        // so it matches an expected null.
        for (auto it = want.begin(); it != want.end(); ++it)
            JCOMPARE(stored.value(it.key(), Json()), it.value());
    }

    void sourceEditOfAMissingSourceFails()
    {
        m_worker->merge(mergeOf(itemsJson(1), source(kSourceA, u"Liste"_s)));
        QVERIFY_THROWS_EXCEPTION(vexa::VaultWorkerError,
            m_worker->sourceEdit(vexa::SourceEdit{ .id = u"missing"_s, .name = u"x"_s }));
        // This edit gives only an error. It is recorded on the source and the name stays as it
        // was.
        m_worker->sourceEdit(vexa::SourceEdit{
            .id = idOf(kSourceA), .error = u"Yenileme başarısız. Önceki liste korunuyor."_s });
        JCOMPARE(firstSource(*m_worker)["lastError"],
            Json("Yenileme başarısız. Önceki liste korunuyor."));
        JCOMPARE(firstSource(*m_worker)["name"], Json("Liste"));
    }

    void flagsAndSettings()
    {
        using vexa::FlagKind;
        m_worker->flag(u"x"_s, FlagKind::Favorite, true);
        m_worker->flag(u"x"_s, FlagKind::List, true);
        m_worker->flag(u"y"_s, FlagKind::Watchlist, true);
        m_worker->flag(u"y"_s, FlagKind::Favorite, false);
        QCOMPARE(m_worker->flags(),
            (std::vector<vexa::FlagRow>{ { u"x"_s, false, true }, { u"y"_s, false, true } }));

        // A setting that was never written is reported as absent, not as an empty text.
        QCOMPARE(m_worker->setting(u"home-layout-v1"_s), std::nullopt);
        m_worker->setSetting(u"home-layout-v1"_s, u"{\"order\":[]}"_s);
        // Writing the same key again replaces the value, so only the later layout is read back.
        m_worker->setSetting(u"home-layout-v1"_s, u"{\"order\":[\"live\"]}"_s);
        QCOMPARE(
            m_worker->setting(u"home-layout-v1"_s), std::optional(u"{\"order\":[\"live\"]}"_s));
    }

    void failedFlagWriteLeavesNoHalfRow()
    {
        // The new row goes in, then its value is set; an update that fails
        // must take the inserted row back with it.
        blockWritesOf("flags", "x");
        m_worker->close();
        // The helper blocks inserts and updates alike. With the insert trigger gone the new row
        // gets in, and only the step that sets its value fails.
        QVERIFY(execWithKey(m_path, kKey, "DROP TRIGGER block_flags;", 4096));
        m_worker->open(m_path, kKey);
        QVERIFY_THROWS_EXCEPTION(
            vexa::VaultWorkerError, m_worker->flag(u"x"_s, vexa::FlagKind::Favorite, true));
        QVERIFY(m_worker->flags().empty());
    }

    void legacyMoveSucceedsOverAStoredLibrary()
    {
        // A library that already holds a playlist and single items: the
        // check counts what the move added, not every stored item.
        m_worker->merge(mergeOf(itemsJson(5), source(kSourceA, u"Liste"_s)));
        m_worker->merge(mergeOf(Json::array({ itemJson(u"http://old.test/1"_s, u"Eski 1"_s) })));
        // The first and third items are already stored, so the move adds only "Eski 2". With 5
        // from the playlist and 1 single item that makes 7 rows.
        const Json old = Json::array({ itemJson(u"http://old.test/1"_s, u"Eski 1"_s),
            itemJson(u"http://old.test/2"_s, u"Eski 2"_s),
            itemJson(u"http://tv.test/0"_s, u"K"_s) });
        // There are no old watch positions, and their absence must not make the move fail.
        m_worker->migrate(vexa::LegacyLibrary{ vexa::fromStd(old.dump()), std::nullopt });
        QVERIFY(m_worker->migrationVerified());
        const vexa::StoredCatalog catalog = m_worker->loadCatalog();
        QCOMPARE(catalog.rows.size(), size_t(7));
    }
};

// Runs with an application object but no GUI, so the cases need no display. The generated moc file
// is included below because the class is declared in this source file and not in a header.
QTEST_GUILESS_MAIN(VaultDatabaseWorkerTest)
#include "vault_database_worker_test.moc"
