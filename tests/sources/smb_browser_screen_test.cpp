// The SMB share browser against a private smbd on loopback (SMB 3 with
// encryption required): connecting, refusals, folders, the file hand-over,
// and leaving the page while it connects.

#include "sources/smb_browser_screen_state.h"

#include "../capture/samba_server.h"
#include "support/async_test.h"
#include "support/screen_fixture.h"

#include <QAbstractItemModelTester>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using vexa::SmbBrowserScreenState;
using vexa::SmbFileOpener;
using vexa::SmbPlaybackSession;
using vexa::test::await;
using vexa::test::SambaServer;

namespace {

// The QTRY macros return as soon as their condition holds, so this limit costs time only in a
// failing run. It is twice the 10 s connection timeout set in browser(), which lets an attempt run
// into its own timeout first.
constexpr int kSlowMs = 20000;
const QString kConnectFailed = QString::fromUtf16(SmbBrowserScreenState::kConnectFailed);

// The smbd processes that serve open client connections.
int openConnections(qint64 parent)
{
    // Counts the direct children of the given process that are called smbd, because smbd forks a
    // child process for a client connection. The result is a snapshot, so callers poll it until
    // the expected number appears.
    int count = 0;
    const QStringList entries = QDir(u"/proc"_s).entryList(QDir::Dirs);
    for (const QString &entry : entries) {
        bool numeric = false;
        // Directories such as "self" or "sys" are no processes and are skipped here.
        const qint64 pid = entry.toLongLong(&numeric);
        if (!numeric)
            continue;
        QFile stat(u"/proc/%1/stat"_s.arg(pid));
        // A process can end between the directory listing and this open, so a missing stat file is
        // normal and the entry is passed over.
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray line = stat.readAll();
        // The second field of stat is the process name in parentheses, which may itself contain
        // spaces or parentheses, so the split starts after the last ')'. The +2 drops ") ". "812
        // (smbd) S 640 ..." becomes "S 640 ...", where field 0 is the state and field 1 the
        // parent, 640.
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        QFile name(u"/proc/%1/comm"_s.arg(pid));
        name.open(QIODevice::ReadOnly);
        // comm ends with a newline, which trimmed() removes before the exact comparison. A line
        // that is too short gives an empty field, which reads as 0 and matches no real parent.
        if (fields.value(1).toLongLong() == parent && name.readAll().trimmed() == "smbd")
            ++count;
    }
    return count;
}

QStringList rowNames(const SmbBrowserScreenState &state)
{
    QStringList names;
    for (int row = 0; row < state.rows()->rowCount(); ++row) {
        const QModelIndex index = state.rows()->index(row);
        // UserRole + 1 holds the file or folder name, and UserRole + 3, used further down, holds
        // the size text.
        names << index.data(Qt::UserRole + 1).toString();
    }
    return names;
}

} // namespace

class SmbBrowserScreenTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<SambaServer> m_server;

    // Returns a filled form that has not connected yet. The spaces around the server address are
    // deliberate: the connecting tests pass only if the state strips them. The port goes in
    // through the connection options, since an address with a port in the server field is one of
    // the refused forms.
    std::unique_ptr<SmbBrowserScreenState> browser(const QString &password)
    {
        auto state = std::make_unique<SmbBrowserScreenState>();
        state->setConnectionOptions({ .port = m_server->port, .timeout = 10s });
        state->setServer(u" 127.0.0.1 "_s);
        state->setShare(u"media"_s);
        state->setUser(m_server->user);
        state->setPassword(password);
        return state;
    }

    qint64 smbd() const
    {
        // The master is the only smbd whose parent is this test.
        const QStringList entries = QDir(u"/proc"_s).entryList(QDir::Dirs);
        // Names are not filtered for digits here. An entry like "self" describes the test process,
        // which is not called smbd, so it cannot match.
        for (const QString &entry : entries) {
            QFile stat(u"/proc/"_s + entry + u"/stat"_s);
            if (!stat.open(QIODevice::ReadOnly))
                continue;
            const QByteArray line = stat.readAll();
            const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
            QFile name(u"/proc/"_s + entry + u"/comm"_s);
            name.open(QIODevice::ReadOnly);
            if (fields.value(1).toLongLong() == QCoreApplication::applicationPid()
                && name.readAll().trimmed() == "smbd")
                return entry.toLongLong();
        }
        // No master was found; the caller checks for a positive number before it counts children.
        return -1;
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_server = std::make_unique<SambaServer>();
        // A skip in initTestCase() skips the whole class, so a machine where the server cannot run
        // reports no failures.
        if (!m_server->problem().isEmpty())
            QSKIP(qPrintable(m_server->problem()));
        // 1572864 bytes are 1.5 × 1024 × 1024, which walksFoldersOfTheShare() expects to be shown
        // as "1.5 MB".
        m_server->addFile(u"Filmler/2024/Yaz/tatil.mp4"_s, QByteArray(1572864, 'v'));
        // The upper-case suffix shows that playable files are recognised regardless of case. The
        // ".mkv.part" file beside it shows that the last suffix decides, not a ".mkv" somewhere in
        // the name.
        m_server->addFile(u"Filmler/yol.MKV"_s, QByteArray(2048, 'k'));
        m_server->addFile(u"Filmler/yol.mkv.part"_s, "p");
        m_server->addFile(u"Filmler/yol.srt"_s, "1");
        m_server->addFile(u"Filmler/kanal.ts"_s, QByteArray(4096, 't'));
        // An empty file is still listed, with the size "0.0 MB", and fails only when it is chosen
        // for playing.
        m_server->addFile(u"Filmler/bos.mp4"_s, {});
        m_server->addFile(u"notlar.txt"_s, "x");
        QDir(m_server->sharePath).mkpath(u"Belgeler"_s);
    }

    void cleanupTestCase() { m_server.reset(); }

    void refusedFormsNeverConnect_data()
    {
        QTest::addColumn<QString>("server");
        QTest::addColumn<QString>("share");
        // A row spoils one of the two fields and leaves the other valid, so a failing row points
        // at the check for that field.
        QTest::newRow("blank server") << u"   "_s << u"media"_s;
        QTest::newRow("blank share") << u"127.0.0.1"_s << u" "_s;
        QTest::newRow("port") << u"127.0.0.1:445"_s << u"media"_s;
        QTest::newRow("user in host") << u"ali@127.0.0.1"_s << u"media"_s;
        QTest::newRow("backslash host") << u"\\\\127.0.0.1"_s << u"media"_s;
        QTest::newRow("share path") << u"127.0.0.1"_s << u"media/Filmler"_s;
        QTest::newRow("share colon") << u"127.0.0.1"_s << u"c:"_s;
    }

    void refusedFormsNeverConnect()
    {
        QFETCH(QString, server);
        QFETCH(QString, share);
        auto state = browser(m_server->password);
        state->setServer(server);
        state->setShare(share);
        await(state->connectFlow());
        QCOMPARE(state->error(), kConnectFailed);
        QVERIFY(!state->connected());
        QVERIFY(!state->busy());
        // A refused attempt keeps the password so the form can be corrected and sent again; it is
        // emptied only after a successful connection.
        QCOMPARE(state->password(), m_server->password);
    }

    void wrongPasswordAndMissingShareAreRefused()
    {
        auto state = browser(u"yanlış"_s);
        await(state->connectFlow());
        QCOMPARE(state->error(), kConnectFailed);
        QVERIFY(!state->connected());

        // The same state object tries again with the right password, so the second refusal comes
        // from the missing share and not from the login.
        state->setPassword(m_server->password);
        state->setShare(u"yok"_s);
        await(state->connectFlow());
        QCOMPARE(state->error(), kConnectFailed);
        QVERIFY(!state->connected());
    }

    // Folders and playable files in the server's order; links and other
    // files left out; the password emptied once connected.
    void walksFoldersOfTheShare()
    {
        auto state = browser(m_server->password);
        // The tester is attached before connecting, so it watches the model through the changes
        // made by the later folder loads.
        QAbstractItemModelTester tester(state->rows());
        await(state->connectFlow());
        QVERIFY2(state->error().isEmpty(), qPrintable(state->error()));
        QVERIFY(state->connected());
        QVERIFY(state->password().isEmpty());
        QCOMPARE(state->location(), u"/media"_s);
        // The order comes from the server and is not fixed, so the names are sorted and the test
        // compares the set. notlar.txt lies in the root too and must not appear.
        QStringList root = rowNames(*state);
        root.sort();
        QCOMPARE(root, (QStringList{ u"Belgeler"_s, u"Filmler"_s }));

        await(state->openFolder(u"Filmler"_s));
        QStringList films = rowNames(*state);
        films.sort();
        QCOMPARE(films, (QStringList{ u"2024"_s, u"bos.mp4"_s, u"kanal.ts"_s, u"yol.MKV"_s }));
        // The sorted copy cannot give a row number, because the model keeps the server's order;
        // the names are read again for the lookup.
        const int empty = int(rowNames(*state).indexOf(u"bos.mp4"_s));
        QCOMPARE(state->rows()->index(empty).data(Qt::UserRole + 3).toString(), u"0.0 MB"_s);

        // Paths are counted from the share root, not from the folder shown, so this jumps two
        // levels down from "Filmler" in one call.
        await(state->openFolder(u"Filmler/2024/Yaz"_s));
        QCOMPARE(state->location(), u"/media/Filmler/2024/Yaz"_s);
        QCOMPARE(state->rows()->index(0).data(Qt::UserRole + 3).toString(), u"1.5 MB"_s);
        state->openParent();
        // openParent() is not awaited here, so its effect is polled. Waiting for busy() to end as
        // well keeps the next openFolder() from meeting a load that is still running.
        QTRY_COMPARE(state->location(), u"/media/Filmler/2024"_s);
        QTRY_VERIFY(!state->busy());

        // A folder that cannot be listed keeps the one shown.
        await(state->openFolder(u"Filmler/yok"_s));
        QCOMPARE(state->error(), u"Klasör açılamadı."_s);
        QCOMPARE(state->location(), u"/media/Filmler/2024"_s);
        QCOMPARE(rowNames(*state), QStringList{ u"Yaz"_s });

        // The empty path is the share root. Opening it also clears the error left by the failed
        // folder, and openParent() from there stays at "/media".
        await(state->openFolder(QString()));
        QVERIFY(state->error().isEmpty());
        state->openParent();
        QTRY_VERIFY(!state->busy());
        QCOMPARE(state->location(), u"/media"_s);
    }

    // The callback gets the session and the path; a file the session will
    // not serve ends in "Dosya oynatılamadı.".
    void handsFilesToTheCallback()
    {
        auto state = browser(m_server->password);
        QStringList served;
        // The handler is a coroutine that captures served by reference, so the list must outlive
        // it; awaiting chooseFile() ensures that before the list is read.
        SmbFileOpener opener([&](SmbPlaybackSession *session, QString path) -> QCoro::Task<> {
            const QUrl address = co_await session->serve(path);
            // section(u'/', 2) drops the empty part before the leading slash and the first
            // segment. "/x/yol.MKV" gives "yol.MKV", so the check does not depend on that first
            // segment.
            served << path + u' ' + address.path().section(u'/', 2);
        });
        state->setFileChosenHandler(QVariant::fromValue<QObject *>(&opener));
        await(state->connectFlow());
        await(state->openFolder(u"Filmler"_s));
        await(state->chooseFile(u"Filmler/yol.MKV"_s));
        QCOMPARE(served, QStringList{ u"Filmler/yol.MKV yol.MKV"_s });
        QVERIFY(state->error().isEmpty());
        await(state->chooseFile(u"Filmler/bos.mp4"_s));
        QCOMPARE(state->error(), u"Dosya oynatılamadı."_s);
        QVERIFY(!state->busy());
    }

    // Leaving while connecting: the new session is closed once it stands
    // and nothing of the page is touched; leaving later closes the open one.
    void leavingClosesTheSession()
    {
        const qint64 master = smbd();
        QVERIFY(master > 0);
        // Connections of earlier tests may still be closing, and they would spoil the counts
        // below.
        QTRY_COMPARE_WITH_TIMEOUT(openConnections(master), 0, kSlowMs);
        {
            auto state = browser(m_server->password);
            // The attempt is started without waiting for it, and the closing brace destroys the
            // state while it is still under way.
            state->connectToShare();
            QVERIFY(state->busy());
        }
        // The abandoned attempt gets time to reach the server. Without this pause the count could
        // be 0 simply because no child had been forked yet, and the check would prove nothing.
        QTest::qWait(300);
        QTRY_COMPARE_WITH_TIMEOUT(openConnections(master), 0, kSlowMs);

        auto state = browser(m_server->password);
        await(state->connectFlow());
        QVERIFY(state->connected());
        // This proves that a live connection is visible to the counter, which gives the zeros
        // before and after it their meaning.
        QTRY_COMPARE_WITH_TIMEOUT(openConnections(master), 1, kSlowMs);
        state.reset();
        QTRY_COMPARE_WITH_TIMEOUT(openConnections(master), 0, kSlowMs);
    }

    // The page by keyboard: type, connect with Enter in the password field,
    // open a folder and go back up.
    void pageIsUsableByKeyboard()
    {
        vexa::test::ScreenFixture fixture;
        fixture.open(u"SmbBrowserScreen"_s, {});
        QTRY_VERIFY_WITH_TIMEOUT(fixture.harness.hasFocus(u"smb-server"_s), kSlowMs);
        auto *state = fixture.navigator.currentPage()
                          ->property("browserState")
                          .value<SmbBrowserScreenState *>();
        QVERIFY(state);
        // The page creates its own state, so the test server's port has to be set on it before
        // Enter starts the connection.
        state->setConnectionOptions({ .port = m_server->port, .timeout = 10s });
        fixture.type(u"127.0.0.1"_s);
        fixture.harness.press(Qt::Key_Tab);
        QVERIFY(fixture.harness.hasFocus(u"smb-share"_s));
        fixture.type(u"media"_s);
        // Enter in a field before the password moves the focus on, just as Tab does; in the
        // password field it connects.
        fixture.harness.press(Qt::Key_Return);
        QVERIFY(fixture.harness.hasFocus(u"smb-user"_s));
        fixture.type(m_server->user);
        fixture.harness.press(Qt::Key_Return);
        fixture.type(m_server->password);
        QCOMPARE(state->share(), u"media"_s);
        fixture.harness.press(Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(fixture.harness.find(u"smb-location"_s), kSlowMs);
        QCOMPARE(fixture.harness.text(u"smb-location"_s), u"/media"_s);
        QVERIFY(!fixture.harness.find(u"smb-server"_s));
        QTRY_VERIFY_WITH_TIMEOUT(fixture.harness.hasFocus(u"smb-entry-0"_s), kSlowMs);
        // The server decides which folder comes first, so the name is taken from the model. Either
        // "Belgeler" or "Filmler" works for the steps below.
        const QString first = state->rows()->index(0).data(Qt::UserRole + 1).toString();
        fixture.harness.press(Qt::Key_Return);
        QTRY_COMPARE_WITH_TIMEOUT(
            fixture.harness.text(u"smb-location"_s), u"/media/"_s + first, kSlowMs);
        fixture.harness.press(Qt::Key_Up);
        QVERIFY(fixture.harness.hasFocus(u"smb-parent"_s));
        fixture.harness.press(Qt::Key_Return);
        QTRY_COMPARE_WITH_TIMEOUT(fixture.harness.text(u"smb-location"_s), u"/media"_s, kSlowMs);
    }
};

QTEST_MAIN(SmbBrowserScreenTest)
#include "smb_browser_screen_test.moc"
