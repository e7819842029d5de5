// The Linux host's channels and lifecycle, through the real engine and the
// application's side of the channels.
#include "engine_host.h"
#include "platform/host_services.h"
#include "support/async_test.h"
#include "support/gl_driver_pin.h"
#include "test_application.h"

#include <QFile>
#include <QProcess>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace vexa;
using namespace std::chrono_literals;

// Declared before anything instantiates their meta-type ids.
Q_DECLARE_METATYPE(channel::Value)
Q_DECLARE_METATYPE(channel::MethodReply)

namespace {

// Runs a real engine host inside the test process and talks to it from the application's side,
// then starts the player program as a separate process for the start-up and failure cases. Before
// each test, init opens a host and only then builds the services and takes the window, since both
// come from testApplicationHost(); cleanup takes them down in reverse. Tests ask through the typed
// clients in the services, or through callHost when the raw reply to a method name and argument
// matters. Replies arrive asynchronously, so both ways go through test::await.
channel::MethodReply callHost(const char *channelName, std::string method, channel::Value argument)
{
    // The channel is a local that outlives the await, so it is still there when the reply arrives.
    const HostChannel channel(testApplicationHost()->sendToHost, channelName);
    return test::await(channel.call(std::move(method), std::move(argument)));
}

} // namespace

class LinuxHostTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        m_host
            = std::make_unique<host::EngineHost>(VEXA_TEST_APPLICATION, std::vector<std::string>{});
        // A failure here leaves init before the services are built, and Qt Test then skips the
        // test function.
        QVERIFY(m_host->open("host test", 640, 360));
        m_services = std::make_unique<HostServices>(*testApplicationHost());
        m_window = testApplicationHost()->window;
    }

    void cleanup()
    {
        // The services were built on the running application, so they go before the host that runs
        // it.
        m_services.reset();
        m_host.reset();
    }

    void cleanupTestCase() { test::pinLoadedGlDrivers(); }

    void showsTheWindowAndSeesItsFirstFrame()
    {
        QVERIFY(m_window->isVisible());
        QCOMPARE(m_window->title(), QStringLiteral("host test"));
        // The frame is drawn some time after open() returns, so this keeps the event loop turning
        // until the flag is set or the try times out.
        QTRY_VERIFY(m_host->firstFrameDrawn());
    }

    void refusesAnApplicationThatCannotStart()
    {
        // A second host beside the one from init; open() has to report the missing library by
        // returning false.
        host::EngineHost missing("testdata/absent.so", {});
        QVERIFY(!missing.open("host test", 640, 360));
    }

    void programShowsTheApplicationsFirstFrame()
    {
        // The whole chain: program, engine and the real data/app.so, with a
        // home of its own so that nothing of the user's is touched.
        QTemporaryDir home;
        QVERIFY(home.isValid());
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), home.path());
        // The XDG folders are set as well as HOME, because values inherited from the user's
        // session would win over the defaults below HOME.
        environment.insert(
            QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
        environment.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
        environment.insert(
            QStringLiteral("XDG_CACHE_HOME"), home.filePath(QStringLiteral("cache")));
        // No session bus: a secret service started for the test could prompt.
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
            QStringLiteral("unix:path=") + home.filePath(QStringLiteral("no-bus")));
        environment.insert(QStringLiteral("VEXA_PLAYER_REPORT_FIRST_FRAME"), QStringLiteral("1"));
        QProcess player;
        player.setProcessEnvironment(environment);
        player.start(QStringLiteral(VEXA_PLAYER_PROGRAM), {});
        QVERIFY(player.waitForStarted());
        QByteArray output;
        // Each retry drains the pipe and appends to output, so the line is found even when it
        // arrives in pieces.
        QTRY_VERIFY_WITH_TIMEOUT((output += player.readAllStandardError(),
                                     output.contains("vexa_player: first frame\n")),
            60000);
        // Drawing the frame must not end the program; it has to be still running until it is told
        // to stop.
        QCOMPARE(player.state(), QProcess::Running);
        player.terminate();
        QVERIFY(player.waitForFinished(30000));
    }

    void programEndsWithCodeOneWithoutTheApplication()
    {
        // A copy of the program in a folder without "data".
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        const QString program = folder.filePath(QStringLiteral("vexa_player"));
        QVERIFY(QFile::copy(QStringLiteral(VEXA_PLAYER_PROGRAM), program));
        QProcess player;
        player.start(program, {});
        QVERIFY(player.waitForFinished(60000));
        // An exit code means something only after a normal exit, so a crash is ruled out first.
        QCOMPARE(player.exitStatus(), QProcess::NormalExit);
        QCOMPARE(player.exitCode(), 1);
    }

    void switchesFullScreenOnAndOff_data()
    {
        QTest::addColumn<bool>("maximised");
        QTest::newRow("from windowed") << false;
        QTest::newRow("from maximised") << true;
    }

    void switchesFullScreenOnAndOff()
    {
        QFETCH(bool, maximised);
        if (maximised)
            m_window->showMaximized();
        // Taken after maximising, so each row has to return to its own starting state and not just
        // to a plain window.
        const Qt::WindowStates before = m_window->windowStates();
        const WindowChannel &window = m_services->window();

        QVERIFY(test::await(window.setFullscreen(true)));
        QVERIFY(m_window->windowStates().testFlag(Qt::WindowFullScreen));
        // Twice on keeps what the first switch saved.
        QVERIFY(test::await(window.setFullscreen(true)));
        QVERIFY(test::await(window.setFullscreen(false)));
        QCOMPARE(m_window->windowStates(), before);
        // Switching off when already off must leave the restored state alone.
        QVERIFY(test::await(window.setFullscreen(false)));
        QCOMPARE(m_window->windowStates(), before);
    }

    void answersWindowCallsItDoesNotServe_data()
    {
        QTest::addColumn<QString>("method");
        QTest::addColumn<channel::Value>("argument");
        QTest::addColumn<channel::MethodReply>("reply");
        // Even the text "true" and the number 1 are refused: the argument is not converted to a
        // boolean.
        const auto notBoolean
            = channel::MethodReply::error("invalid_argument", "Expected a boolean");
        QTest::newRow("text") << "setFullscreen" << channel::Value("true") << notBoolean;
        QTest::newRow("no argument") << "setFullscreen" << channel::Value() << notBoolean;
        QTest::newRow("number") << "setFullscreen" << channel::Value(1) << notBoolean;
        // The argument is a valid boolean here, so the method name alone decides the reply.
        QTest::newRow("other method")
            << "minimize" << channel::Value(true) << channel::MethodReply::notImplemented();
    }

    void answersWindowCallsItDoesNotServe()
    {
        QFETCH(QString, method);
        QFETCH(channel::Value, argument);
        QFETCH(channel::MethodReply, reply);
        QCOMPARE(callHost(WindowChannel::kChannelName, method.toStdString(), argument), reply);
        // A refused call must not have switched the window on the way.
        QVERIFY(!m_window->windowStates().testFlag(Qt::WindowFullScreen));
    }

    void answersDictationAsAMachineWithoutRecogniser()
    {
        const VoiceCaptureClient &voice = m_services->voiceCapture();
        QVERIFY(test::await(voice.poll()).isEmpty());
        test::await(voice.start());
        QList<VoiceCaptureEvent> events;
        // A poll hands over the waiting events and removes them, so each retry adds to the list;
        // the check below then proves that exactly one event came.
        QTRY_VERIFY_WITH_TIMEOUT((events += test::await(voice.poll()), !events.isEmpty()), 5000);
        const VoiceCaptureEvent noRecogniser{ QStringLiteral("error"), {},
            QStringLiteral("language"), true };
        QCOMPARE(events, QList<VoiceCaptureEvent>{ noRecogniser });
        QVERIFY(test::await(voice.poll()).isEmpty());
        // The session has already ended with the error, yet finish and cancel must still be
        // answered.
        test::await(voice.finish());
        test::await(voice.cancel());
        QCOMPARE(callHost(VoiceCaptureClient::kChannelName, "stop", {}),
            channel::MethodReply::success());
        QCOMPARE(callHost(VoiceCaptureClient::kChannelName, "hold", {}),
            channel::MethodReply::notImplemented());
    }

    void endsTheLoopWithCodeZeroWhenTheApplicationCloses()
    {
        QTRY_VERIFY(m_host->firstFrameDrawn());
        // Posted rather than called, so that the close request runs inside the loop started below.
        QTimer::singleShot(0, m_window, [this] { m_services->requestClose(); });
        // A loop that never ends fails the test instead of hanging it.
        QTimer::singleShot(20s, qApp, [] { qApp->exit(2); });
        QCOMPARE(VexaRunLoop(), 0);
        QVERIFY(!m_window->isVisible());
    }

private:
    // Declared before the services, so that it is destroyed after them even without cleanup.
    std::unique_ptr<host::EngineHost> m_host;
    std::unique_ptr<HostServices> m_services;
    // Not owned; init fetches it anew for every test.
    QQuickWindow *m_window = nullptr;
};

QTEST_MAIN(LinuxHostTest)
#include "linux_host_test.moc"
