/*
 * Checks how UserCollections keeps favourites, the watch list, playback settings and the home
 * layout in step with a real VaultDatabase in a temporary folder. Data is put in either directly
 * through the database helpers or through the collections, then read back from memory, from the
 * raw setting, or by a second UserCollections on the same database. A change counter and a hook on
 * database requests show how often listeners are told and flags are written. load() comes before
 * the other calls, since memory is filled from the store there.
 */
#include "catalog/user_collections.h"

#include "catalog/catalog_categories.h"
#include "catalog/catalog_fixtures.h"
#include "library/vault_database.h"
#include "platform/secure_store.h"
#include "support/async_test.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>

using namespace Qt::StringLiterals;
using namespace vexa;
using vexa::test::await;
using vexa::test::failureOf;

namespace {

// Compared in full with the message of the failure, so it has to match the database's own wording
// exactly.
const QString kClosed = u"Veritabanı kapalı."_s;

using Strings = QStringList;

} // namespace

class UserCollectionsTest : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    // Declared before the database that holds a pointer to it, so it is destroyed later. It is not
    // renewed between tests, unlike the folder and the database.
    MemorySecureStore m_secrets;
    std::unique_ptr<VaultDatabase> m_database;
    // Shared with the request hook, which keeps its own reference; atomic so that counting does
    // not depend on which thread runs the hook.
    std::shared_ptr<std::atomic<int>> m_flagWrites;

    // Reads the stored text past UserCollections, so a test sees what was written and not what
    // memory holds.
    std::optional<QString> setting(const QString &key) { return await(m_database->setting(key)); }

    // Writes a flag without going through UserCollections, to prepare a store before load(). A
    // kind other than "favorite" or "list" is taken as the watch list.
    void storeFlag(const QString &id, const char *kind, bool value)
    {
        const QByteArray name(kind);
        const vexa::FlagKind flagKind = name == "favorite" ? vexa::FlagKind::Favorite
            : name == "list"                               ? vexa::FlagKind::List
                                                           : vexa::FlagKind::Watchlist;
        await(m_database->flag(id, flagKind, value));
    }

    void storeSetting(const QString &key, const QString &value)
    {
        await(m_database->setSetting(key, value));
    }

