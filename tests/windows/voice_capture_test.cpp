/*
 * Drives VoiceCapture through an in-process messenger, with a scripted recogniser in place of a
 * real one, and compares the events that polling gives back. A test queues scripts, sends method
 * calls such as "start" and "finish", and reads the resulting state maps. The engines report to
 * one shared Coordinator, whose gate and counters let a test act at a known point of a capture
 * instead of guessing with sleeps. Scripts must be queued, and the gate closed where a test needs
 * it, before "start" is called.
 */
#include "local_messenger.h"
#include "voice_capture.h"

#include <QTest>

#include <condition_variable>
#include <deque>

using namespace vexa;
using namespace vexa::host;
using channel::List;
using channel::Map;
using channel::MethodReply;
using channel::Value;

namespace {

// Counts running workers and opens gates the workers wait at, so tests decide
// exactly where each capture is when they act.
class Coordinator
{
public:
    // No notify here: the waits look for an open gate, an idle count or finished scripts, and a
    // rising count can satisfy none of them.
    void workerStarted()
    {
        std::lock_guard lock(m_mutex);
        ++m_running;
    }
    void workerEnded()
    {
        std::lock_guard lock(m_mutex);
        --m_running;
        m_changed.notify_all();
    }
    void markScriptDone()
    {
        std::lock_guard lock(m_mutex);
        ++m_scriptsDone;
        m_changed.notify_all();
    }
    // Leaves m_running alone, since engines adjust it as they come and go; zeroing it while one
    // lived would later take it below zero.
    void reset()
    {
        std::lock_guard lock(m_mutex);
        m_gateOpen = true;
        m_scriptsDone = 0;
    }
    void closeGate()
    {
        std::lock_guard lock(m_mutex);
        m_gateOpen = false;
    }
    void openGate()
    {
        std::lock_guard lock(m_mutex);
        m_gateOpen = true;
        m_changed.notify_all();
    }
    // Returns at once while the gate is open. There is no time limit, so whoever closes the gate
    // must open it again.
    void waitAtGate()
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return m_gateOpen; });
    }
    // True at once if no engine has been made yet, so it is meaningful only after a start. After
    // ten seconds it gives false rather than hang the run.
    bool waitUntilIdle()
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(
            lock, std::chrono::seconds(10), [this] { return m_running == 0; });
    }
    // Counts from the last reset and accepts more than was asked for, so a script that ended
    // before this call is not missed.
    bool waitForScripts(int count)
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(
            lock, std::chrono::seconds(10), [&] { return m_scriptsDone >= count; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_running = 0;
    int m_scriptsDone = 0;
    bool m_gateOpen = true;
};

struct Script
{
    std::vector<DictationEvent> events;
    bool gateBeforePrepare = false;
    std::string prepareFailure;
    bool prepareRunsOutOfMemory = false;
};

// A recogniser that delivers its script at the first wait after listening
// began, then stays silent.
class ScriptedEngine : public DictationEngine
{
public:
    ScriptedEngine(Script script, Coordinator &coordinator)
        : m_script(std::move(script))
        , m_coordinator(coordinator)
    {
        m_coordinator.workerStarted();
    }
    ~ScriptedEngine() override { m_coordinator.workerEnded(); }

    void Prepare() override
    {
        // Waiting here holds the worker before it listens, which is the moment the early finish,
        // cancel and second start tests need.
        if (m_script.gateBeforePrepare)
            m_coordinator.waitAtGate();
        if (m_script.prepareRunsOutOfMemory)
            throw std::bad_alloc();
        if (!m_script.prepareFailure.empty())
            throw DictationFailure(m_script.prepareFailure);
    }
    void StartListening() override { m_listening = true; }
    void WaitForEvents(std::chrono::milliseconds) override
    {
        // Until the script is marked delivered, a wait loads all of it; later waits only sleep, so
        // a looping worker does not spin. A wait has to come before the first NextEvent, which
        // would otherwise find nothing and mark the script delivered with its events unheard.
        if (!m_delivered)
            m_pending.assign(m_script.events.begin(), m_script.events.end());
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    bool NextEvent(std::optional<DictationEvent> &event) override
    {
        if (m_pending.empty()) {
            // The script counts as done when the worker asks again after the last event, not when
            // it takes that event. With two events, the third call marks it, and only once.
            if (!m_delivered) {
                m_delivered = true;
                m_coordinator.markScriptDone();
            }
            return false;
        }
        event = m_pending.front();
        m_pending.pop_front();
        return true;
    }
    void StopListening() override { m_listening = false; }

private:
    Script m_script;
    Coordinator &m_coordinator;
    std::deque<DictationEvent> m_pending;
    bool m_delivered = false;
    bool m_listening = false;
};

Script scriptOf(std::vector<DictationEvent> events, bool gateBeforePrepare = false)
{
    Script script;
    script.events = std::move(events);
    script.gateBeforePrepare = gateBeforePrepare;
    return script;
}

DictationEvent hypothesis(std::string text)
{
    return { DictationEvent::Kind::Hypothesis, std::move(text) };
}

DictationEvent recognition(std::string text)
{
    return { DictationEvent::Kind::Recognition, std::move(text) };
}

Value eventMap(const char *state, const char *key, std::string value)
{
    return Value(Map{ { "state", state }, { key, std::move(value) } });
}

} // namespace

class VoiceCaptureTest : public QObject
{
    Q_OBJECT

private:
    // Members are destroyed in reverse order, so the capture goes before the scripts, coordinator
    // and messenger that it or its factory refers to.
    channel::LocalMessenger m_messenger;
    Coordinator m_coordinator;
    std::deque<Script> m_scripts;
    std::unique_ptr<VoiceCapture> m_capture;

    void queueScript(Script script) { m_scripts.push_back(std::move(script)); }

    MethodReply call(const char *method, Value arguments = Value())
    {
        return m_messenger.call(VoiceCapture::kChannelName, { method, std::move(arguments) });
    }

    List poll()
    {
        const MethodReply reply = call("poll");
        // A failing QCOMPARE leaves its function with a plain return, which a function returning a
        // List cannot have; the lambda gives it a void one. The failure is recorded and poll goes
        // on.
        [&] { QCOMPARE(reply.kind(), MethodReply::Kind::Success); }();
        const List *events = reply.result().get<List>();
        return events ? *events : List();
    }

    // Polls until a "final" or "error" arrives; every event polled on the way
    // is returned.
    List pollUntilEnded()
    {
        List all;
        // Gives up after 500 rounds, at least five seconds of sleeping, and returns what has come
        // so far, so the caller's comparison fails instead of the test hanging.
        for (int attempt = 0; attempt < 500; ++attempt) {
            for (Value &value : poll()) {
                all.push_back(value);
                // Relies on every event being a map with a "state" entry, the shape eventMap
                // builds.
                const Value *state = value.get<Map>()->find("state");
                if (*state == Value("final") || *state == Value("error"))
                    return all;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return all;
    }

private Q_SLOTS:
    void init()
    {
        m_coordinator.reset();
        m_scripts.clear();
        m_capture = std::make_unique<VoiceCapture>(
            m_messenger, [this]() -> std::unique_ptr<DictationEngine> {
                // Scripts go out in the order they were queued, one for each engine. With none
                // left, the engine gets an empty script and stays silent.
                Script script;
                if (!m_scripts.empty()) {
                    script = std::move(m_scripts.front());
                    m_scripts.pop_front();
                }
                return std::make_unique<ScriptedEngine>(std::move(script), m_coordinator);
            });
    }

    void cleanup()
    {
        // A test that failed early may have left the gate closed. A worker held there would never
        // end, and the idle wait below would run out.
        m_coordinator.openGate();
        m_capture.reset();
        QVERIFY2(m_coordinator.waitUntilIdle(), "a worker did not end");
        // Releasing the capture removed its handler.
        QVERIFY(!m_messenger.hasHandler(VoiceCapture::kChannelName));
    }

    void pollBeforeStartIsEmpty() { QCOMPARE(poll(), List()); }

    void otherMethodsAreNotImplemented()
    {
        QCOMPARE(call("hold").kind(), MethodReply::Kind::NotImplemented);
        // Method names are matched with their case, so "START" is not "start".
        QCOMPARE(call("START").kind(), MethodReply::Kind::NotImplemented);
    }

    void partialsGrowAndFinalKeepsThePendingHypothesis()
    {
        // A hypothesis is provisional and the next recognition replaces it, while recognitions add
        // up with a space between them. So "dün" shows as "merhaba dün" and then gives way to
        // "merhaba dünya".
        queueScript(scriptOf({ hypothesis("merhaba"), recognition("merhaba"), hypothesis("dün"),
            recognition("dünya"), hypothesis("nasılsın") }));
        QCOMPARE(call("start", Value(Map{ { "hold", false } })).kind(), MethodReply::Kind::Success);
        // Finishing before the worker has taken all five events could cut the script short.
        QVERIFY(m_coordinator.waitForScripts(1));
        QCOMPARE(call("finish").kind(), MethodReply::Kind::Success);

        const List expected{
            eventMap("listening", "text", ""),
            eventMap("partial", "text", "merhaba"),
            eventMap("partial", "text", "merhaba"),
            eventMap("partial", "text", "merhaba dün"),
            eventMap("partial", "text", "merhaba dünya"),
            eventMap("partial", "text", "merhaba dünya nasılsın"),
            eventMap("final", "text", "merhaba dünya nasılsın"),
        };
        QVERIFY(pollUntilEnded() == expected);
        QVERIFY(m_coordinator.waitUntilIdle());
        // Nothing follows the final.
        QCOMPARE(poll(), List());
    }

    void finishBeforeListeningGivesAnEmptyFinal()
    {
        queueScript(scriptOf({ recognition("geç kaldı") }, true));
        // The gate has to close before the start, or the worker might already be listening when
        // "finish" arrives and the final would not be empty.
        m_coordinator.closeGate();
        call("start");
        call("finish");
        m_coordinator.openGate();
        QVERIFY(m_coordinator.waitUntilIdle());
        QVERIFY(poll() == List{ eventMap("final", "text", "") });
    }

    void cancelledCaptureStaysSilent_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::newRow("cancel") << QByteArray("cancel");
        QTest::newRow("stop") << QByteArray("stop");
    }

    void cancelledCaptureStaysSilent()
    {
        QFETCH(QByteArray, method);
        queueScript(scriptOf({ recognition("duyulmamalı") }, true));
        m_coordinator.closeGate();
        call("start");
        QCOMPARE(call(method.constData()).kind(), MethodReply::Kind::Success);
        m_coordinator.openGate();
        // An empty poll proves something only once the worker has ended; before that, the words
        // might simply not have arrived yet.
        QVERIFY(m_coordinator.waitUntilIdle());
        QCOMPARE(poll(), List());
    }

    void secondStartDeliversOnlyItsOwnEvents()
    {
        // Only the first script waits at the gate, so the one finished script awaited below must
        // be the second.
        queueScript(scriptOf({ recognition("birinci") }, true));
        queueScript(scriptOf({ recognition("ikinci") }));
        m_coordinator.closeGate();
        call("start");
        call("start");
        // The first worker is held before its recogniser starts; the second
        // runs to the end of its script meanwhile.
        QVERIFY(m_coordinator.waitForScripts(1));
        // The old worker is let go before the new capture is finished, so a "birinci" that slipped
        // through would show in the events or in the last poll.
        m_coordinator.openGate();
        call("finish");
        const List events = pollUntilEnded();
        QVERIFY(m_coordinator.waitUntilIdle());
        const List expected{ eventMap("listening", "text", ""),
            eventMap("partial", "text", "ikinci"), eventMap("final", "text", "ikinci") };
        QVERIFY(events == expected);
        QCOMPARE(poll(), List());
    }

    void unpolledQueueKeepsTheNewest24()
    {
        Script script;
        // Thirty recognitions and the "listening" event make 31 events. With room for 24, the
        // oldest seven go, and the first one left is the partial "1 2 3 4 5 6 7".
        for (int i = 1; i <= 30; ++i)
            script.events.push_back(recognition(std::to_string(i)));
        queueScript(std::move(script));
        call("start");
        // Polling any sooner would take events out, and the queue might never reach its limit.
        QVERIFY(m_coordinator.waitForScripts(1));

        const List events = poll();
        QCOMPARE(events.size(), VoiceCaptureState::kQueueLimit);
        // "listening" and the first six partials were dropped.
        std::string text = "1";
        for (int i = 2; i <= 7; ++i)
            text += ' ' + std::to_string(i);
        QVERIFY(events.front() == eventMap("partial", "text", text));
        // The same string grows on to 30, since each partial repeats all the text before it;
        // partials 7 to 30 are the 24 kept.
        for (int i = 8; i <= 30; ++i)
            text += ' ' + std::to_string(i);
        QVERIFY(events.back() == eventMap("partial", "text", text));
        call("cancel");
    }

    void failuresBecomeOneErrorEvent_data()
    {
        QTest::addColumn<QByteArray>("failure");
        QTest::addColumn<bool>("outOfMemory");
        QTest::addColumn<QByteArray>("code");
        QTest::newRow("no recogniser for the language")
            << QByteArray("language") << false << QByteArray("language");
        QTest::newRow("microphone refused")
            << QByteArray("permission") << false << QByteArray("permission");
        // std::bad_alloc carries no code of its own, so "unavailable" is expected; the other rows
        // expect the text of their failure back.
        QTest::newRow("out of memory") << QByteArray() << true << QByteArray("unavailable");
    }

    void failuresBecomeOneErrorEvent()
    {
        QFETCH(QByteArray, failure);
        QFETCH(bool, outOfMemory);
        QFETCH(QByteArray, code);
        Script script;
        script.prepareFailure = failure.toStdString();
        script.prepareRunsOutOfMemory = outOfMemory;
        queueScript(std::move(script));
        call("start");
        // The failure ends the worker without a "finish" or "cancel", so one poll after the idle
        // wait must show the whole outcome.
        QVERIFY(m_coordinator.waitUntilIdle());
        QVERIFY(poll() == List{ eventMap("error", "code", code.toStdString()) });
        // The error ended the capture: a later finish adds nothing.
        call("finish");
        QCOMPARE(poll(), List());
    }
};

// Runs the tests under a QCoreApplication, so they need no display.
QTEST_GUILESS_MAIN(VoiceCaptureTest)
#include "voice_capture_test.moc"
