// Keeping the display awake while a video plays, against a screen saver
// served on a private session bus by this test.

#include "playback/display_awake.h"
#include "playback/mpv_video_item.h"

#include "playback_fixtures.h"
#include "support/async_test.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace vexa;

namespace {

const QString kService = u"org.freedesktop.ScreenSaver"_s;

// The desktop's side: hands out cookies and notes every call.
class FakeScreenSaver : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")

public:
    // In order of arrival; the tests check calls by index and clear the list before they start.
    QStringList calls;
    // Raised before it is returned, so the first cookie is 42. It is not reset between tests,
    // while the list of calls is.
    uint next = 41;

public Q_SLOTS:
    // The slot names are the method names seen on the bus, and the return value is the reply;
    // renaming a slot would break the calls.
    uint Inhibit(const QString &application, const QString &reason)
    {
        calls << u"Inhibit %1 (%2)"_s.arg(application, reason);
        return ++next;
    }
    void UnInhibit(uint cookie) { calls << u"UnInhibit %1"_s.arg(cookie); }
};

} // namespace

class DisplayAwakeTest : public QObject
{
    Q_OBJECT

private:
    // A member and not a local, since it stays registered on the bus from one test to the next.
    FakeScreenSaver m_saver;

    // The object is registered before the name, so whoever sees the name appear also finds the
    // object behind it. False if either step fails, for example when the name is already taken.
    bool serve()
    {
        QDBusConnection bus = QDBusConnection::sessionBus();
        return bus.registerObject(
                   u"/org/freedesktop/ScreenSaver"_s, &m_saver, QDBusConnection::ExportAllSlots)
            && bus.registerService(kService);
    }

private Q_SLOTS:
    // Stops early without a bus; otherwise the first test would pass without having checked
    // anything.
    void initTestCase() { QVERIFY(QDBusConnection::sessionBus().isConnected()); }

    // Runs first, before the screen saver is served.
    void withoutAScreenSaverNothingIsHeld()
    {
        DisplayAwake awake;
        awake.setActive(true);
        // There is no event to wait for when nothing should happen, so a fixed time gives a wrong
        // hold the chance to show.
        QTest::qWait(300);
        QVERIFY(!awake.held());
        awake.setActive(false);
        // The tests below need the screen saver, and Qt Test runs the slots in the order they are
        // declared, so this test has to stay ahead of them.
        QVERIFY(serve());
    }

    void holdsTheDisplayOnlyWhileActive()
    {
        m_saver.calls.clear();
        {
            DisplayAwake awake;
            awake.setActive(true);
            QTRY_VERIFY(awake.held());
            QCOMPARE(m_saver.calls, QStringList{ u"Inhibit Vexa Player (Video oynatılıyor)"_s });
            awake.setActive(false);
            // Held drops at once, while the release reaches the screen saver later; hence the
            // check here and the wait on the next line.
            QVERIFY(!awake.held());
            QTRY_COMPARE(m_saver.calls.size(), 2);
            QCOMPARE(m_saver.calls[1], u"UnInhibit 42"_s);

            // Stopped before the desktop answered: the late cookie goes back.
            awake.setActive(true);
            // No event loop runs between the two calls, so the reply with cookie 43 cannot have
            // been handled yet. The cookie must still be given back, or the display would stay
            // awake for good.
            awake.setActive(false);
            QTRY_COMPARE(m_saver.calls.size(), 4);
            QCOMPARE(m_saver.calls[3], u"UnInhibit 43"_s);
            QVERIFY(!awake.held());

            // Gone while held: released on the way out.
            awake.setActive(true);
            QTRY_VERIFY(awake.held());
        }
        // The fifth call took cookie 44 and leaving the block made the sixth.
        QTRY_COMPARE(m_saver.calls.size(), 6);
        QCOMPARE(m_saver.calls[5], u"UnInhibit 44"_s);
    }

    void theVideoViewHoldsItWhileThePlayerPlays()
    {
        QTemporaryDir media;
        const QString clip = media.filePath(u"clip.mkv"_s);
        // Twenty seconds, so the clip does not end by itself while the test waits for play and
        // pause.
        QVERIFY(test::runFfmpeg({ u"-f"_s, u"lavfi"_s, u"-i"_s,
            u"testsrc2=size=160x90:rate=25:duration=20"_s, u"-c:v"_s, u"mpeg4"_s, clip }));
        MpvPlayer::Options options;
        options.videoOutput = u"null"_s;
        options.audioOutput = u"null"_s;
        MpvPlayer player(options);
        MpvVideoItem video;
        video.setPlayer(&player);
        video.setKeepDisplayAwake(true);
        m_saver.calls.clear();

        test::await(player.open(clip, std::nullopt, false));
        QTest::qWait(200);
        // Opened paused: a loaded file alone must not hold the display.
        QVERIFY(!video.displayAwake().held());
        test::await(player.play());
        QTRY_VERIFY_WITH_TIMEOUT(video.displayAwake().held(), 10000);
        test::await(player.pause());
        QTRY_VERIFY_WITH_TIMEOUT(!video.displayAwake().held(), 10000);
        QTRY_COMPARE(m_saver.calls.size(), 2);
        // Just the method is compared, since the cookie number depends on the tests that ran
        // before.
        QVERIFY(m_saver.calls[1].startsWith(u"UnInhibit"_s));

        // A view that does not ask, like a muted preview tile, never holds it.
        video.setKeepDisplayAwake(false);
        test::await(player.play());
        QTRY_VERIFY_WITH_TIMEOUT(player.playing(), 10000);
        QTest::qWait(200);
        // Waits until the player really plays and a little longer, then expects no call beyond the
        // earlier pair.
        QCOMPARE(m_saver.calls.size(), 2);
        player.dispose();
    }
};

QTEST_MAIN(DisplayAwakeTest)

#include "display_awake_test.moc"