private Q_SLOTS:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        m_flagWrites = std::make_shared<std::atomic<int>>(0);
        VaultDatabase::Options options;
        options.folder = m_dir->path();
        // Counts requests named "flag" only, so writing settings or loading does not disturb the
        // numbers.
        options.beforeRequest = [writes = m_flagWrites](const QString &op) {
            if (op == u"flag"_s)
                ++*writes;
        };
        m_database = await(VaultDatabase::open(&m_secrets, options));
    }

    void cleanup()
    {
        // The database is closed before its folder is deleted. After the failed-writes test this
        // is a second close of the same database, so close() has to accept being repeated.
        if (m_database)
            await(m_database->close());
        m_database.reset();
        m_dir.reset();
    }

    void freshStoreHasTheDefaults()
    {
        UserCollections collections(m_database.get());
        QSignalSpy changed(&collections, &UserCollections::changed);
        await(collections.load());
        // Loading announces itself once even when the store is empty.
        QCOMPARE(changed.count(), 1);
        QVERIFY(collections.favorites().isEmpty());
        QVERIFY(collections.watchlist().isEmpty());
        QVERIFY(collections.homeShelfOrder().isEmpty());
        QVERIFY(collections.hiddenHomeShelves().isEmpty());
        QCOMPARE(collections.autoNext(), false);
        QCOMPARE(collections.autoPreview(), true);
        QCOMPARE(collections.previewWifiOnly(), true);
    }

    void loadPutsFavouritesOnTheWatchList()
    {
        // Three cases: a is only on the watch list, b is only a favourite, c is both. Only b needs
        // the merge.
        storeFlag(u"a"_s, "watchlist", true);
        storeFlag(u"b"_s, "favorite", true);
        storeFlag(u"c"_s, "favorite", true);
        storeFlag(u"c"_s, "watchlist", true);
        storeSetting(u"auto-next"_s, u"true"_s);
        // The default is true, so reading "no" as false shows that the stored text was used and
        // did not fall back.
        storeSetting(u"auto-preview"_s, u"no"_s);

        UserCollections collections(m_database.get());
        await(collections.load());
        QCOMPARE(collections.favorites(), (Strings{ u"b"_s, u"c"_s }));
        // The stored entries a and c come first, then b is appended because it was a favourite
        // missing from the list.
        QCOMPARE(collections.watchlist(), (Strings{ u"a"_s, u"c"_s, u"b"_s }));
        QCOMPARE(collections.myList(), (Strings{ u"a"_s, u"c"_s, u"b"_s }));
        QVERIFY(collections.autoNext());
        QVERIFY(!collections.autoPreview());
        QVERIFY(collections.previewWifiOnly());

        // The merge was stored: a second load needs no write.
        const int writes = *m_flagWrites;
        UserCollections again(m_database.get());
        await(again.load());
        // Now b is a stored watch list flag like the others, so it comes back in the store's
        // order, a, b, c, and no longer last.
        QCOMPARE(again.watchlist(), (Strings{ u"a"_s, u"b"_s, u"c"_s }));
        QCOMPARE(*m_flagWrites, writes);
    }

    void togglesFollowTheTable()
    {
        UserCollections collections(m_database.get());
        await(collections.load());
        QSignalSpy changed(&collections, &UserCollections::changed);

        await(collections.toggle(u"f"_s, u"favorite"_s));
        QVERIFY(collections.isFavorite(u"f"_s));
        // In memory a new favourite does not join the watch list by itself; that merge belongs to
        // load(). isInList() is true for either of the two.
        QVERIFY(!collections.isInWatchlist(u"f"_s));
        QVERIFY(collections.isInList(u"f"_s));
        // A favourite only: the list toggle takes it out of both.
        await(collections.toggleList(u"f"_s));
        QVERIFY(!collections.isInList(u"f"_s));
        // In neither: the list toggle puts it on the watch list only.
        await(collections.toggleList(u"n"_s));
        QVERIFY(collections.isInWatchlist(u"n"_s));
        QVERIFY(!collections.isFavorite(u"n"_s));
        await(collections.toggle(u"n"_s, u"watchlist"_s));
        QVERIFY(!collections.isInList(u"n"_s));
        // One signal for each of the four toggles.
        QCOMPARE(changed.count(), 4);

        // A second object knows nothing of the first one's memory, so empty lists here mean the
        // removals reached the database.
        UserCollections stored(m_database.get());
        await(stored.load());
        QVERIFY(stored.favorites().isEmpty());
        QVERIFY(stored.watchlist().isEmpty());
    }

    void twoQuickTogglesOfOneIdWriteOnce()
    {
        UserCollections collections(m_database.get());
        await(collections.load());
        QSignalSpy changed(&collections, &UserCollections::changed);
        const int writes = *m_flagWrites;

        // The task runs as far as its first wait before the call returns, so x is already marked
        // pending on the next line.
        QCoro::Task<> first = collections.toggleList(u"x"_s);
        QVERIFY(collections.isPending(u"x"_s));
        QCoro::Task<> second = collections.toggleList(u"x"_s);
        // Finished at once: a toggle for an id that is still being written is dropped, not queued.
        // Queued, it would take x off the list again.
        QVERIFY(second.isReady());
        // The pending mark is kept per id, so y is written although x is still busy.
        QCoro::Task<> other = collections.toggle(u"y"_s, u"favorite"_s);
        await(std::move(first));
        await(std::move(second));
        await(std::move(other));

        // One write for x and one for y; the dropped toggle adds neither a write nor a signal.
        QCOMPARE(*m_flagWrites - writes, 2);
        QVERIFY(collections.isInWatchlist(u"x"_s));
        QVERIFY(collections.isFavorite(u"y"_s));
        QVERIFY(!collections.isPending(u"x"_s));
        QCOMPARE(changed.count(), 2);
    }

    void failedWritesLeaveMemoryAsItWas()
    {
        UserCollections collections(m_database.get());
        await(collections.load());
        // These values differ from the defaults, so a failed write that reset memory to defaults
        // would be noticed below.
        await(collections.toggleList(u"kept"_s));
        await(collections.setHomeLayout({ u"movie|Dram"_s }, { u"live|Haber"_s }));
        await(collections.setPreviewPreferences(false, false));
        QSignalSpy changed(&collections, &UserCollections::changed);

        // While a layout is written, memory already shows it.
        QCoro::Task<> writing = collections.setHomeLayout({ u"a"_s }, {});
        QCOMPARE(collections.homeShelfOrder(), Strings{ u"a"_s });
        await(std::move(writing));
        await(collections.setHomeLayout({ u"movie|Dram"_s }, { u"live|Haber"_s }));
        // One signal for each of the two layout writes; showing the new layout early sends no
        // extra one.
        QCOMPARE(changed.count(), 2);
        changed.clear();

        // From here on each call has to fail with the closed message, which gives every kind of
        // write the same failure.
        await(m_database->close());
        QCOMPARE(failureOf(collections.toggleList(u"kept"_s)), kClosed);
        QCOMPARE(failureOf(collections.toggle(u"new"_s, u"favorite"_s)), kClosed);
        QCOMPARE(failureOf(collections.setAutoNext(true)), kClosed);
        QCOMPARE(failureOf(collections.setHomeLayout({ u"x"_s }, { u"y"_s })), kClosed);
        QCOMPARE(failureOf(collections.setPreviewPreferences(true, std::nullopt)), kClosed);
        QCOMPARE(failureOf(collections.load()), kClosed);

        // Failures send no signal. The layout is the delicate one: memory shows it while it is
        // being written, so the previous order and hidden list have to be put back.
        QCOMPARE(changed.count(), 0);
        QVERIFY(collections.isInWatchlist(u"kept"_s));
        QVERIFY(!collections.isInList(u"new"_s));
        // The mark has to go on failure too, otherwise later toggles of this id would be dropped
        // as still pending.
        QVERIFY(!collections.isPending(u"kept"_s));
        QCOMPARE(collections.autoNext(), false);
        QCOMPARE(collections.homeShelfOrder(), Strings{ u"movie|Dram"_s });
        QCOMPARE(collections.hiddenHomeShelves(), Strings{ u"live|Haber"_s });
        QCOMPARE(collections.autoPreview(), false);
        QCOMPARE(collections.previewWifiOnly(), false);
    }

    void settingsAreStoredAndReadBack()
    {
        UserCollections collections(m_database.get());
        await(collections.load());
        QSignalSpy changed(&collections, &UserCollections::changed);

        // An absent value means "leave as it is": autoPreview stays true. Both settings are stored
        // all the same, so the untouched default ends up in the database too.
        await(collections.setPreviewPreferences(std::nullopt, false));
        QCOMPARE(collections.autoPreview(), true);
        QCOMPARE(collections.previewWifiOnly(), false);
        QCOMPARE(setting(u"auto-preview"_s), std::optional<QString>(u"true"_s));
        QCOMPARE(setting(u"preview-wifi-only"_s), std::optional<QString>(u"false"_s));

        await(collections.setAutoNext(true));
        await(collections.setAutoNext(true)); // no real change
        await(collections.setHomeLayout({ u"series|Dram"_s, u"builtin|recent-movies"_s },
            { u"movie|Korku"_s, u"movie|Korku"_s }));
        // Preview settings, the first setAutoNext(true) and the layout make three; repeating the
        // same value is silent.
        QCOMPARE(changed.count(), 3);
        QCOMPARE(setting(u"auto-next"_s), std::optional<QString>(u"true"_s));
        // Compared as exact text: compact, with order before hidden, where a QJsonObject would
        // sort hidden first. The shelf hidden twice is stored once.
        QCOMPARE(setting(u"home-layout-v1"_s),
            std::optional<QString>(
                uR"({"order":["series|Dram","builtin|recent-movies"],"hidden":["movie|Korku"]})"_s));

        UserCollections reloaded(m_database.get());
        await(reloaded.load());
        QCOMPARE(reloaded.homeShelfOrder(), collections.homeShelfOrder());
        QCOMPARE(reloaded.hiddenHomeShelves(), Strings{ u"movie|Korku"_s });
        QVERIFY(reloaded.autoNext());
        QVERIFY(!reloaded.previewWifiOnly());

        // The category list follows the stored layout.
        const CatalogIndex index(
            QList<MediaContent>{ test::film(u"F"_s, u"Korku"_s), test::episode(u"D"_s, 1, 1) });
        QStringList ids;
        for (const CatalogCategory &category : catalogCategories(index, reloaded))
            ids.append(category.id);
        // The two ordered shelves come first, the one the layout does not mention follows, and the
        // hidden movie|Korku is left out.
        QCOMPARE(ids,
            (Strings{ u"series|Dram"_s, u"builtin|recent-movies"_s, u"builtin|recent-series"_s }));
    }

    void damagedLayoutsDecodeToWhatIsReadable_data()
    {
        QTest::addColumn<std::optional<QString>>("text");
        QTest::addColumn<Strings>("order");
        QTest::addColumn<Strings>("hidden");
        QTest::newRow("absent") << std::optional<QString>() << Strings{} << Strings{};
        QTest::newRow("empty") << std::optional<QString>(u""_s) << Strings{} << Strings{};
        QTest::newRow("not JSON") << std::optional<QString>(u"{order"_s) << Strings{} << Strings{};
        QTest::newRow("not an object")
            << std::optional<QString>(u"[\"a\"]"_s) << Strings{} << Strings{};
        // One entry of the wrong type spoils the whole order, and the hidden list is then dropped
        // as well, although it is readable.
        QTest::newRow("a number in the order")
            << std::optional<QString>(uR"({"order":["a",3],"hidden":["h"]})"_s) << Strings{}
            << Strings{};
        // The reverse is milder: order is kept when only hidden is broken.
        QTest::newRow("broken hidden keeps the order")
            << std::optional<QString>(uR"({"order":["a","b"],"hidden":"h"})"_s)
            << Strings{ u"a"_s, u"b"_s } << Strings{};
        // Unknown keys are ignored and repeated hidden ids collapse, so h, h, i becomes h, i.
        QTest::newRow("extra key")
            << std::optional<QString>(uR"({"order":["a"],"x":1,"hidden":["h","h","i"]})"_s)
            << Strings{ u"a"_s } << Strings{ u"h"_s, u"i"_s };
        // A missing order counts as empty, not as damage, so hidden is still read.
        QTest::newRow("only hidden")
            << std::optional<QString>(uR"({"hidden":["h"]})"_s) << Strings{} << Strings{ u"h"_s };
        QTest::newRow("null order")
            << std::optional<QString>(uR"({"order":null})"_s) << Strings{} << Strings{};
    }

    void damagedLayoutsDecodeToWhatIsReadable()
    {
        QFETCH(std::optional<QString>, text);
        QFETCH(Strings, order);
        QFETCH(Strings, hidden);
        // Filled beforehand so that a decoder which returned early without clearing its outputs
        // would leave "stale" behind and fail the row.
        QStringList decodedOrder{ u"stale"_s };
        QStringList decodedHidden{ u"stale"_s };
        UserCollections::decodeHomeLayout(text, decodedOrder, decodedHidden);
        QCOMPARE(decodedOrder, order);
        QCOMPARE(decodedHidden, hidden);
    }
};

// Starts a QCoreApplication without a GUI, which gives the awaited database tasks an event loop.
QTEST_GUILESS_MAIN(UserCollectionsTest)
#include "user_collections_test.moc"
