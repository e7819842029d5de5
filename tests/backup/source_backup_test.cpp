/*
 * Drives backup export and import through the sources screen, with real profiles, a local HTTP
 * server and scripted dialogs. A test queues the dialog answers, awaits exportBackup or
 * importBackup, and then compares the screen's message with what reached the library, the
 * collections and the preferences. Import proceeds in a fixed order that several tests rely on:
 * open the file, check the source list, download the playlists one after another, and only then
 * apply lists and preferences. A failure therefore leaves a state that can be predicted from the
 * step it hit.
 */
#include "backup/portable_backup.h"
#include "backup/source_backup.h"
#include "catalog/user_collections.h"
#include "library/media_library.h"
#include "models/content_id.h"
#include "parental/parental_controls.h"
#include "shell/app_services.h"
#include "sources/sources_screen_state.h"
#include "support/app_fixture.h"
#include "support/async_test.h"
#include "support/http_test_server.h"
#include "support/scripted_source_dialogs.h"

#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

using namespace Qt::StringLiterals;

namespace vexa {

namespace {

const QString kPassword = u"uzun-bir-parola-42"_s;

// Builds a playlist whose entries are numbered from zero: channels(2, "A") holds "A 0" and "A 1",
// with the streams A0.ts and A1.ts. The count is what the library should hold after an import.
QByteArray channels(int count, const QByteArray &prefix)
{
    QByteArray body = "#EXTM3U\n";
    for (int i = 0; i < count; ++i)
        body += "#EXTINF:-1," + prefix + ' ' + QByteArray::number(i) + "\nhttp://127.0.0.1:9/"
            + prefix + QByteArray::number(i) + ".ts\n";
    return body;
}

// One profile: its library, preferences and a sources screen over them.
struct Profile
{
    // The screen keeps pointers to the application and to both dialog objects, so it is declared
    // after them and destroyed before them.
    test::AppFixture app;
    test::ScriptedSourceDialogs dialogs;
    test::ScriptedFileDialogs files;
    SourcesScreenState screen;
    QSignalSpy changed{ app.services.get(), &AppServices::sourcesChanged };

    Profile()
    {
        screen.setDialogs(&dialogs);
        screen.setFileDialogs(&files);
        screen.setApp(app.app.get());
        // Runs the event loop until the load begun by setApp has ended, so that a test does not
        // start its own work in the middle of it.
        QTRY_VERIFY(!screen.loading());
    }

    // Goes straight to the library, past the screen and its dialogs. The id is derived from the
    // address as in remoteEntry, so the same address gives the same id in a profile and in a
    // backup.
    LibrarySource addSource(const QString &name, const QString &uri, const QString &kind)
    {
        LibrarySource source;
        source.id = contentId(uri);
        source.name = name;
        source.uri = uri;
        source.kind = kind;
        auto token = std::make_shared<ImportCancellation>();
        test::await(app.library->refreshSource(source, token, {}));
        return source;
    }
    QList<LibrarySource> sources() { return test::await(app.library->sources()); }
    QStringList sourceNames()
    {
        QStringList names;
        for (const LibrarySource &source : sources())
            names.append(source.name);
        return names;
    }

