/*
 * Tests dictation at two levels, the search itself and the button state on top of it, against a
 * scripted host reached through the real channel codec. The search sends "start", polls for
 * events, sends "finish" and ends with "cancel"; the script records these calls and feeds events
 * back. Time is simulated: the clock advances only when a poll arrives, so long timeouts pass
 * quickly. Whether a dictation is active is shared by all searches, so a test must end its own
 * before the next one starts.
 */
#include "sources/voice_search.h"
#include "sources/voice_search_button_state.h"

#include "method_codec.h"
#include "shell/app_language.h"
#include "support/app_fixture.h"
#include "support/async_test.h"

#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace vexa {

namespace {

// Builds one host event. Without a member it carries the state alone, as in an error event that
// names no code; a value is used only together with a member.
channel::Value voiceEvent(
    const char *state, const char *member = nullptr, const char *value = nullptr)
{
    channel::Map map{ { "state", state } };
    if (member)
        map.set(member, value);
    return map;
}

// The host's dictation as a script: answers each call a moment later, like
// the host's worker, through the channel codec. Every poll moves the clock
// on by 80 ms.
struct ScriptedVoiceHost
{
    QStringList calls;
    QList<channel::List> polls; // one reply per poll; then empty lists
    // When unset, "start" succeeds like the other calls.
    std::optional<channel::MethodReply> startReply;
    // Events the host queues once "finish" arrives.
    std::optional<channel::List> onFinish;
    // Milliseconds, read by the search through timing().
    qint64 clock = 0;

    // The sender keeps a pointer to this host, so the host must outlive every search or
    // application that uses it.
    HostChannel::Sender sender()
    {
        return [this](const std::string &name, std::vector<std::uint8_t> bytes,
                   HostChannel::ReplyCallback reply) {
            QVERIFY(name == VoiceCaptureClient::kChannelName);
            const channel::MethodCall call = channel::decodeMethodCall(bytes);
            const QString method = QString::fromStdString(call.method);
            calls.append(method);
            channel::MethodReply answer = channel::MethodReply::success();
            if (method == u"start"_s && startReply)
                answer = *startReply;
            if (method == u"poll"_s) {
                // The clock moves before the reply goes out, so the search already sees the later
                // time when it handles the events.
                clock += 80;
                answer = channel::MethodReply::success(
                    polls.isEmpty() ? channel::List{} : polls.takeFirst());
            }
            // Queued behind lists that have not been polled yet, so events from before "finish"
            // are still delivered first.
            if (method == u"finish"_s && onFinish)
                polls.append(*onFinish);
            QTimer::singleShot(1,
                [reply = std::move(reply), answer] { reply(channel::encodeMethodReply(answer)); });
        };
    }

    VoiceSearch::Timing timing()
    {
        VoiceSearch::Timing timing;
        // Real polls come 1 ms apart while the clock jumps 80 ms: 20 simulated seconds take 20000
        // / 80 = 250 polls.
        timing.pollInterval = 1ms;
        timing.now = [this] { return clock; };
        return timing;
    }

    std::shared_ptr<VoiceSearch> search()
    {
        return std::make_shared<VoiceSearch>(VoiceCaptureClient(sender()), timing());
    }
};

// Awaits the task and turns its outcome into a string: a failure gives its code, a cancellation
// "cancelled", and a normal end an empty string. The dictated text is dropped.
QString failureCode(QCoro::Task<QString> task)
{
    try {
        test::await(std::move(task));
    } catch (const VoiceSearchFailure &failure) {
        return failure.code();
    } catch (const VoiceSearchCancelled &) {
        return u"cancelled"_s;
    }
    return QString();
}

struct Reports
{
    QStringList all;
    // A kind of -1 marks recognised text, anything else a status name. The prefix keeps both in
    // one list, so their order can be compared. The callback points to this object, which must
    // outlive the dictation.
    VoiceSearch::Progress callback()
    {
        return [this](const QString &text, double kind) {
            all.append((kind == -1 ? u"partial:"_s : u"status:"_s) + text);
        };
    }
};

} // namespace

class VoiceSearchTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void dictationReportsPartialsAndEndsWithTheFinalText()
    {
        ScriptedVoiceHost host;
        // One inner list per poll. "mer" comes twice and the third poll adds a state the search
        // does not know; neither may lead to a further report.
        host.polls
            = { { voiceEvent("listening", "text", "") }, { voiceEvent("partial", "text", "mer") },
                  { voiceEvent("partial", "text", "mer"), voiceEvent("unknown") },
                  { voiceEvent("partial", "text", "merhaba") } };
        host.onFinish = channel::List{ voiceEvent("final", "text", "  merhaba dünya  ") };
        auto search = host.search();
        Reports reports;
        QSignalSpy active(VoiceSearchActivity::instance(), &VoiceSearchActivity::activeChanged);

        auto listening = search->listen(reports.callback());
        // Waits for the last scripted partial, so that "finish" cannot overtake it and the
        // expected list is fixed.
        QTRY_VERIFY(reports.all.contains(u"partial:merhaba"_s));
        QVERIFY(VoiceSearch::active());
        search->finish();
        QVERIFY(!VoiceSearch::active()); // before the result arrives
        QCOMPARE(test::await(std::move(listening)), u"merhaba dünya"_s);

        // "finishing" shows only when a poll passes before the final text.
        reports.all.removeAll(u"status:finishing"_s);
        QCOMPARE(reports.all,
            QStringList({ u"status:preparing"_s, u"status:listening"_s, u"partial:mer"_s,
                u"partial:merhaba"_s }));
        QCOMPARE(host.calls.first(), u"start"_s);
        QVERIFY(host.calls.contains(u"finish"_s));
        QCOMPARE(host.calls.last(), u"cancel"_s);
        // One change when listening starts and one when it stops; the arrival of the final text
        // adds none.
        QCOMPARE(active.size(), 2);
    }

    void listeningEndsByItselfAndThenTimesOut()
    {
        ScriptedVoiceHost host;
        auto search = host.search();
        Reports reports;
        // The script has no events at all, so only the clock can end this dictation.
        QCOMPARE(failureCode(search->listen(reports.callback())), u"timeout"_s);
        // 15 s of listening, then 5 s waiting for the final text.
        QVERIFY(host.clock > 20000 && host.clock <= 20000 + 3 * 80);
        // The end of listening sends "finish" by itself, once, although the final text never
        // comes.
        QCOMPARE(host.calls.count(u"finish"_s), 1);
        QCOMPARE(host.calls.last(), u"cancel"_s);
        QVERIFY(reports.all.contains(u"status:finishing"_s));
        QVERIFY(!VoiceSearch::active());
    }

    void failuresCarryTheirCode_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("code");
        QTest::newRow("error event") << 0 << u"permission"_s;
        QTest::newRow("error without a code") << 1 << u"microphone"_s;
        QTest::newRow("host without a recogniser") << 2 << u"language"_s;
        QTest::newRow("no handler") << 3 << u"unavailable"_s;
    }
    void failuresCarryTheirCode()
    {
        QFETCH(int, kind);
        QFETCH(QString, code);
        ScriptedVoiceHost host;
        if (kind == 0)
            host.polls = { { voiceEvent("error", "code", "permission") } };
        else if (kind == 1)
            host.polls = { { voiceEvent("error") } };
        else if (kind == 2)
            host.startReply = channel::MethodReply::error("language", "no recogniser");
        else
            host.startReply = channel::MethodReply::notImplemented();
        Reports reports;
        // The temporary search lives until the end of the full expression, which includes the
        // await inside failureCode().
        QCOMPARE(failureCode(host.search()->listen(reports.callback())), code);
        QCOMPARE(host.calls.last(), u"cancel"_s);
        QVERIFY(!VoiceSearch::active());
    }

    void oneDictationAtATimeAndCloseCancels()
    {
        ScriptedVoiceHost host;
        auto first = host.search();
        Reports reports;
        auto running = first->listen(reports.callback());
        QTRY_VERIFY(host.calls.contains(u"poll"_s));

        // A host of its own shows that the refusal comes from the shared active state and not from
        // the channel.
        ScriptedVoiceHost other;
        Reports none;
        QCOMPARE(failureCode(other.search()->listen(none.callback())), u"busy"_s);
        // The second search is turned away before it calls its host or reports even "preparing".
        QVERIFY(other.calls.isEmpty());
        QVERIFY(none.all.isEmpty());

        test::await(first->close());
        QCOMPARE(failureCode(std::move(running)), u"cancelled"_s);
        // Closing and the unwinding of the running dictation must not both tell the host; one
        // "cancel" is sent.
        QCOMPARE(host.calls.count(u"cancel"_s), 1);
        QVERIFY(!VoiceSearch::active());
    }

    void buttonHandsOnTheTrimmedResult()
    {
        ScriptedVoiceHost host;
        host.polls = { { voiceEvent("partial", "text", "haber") } };
        host.onFinish = channel::List{ voiceEvent("final", "text", " haberler ") };
        test::AppFixture app(test::AppFixture::Options{ .hostSender = host.sender() });
        VoiceSearchButtonState button;
        button.setApp(app.app.get());
        button.setTiming(host.timing());
        QSignalSpy result(&button, &VoiceSearchButtonState::result);

        QVERIFY(button.keyPressed(Qt::Key_Return, false));
        // Listening, the panel and its first text are there as soon as the key is handled, before
        // the host has answered.
        QVERIFY(button.listening());
        QVERIFY(button.panelShown());
        QCOMPARE(button.statusText(),
            VoiceSearchButtonState::textFor(
                u"preparing"_s, AppLanguage::instance()->code() == u"tr"_s));
        QTRY_COMPARE(button.partialText(), u"haber"_s);
        // A second toggle while listening asks for the final text instead of throwing the
        // dictation away.
        button.toggle();
        QCOMPARE(button.status(), u"finishing"_s);
        QTRY_COMPARE(result.size(), 1);
        QCOMPARE(result[0][0].toString(), u"haberler"_s);
        QVERIFY(!button.panelShown());
        // Polled, because listening may last a little longer than the panel, which is already
        // hidden when the result is out.
        QTRY_VERIFY(!button.listening());
    }

    void buttonMessagesAndCancel()
    {
        ScriptedVoiceHost host;
        host.onFinish = channel::List{ voiceEvent("final", "text", "   ") };
        test::AppFixture app(test::AppFixture::Options{ .hostSender = host.sender() });
        VoiceSearchButtonState button;
        button.setApp(app.app.get());
        button.setTiming(host.timing());
        button.setMessageDuration(50ms);
        QSignalSpy result(&button, &VoiceSearchButtonState::result);

        // Blanks only: the "empty" message, which hides by itself.
        button.toggle();
        QTRY_VERIFY(host.calls.contains(u"poll"_s));
        button.toggle();
        QTRY_COMPARE(button.status(), u"empty"_s);
        QVERIFY(button.panelShown());
        QTRY_VERIFY(!button.panelShown());
        // The next toggle must start a new dictation, so the first has to be over completely.
        QTRY_VERIFY(!button.listening());
        QCOMPARE(result.size(), 0);

        // Escape is only taken while listening; a cancelled dictation reports
        // nothing even when the host had a final text queued.
        QVERIFY(!button.keyPressed(Qt::Key_Escape, false));
        // Forgets the first dictation's calls; otherwise the wait for "poll" below would pass at
        // once on an old entry.
        host.calls.clear();
        host.onFinish.reset();
        button.toggle();
        QTRY_VERIFY(host.calls.contains(u"poll"_s));
        // Queued only after polling has begun and cancelled straight away, so the text is waiting
        // at the host when Escape arrives.
        host.polls.append(channel::List{ voiceEvent("final", "text", "geç") });
        QVERIFY(button.keyPressed(Qt::Key_Escape, false));
        QVERIFY(!button.panelShown());
        QVERIFY(!button.listening());
        QTRY_VERIFY(host.calls.contains(u"cancel"_s));
        // Leaves time for many 1 ms polls, in which a stray result or a reopened panel would show
        // up.
        QTest::qWait(30);
        QCOMPARE(result.size(), 0);
        QVERIFY(!button.panelShown());
    }

    void secondButtonIsBusyWhileOneListens()
    {
        ScriptedVoiceHost host;
        test::AppFixture app(test::AppFixture::Options{ .hostSender = host.sender() });
        VoiceSearchButtonState first;
        VoiceSearchButtonState second;
        // Both buttons share one application and one host, as two buttons in the same window
        // would.
        for (VoiceSearchButtonState *button : { &first, &second }) {
            button->setApp(app.app.get());
            button->setTiming(host.timing());
        }
        first.toggle();
        QTRY_VERIFY(host.calls.contains(u"poll"_s));
        second.toggle();
        QTRY_COMPARE(second.status(), u"busy"_s);
        QVERIFY(first.listening());
        // The host sends no "listening" event, so the first button stays at "preparing"; the
        // refused second one has not disturbed it.
        QCOMPARE(first.status(), u"preparing"_s);
        first.cancel();
        // The button lets go at once but the search ends later, so wait while the host still
        // exists and no active dictation is left behind.
        QTRY_VERIFY(!VoiceSearch::active());
    }
};

} // namespace vexa

QTEST_MAIN(vexa::VoiceSearchTest)
#include "voice_search_test.moc"
