#include "check.h"
#include "command_line.h"
#include "engine_window.h"
#include "host_test_support.h"

#include <cstring>

using namespace vexa;
using namespace vexa::host;
using namespace vexa::host::test;
using channel::MethodCall;
using channel::MethodReply;
using channel::Value;

namespace {

// callChannel gives nullopt when nobody answers on a name, so a misspelt name here would look just
// like a released channel.
constexpr const char *kWindowChannel = "vexa.player/window";

RECT windowRect(HWND window)
{
    // Zeroed first, so a failed GetWindowRect yields an empty rectangle rather than stray values.
    RECT rect{};
    ::GetWindowRect(window, &rect);
    return rect;
}

// Turns a RECT, which has no operator==, into text that can be compared and read in a failure:
// edges 15, 15, 1935, 1095 give "15,15 1920x1080".
std::string describeRect(const RECT &rect)
{
    return std::to_string(rect.left) + "," + std::to_string(rect.top) + " "
        + std::to_string(rect.right - rect.left) + "x" + std::to_string(rect.bottom - rect.top);
}

// The host's main window on the stand-in engine, shown after its first frame.
struct ShownWindow
{
    // pluginsAreRegisteredInOrder reads these two arguments back from the engine, so their number
    // and order matter there.
    EngineWindow window{ EngineProject::fromDataFolder({ "--vexa", "ğ" }) };

    ShownWindow()
    {
        REQUIRE(window.Open(L"VA ZIDA RODAVU", { 10, 10 }, { 1280, 720 }));
        // Open returns before the window is visible; showing it depends on messages that run only
        // while the loop is pumped.
        REQUIRE(pumpUntil([&] { return ::IsWindowVisible(window.Handle()) != FALSE; }));
    }

