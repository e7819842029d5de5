// The engine through its C interface, as a host uses it, with a tiny
// application library.
#include "engine_messenger.h"
#include "platform/host_services.h"
#include "support/async_test.h"
#include "support/gl_driver_pin.h"
#include "test_application.h"
#include "vexa_engine.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <atomic>
#include <memory>

using namespace vexa;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// Relative to the test program's folder, where the build puts the library.
constexpr const char *kApplicationPath = "testdata/engine_test_application.so";

// unique_ptr skips its deleter for null, so a start that failed leaves nothing to destroy.
struct ControllerRelease
{
    void operator()(VexaViewControllerRef controller) const
    {
        VexaViewControllerDestroy(controller);
    }
};
using Controller = std::unique_ptr<std::remove_pointer_t<VexaViewControllerRef>, ControllerRelease>;

// The braces zero the project, so fields not set here stay null. A null entry point selects the
// default entry, and a refused start comes back as an empty Controller.
Controller startEngine(
    const char *applicationPath = kApplicationPath, const char *entryPoint = nullptr)
{
    VexaEngineProject project{};
    project.applicationPath = applicationPath;
    project.entryPoint = entryPoint;
    return Controller(VexaViewControllerCreate(320, 200, &project));
}

// Call it only while the controller is held; after reset() it would pass null on.
VexaEngineRef engineOf(const Controller &controller)
{
    return VexaViewControllerGetEngine(controller.get());
}

// Records replies that the engine hands back to the application.
struct ReplyLog
{
    std::vector<std::vector<std::uint8_t>> replies;
    // The lambda holds the log's address, so the log must still exist when a reply comes in.
    // Replies are appended, so a call answered twice shows up as two entries.
    HostChannel::ReplyCallback callback()
    {
        return [this](std::vector<std::uint8_t> reply) { replies.push_back(std::move(reply)); };
    }
};

// Fits the engine's callbacks that take only a user pointer. Next-frame and close-request tests
// pass the address of a local counter, which must be alive whenever the engine calls.
void countCall(void *count)
{
    ++*static_cast<int *>(count);
}

// A host handler that keeps the response to answer it later.
struct DeferredHandler
{
    // Null until a message has arrived, which is what the tests wait for. A second message would
    // overwrite it, so use one handler for one open call.
    VexaMessageResponseRef response = nullptr;
    // Static because the C interface calls a plain function; the object travels as the user
    // pointer.
    static void deliver(VexaMessengerRef, const VexaChannelMessage *message, void *self)
    {
        static_cast<DeferredHandler *>(self)->response = message->response;
    }
};

} // namespace