    // Both answers must be queued before the import starts, because the dialogs take them while it
    // runs. They sit in separate queues, so their order here does not matter.
    void restore(const QString &path, const QString &password)
    {
        files.openAnswers.enqueue(path);
        dialogs.passwords.enqueue(password);
        test::await(screen.importBackup());
    }
};

// Encrypts whatever data it is given, which lets a test write backups with too many or unsuitable
// sources.
QString writeBackup(const QString &path, const Json &data, const QString &password = kPassword)
{
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(test::await(PortableBackup::encrypt(data, password)));
    return path;
}

// The kind is "remote" whatever the address is, so a test can build entries that only the check of
// the address can reject.
Json remoteEntry(const QString &name, const QUrl &url)
{
    LibrarySource source;
    source.id = contentId(url.toString());
    source.name = name;
    source.uri = url.toString();
    source.kind = u"remote"_s;
    return source.toJson();
}

} // namespace

class SourceBackupTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Points the standard locations at test folders, so the run leaves the user's own settings
    // alone.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void exportThenImportOnAFreshProfile()
    {
        test::HttpTestServer server;
        server.reply(u"/ev.m3u"_s, channels(6, "Ev"));
        QTemporaryDir dir;

        Profile source;
        source.addSource(u"Ev listesi"_s, server.url(u"/ev.m3u"_s).toString(), u"remote"_s);
        const QString localList = dir.filePath(u"yerel.m3u"_s);
        QFile local(localList);
        QVERIFY(local.open(QIODevice::WriteOnly));
        local.write(channels(2, "Yerel"));
        local.close();
        source.addSource(u"Yerel"_s, QUrl::fromLocalFile(localList).toString(), u"file"_s);
        {
            UserCollections collections(source.app.database.get());
            test::await(collections.load());
            test::await(collections.toggle(u"film-1"_s, u"watchlist"_s));
            test::await(collections.setHomeLayout({ u"live"_s, u"movie"_s }, { u"series"_s }));
            test::await(collections.setAutoNext(true));
            // Both values are the opposite of what a restore assumes for absent ones, so finding
            // them again in the fresh profile proves that the backup carried them.
            test::await(collections.setPreviewPreferences(false, false));
        }
        source.app.preferences.setBoolean(u"vexa.large_text.v1"_s, true);

        const QString path = dir.filePath(u"yedek.vexabackup"_s);
        source.dialogs.passwords.enqueue(kPassword);
        source.files.saveAnswers.enqueue(path);
        test::await(source.screen.exportBackup());
        QCOMPARE(source.screen.message(),
            u"Şifreli yedek kaydedildi. Yerel dosya yolları cihazlar arasında taşınmaz."_s);
        QCOMPARE(source.files.proposedNames, QStringList({ u"Vexa-Player.vexabackup"_s }));
        // Opens the written file without the screen, to see what the export really put into it.
        const Json data = PortableBackup::open(
            [&] {
                QFile file(path);
                file.open(QIODevice::ReadOnly);
                return file.readAll();
            }(),
            kPassword);
        QCOMPARE(data["sources"].size(), 1u); // the file source stays behind

        Profile fresh;
        // The busy mark is gone by the time restore() returns, so it has to be caught while the
        // state changes.
        bool busySeen = false;
        connect(&fresh.screen, &SourcesScreenState::stateChanged, &fresh.screen,
            [&] { busySeen = busySeen || fresh.screen.busyId() == u"backup"_s; });
        fresh.restore(path, kPassword);
        QCOMPARE(fresh.screen.message(), u"1 oynatma listesi ve tercihler geri yüklendi."_s);
        QVERIFY(busySeen);
        QVERIFY(!fresh.screen.busy());
        QCOMPARE(fresh.sourceNames(), QStringList({ u"Ev listesi"_s }));
        // The six channels come from a new download during the import; the server must therefore
        // still be running.
        QCOMPARE(test::await(fresh.app.library->load()).size(), 6);
        QCOMPARE(fresh.changed.size(), 1);
        QCOMPARE(fresh.files.opened[0].extensions, QStringList({ u"vexabackup"_s }));
        QCOMPARE(fresh.files.opened[0].typeLabel, u"Vexa yedeği"_s);
        UserCollections restored(fresh.app.database.get());
        test::await(restored.load());
        QCOMPARE(restored.watchlist(), QStringList({ u"film-1"_s }));
        QCOMPARE(restored.homeShelfOrder(), QStringList({ u"live"_s, u"movie"_s }));
        QCOMPARE(restored.hiddenHomeShelves(), QStringList({ u"series"_s }));
        QVERIFY(restored.autoNext());
        QVERIFY(!restored.autoPreview());
        QVERIFY(!restored.previewWifiOnly());
        QCOMPARE(fresh.app.preferences.boolean(u"vexa.large_text.v1"_s), std::optional(true));
        // This preference was not set in the exporting profile, yet after the restore it holds an
        // explicit false and not an empty optional.
        QCOMPARE(
            fresh.app.preferences.boolean(u"vexa.tv_standard_remote.v1"_s), std::optional(false));
    }

    void exportFailuresAndCancel()
    {
        Profile profile;
        QTemporaryDir dir;
        profile.dialogs.passwords.enqueue(u"onbir-karak"_s); // 11 characters
        test::await(profile.screen.exportBackup());
        QCOMPARE(profile.screen.message(),
            u"Yedek oluşturulamadı. Parolayı ve dosya iznini kontrol edin."_s);
        // No file name was proposed, so the password was refused before the save dialog opened.
        QVERIFY(profile.files.proposedNames.isEmpty());

        // With no save answer queued, the dialog acts as if the user had cancelled, which gets its
        // own message and does not count as a failure.
        profile.dialogs.passwords.enqueue(kPassword);
        test::await(profile.screen.exportBackup());
        QCOMPARE(profile.screen.message(), u"Yedekleme iptal edildi."_s);

        profile.dialogs.passwords.enqueue(kPassword);
        // The path leads through "yok/olmayan", which is made a plain file below. The folder
        // beneath it cannot be created, so the write fails even if missing folders would be made.
        profile.files.saveAnswers.enqueue(dir.filePath(u"yok/olmayan/klasor/yedek"_s));
        QVERIFY(QDir().mkpath(dir.filePath(u"yok"_s)));
        QFile(dir.filePath(u"yok/olmayan"_s)).open(QIODevice::WriteOnly); // a file, not a folder
        test::await(profile.screen.exportBackup());
        QCOMPARE(profile.screen.message(),
            u"Yedek oluşturulamadı. Parolayı ve dosya iznini kontrol edin."_s);
    }

