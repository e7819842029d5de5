#pragma once

// What the Qt engine hands the application library when it starts it. Unlike
// vexa_engine.h this is C++: the engine and data/app.so are built together,
// with one compiler and one Qt, and live in one process.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class QQmlEngine;
class QQuickWindow;

namespace vexa {

struct ApplicationHost
{
    // Both owned by the engine and alive until the application has ended. The
    // application fills the window's content item and never deletes either;
    // what it parents to the content item ends with the engine.
    QQmlEngine *qmlEngine = nullptr;
    QQuickWindow *window = nullptr;

    // Both below are called on the interface thread and only queue the work:
    // the host acts after the caller has returned, and nothing reaches a host
    // whose engine has already ended.

    // Asks the host to close its window: the clean way out of the program.
    std::function<void()> requestClose;

    // Sends an encoded method call (engine/channel/method_codec.h) to the
    // host's handler of a named channel. `reply` runs once on the interface
    // thread with the encoded reply, or with an empty vector when the host has
    // no handler for that channel; never when the engine ends first.
    using ReplyCallback = std::function<void(std::vector<std::uint8_t> reply)>;
    std::function<void(
        const std::string &channel, std::vector<std::uint8_t> call, ReplyCallback reply)>
        sendToHost;
};

} // namespace vexa

// The application's entry point, looked up by this name in data/app.so and
// called once on the interface thread after the window exists. Returns false
// when the application cannot start.
extern "C" {
typedef bool VexaApplicationMainFunction(const vexa::ApplicationHost *host);
}
#define VEXA_APPLICATION_ENTRY_POINT "vexaApplicationMain"