    // Takes a Value rather than a bool so that tests can also send arguments of the wrong type.
    MethodReply setFullscreen(Value argument)
    {
        const auto reply = callChannel(kWindowChannel, { "setFullscreen", std::move(argument) });
        REQUIRE(reply.has_value());
        // The reply is already here, but messages posted by the size and style change may still be
        // waiting; they are handled before the caller measures the window.
        pumpFor(std::chrono::milliseconds(50));
        return *reply;
    }
};

void windowAppearsOnlyAfterTheFirstFrame()
{
    // Frames are held before Open, otherwise the first one could be drawn before the hidden state
    // is checked.
    VexaStandinHoldFrames(true);
    EngineWindow window(EngineProject::fromDataFolder({}));
    REQUIRE(window.Open(L"VA ZIDA RODAVU", { 10, 10 }, { 1280, 720 }));
    // The loop has to run for a while, since a window that had no chance to appear would prove
    // nothing.
    pumpFor(std::chrono::milliseconds(200));
    CHECK(!::IsWindowVisible(window.Handle()));
    // Read while frames are still held, so that a higher count later can only come from frames
    // drawn after the release.
    const unsigned framesBefore = VexaStandinFramesDrawn();

    VexaStandinHoldFrames(false);
    CHECK(pumpUntil([&] { return ::IsWindowVisible(window.Handle()) != FALSE; }));
    CHECK(VexaStandinFramesDrawn() > framesBefore);

    // The view is the window's content and fills its client area.
    HWND view = static_cast<HWND>(VexaStandinViewWindow());
    CHECK(::GetParent(view) == window.Handle());
    RECT client{};
    RECT viewRect{};
    ::GetClientRect(window.Handle(), &client);
    ::GetClientRect(view, &viewRect);
    // Client rectangles start at 0,0, so this compares sizes only; the same fact makes right and
    // bottom the width and height below.
    CHECK_EQ(describeRect(viewRect), describeRect(client));
    // The engine was created at the client area's size.
    CHECK_EQ(VexaStandinCreatedWidth(), static_cast<int>(client.right));
    CHECK_EQ(VexaStandinCreatedHeight(), static_cast<int>(client.bottom));
    CHECK_EQ(std::string(VexaStandinApplicationPath()), std::string("data\\app.so"));
}

void windowIsScaledToTheMonitorDpi()
{
    struct Case
    {
        unsigned dpi;
        RECT expected;
    };
    // Origin and size are scaled separately by dpi / 96. At 144 that is 1.5, so 10 becomes 15 and
    // 1280x720 becomes 1920x1080. At 120 it is 1.25, and 10 gives 12.5, which is expected to be
    // cut to 12.
    const Case cases[] = {
        { 96, { 10, 10, 10 + 1280, 10 + 720 } },
        { 144, { 15, 15, 15 + 1920, 15 + 1080 } },
        { 120, { 12, 12, 12 + 1600, 12 + 900 } },
    };
    for (const Case &test : cases) {
        // The DPI must be set before Open, which places the window.
        VexaStandinSetDpi(test.dpi);
        EngineWindow window(EngineProject::fromDataFolder({}));
        REQUIRE(window.Open(L"VA ZIDA RODAVU", { 10, 10 }, { 1280, 720 }));
        CHECK_EQ(describeRect(windowRect(window.Handle())), describeRect(test.expected));
    }
    VexaStandinSetDpi(96);
}

void failedEngineFailsTheWindow()
{
    VexaStandinSetCreationFails(true);
    EngineWindow window(EngineProject::fromDataFolder({}));
    CHECK(!window.Open(L"VA ZIDA RODAVU", { 10, 10 }, { 1280, 720 }));
    // Put back at once, so that windows opened by other tests get an engine again.
    VexaStandinSetCreationFails(false);
}

void pluginsAreRegisteredInOrder()
{
    ShownWindow shown;
    const char *expected[]
        = { "NetworkConnectivityPlugin", "FileDialogPlugin", "SecureStoragePlugin",
              "MediaEngineLibsPlugin", "VideoOutputPlugin", "LinkOpenerPlugin", "WebViewPlugin" };
    // The count is settled before the loop uses it as the bound for both lists.
    REQUIRE(VexaStandinPluginCount() == 7);
    for (std::size_t i = 0; i < 7; ++i) {
        CHECK_EQ(std::string(VexaStandinPluginName(i)), std::string(expected[i]));
        CHECK(VexaStandinPluginAttached(i));
    }
    // These are the arguments given by ShownWindow; the second one shows that text outside ASCII
    // arrives unchanged as UTF-8.
    CHECK_EQ(VexaStandinArgumentCount(), std::size_t{ 2 });
    CHECK_EQ(std::string(VexaStandinArgument(1)), std::string("ğ"));
}

void fullscreenOnAndOffRestoresTheWindow()
{
    ShownWindow shown;
    HWND window = shown.window.Handle();
    const RECT before = windowRect(window);
    // The style is saved along with the rectangle because full screen changes both, and both have
    // to come back.
    const LONG_PTR styleBefore = ::GetWindowLongPtrW(window, GWL_STYLE);

    CHECK(shown.setFullscreen(true) == MethodReply::success());
    MONITORINFO monitor{};
    // GetMonitorInfoW fails unless cbSize is filled in first.
    monitor.cbSize = sizeof(monitor);
    ::GetMonitorInfoW(::MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &monitor);
    // rcMonitor is the whole monitor including the taskbar's area, unlike rcWork.
    CHECK_EQ(describeRect(windowRect(window)), describeRect(monitor.rcMonitor));
    const LONG_PTR fullscreenStyle = ::GetWindowLongPtrW(window, GWL_STYLE);
    CHECK((fullscreenStyle & WS_OVERLAPPEDWINDOW) == 0);
    // Every other style bit stays.
    CHECK((fullscreenStyle & ~WS_OVERLAPPEDWINDOW) == (styleBefore & ~WS_OVERLAPPEDWINDOW));

    CHECK(shown.setFullscreen(false) == MethodReply::success());
    CHECK_EQ(describeRect(windowRect(window)), describeRect(before));
    CHECK(::GetWindowLongPtrW(window, GWL_STYLE) == styleBefore);

    // Leaving full screen while windowed changes nothing.
    CHECK(shown.setFullscreen(false) == MethodReply::success());
    CHECK_EQ(describeRect(windowRect(window)), describeRect(before));
}

// If the second "on" saved the state again, it would store the full-screen rectangle and bare
// style, and "off" would then restore those instead of the windowed ones.
void secondFullscreenKeepsTheFirstSavedState()
{
    ShownWindow shown;
    HWND window = shown.window.Handle();
    const RECT before = windowRect(window);
    const LONG_PTR styleBefore = ::GetWindowLongPtrW(window, GWL_STYLE);

    CHECK(shown.setFullscreen(true) == MethodReply::success());
    CHECK(shown.setFullscreen(true) == MethodReply::success());
    CHECK(shown.setFullscreen(false) == MethodReply::success());
    CHECK_EQ(describeRect(windowRect(window)), describeRect(before));
    CHECK(::GetWindowLongPtrW(window, GWL_STYLE) == styleBefore);
}

void maximisedWindowReturnsMaximised()
{
    ShownWindow shown;
    HWND window = shown.window.Handle();
    // Taken before maximising, so it holds the rectangle that the window must still return to at
    // the end.
    WINDOWPLACEMENT normal{};
    normal.length = sizeof(normal);
    ::GetWindowPlacement(window, &normal);
    ::ShowWindow(window, SW_MAXIMIZE);
    REQUIRE(pumpUntil([&] { return ::IsZoomed(window) != FALSE; }));

    CHECK(shown.setFullscreen(true) == MethodReply::success());
    CHECK(shown.setFullscreen(false) == MethodReply::success());
    CHECK(::IsZoomed(window));
    WINDOWPLACEMENT after{};
    after.length = sizeof(after);
    ::GetWindowPlacement(window, &after);
    // Being maximised again is not enough: the restored rectangle kept behind it must have
    // survived full screen as well.
    CHECK_EQ(describeRect(after.rcNormalPosition), describeRect(normal.rcNormalPosition));

    ::ShowWindow(window, SW_RESTORE);
    REQUIRE(pumpUntil([&] { return ::IsZoomed(window) == FALSE; }));
    CHECK_EQ(describeRect(windowRect(window)), describeRect(normal.rcNormalPosition));
}

void fullscreenRefusesWhatIsNotABoolean()
{
    ShownWindow shown;
    HWND window = shown.window.Handle();
    const RECT before = windowRect(window);
    // A string, null, an integer and a list holding a boolean: none of them may be converted to
    // true.
    const Value arguments[] = { Value("true"), Value(), Value(1), Value(channel::List{ true }) };
    for (const Value &argument : arguments) {
        const MethodReply reply = shown.setFullscreen(argument);
        CHECK(reply.kind() == MethodReply::Kind::Error);
        CHECK_EQ(reply.errorCode(), std::string("invalid_argument"));
        CHECK_EQ(reply.errorMessage(), std::string("Expected a boolean"));
        CHECK(reply.errorDetails().isNull());
    }
    // Four refused calls must leave the window where it was.
    CHECK_EQ(describeRect(windowRect(window)), describeRect(before));

    // An unknown method on a live channel still gets a reply, of kind NotImplemented; nullopt
    // would mean that no handler was there.
    const auto minimize = callChannel(kWindowChannel, { "minimize", Value() });
    REQUIRE(minimize.has_value());
    CHECK(minimize->kind() == MethodReply::Kind::NotImplemented);
    CHECK(!::IsIconic(window));
}

void fontChangesReachTheEngine()
{
    ShownWindow shown;
    const unsigned before = VexaStandinFontReloads();
    ::SendMessageW(shown.window.Handle(), WM_FONTCHANGE, 0, 0);
    // SendMessageW returns only after the window has handled the message, so the count can be read
    // without pumping.
    CHECK_EQ(VexaStandinFontReloads(), before + 1);
}

void engineAnswersComeFirst()
{
    ShownWindow shown;
    const unsigned before = VexaStandinFontReloads();
    VexaStandinAnswerWindowMessage(WM_FONTCHANGE, 42);
    const LRESULT result = ::SendMessageW(shown.window.Handle(), WM_FONTCHANGE, 0, 0);
    VexaStandinAnswerWindowMessage(0, 0);
    CHECK_EQ(static_cast<long long>(result), 42LL);
    // Answered by the engine, so the host did nothing with it.
    CHECK_EQ(VexaStandinFontReloads(), before);
}

void dpiChangeAppliesTheSuggestedRectangle()
{
    ShownWindow shown;
    HWND window = shown.window.Handle();
    // Windows passes the new DPI in both words of wParam and a pointer to this rectangle in
    // lParam. The size is 1280x720 times 120 / 96; the position differs from the old one, so a
    // move is noticed too.
    RECT suggested{ 40, 30, 40 + 1600, 30 + 900 };
    ::SendMessageW(
        window, WM_DPICHANGED, MAKEWPARAM(120, 120), reinterpret_cast<LPARAM>(&suggested));
    CHECK_EQ(describeRect(windowRect(window)), describeRect(suggested));
    // The content follows the new client area.
    RECT client{};
    RECT view{};
    ::GetClientRect(window, &client);
    ::GetClientRect(static_cast<HWND>(VexaStandinViewWindow()), &view);
    CHECK_EQ(describeRect(view), describeRect(client));
}

void closingTheWindowReleasesTheChannels()
{
    ShownWindow shown;
    VexaStandinRequestClose();
    // The handle turns null while the EngineWindow object still exists, so the silence checked
    // next comes from closing the window and not from its destructor.
    CHECK(pumpUntil([&] { return shown.window.Handle() == nullptr; }));
    CHECK(!callChannel(kWindowChannel, { "setFullscreen", Value(true) }).has_value());
    CHECK(!callChannel("qy.player/voice_capture", { "poll", Value() }).has_value());
}

void argumentsAreConvertedToUtf8()
{
    // "a", "b c", a lone high surrogate, "ğ" and an astral character.
    const wchar_t commandLine[] = L"vexa_player.exe a \"b c\" \xD83D \x011F \xD83D\xDE00";
    // The program name is left out, so six words on the command line give five arguments.
    const std::vector<std::string> arguments = ArgumentsUtf8FromCommandLine(commandLine);
    REQUIRE(arguments.size() == 5);
    CHECK_EQ(arguments[0], std::string("a"));
    CHECK_EQ(arguments[1], std::string("b c"));
    // The lone surrogate has no UTF-8 form and becomes an empty string, but it keeps its place so
    // the later arguments do not shift.
    CHECK_EQ(arguments[2], std::string());
    // U+011F takes two bytes in UTF-8, and the surrogate pair D83D DE00 below is the single
    // character U+1F600, which takes four.
    CHECK_EQ(arguments[3], std::string("\xC4\x9F"));
    CHECK_EQ(arguments[4], std::string("\xF0\x9F\x98\x80"));
    CHECK_EQ(ToUtf8(nullptr), std::string());
    CHECK_EQ(ToUtf8(L""), std::string());
    CHECK(ArgumentsUtf8FromCommandLine(L"vexa_player.exe").empty());
}

} // namespace