// Tests that need an engine start their own and declare its Controller first, so it is destroyed
// after the locals that use it. The application library's globals outlast each engine: read
// testApplicationHost() only while the controller of that start is held.
class EngineTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // Relative application paths must follow the program, not the
        // working folder.
        QVERIFY(m_elsewhere.isValid());
        QVERIFY(QDir::setCurrent(m_elsewhere.path()));
    }

    void cleanupTestCase() { test::pinLoadedGlDrivers(); }

    void refusesApplicationsThatCannotStart_data()
    {
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<QByteArray>("entry");
        QTest::addColumn<bool>("refuses");
        QTest::newRow("missing file") << "testdata/absent.so"_ba << QByteArray() << false;
        QTest::newRow("missing entry") << QByteArray(kApplicationPath) << "absentEntry"_ba << false;
        // Library and entry are both sound in this row; only the entry's false return may stop the
        // start.
        QTest::newRow("entry refuses") << QByteArray(kApplicationPath) << QByteArray() << true;
    }

    void refusesApplicationsThatCannotStart()
    {
        QFETCH(QByteArray, path);
        QFETCH(QByteArray, entry);
        QFETCH(bool, refuses);
        testApplicationSetRefuses(refuses);
        const Controller controller
            = startEngine(path.constData(), entry.isEmpty() ? nullptr : entry.constData());
        // Reset before the check, because a failing QVERIFY leaves the function at once and the
        // flag would make the following tests' starts fail too.
        testApplicationSetRefuses(false);
        QVERIFY(!controller);
    }

    void startsTheApplicationInItsView_data()
    {
        QTest::addColumn<QByteArray>("entry");
        QTest::newRow("default entry") << QByteArray();
        QTest::newRow("named entry") << "testApplicationOtherEntry"_ba;
    }

    void startsTheApplicationInItsView()
    {
        QFETCH(QByteArray, entry);
        const Controller controller
            = startEngine(kApplicationPath, entry.isEmpty() ? nullptr : entry.constData());
        QVERIFY(controller);
        QVERIFY(VexaViewControllerGetView(controller.get()));
        const ApplicationHost *host = testApplicationHost();
        QVERIFY(host && host->qmlEngine && host->window);
        QVERIFY(host->sendToHost && host->requestClose);
        QCOMPARE(testApplicationItem()->window(), host->window);
        // The size given to the engine is in physical pixels, while QQuickWindow counts in scaled
        // ones: at a ratio of 2 the window measures 160 x 100.
        QCOMPARE(host->window->size() * host->window->devicePixelRatio(), QSize(320, 200));
        // Creating the controller shows nothing; that waits for VexaViewShowTopLevel.
        QVERIFY(!host->window->isVisible());
    }

    void callsBackOnceAfterTheNextFrame()
    {
        const Controller controller = startEngine();
        QVERIFY(controller);
        int frames = 0;
        // Set before the window is shown, so the very first frame is the one that counts.
        VexaEngineSetNextFrameCallback(engineOf(controller), &countCall, &frames);
        VexaViewShowTopLevel(VexaViewControllerGetView(controller.get()), "engine test");
        QTRY_COMPARE(frames, 1);

        // Draws a second frame and then delivers the queued events, so a callback that was still
        // registered would have raised the count to 2.
        QSignalSpy swapped(testApplicationHost()->window, &QQuickWindow::frameSwapped);
        VexaViewControllerForceRedraw(controller.get());
        QVERIFY(swapped.wait());
        QCoreApplication::processEvents();
        QCOMPARE(frames, 1);
    }

    void ignoresFramesFinishedBeforeTheCallback()
    {
        const Controller controller = startEngine();
        QVERIFY(controller);
        QQuickWindow *window = testApplicationHost()->window;
        QSignalSpy swapped(window, &QQuickWindow::frameSwapped);
        VexaViewShowTopLevel(VexaViewControllerGetView(controller.get()), "engine test");
        QVERIFY(swapped.wait());
        // Settled: nothing on screen changes, so no further frame comes.
        qsizetype settled = 0;
        // Ends once 200 ms pass without a new frame. With one swap at first and another during the
        // wait, settled goes 0, 1, 2 and the third check finds no change.
        while (settled != swapped.size()) {
            settled = swapped.size();
            QTest::qWait(200);
        }

        // One more frame, whose notice stays queued: the interface thread
        // hands the frame over, then waits for the swap without taking events.
        std::atomic<bool> synchronised = false;
        // Atomic because the lambdas below may run on the render thread.
        std::atomic<int> swaps = 0;
        // The direct connection runs the lambda where the signal is emitted. A queued one would
        // need the event loop, which the second wait below deliberately leaves alone.
        const QMetaObject::Connection synchronising = QObject::connect(
            window, &QQuickWindow::afterSynchronizing, window, [&] { synchronised = true; },
            Qt::DirectConnection);
        const QMetaObject::Connection swapping = QObject::connect(
            window, &QQuickWindow::frameSwapped, window, [&] { ++swaps; }, Qt::DirectConnection);
        VexaViewControllerForceRedraw(controller.get());
        QElapsedTimer clock;
        clock.start();
        // Events are needed only until the frame is synchronised; going on longer could deliver
        // the notice that has to stay queued. Both loops share one limit of ten seconds.
        while (!synchronised && clock.elapsed() < 10000)
            QCoreApplication::processEvents();
        while (swaps == 0 && clock.elapsed() < 10000)
            QThread::yieldCurrentThread();
        QCOMPARE(swaps.load(), 1);

        int frames = 0;
        // The old frame is already swapped but its notice is still waiting. Processing events
        // delivers it now, with the callback in place, and it must not be taken for the next
        // frame.
        VexaEngineSetNextFrameCallback(engineOf(controller), &countCall, &frames);
        QCoreApplication::processEvents();
        QCOMPARE(frames, 0);
        VexaViewControllerForceRedraw(controller.get());
        QTRY_COMPARE(frames, 1);
        // The lambdas refer to locals that go out of scope before the controller, and its window
        // could still swap a frame in between.
        QObject::disconnect(synchronising);
        QObject::disconnect(swapping);
    }

    void carriesCallsToTheHostAndItsRepliesBack()
    {
        const Controller controller = startEngine();
        QVERIFY(controller);
        channel::EngineMessenger messenger(VexaEngineGetMessenger(engineOf(controller)));
        channel::MethodChannel echo(messenger, "test/echo");
        // The handler returns what it received, so the comparison covers the method name and
        // argument on the way out as well as the reply on the way back.
        echo.setMethodHandler([](const channel::MethodCall &call) {
            return channel::MethodReply::success(
                channel::Map{ { "method", call.method }, { "argument", call.arguments } });
        });

        // This is the application's end of the same channel; the two meet only through the name
        // "test/echo".
        const HostChannel channel(testApplicationHost()->sendToHost, "test/echo");
        const channel::MethodReply reply = test::await(channel.call("ping", 42));
        QCOMPARE(reply,
            channel::MethodReply::success(
                channel::Map{ { "method", "ping" }, { "argument", 42 } }));
    }

    void waitsForAHostThatAnswersLater()
    {
        const Controller controller = startEngine();
        QVERIFY(controller);
        const VexaMessengerRef messenger = VexaEngineGetMessenger(engineOf(controller));
        DeferredHandler handler;
        VexaMessengerSetChannelHandler(
            messenger, "test/later", &DeferredHandler::deliver, &handler);

        ReplyLog log;
        testApplicationHost()->sendToHost(
            "test/later", channel::encodeMethodCall({ "wait", {} }), log.callback());
        // The message has reached the host, yet the log must still be empty: returning from the
        // handler without an answer does not count as one.
        QTRY_VERIFY(handler.response);
        QVERIFY(log.replies.empty());

        const auto answer = channel::encodeMethodReply(channel::MethodReply::success("done"));
        QVERIFY(
            VexaMessengerSendResponse(messenger, handler.response, answer.data(), answer.size()));
        // A response can be used once. The second attempt reports false, and the log compared next
        // must hold a single reply.
        QVERIFY(
            !VexaMessengerSendResponse(messenger, handler.response, answer.data(), answer.size()));
        QCOMPARE(log.replies, std::vector<std::vector<std::uint8_t>>{ answer });
    }

    void answersAChannelWithoutHandlerEmpty()
    {
        const Controller controller = startEngine();
        QVERIFY(controller);
        const VexaMessengerRef messenger = VexaEngineGetMessenger(engineOf(controller));
        DeferredHandler handler;
        VexaMessengerSetChannelHandler(
            messenger, "test/removed", &DeferredHandler::deliver, &handler);
        // A null handler unregisters the channel. The reply must then be the same as for a name
        // never registered, and handler.response stays null because deliver() is not called.
        VexaMessengerSetChannelHandler(messenger, "test/removed", nullptr, nullptr);

        ReplyLog log;
        const ApplicationHost *host = testApplicationHost();
        host->sendToHost("test/none", channel::encodeMethodCall({ "x", {} }), log.callback());
        host->sendToHost("test/removed", channel::encodeMethodCall({ "x", {} }), log.callback());
        QTRY_COMPARE(log.replies.size(), std::size_t(2));
        QVERIFY(log.replies[0].empty() && log.replies[1].empty());
        QVERIFY(!handler.response);

        // The application's side takes it in its stride.
        const HostServices services(*host);
        // The same empty answer surfaces in two ways: setFullscreen() settles for false, while
        // starting a voice capture throws with the code "unavailable".
        QCOMPARE(test::await(services.window().setFullscreen(true)), false);
        try {
            test::await(services.voiceCapture().start());
            QFAIL("a dictation started without a host to serve it");
        } catch (const HostChannelError &error) {
            QCOMPARE(error.code(), "unavailable");
        }
    }

    void passesTheCloseRequestToTheHost()
    {
        const Controller controller = startEngine();
        QVERIFY(controller);
        const ApplicationHost *host = testApplicationHost();
        host->requestClose();
        // Lets the request made without a handler run out first; left in the queue, it could be
        // counted for the handler set below.
        QCoreApplication::processEvents();

        int requests = 0;
        VexaEngineSetCloseRequestHandler(engineOf(controller), &countCall, &requests);
        host->requestClose();
        // The handler is not called from within requestClose() but later, from the event loop.
        QCOMPARE(requests, 0);
        QTRY_COMPARE(requests, 1);
    }

    void endsTheApplicationWithTheEngine()
    {
        Controller controller = startEngine();
        QVERIFY(controller);
        const QPointer<QQuickItem> item = testApplicationItem();
        // Copies of both functions, since the host that holds them must not be read after the
        // engine has ended.
        const auto sendToHost = testApplicationHost()->sendToHost;
        const auto requestClose = testApplicationHost()->requestClose;
        ReplyLog log;
        // Leaves a call under way when the engine goes. Its reply must not arrive afterwards, so
        // the log stays empty to the end.
        sendToHost("test/none", channel::encodeMethodCall({ "x", {} }), log.callback());
        controller.reset();
        // The item belongs to the view's window, so the QPointer turning null shows that the
        // engine took the application's objects down with it.
        QVERIFY(item.isNull());

        // Calls of an application that outlives its engine go nowhere.
        sendToHost("test/none", channel::encodeMethodCall({ "x", {} }), log.callback());
        requestClose();
        QCoreApplication::processEvents();
        QVERIFY(log.replies.empty());
    }

    void failsACallThatTheEngineDropsWhileEnding()
    {
        Controller controller = startEngine();
        QVERIFY(controller);
        DeferredHandler handler;
        VexaMessengerSetChannelHandler(VexaEngineGetMessenger(engineOf(controller)), "test/later",
            &DeferredHandler::deliver, &handler);
        const HostChannel channel(testApplicationHost()->sendToHost, "test/later");
        QCoro::Task<channel::MethodReply> pending = channel.call("wait", {});
        // Waits until the host holds the response, so the engine ends with a delivered but
        // unanswered call. The pending task must then finish with an error instead of waiting
        // forever.
        QTRY_VERIFY(handler.response);
        controller.reset();
        QCOMPARE(test::await(std::move(pending), 5s).errorCode(), "unavailable");
    }

    void switchesTheViewToFullScreenAndBack_data()
    {
        QTest::addColumn<bool>("maximised");
        QTest::newRow("from windowed") << false;
        QTest::newRow("from maximised") << true;
    }

    void switchesTheViewToFullScreenAndBack()
    {
        QFETCH(bool, maximised);
        const Controller controller = startEngine();
        QVERIFY(controller);
        const VexaViewRef view = VexaViewControllerGetView(controller.get());
        QQuickWindow *window = testApplicationHost()->window;
        VexaViewShowTopLevel(view, "engine test");
        if (maximised)
            window->showMaximized();
        // Taken after showing and maximising, as this is the state that leaving full screen has to
        // bring back.
        const Qt::WindowStates before = window->windowStates();

        VexaViewSetFullscreen(view, true);
        QVERIFY(window->windowStates().testFlag(Qt::WindowFullScreen));
        // Asking twice must change nothing. If the second request stored the current state again,
        // leaving would restore full screen instead of the earlier state.
        VexaViewSetFullscreen(view, true);
        VexaViewSetFullscreen(view, false);
        QCOMPARE(window->windowStates(), before);
        QVERIFY(window->isVisible());
    }

private:
    // A member, so that the folder exists for as long as the tests use it as their working folder.
    QTemporaryDir m_elsewhere;
};

// These tests open real windows and so need a GUI application object.
QTEST_MAIN(EngineTest)
#include "engine_test.moc"