    void importFailuresLoseNothing_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("wrong password") << u"password"_s;
        QTest::newRow("damaged file") << u"damaged"_s;
        QTest::newRow("101 sources") << u"too-many"_s;
        QTest::newRow("second playlist fails") << u"interrupted"_s;
    }
    void importFailuresLoseNothing()
    {
        QFETCH(QString, kind);
        test::HttpTestServer server;
        server.reply(u"/var.m3u"_s, channels(3, "Var"));
        server.reply(u"/a.m3u"_s, channels(4, "A"));
        // The second playlist of the backup fails after the first has arrived, which is the
        // "interrupted" case; in the other cases no playlist is requested at all.
        server.reply(u"/b.m3u"_s, "yok", 404);
        QTemporaryDir dir;
        Profile profile;
        profile.addSource(u"Var olan"_s, server.url(u"/var.m3u"_s).toString(), u"remote"_s);
        // Drops the signals from the preparation, so the count below covers the restore alone.
        profile.changed.clear();

        Json entries = Json::array();
        entries.push_back(remoteEntry(u"A"_s, server.url(u"/a.m3u"_s)));
        entries.push_back(remoteEntry(u"B"_s, server.url(u"/b.m3u"_s)));
        if (kind == u"too-many"_s) {
            // With A and B this makes 2 + 99 = 101 entries, one more than allowed.
            for (int i = 0; i < 99; ++i)
                entries.push_back(remoteEntry(u"X"_s, server.url(u"/x"_s + QString::number(i))));
        }
        Json data = Json::object();
        data["sources"] = entries;
        data["watchlist"] = Json::array({ "film-9" });
        const QString path = writeBackup(dir.filePath(u"yedek.vexabackup"_s), data);
        if (kind == u"damaged"_s) {
            QFile file(path);
            file.open(QIODevice::ReadWrite);
            QByteArray bytes = file.readAll();
            // Writes 'B' over an 'A' and 'A' over anything else, so the byte is sure to change.
            // The length stays the same, and writing from position 0 replaces the whole file.
            bytes[bytes.size() / 2] = bytes[bytes.size() / 2] == 'A' ? 'B' : 'A';
            file.seek(0);
            file.write(bytes);
        }
        profile.restore(path, kind == u"password"_s ? u"baska-bir-parola"_s : kPassword);

        QCOMPARE(profile.screen.message(),
            u"Yedek açılamadı veya liste indirilemedi. Parolayı ve bağlantıyı kontrol edin."_s);
        QVERIFY(!profile.screen.busy());
        const bool interrupted = kind == u"interrupted"_s;
        // The source that was there before survives in each case. After an interruption A stays as
        // well: what was already restored is not rolled back, and its arrival is signalled once.
        QCOMPARE(profile.sourceNames(),
            interrupted ? QStringList({ u"Var olan"_s, u"A"_s }) : QStringList({ u"Var olan"_s }));
        QCOMPARE(server.requestCount(u"/a.m3u"_s), interrupted ? 1 : 0);
        QCOMPARE(profile.changed.size(), interrupted ? 1 : 0);
        UserCollections collections(profile.app.database.get());
        test::await(collections.load());
        QVERIFY(collections.watchlist().isEmpty()); // lists only after every source
    }

    void restoreSkipsForeignEntriesAndAppliesDefaults()
    {
        test::HttpTestServer server;
        server.reply(u"/a.m3u"_s, channels(2, "A"));
        QTemporaryDir dir;
        Profile profile;
        {
            UserCollections collections(profile.app.database.get());
            test::await(collections.load());
            // One watchlist entry also occurs in the backup, and the three preferences are set
            // against their defaults, so that merging and overwriting can be told apart below.
            test::await(collections.toggle(u"zaten"_s, u"watchlist"_s));
            test::await(collections.setAutoNext(true));
            test::await(collections.setPreviewPreferences(false, false));
        }
        Json entries = Json::array();
        entries.push_back(remoteEntry(u"A"_s, server.url(u"/a.m3u"_s)));
        // Three entries that cannot be restored, one for each reason: a file source, a scheme
        // other than HTTP, and an HTTP address without a host. They are skipped without failing
        // the import, and the message counts only A.
        Json file = remoteEntry(u"Dosya"_s, QUrl(u"file:///tmp/x.m3u"_s));
        file["kind"] = "file";
        entries.push_back(file);
        entries.push_back(remoteEntry(u"Ftp"_s, QUrl(u"ftp://127.0.0.1/x.m3u"_s)));
        entries.push_back(remoteEntry(u"Hostsuz"_s, QUrl(u"http:///x.m3u"_s)));
        Json data = Json::object();
        data["sources"] = entries;
        data["watchlist"] = Json::array({ "zaten", "yeni" });
        const QString path = writeBackup(dir.filePath(u"yedek.vexabackup"_s), data);

        profile.restore(path, kPassword);

        QCOMPARE(profile.screen.message(), u"1 oynatma listesi ve tercihler geri yüklendi."_s);
        QCOMPARE(profile.sourceNames(), QStringList({ u"A"_s }));
        UserCollections collections(profile.app.database.get());
        test::await(collections.load());
        // The watchlist is merged: the profile's own entry stays first, the shared one is not
        // doubled, and the new one follows. The preferences are replaced even where the backup
        // lacks them, so true, false, false become false, true, true.
        QCOMPARE(collections.watchlist(), QStringList({ u"zaten"_s, u"yeni"_s }));
        QVERIFY(!collections.autoNext()); // absent: off
        QVERIFY(collections.autoPreview()); // absent: on
        QVERIFY(collections.previewWifiOnly());
    }

    void hundredSourcesAreAccepted()
    {
        Json entries = Json::array();
        for (int i = 0; i < 100; ++i)
            entries.push_back(
                remoteEntry(u"X"_s, QUrl(u"http://127.0.0.1/"_s + QString::number(i))));
        Json data = Json::object();
        data["sources"] = entries;
        // Asks the check directly, so nothing is downloaded. Exactly 100 pass, and the 101st makes
        // the whole list fail instead of being cut off.
        QCOMPARE(source_backup::restorableSources(data).size(), 100);
        entries.push_back(remoteEntry(u"X"_s, QUrl(u"http://127.0.0.1/fazla"_s)));
        data["sources"] = entries;
        QVERIFY_THROWS_EXCEPTION(AppError, source_backup::restorableSources(data));
    }

    void restoreStoppedByTheAdministratorTimeSaysSo()
    {
        test::HttpTestServer server;
        // The first playlist arrives slowly, so the lock lands during it.
        const QByteArray first = channels(2, "A");
        // Ten bytes and then the rest, 400 ms apart, leave time to lock between the request and
        // the end of the download.
        server.chunked(
            u"/a.m3u"_s, { first.left(10), first.mid(10) }, std::chrono::milliseconds(400));
        server.reply(u"/b.m3u"_s, channels(2, "B"));
        QTemporaryDir dir;
        Profile profile;
        ParentalControls *parental = profile.app.services->parental();
        test::await(parental->initialize());
        test::await(parental->configure(u"123456"_s));
        // Locked again after the set-up, so the import has to ask for the PIN. The scripted dialog
        // accepts it and then really authenticates, which starts the administrator time.
        parental->lock();
        profile.dialogs.pinAnswers.enqueue(true);
        profile.dialogs.onPinAccepted = [parental]() -> QCoro::Task<> {
            co_await parental->authenticate(u"123456"_s, false);
        };
        Json entries = Json::array();
        entries.push_back(remoteEntry(u"Birinci"_s, server.url(u"/a.m3u"_s)));
        entries.push_back(remoteEntry(u"İkinci"_s, server.url(u"/b.m3u"_s)));
        Json data = Json::object();
        data["sources"] = entries;
        data["largeText"] = true;
        const QString path = writeBackup(dir.filePath(u"yedek.vexabackup"_s), data);
        // The administrator time ends while the first playlist downloads.
        profile.files.openAnswers.enqueue(path);
        profile.dialogs.passwords.enqueue(kPassword);
        // Not awaited yet: the task runs on while the next line turns the event loop. One counted
        // request proves that the first download has begun, and only then is the lock set.
        auto restoring = profile.screen.importBackup();
        QTRY_COMPARE(server.requestCount(u"/a.m3u"_s), 1);
        parental->lock();
        test::await(std::move(restoring));

        QCOMPARE(profile.screen.message(),
            u"Ebeveyn PIN süresi doldu; geri yükleme durdu. Liste ve tercihler geri "
            u"yüklenmedi. Geri yüklenen listeler: Birinci."_s);
        // The playlist under way is still completed and kept, and the message names it; the lock
        // takes effect before the second one is requested.
        QCOMPARE(profile.sourceNames(), QStringList({ u"Birinci"_s }));
        QCOMPARE(server.requestCount(u"/b.m3u"_s), 0);
        QVERIFY(!profile.screen.busy());
        // The backup asks for large text, so the missing value shows that the preferences were not
        // applied.
        QVERIFY(!profile.app.preferences.boolean(u"vexa.large_text.v1"_s).has_value());
    }
};

} // namespace vexa

QTEST_MAIN(vexa::SourceBackupTest)
#include "source_backup_test.moc"
