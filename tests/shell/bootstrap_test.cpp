/*
 * Drives BootstrapState through failed and successful starts on a temporary folder and checks what
 * is left on disk, in the preferences and in the secure store. A test prepares the fixture, calls
 * start() or retry(), and waits in settle() before it looks at the phase. The failure cases guard
 * the user's data: neither an existing library nor old preference keys may be lost. The last tests
 * follow the large text setting from the preferences to the theme.
 */
#include "library/media_library.h"
#include "library/vault_database.h"
#include "platform/preference_store.h"
#include "platform/secure_store.h"
#include "shell/bootstrap_state.h"
#include "shell/theme.h"
#include "shell/vexa_player_app_state.h"

#include <QCryptographicHash>
#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::Literals::StringLiterals;
using namespace vexa;

namespace {

// Member order matters: dir comes first because the paths are built from it, and bootstrap comes
// last because it holds pointers to the others and must be destroyed before them.
struct BootstrapFixture
{
    QTemporaryDir dir;
    PreferenceStore preferences{ dir.filePath(u"prefs.ini"_s) };
    MemorySecureStore secureStore;
    Theme theme{ nullptr };
    BootstrapState bootstrap{ BootstrapState::Dependencies{
        .secureStore = &secureStore,
        .preferences = &preferences,
        .theme = &theme,
        .databaseOptions = { .folder = dir.filePath(u"data"_s) },
    } };

    QString libraryPath() const
    {
        return QDir(dir.filePath(u"data"_s)).filePath(QString::fromUtf16(VaultDatabase::kFileName));
    }

    // Runs the event loop until the current attempt has ended, for 20 s at most. The phase is only
    // meaningful after this.
    void settle() { QTRY_VERIFY_WITH_TIMEOUT(!bootstrap.attempting(), 20000); }
};

// An unreadable file gives an empty array, which cannot equal a real 32-byte digest.
QByteArray digestOf(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
}

} // namespace

class BootstrapTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void failedOpenShowsRetryAndRetryOpensTheLibrary()
    {
        BootstrapFixture fixture;
        fixture.secureStore.failReads = true;
        fixture.bootstrap.start();
        fixture.settle();
        QCOMPARE(fixture.bootstrap.phase(), BootstrapState::Phase::Failed);
        QVERIFY(!fixture.bootstrap.app());
        // Without a readable key store no library file may be created.
        QVERIFY(!QFile::exists(fixture.libraryPath()));

        fixture.secureStore.failReads = false;
        fixture.bootstrap.retry();
        fixture.settle();
        QCOMPARE(fixture.bootstrap.phase(), BootstrapState::Phase::Ready);
        QVERIFY(fixture.bootstrap.app());
        QCOMPARE(fixture.bootstrap.app()->library(), fixture.bootstrap.library());
        QCOMPARE(fixture.bootstrap.library()->store(), fixture.bootstrap.database());
        QVERIFY(fixture.secureStore.entries.contains(QString::fromUtf16(VaultDatabase::kKeyEntry)));
        QVERIFY(QFile::exists(fixture.libraryPath()));
    }

    void aLibraryWithoutItsKeyIsNeverReplaced()
    {
        BootstrapFixture fixture;
        QVERIFY(QDir().mkpath(fixture.dir.filePath(u"data"_s)));
        QFile library(fixture.libraryPath());
        QVERIFY(library.open(QIODevice::WriteOnly));
        // Stands for a library whose key is gone: the file exists while the secure store is empty.
        library.write(QByteArray(8192, 'x'));
        library.close();
        const QByteArray before = digestOf(fixture.libraryPath());

        fixture.bootstrap.start();
        fixture.settle();
        QCOMPARE(fixture.bootstrap.phase(), BootstrapState::Phase::Failed);
        // The second retry follows without waiting for the first, so overlapping requests must not
        // harm the file either.
        fixture.bootstrap.retry();
        fixture.bootstrap.retry();
        fixture.settle();
        QCOMPARE(fixture.bootstrap.phase(), BootstrapState::Phase::Failed);
        QCOMPARE(digestOf(fixture.libraryPath()), before);
        // No new key may be stored, as it could not open the file that is already there.
        QVERIFY(fixture.secureStore.entries.isEmpty());
    }

    void failedMigrationLeavesTheOldKeysAndClosesTheStore()
    {
        BootstrapFixture fixture;
        // Broken JSON under the old key makes the migration fail. The key has to stay, because it
        // still holds the only copy of that data.
        fixture.preferences.setString(u"media_library_v1"_s, u"{not json"_s);
        fixture.bootstrap.start();
        fixture.settle();
        QCOMPARE(fixture.bootstrap.phase(), BootstrapState::Phase::Failed);
        QVERIFY(fixture.preferences.contains(u"media_library_v1"_s));
        QVERIFY(!fixture.bootstrap.database());
    }

    void largeTextIsReadAndToggled()
    {
        BootstrapFixture fixture;
        fixture.preferences.setBoolean(u"vexa.large_text.v1"_s, true);
        fixture.bootstrap.start();
        fixture.settle();
        QVERIFY(fixture.bootstrap.app()->largeText());
        QCOMPARE(fixture.theme.textScale(), 1.18);

        fixture.bootstrap.app()->toggleLargeText();
        QVERIFY(!fixture.theme.largeText());
        QCOMPARE(fixture.preferences.boolean(u"vexa.large_text.v1"_s), false);
    }

    // Large text lifts the scale to at least 1.18 and does not shrink a larger platform scale: 1.0
    // becomes 1.18, while 1.5 stays 1.5. Without it the platform scale is used as it is.
    void textScaleFollowsTheLargeTextRule_data()
    {
        QTest::addColumn<bool>("large");
        QTest::addColumn<qreal>("platform");
        QTest::addColumn<qreal>("expected");
        QTest::newRow("large on 1.0") << true << 1.0 << 1.18;
        QTest::newRow("large on 1.5") << true << 1.5 << 1.5;
        QTest::newRow("large off 1.5") << false << 1.5 << 1.5;
        QTest::newRow("large off 1.0") << false << 1.0 << 1.0;
    }

    void textScaleFollowsTheLargeTextRule()
    {
        QFETCH(bool, large);
        QFETCH(qreal, platform);
        QFETCH(qreal, expected);
        QCOMPARE(Theme::textScaleFor(large, platform), expected);
        Theme theme(nullptr);
        QSignalSpy changed(&theme, &Theme::textScaleChanged);
        theme.setPlatformTextScale(platform);
        theme.setLargeText(large);
        // With large text on a platform scale of 1.0 this is 14 * 1.18 = 16.52.
        QCOMPARE(theme.body(), 14 * expected);
        theme.setLargeText(large);
        // Two setters can each change the scale once. The repeated call sets the same value and
        // must not add a third signal.
        QVERIFY(changed.count() <= 2);
    }
};

QTEST_GUILESS_MAIN(BootstrapTest)
#include "bootstrap_test.moc"
