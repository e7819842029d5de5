// The dictation channel as the application reaches it through the window,
// with the system's speech recogniser behind it.

#include "check.h"
#include "engine_window.h"
#include "host_test_support.h"

using namespace vexa;
using namespace vexa::host;
using namespace vexa::host::test;
using channel::List;
using channel::Map;
using channel::MethodReply;
using channel::Value;

namespace {

constexpr const char *kVoiceChannel = "qy.player/voice_capture";
// Wine's first COM use in a fresh prefix can take many seconds.
constexpr std::chrono::seconds kEventLimit{ 60 };

MethodReply call(const char *method, Value arguments = Value())
{
    const auto reply = callChannel(kVoiceChannel, { method, std::move(arguments) });
    REQUIRE(reply.has_value());
    return *reply;
}

List poll()
{
    const MethodReply reply = call("poll");
    REQUIRE(reply.kind() == MethodReply::Kind::Success);
    const List *events = reply.result().get<List>();
    REQUIRE(events);
    return *events;
}

struct ShownWindow
{
    EngineWindow window{ EngineProject::fromDataFolder({}) };

    ShownWindow()
    {
        REQUIRE(window.Open(L"VA ZIDA RODAVU", { 10, 10 }, { 1280, 720 }));
        REQUIRE(pumpUntil([&] { return ::IsWindowVisible(window.Handle()) != FALSE; }));
    }
};

void pollBeforeStartIsEmpty()
{
    ShownWindow shown;
    CHECK(poll().empty());
    CHECK(call("hold").kind() == MethodReply::Kind::NotImplemented);
}

// No recogniser is installed here, so a capture can only end in "language".
void captureWithoutRecogniserReportsLanguage()
{
    ShownWindow shown;
    CHECK(call("start", Value(Map{ { "hold", false } })) == MethodReply::success());
    List events;
    CHECK(pumpUntil(
        [&] {
            for (Value &event : poll())
                events.push_back(std::move(event));
            return !events.empty();
        },
        kEventLimit));
    REQUIRE(events.size() == 1);
    CHECK(events.front() == Value(Map{ { "state", "error" }, { "code", "language" } }));
    // The error ended the capture.
    CHECK(call("finish") == MethodReply::success());
    pumpFor(std::chrono::milliseconds(200));
    CHECK(poll().empty());
}

void cancelRightAfterStartDeliversNothing()
{
    ShownWindow shown;
    for (const char *method : { "cancel", "stop" }) {
        CHECK(call("start") == MethodReply::success());
        CHECK(call(method) == MethodReply::success());
        // Long enough for the worker to have failed and tried to report it.
        pumpFor(std::chrono::milliseconds(1500));
        CHECK(poll().empty());
    }
}

void restartDeliversOnlyTheLatestCapture()
{
    ShownWindow shown;
    CHECK(call("start") == MethodReply::success());
    CHECK(call("start") == MethodReply::success());
    List events;
    const auto collect = [&] {
        for (Value &event : poll())
            events.push_back(std::move(event));
        return !events.empty();
    };
    CHECK(pumpUntil(collect, kEventLimit));
    // Room for the first capture's worker to report too, if it wrongly could.
    pumpFor(std::chrono::milliseconds(500));
    collect();
    REQUIRE(events.size() == 1);
    CHECK(events.front() == Value(Map{ { "state", "error" }, { "code", "language" } }));
}

} // namespace

int main()
{
    return runTests({
        { "pollBeforeStartIsEmpty", pollBeforeStartIsEmpty },
        { "captureWithoutRecogniserReportsLanguage", captureWithoutRecogniserReportsLanguage },
        { "cancelRightAfterStartDeliversNothing", cancelRightAfterStartDeliversNothing },
        { "restartDeliversOnlyTheLatestCapture", restartDeliversOnlyTheLatestCapture },
    });
}
