/*
 * Drives MediaLibrary from end to end: playlists come from an HttpTestServer, a local file or a
 * generated catalogue, go through refreshSource or importItems into a VaultDatabase in a temporary
 * folder, and are read back as items, sources or raw records. init() builds a new folder,
 * database, library and server for each test and cleanup() takes them down, so stored data does
 * not pass from one case to the next. await() runs an operation to its result and failureOf()
 * yields the message of one that fails, which lets the cases read in sequence. Sources are looked
 * up by id, since their address may change.
 */
#include "library/media_library.h"

#include "core/format_error.h"
#include "library/vault_database.h"
#include "models/content_id.h"
#include "platform/secure_store.h"
#include "support/async_test.h"
#include "support/catalog_generator.h"
#include "support/http_test_server.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace vexa;
using vexa::test::await;
using vexa::test::failureOf;

namespace {

const QString kRefreshFailed = u"Yenileme başarısız. Önceki liste korunuyor."_s;

QByteArray playlist(const QList<int> &channels, const QByteArray &header = {})
{
    QByteArray text = "#EXTM3U" + header + "\n";
    for (int n : channels) {
        text += "#EXTINF:-1 tvg-id=\"k" + QByteArray::number(n) + "\" group-title=\"Ulusal\",Kanal "
            + QByteArray::number(n) + "\nhttp://tv.test/live/" + QByteArray::number(n) + ".ts\n";
    }
    return text;
}

// Keeps the order of the items, so comparing two results checks the order as well as the content.
QStringList titlesOf(const QList<MediaContent> &items)
{
    QStringList titles;
    for (const MediaContent &item : items)
        titles.append(item.title());
    return titles;
}

// Count, time, error and guide fields are left at their defaults, so whatever a test later reads
// in them was put there by the library.
LibrarySource remoteSource(const QUrl &address, const QString &name = u"Liste"_s)
{
    LibrarySource source;
    source.uri = address.toString();
    source.id = contentId(source.uri);
    source.name = name;
    source.kind = QString::fromUtf16(kRemoteSourceKind);
    return source;
}

// Takes a file URL or a plain path. The id is computed from the text exactly as given, without
// bringing the two forms together.
LibrarySource fileSource(const QString &uri)
{
    LibrarySource source;
    source.uri = uri;
    source.id = contentId(uri);
    source.name = u"Dosya"_s;
    source.kind = QString::fromUtf16(kFileSourceKind);
    return source;
}

} // namespace

// Qt Test runs all the slots on one instance, with init() before and cleanup() after each of them,
// so the members are rebuilt there and not in a constructor.
class MediaLibraryTest : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    // Held by value, so unlike the other members it lasts from one test to the next. The database
    // is opened with its address, and it is declared earlier so that it outlives the database.
    MemorySecureStore m_secrets;
    std::unique_ptr<VaultDatabase> m_database;
    std::unique_ptr<MediaLibrary> m_library;
    std::unique_ptr<test::HttpTestServer> m_server;

    // An unknown id gives a default-constructed source and not an error.
    LibrarySource storedSource(const QString &id)
    {
        for (const LibrarySource &source : await(m_library->sources())) {
            if (source.id == id)
                return source;
        }
        return {};
    }

    // Reads the JSON from the database directly, past MediaLibrary, so that a test can see whether
    // a key is there at all. Gives a null Json for an unknown id.
    Json storedRecord(const QString &id)
    {
        for (const QByteArray &text : await(m_database->sources())) {
            Json record = vexa::json::parse(text);
            if (fromStd(record["id"].get<std::string>()) == id)
                return record;
        }
        return Json();
    }

    // Waits for a refresh with a token that nobody cancels and returns the number of items that
    // left the library. A failure comes out of await() as an exception, so a test that expects one
    // calls refreshSource itself.
    qint64 refresh(const LibrarySource &source, std::function<void()> onCommit = {},
        CatalogProgressCallback onProgress = {})
    {
        return await(m_library->refreshSource(
            source, std::make_shared<ImportCancellation>(), [](qint64) {}, std::move(onProgress),
            std::move(onCommit)));
    }

