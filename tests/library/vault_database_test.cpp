/*
 * Drives the asynchronous library client from opening to closing, with an in-memory key store and
 * a fresh temporary folder for each case. Opening reads or creates the key and then the encrypted
 * file, and requests are awaited on the test's event loop while a worker answers them. The cases
 * cover refused keys, services destroyed in mid call, a worker that hangs, the one-time move out
 * of the old preferences, and the watch positions kept through the progress store. Several compare
 * file digests, because a refused open has to leave the library byte for byte as it was.
 */
#include "library/database_playback_progress_store.h"
#include "library/vault_database.h"
#include "library_fixtures.h"
#include "platform/preference_store.h"
#include "platform/secure_store.h"
#include "support/async_test.h"

#include <QCoroTimer>
#include <QDir>
#include <QSemaphore>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <atomic>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using vexa::Json;
using vexa::VaultDatabase;
using vexa::test::await;
using vexa::test::failureOf;

namespace {

// These texts are compared in full, so a change of wording in the library has to be made here too.
const QString kClosed = u"Veritabanı kapalı."_s;
const QString kRequestFailed = u"Kayıt işlemi tamamlanamadı. Önceki kayıt korundu."_s;
const QString kOpenFailed = u"Şifreli veritabanı açılamadı. Mevcut kayıtlar korunuyor."_s;

// Collects the answers of many requests that are in flight together.
QCoro::Task<> settingInto(VaultDatabase *database, QString key, QString *answer)
{
    // The failure is stored as text instead of being thrown on, so one failed request does not
    // stop the others awaited in the same batch.
    try {
        const std::optional<QString> value = co_await database->setting(key);
        *answer = value.value_or(u"none"_s);
    } catch (const vexa::AppError &error) {
        *answer = u"error: "_s + error.message();
    }
}

// An edit of a source that does not exist: a request that fails.
QCoro::Task<> failingEditInto(VaultDatabase *database, QString id, QString *answer)
{
    // The id is also used as the name, which makes the edit well formed. It fails only because no
    // source has that id.
    try {
        // Named: GCC 12 destroys a braced temporary of a co_await
        // expression twice.
        vexa::SourceEdit edit{ .id = id, .name = id };
        co_await database->sourceEdit(std::move(edit));
        *answer = u"done"_s;
    } catch (const vexa::AppError &error) {
        *answer = u"error: "_s + error.message();
    }
}

// Reports the number of records, or the error text when the client is closed while the request
// still waits.
QCoro::Task<> sourcesInto(VaultDatabase *database, QString *answer)
{
    try {
        const std::vector<QByteArray> records = co_await database->sources();
        *answer = QString::number(records.size());
    } catch (const vexa::AppError &error) {
        *answer = u"error: "_s + error.message();
    }
}

// QCoro tasks start running when they are called, so the requests are already in flight when they
// get here. Awaiting them one after another only collects the ends. Taking the vector by value
// keeps the tasks alive until then.
QCoro::Task<> all(std::vector<QCoro::Task<>> tasks)
{
    for (auto &task : tasks)
        co_await std::move(task);
}

// A platform store that answers after a pause, as a real one may; it
// touches nothing of itself once the pause has begun.
class SlowSecureStore final : public vexa::SecureStore
{
public:
    QCoro::Task<std::optional<QString>> read(QString) override
    {
        // The timer belongs to the coroutine and not to the store, so the pause can end normally
        // after the store has been destroyed.
        QTimer pause;
        pause.setSingleShot(true);
        pause.start(30ms);
        co_await pause;
        co_return std::nullopt;
    }
    QCoro::Task<> write(QString, QString) override { co_return; }
    QCoro::Task<> remove(QString) override { co_return; }
};

vexa::PlaybackProgress position(const QString &id, std::chrono::milliseconds at,
    std::chrono::milliseconds length, QDateTime savedAt)
{
    return vexa::PlaybackProgress{ id, at, length, savedAt };
}

} // namespace