// A test runs only if it is listed here; the result of runTests becomes the exit code.
int main()
{
    return runTests({
        { "windowAppearsOnlyAfterTheFirstFrame", windowAppearsOnlyAfterTheFirstFrame },
        { "windowIsScaledToTheMonitorDpi", windowIsScaledToTheMonitorDpi },
        { "failedEngineFailsTheWindow", failedEngineFailsTheWindow },
        { "pluginsAreRegisteredInOrder", pluginsAreRegisteredInOrder },
        { "fullscreenOnAndOffRestoresTheWindow", fullscreenOnAndOffRestoresTheWindow },
        { "secondFullscreenKeepsTheFirstSavedState", secondFullscreenKeepsTheFirstSavedState },
        { "maximisedWindowReturnsMaximised", maximisedWindowReturnsMaximised },
        { "fullscreenRefusesWhatIsNotABoolean", fullscreenRefusesWhatIsNotABoolean },
        { "fontChangesReachTheEngine", fontChangesReachTheEngine },
        { "engineAnswersComeFirst", engineAnswersComeFirst },
        { "dpiChangeAppliesTheSuggestedRectangle", dpiChangeAppliesTheSuggestedRectangle },
        { "closingTheWindowReleasesTheChannels", closingTheWindowReleasesTheChannels },
        { "argumentsAreConvertedToUtf8", argumentsAreConvertedToUtf8 },
    });
}