private Q_SLOTS:
    // The order matters: the folder has to exist before the database opens in it, and the library
    // takes a pointer to the opened database.
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        VaultDatabase::Options options;
        options.folder = m_dir->path();
        m_database = await(VaultDatabase::open(&m_secrets, options));
        m_library = std::make_unique<MediaLibrary>(m_database.get());
        m_server = std::make_unique<test::HttpTestServer>();
    }

    void cleanup()
    {
        // Taken down in the reverse order of init(): the library goes before the database it
        // points to, and the folder is deleted last, once the database has let go of its file.
        m_server.reset();
        m_library.reset();
        // The pointer is already null after the test that destroys the database itself.
        if (m_database)
            await(m_database->close());
        m_database.reset();
        m_dir.reset();
    }

    void importsAndLoadsWithProgress()
    {
        // An empty import is refused, and the load that follows shows that nothing was stored.
        QCOMPARE(failureOf(m_library->importItems({})),
            u"Kaynakta oynatılabilir içerik bulunamadı. Eski liste korundu."_s);
        QVERIFY(await(m_library->load()).isEmpty());

        const QList<MediaContent> catalogue = test::generateCatalog(400, 5);
        const LibrarySource source = remoteSource(QUrl(u"http://provider.test/get.php"_s));
        QCOMPARE(await(m_library->importItems(catalogue, source)), 0);

        QList<CatalogLoadProgress> reports;
        const QList<MediaContent> loaded
            = await(m_library->load([&](const CatalogLoadProgress &p) { reports.append(p); }));
        QCOMPARE(loaded.size(), catalogue.size());
        QCOMPARE(titlesOf(loaded), titlesOf(catalogue));
        // The source was passed only to importItems, yet the loaded items carry its id.
        QCOMPARE(loaded.constFirst().sourceId(), std::optional<QString>(source.id));
        // Just the last report is pinned down: it must say that reading is over and give the full
        // total.
        QVERIFY(reports.constLast().finishedReading);
        QCOMPARE(reports.constLast().total, std::optional<qint64>(400));

        const LibrarySource stored = storedSource(source.id);
        // The import has also written the source's own record, with its count and time.
        QCOMPARE(stored.count, 400);
        QVERIFY(stored.updatedAt.has_value());
        QVERIFY(!stored.lastError.has_value());
    }

    void refreshesFromAnAddress()
    {
        m_server->reply(
            u"/list.m3u"_s, playlist({ 1, 2, 3, 4, 5 }, " url-tvg=\"http://guide.test/epg.xml\""));
        const LibrarySource source = remoteSource(m_server->url(u"/list.m3u"_s));
        int commits = 0;
        // No list can have -1 entries, so the 5 below proves that the callback ran.
        qint64 lastCount = -1;
        const qint64 left = await(m_library->refreshSource(
            source, std::make_shared<ImportCancellation>(), [&](qint64 n) { lastCount = n; }, {},
            [&] { ++commits; }));
        QCOMPARE(left, 0);
        QCOMPARE(commits, 1);
        QCOMPARE(lastCount, 5);
        QCOMPARE(storedSource(source.id).discoveredEpgUri, u"http://guide.test/epg.xml"_s);

        // Three items gone, one new; the header no longer names a guide.
        m_server->reply(u"/list.m3u"_s, playlist({ 1, 2, 6 }));
        QCOMPARE(refresh(storedSource(source.id)), 3);
        const LibrarySource stored = storedSource(source.id);
        // This 3 is the size of the new list (1, 2 and 6); the 3 above counts the items that left
        // (3, 4 and 5).
        QCOMPARE(stored.count, 3);
        // The key has to be gone from the record, not merely blank, which only the raw JSON can
        // show.
        QVERIFY(!storedRecord(source.id).contains("discoveredEpgUri"));
        QCOMPARE(titlesOf(await(m_library->load())),
            (QStringList{ u"Kanal 1"_s, u"Kanal 2"_s, u"Kanal 6"_s }));
    }

    void failedRefreshKeepsTheItemsAndRecordsTheError()
    {
        m_server->reply(u"/list.m3u"_s, playlist({ 1, 2 }));
        const LibrarySource source = remoteSource(m_server->url(u"/list.m3u"_s));
        // A good refresh first, so that the failures below have items and a count to preserve.
        refresh(source);

        m_server->reply(u"/list.m3u"_s, "gone", 404);
        QCOMPARE(failureOf(m_library->refreshSource(storedSource(source.id),
                     std::make_shared<ImportCancellation>(), [](qint64) {})),
            u"Kaynak sunucusu listeyi döndürmedi."_s);
        QCOMPARE(titlesOf(await(m_library->load())), (QStringList{ u"Kanal 1"_s, u"Kanal 2"_s }));
        LibrarySource stored = storedSource(source.id);
        // The record holds the general text, while the caller was given the specific reason.
        QCOMPARE(stored.lastError, std::optional<QString>(kRefreshFailed));
        QCOMPARE(stored.count, 2);

        // A web page in place of the list fails the same way; success clears it.
        m_server->reply(u"/list.m3u"_s, "<html><body>Giriş</body></html>");
        // This page is served the same way as a good list, without an error status, so the refusal
        // has to come from looking at the body.
        QCOMPARE(failureOf(m_library->refreshSource(storedSource(source.id),
                     std::make_shared<ImportCancellation>(), [](qint64) {})),
            u"Liste yerine bir web sayfası döndü."_s);
        m_server->reply(u"/list.m3u"_s, playlist({ 3 }));
        // Kanal 1 and Kanal 2 are both missing from the new list, hence 2.
        QCOMPARE(refresh(storedSource(source.id)), 2);
        stored = storedSource(source.id);
        QVERIFY(!stored.lastError.has_value());
        QCOMPARE(stored.count, 1);
    }

    void cancellingBeforeTheCommitStoresNothing()
    {
        // The server sends the list and then leaves the connection open, so the parser has entries
        // to report but the refresh cannot finish by itself.
        m_server->stall(u"/slow.m3u"_s, playlist({ 1, 2 }));
        const LibrarySource source = remoteSource(m_server->url(u"/slow.m3u"_s));
        await(m_library->importItems(
            { test::generateCatalog(1, 9).constFirst() }, source)); // the source exists

        auto token = std::make_shared<ImportCancellation>();
        int commits = 0;
        // Cancelled while the download is still open; the parser's own
        // callback throws, and the cancel still decides the outcome.
        QVERIFY_THROWS_EXCEPTION(ImportCancelled,
            await(m_library->refreshSource(
                source, token, [](qint64) {},
                [token](const CatalogLoadProgress &) {
                    token->cancel();
                    throw std::runtime_error("progress display failed");
                },
                [&] { ++commits; })));
        // The commit callback never ran, and the single item imported earlier is still the whole
        // library.
        QCOMPARE(commits, 0);
        QCOMPARE(await(m_library->load()).size(), 1);
        // A cancelled refresh is not a failed one: unlike the 404 case, it leaves no error on the
        // source.
        QVERIFY(!storedSource(source.id).lastError.has_value());
    }

    void cancellingAfterTheCommitStillStores()
    {
        m_server->reply(u"/list.m3u"_s, playlist({ 1, 2, 3 }));
        const LibrarySource source = remoteSource(m_server->url(u"/list.m3u"_s));
        auto token = std::make_shared<ImportCancellation>();
        // The commit callback marks the point of no return. A cancel from inside it comes too
        // late: the refresh still returns its result, and all three items are stored.
        QCOMPARE(await(m_library->refreshSource(
                     source, token, [](qint64) {}, {}, [token] { token->cancel(); })),
            0);
        QCOMPARE(await(m_library->load()).size(), 3);
    }

    void refreshesFileSources()
    {
        // The space and the non-ASCII letter have to survive both ways of naming the file, as a
        // URL and as a path.
        const QString path = m_dir->filePath(u"liste dosyası.m3u"_s);
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The header says x-tvg-url here and url-tvg in the address tests; either spelling must
        // end up as the discovered guide.
        file.write(playlist({ 1, 2, 3 }, " x-tvg-url=\"http://guide.test/a.xml\""));
        // Closing flushes the buffered text, so the refresh reads a complete file.
        file.close();

        const LibrarySource byAddress = fileSource(QUrl::fromLocalFile(path).toString());
        QCOMPARE(refresh(byAddress), 0);
        QCOMPARE(storedSource(byAddress.id).count, 3);
        QCOMPARE(storedSource(byAddress.id).discoveredEpgUri, u"http://guide.test/a.xml"_s);

        const LibrarySource byPath = fileSource(path);
        // The second source lists the same three entries, so nothing leaves the library and the
        // result is 0.
        QCOMPARE(refresh(byPath), 0);
        QCOMPARE(storedSource(byPath.id).count, 3);

        const LibrarySource missing = fileSource(m_dir->filePath(u"yok.m3u"_s));
        // The file is never created. Importing an item first gives the source a record on which
        // the error can be stored.
        await(m_library->importItems(test::generateCatalog(1, 3), missing));
        QCOMPARE(failureOf(m_library->refreshSource(
                     missing, std::make_shared<ImportCancellation>(), [](qint64) {})),
            u"Kaynak açılamadı. Adresi, dosyayı ve bağlantınızı kontrol edin."_s);
        QCOMPARE(storedSource(missing.id).lastError, std::optional<QString>(kRefreshFailed));
    }

    void editsRenamesAndChecksAddresses()
    {
        m_server->reply(u"/list.m3u"_s, playlist({ 1 }, " url-tvg=\"http://guide.test/epg.xml\""));
        const LibrarySource source = remoteSource(m_server->url(u"/list.m3u"_s));
        refresh(source);
        // A snapshot from before the refused edits; comparing against it shows that none of them
        // changed even part of the record.
        const Json before = storedRecord(source.id);

        QCOMPARE(
            failureOf(m_library->editSource(source.id, u"Ad"_s, u"ftp://provider.test/x"_s, {})),
            u"Geçerli bir HTTP/HTTPS adresi girin."_s);
        // The scheme is acceptable but the host is empty, so checking the scheme alone would let
        // this through.
        QCOMPARE(failureOf(m_library->editSource(source.id, u"Ad"_s, u"http:///nohost"_s, {})),
            u"Geçerli bir HTTP/HTTPS adresi girin."_s);
        // With a good list address the guide is checked as well, and its message names XMLTV so
        // that the two fields can be told apart.
        QCOMPARE(failureOf(m_library->editSource(source.id, u"Ad"_s, source.uri, u"rehber"_s)),
            u"Geçerli bir HTTP/HTTPS XMLTV adresi girin."_s);
        QCOMPARE(failureOf(m_library->editFileSource(source.id, u"Ad"_s, u"file:///tmp/a.xml"_s)),
            u"Geçerli bir HTTP/HTTPS XMLTV adresi girin."_s);
        QVERIFY(storedRecord(source.id) == before);

        // Same address: the discovered guide stays; untrimmed name, trimmed guide.
        await(m_library->editSource(source.id, u" Yeni Ad "_s, source.uri, u"  "_s));
        Json record = storedRecord(source.id);
        QCOMPARE(fromStd(record["name"].get<std::string>()), QStringLiteral(" Yeni Ad "));
        // The guide of two spaces is trimmed to nothing and accepted: an empty guide means none is
        // set, whereas "rehber" above was refused.
        QCOMPARE(fromStd(record["epgUri"].get<std::string>()), QStringLiteral(""));
        QCOMPARE(fromStd(record["discoveredEpgUri"].get<std::string>()),
            QStringLiteral("http://guide.test/epg.xml"));

        // With a new address, the guide discovered in the old list no longer applies and is
        // dropped, while the guide typed in is stored without its outer spaces.
        await(m_library->editSource(source.id, u"Ad"_s, u"https://other.test/get.php?type=m3u"_s,
            u" http://guide.test/b.xml "_s));
        const LibrarySource edited = storedSource(source.id);
        QCOMPARE(edited.uri, u"https://other.test/get.php?type=m3u"_s);
        QCOMPARE(edited.epgUri, u"http://guide.test/b.xml"_s);
        QVERIFY(edited.discoveredEpgUri.isEmpty());
        // The id was computed from the first address and is not computed again, so the record and
        // its items stay tied together.
        QCOMPARE(edited.id, source.id);
        QCOMPARE(await(m_library->load()).size(), 1);

        // Used on a remote source here: it sets the name and clears the guide, and the uri check
        // below shows that the address is left alone.
        await(m_library->editFileSource(source.id, u"Dosya adı"_s, u""_s));
        await(m_library->renameSource(source.id, u"  Son ad"_s));
        const LibrarySource renamed = storedSource(source.id);
        QCOMPARE(renamed.name, u"  Son ad"_s);
        QVERIFY(renamed.epgUri.isEmpty());
        QCOMPARE(renamed.uri, edited.uri);
    }

    void removingASourceDropsItsItems()
    {
        m_server->reply(u"/a.m3u"_s, playlist({ 1, 2, 3 }));
        m_server->reply(u"/b.m3u"_s, playlist({ 3, 4 }));
        const LibrarySource a = remoteSource(m_server->url(u"/a.m3u"_s), u"A"_s);
        const LibrarySource b = remoteSource(m_server->url(u"/b.m3u"_s), u"B"_s);
        refresh(a);
        refresh(b);
        QList<MediaContent> items = await(m_library->load());
        // 3 and 2 entries make 4 items, because Kanal 3 has the same address in both lists and is
        // stored once.
        QCOMPARE(items.size(), 4);

        // An enriched copy of one of A's items is stored back.
        MetadataUpdate update;
        update.overview = u"Açıklama"_s;
        // Index 1 is Kanal 2, as items load in list order. Here the result counts the items
        // updated, not items that left.
        QCOMPARE(await(m_library->updateItems({ items[1].withMetadata(update) })), 1);
        QCOMPARE(await(m_library->load())[1].overview(), u"Açıklama"_s);

        await(m_library->removeSource(a.id));
        // Kanal 3 is also B's; the enriched Kanal 2 goes with A.
        QCOMPARE(titlesOf(await(m_library->load())), (QStringList{ u"Kanal 3"_s, u"Kanal 4"_s }));
        // Only B's record remains, so A's own record went together with its items.
        QCOMPARE(await(m_library->sources()).size(), 1);
    }

    void singleItemsJoinAndLeaveTheLegacyGroup()
    {
        const MediaContent video = test::generateCatalog(1, 4).constFirst();
        // With no source given, the item is filed under the group id "legacy", as the next check
        // shows.
        QCOMPARE(await(m_library->importItems({ video })), 0);
        QCOMPARE(
            await(m_library->load()).constFirst().sourceId(), std::optional<QString>(u"legacy"_s));

        // The single item becomes a playlist source made from its address.
        m_server->reply(u"/list.m3u"_s, playlist({ 7 }));
        const LibrarySource source = remoteSource(m_server->url(u"/list.m3u"_s));
        QList<MediaContent> parsed{ test::generateCatalog(2, 4).constLast() };
        // The third argument names the single item that this import takes the place of. It
        // disappears from the library, yet the result is 0, so a replaced item is not counted as
        // one that left.
        QCOMPARE(await(m_library->importItems(parsed, source, video.id())), 0);
        QCOMPARE(titlesOf(await(m_library->load())), titlesOf(parsed));
    }

    void aClosedStoreFailsEveryOperation()
    {
        // Closed, but the object still exists: calls that read and calls that write must both
        // report the closed store.
        await(m_database->close());
        QCOMPARE(failureOf(m_library->sources()), u"Veritabanı kapalı."_s);
        QCOMPARE(failureOf(m_library->renameSource(u"x"_s, u"y"_s)), u"Veritabanı kapalı."_s);
        // Now the database object is gone while the library lives on. load() must fail with the
        // same message, so the library has to notice the destruction and not follow a stale
        // pointer.
        m_database.reset();
        QCOMPARE(failureOf(m_library->load()), u"Veritabanı kapalı."_s);
    }
};

QTEST_GUILESS_MAIN(MediaLibraryTest)
#include "media_library_test.moc"