class VaultDatabaseTest : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    // Shared by all cases and emptied in init(). Within a case it plays the part of the platform's
    // key store across restarts.
    vexa::MemorySecureStore m_secrets;

    VaultDatabase::Options options() const
    {
        // The support folder is not created here, so opening the library has to make it.
        VaultDatabase::Options options;
        options.folder = m_dir->filePath(u"support"_s);
        return options;
    }
    QString libraryPath() const { return m_dir->filePath(u"support/vexa-library-v2.db"_s); }
    // A second call in the same case acts as a restart: it finds the key and the file left by the
    // first.
    std::unique_ptr<VaultDatabase> openDatabase()
    {
        return await(VaultDatabase::open(&m_secrets, options()));
    }

private Q_SLOTS:
    // Without test mode the default folder case would open and delete the library of whoever runs
    // the tests.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        m_secrets.entries.clear();
        // A case that makes the store fail does not set the flags back itself.
        m_secrets.failReads = m_secrets.failWrites = false;
    }

    void firstRunMakesAKeyAndTheFile()
    {
        auto database = openDatabase();
        // The store was empty before, so whatever is found here was made and saved by the opening.
        const QString key = m_secrets.entries.value(u"vexa_database_key_v2"_s);
        QVERIFY(vexa::isDatabaseKey(key));
        QVERIFY(QFile::exists(libraryPath()));
        QCOMPARE(database->path(), libraryPath());
        await(database->close());
        // The same key opens it again.
        database = openDatabase();
        await(database->close());
        // The second opening must use the saved key. A new one would lock the existing file for
        // good.
        QCOMPARE(m_secrets.entries.value(u"vexa_database_key_v2"_s), key);
    }

    void defaultFolderIsTheApplicationSupportFolder()
    {
        // Test mode points the folder at a test location of its own.
        const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
        const QString expected = QDir(folder).filePath(u"vexa-library-v2.db"_s);
        // A file left by an interrupted run would meet an emptied key store, and opening would be
        // refused for lack of its key.
        QFile::remove(expected);
        auto database = await(VaultDatabase::open(&m_secrets));
        QCOMPARE(database->path(), expected);
        QVERIFY(QFile::exists(expected));
        await(database->close());
        QVERIFY(QFile::remove(expected));
    }

    void openLibraryCanSimplyBeDropped()
    {
        auto database = openDatabase();
        await(database->setSetting(u"auto-next"_s, u"true"_s));
        // There is no close() here on purpose. The write was awaited, so it has to be on disk even
        // if the client is just destroyed.
        database.reset();
        database = openDatabase();
        QCOMPARE(await(database->setting(u"auto-next"_s)), std::optional(u"true"_s));
        await(database->close());
    }

    void missingKeyNeverReplacesTheLibrary()
    {
        auto database = openDatabase();
        await(database->setSetting(u"auto-next"_s, u"true"_s));
        await(database->close());
        // The file is there but its key is gone. Making a new key, as a first run does, would
        // leave data that nothing can decrypt.
        m_secrets.entries.remove(u"vexa_database_key_v2"_s);
        const QByteArray before = vexa::test::fileDigest(libraryPath());
        // Repeated because a refused attempt must not leave a key or a changed file behind that
        // lets the next one take another path.
        for (int attempt = 0; attempt < 3; ++attempt) {
            QCOMPARE(failureOf(VaultDatabase::open(&m_secrets, options())),
                u"Güvenli kayıt anahtarı bulunamadı. Veriler sıfırlanmadı."_s);
            QCOMPARE(vexa::test::fileDigest(libraryPath()), before);
            QVERIFY(m_secrets.entries.isEmpty());
        }
    }

    void anotherKeyDoesNotOpenTheFile()
    {
        auto database = openDatabase();
        await(database->close());
        const QByteArray before = vexa::test::fileDigest(libraryPath());
        // Sixty-four sevens have the right form, so the key passes the check of its form and fails
        // only on the file itself. The message differs accordingly.
        m_secrets.entries.insert(u"vexa_database_key_v2"_s, QString(64, u'7'));
        QCOMPARE(failureOf(VaultDatabase::open(&m_secrets, options())), kOpenFailed);
        QCOMPARE(vexa::test::fileDigest(libraryPath()), before);
    }

    void keyOfTheWrongFormIsRefused_data()
    {
        // The accepted form is exactly 64 lower-case hexadecimal digits. Each row breaks one part
        // of that rule.
        QTest::addColumn<QString>("key");
        QTest::newRow("upper case") << QString(64, u'A');
        QTest::newRow("63 digits") << QString(63, u'a');
        QTest::newRow("65 digits") << QString(65, u'a');
        // A pattern that ends in $ can also match before a final line break, so this row needs an
        // exact check of the length.
        QTest::newRow("trailing line break") << (QString(64, u'a') + u'\n');
        QTest::newRow("not hexadecimal") << QString(64, u'g');
        // 60 digits and 4 other characters make 64, so the length is right and only the characters
        // can refuse it.
        QTest::newRow("statement text") << (QString(60, u'a') + u"'\";-"_s);
    }

    void keyOfTheWrongFormIsRefused()
    {
        QFETCH(QString, key);
        m_secrets.entries.insert(u"vexa_database_key_v2"_s, key);
        QCOMPARE(
            failureOf(VaultDatabase::open(&m_secrets, options())), u"Güvenli anahtar geçersiz."_s);
        // The key is checked before the file is touched, so no library is created under a key that
        // is refused later.
        QVERIFY(!QFile::exists(libraryPath()));
    }

    // Services that go away while a call waits on them fail the call
    // instead of being touched again.
    void servicesGoneDuringACallFailIt()
    {
        auto slow = std::make_unique<SlowSecureStore>();
        // The call runs as far as the pause in read() and returns an unfinished task. The store is
        // then destroyed before the 30 ms are over.
        QCoro::Task<std::unique_ptr<VaultDatabase>> opening
            = VaultDatabase::open(slow.get(), options());
        slow.reset();
        // It went while the new key was to be written.
        QCOMPARE(failureOf(std::move(opening)), u"Güvenli anahtar saklanamadı."_s);
        QVERIFY(!QFile::exists(libraryPath()));

        auto database = openDatabase();
        vexa::DatabasePlaybackProgressStore store(database.get());
        // The progress store outlives its database here. Saving and loading must both report a
        // closed database and not reach for the old object.
        database.reset();
        QCOMPARE(failureOf(store.save(position(u"film"_s, 30min, 120min, QDateTime()))), kClosed);
        QCOMPARE(failureOf(store.loadAll()), kClosed);
    }

    void keyThatCannotBeStoredFails()
    {
        m_secrets.failWrites = true;
        QCOMPARE(failureOf(VaultDatabase::open(&m_secrets, options())),
            u"Güvenli anahtar saklanamadı."_s);
        // A file made before its key was stored could never be opened again, so a failed write of
        // the key must leave no file.
        QVERIFY(!QFile::exists(libraryPath()));
    }

    void silentWorkerTimesOutAndIsLeftBehind()
    {
        // Both objects are shared with the worker's callback, because the worker may still run
        // after open() has thrown and the local variables are gone.
        auto release = std::make_shared<QSemaphore>();
        auto ended = std::make_shared<std::atomic<bool>>(false);
        VaultDatabase::Options held = options();
        // The worker is held for up to 10 s against a limit of 50 ms, so opening has to give up
        // first. The 10 s bound lets the thread end even if the case stops before the release.
        held.handshakeLimit = 50ms;
        held.workerStarting = [release, ended] {
            release->tryAcquire(1, 10000);
            *ended = true;
        };
        QVERIFY_THROWS_EXCEPTION(
            vexa::VaultTimeoutError, await(VaultDatabase::open(&m_secrets, held)));
        release->release();
        QTRY_VERIFY(ended->load());
        // The abandoned worker opens nothing once it is let go.
        QTest::qWait(20);
        QVERIFY(!QFile::exists(libraryPath()));
    }

    void repliesReachTheirCallers()
    {
        auto database = openDatabase();
        constexpr int kCount = 60;
        for (int i = 0; i < kCount; ++i) {
            // Each key gets a value of its own, so an answer handed to the wrong caller shows up
            // as a wrong number.
            await(database->setSetting(u"k"_s + QString::number(i), u"v"_s + QString::number(i)));
        }
        // The vector has its full size from the start. Growing it later would move the strings
        // that the running tasks point to.
        std::vector<QString> answers(kCount);
        std::vector<QCoro::Task<>> tasks;
        for (int i = 0; i < kCount; ++i) {
            // Request 30 of 60 is the one that fails, with others in flight on both sides of it.
            const bool unknown = i == kCount / 2;
            const QString key = u"k"_s + QString::number(i);
            tasks.push_back(unknown ? failingEditInto(database.get(), key, &answers[i])
                                    : settingInto(database.get(), key, &answers[i]));
        }
        await(all(std::move(tasks)));
        for (int i = 0; i < kCount; ++i) {
            // Request 30 gets the failure text, while 29 and 31 still get v29 and v31.
            const QString expected
                = i == kCount / 2 ? u"error: "_s + kRequestFailed : u"v"_s + QString::number(i);
            QCOMPARE(answers[i], expected);
        }
        await(database->close());
    }

    void closedClientRefusesRequests()
    {
        auto database = openDatabase();
        await(database->close());
        QVERIFY(database->isClosed());
        QCOMPARE(failureOf(database->sources()), kClosed);
        // Closing a closed client is allowed and simply completes.
        await(database->close());
    }

    void stuckWorkerFailsPendingRequestsOnClose()
    {
        auto release = std::make_shared<QSemaphore>();
        auto ended = std::make_shared<std::atomic<bool>>(false);
        VaultDatabase::Options stuck = options();
        stuck.closeLimit = 50ms;
        stuck.beforeRequest = [release, ended](const QString &op) {
            // Only this request is held, so the other requests pass the callback at once.
            if (op == u"sources") {
                release->tryAcquire(1, 10000);
                *ended = true;
            }
        };
        auto database = await(VaultDatabase::open(&m_secrets, stuck));
        QString answer;
        // The task has to be started and kept before close() is called, so that a request is
        // really waiting on the stuck worker.
        auto pending = sourcesInto(database.get(), &answer);
        // The client waits 50 ms for its worker and then gives up. The limit of 5 s is shorter
        // than the 10 s hold, so a close that waited for the worker would not pass.
        await(database->close(), 5s);
        await(std::move(pending), 5s);
        QCOMPARE(answer, u"error: "_s + kClosed);
        QCOMPARE(failureOf(database->sources()), kClosed);
        // The client goes while its worker is still held. The worker wakes up afterwards and must
        // cope with that.
        database.reset();
        release->release();
        QTRY_VERIFY(ended->load());
        QTest::qWait(20);
    }

    void legacyLibraryMovesOnce()
    {
        const QString ini = m_dir->filePath(u"prefs.ini"_s);
        const Json items = Json::array({ vexa::test::itemJson(u"http://old.test/1"_s, u"Eski 1"_s),
            vexa::test::itemJson(u"http://old.test/2"_s, u"Eski 2"_s) });
        const QString firstId = vexa::contentId(u"http://old.test/1"_s);
        Json positions = Json::object();
        // The entry is filed under the same id that it carries inside. The move refuses a
        // mismatch, as the failing cases below show.
        positions[vexa::toStd(firstId)]
            = { { "contentId", vexa::toStd(firstId) }, { "positionMs", 120000 },
                  { "durationMs", 3600000 }, { "updatedAt", "2024-12-01T20:00:00.000" } };
        {
            // The block ends this store before another one opens the same file.
            vexa::PreferenceStore preferences(ini);
            preferences.setString(u"media_library_v1"_s, vexa::fromStd(items.dump()));
            preferences.setString(u"playback_progress_v1"_s, vexa::fromStd(positions.dump()));
            preferences.setString(u"qy.language.v1"_s, u"tr"_s);
        }
        auto database = openDatabase();
        vexa::PreferenceStore preferences(ini);
        await(database->migrateLegacy(&preferences));
        QVERIFY(!preferences.contains(u"media_library_v1"_s));
        QVERIFY(!preferences.contains(u"playback_progress_v1"_s));
        // Only the two library keys belong to the move. Other preferences stay where they are.
        QVERIFY(preferences.contains(u"qy.language.v1"_s));

        const vexa::StoredCatalog catalog = await(database->loadCatalog());
        QCOMPARE(catalog.rows.size(), size_t(2));
        QCOMPARE(catalog.memberships[1], QStringList{ u"legacy"_s });
        vexa::DatabasePlaybackProgressStore store(database.get());
        QCOMPARE(await(store.loadAll()).size(), qsizetype(1));
        const Json backup
            = vexa::json::parse(await(database->setting(u"legacy-backup"_s)).value().toUtf8());
        // The backup holds the old text exactly as it was stored, not a version written anew from
        // parsed items.
        QCOMPARE(backup["items"].get<std::string>(), items.dump());

        // Later starts find the marker and change nothing.
        preferences.setString(u"media_library_v1"_s, u"[]"_s);
        // An old key that turns up again is cleared, but the library keeps its two items.
        await(database->migrateLegacy(&preferences));
        QCOMPARE(await(database->loadCatalog()).rows.size(), size_t(2));
        QVERIFY(!preferences.contains(u"media_library_v1"_s));
        await(database->close());
    }

    void failedLegacyMoveKeepsTheOldKeys_data()
    {
        QTest::addColumn<QString>("library");
        QTest::addColumn<QString>("progress");
        QTest::newRow("position under another id")
            << u"[]"_s
            << u"{\"a\":{\"contentId\":\"b\",\"positionMs\":1,\"durationMs\":2,\"updatedAt\":\"2024-01-01T00:00:00\"}}"_s;
        // An absent progress key is given as a null string, which is not the same as an empty one.
        QTest::newRow("item without address")
            << u"[{\"id\":\"x\",\"title\":\"X\",\"subtitle\":\"\",\"durationMs\":0,\"colorValue\":0}]"_s
            << QString();
        QTest::newRow("not JSON") << u"[{"_s << QString();
    }

    void failedLegacyMoveKeepsTheOldKeys()
    {
        QFETCH(QString, library);
        QFETCH(QString, progress);
        vexa::PreferenceStore preferences(m_dir->filePath(u"prefs.ini"_s));
        preferences.setString(u"media_library_v1"_s, library);
        if (!progress.isNull())
            preferences.setString(u"playback_progress_v1"_s, progress);
        auto database = openDatabase();
        QCOMPARE(failureOf(database->migrateLegacy(&preferences)), kRequestFailed);
        // After a failure the old key is still there, the move is not marked as done and no backup
        // is left, so nothing of it was half kept.
        QCOMPARE(preferences.string(u"media_library_v1"_s), std::optional<QString>(library));
        QCOMPARE(await(database->migrationVerified()), false);
        QVERIFY(!await(database->setting(u"legacy-backup"_s)));
        await(database->close());
    }

    void watchPositionsKeepOnlyWhatIsWorthResuming()
    {
        auto database = openDatabase();
        vexa::DatabasePlaybackProgressStore store(database.get());
        const QDateTime ten(QDate(2025, 3, 1), QTime(10, 0));
        const auto minutes20 = std::chrono::milliseconds(20min);

        await(store.save(position(u"film"_s, 30min, 120min, ten)));
        // 91 s before the end is just early enough to be kept: 1 200 000 - 91 000 = 1 109 000 ms.
        // At 90 s the position counts as finished.
        await(store.save(position(u"episode"_s, minutes20 - 91s, minutes20, ten.addSecs(300))));
        // With a length of 0 there is no end to measure against, so only the start counts: 10 000
        // ms is kept and 9 999 ms is not.
        await(store.save(position(u"clip"_s, 10s, 0ms, ten.addSecs(60))));
        // The saved times are 10:00 for film, 10:05 for episode and 10:01 for clip. This differs
        // from the order of the calls, so the list must be sorted by time.
        QList<vexa::PlaybackProgress> all = await(store.loadAll());
        QCOMPARE(all.size(), qsizetype(3));
        QCOMPARE(all[0].contentId, u"episode"_s); // newest first
        QCOMPARE(all[1].contentId, u"clip"_s);
        QCOMPARE(all[2].contentId, u"film"_s);

        // Finished, or barely started: the stored position goes away.
        await(store.save(position(u"episode"_s, minutes20 - 90s, minutes20, ten)));
        await(store.save(position(u"clip"_s, 9999ms, 0ms, ten)));
        await(store.remove(u"film"_s));
        QVERIFY(await(store.loadAll()).isEmpty());
        // The table itself is empty, so loadAll() is not just hiding finished positions.
        QVERIFY(await(database->progress()).empty());
        await(database->close());
    }
};

QTEST_GUILESS_MAIN(VaultDatabaseTest)
#include "vault_database_test.moc"
