#pragma once

#include "host_messenger.h"
#include "vexa_application.h"
#include "vexa_engine.h"

#include <QObject>
#include <QPointer>
#include <QWindow>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

class QQmlEngine;
class QQuickWindow;

struct VexaPluginRegistrar
{
    std::string name;
    VexaMessengerRef messenger;
    VexaViewRef view;
};

struct VexaView
{
    QQuickWindow *window = nullptr;
    // What full screen returns to.
    QWindow::Visibility visibilityBeforeFullscreen = QWindow::Windowed;
};

struct VexaEngine
{
    VexaMessenger messenger;
    VexaNextFrameCallback nextFrame = nullptr;
    void *nextFrameData = nullptr;
    // Frames swapped so far, counted on the render thread; the callback waits
    // for a frame beyond the count at the time it was set.
    std::atomic<std::uint64_t> framesSwapped = 0;
    std::uint64_t nextFrameAfter = 0;
    VexaCloseRequestCallback closeRequest = nullptr;
    void *closeRequestData = nullptr;
    std::vector<std::unique_ptr<VexaPluginRegistrar>> registrars;
    VexaViewRef view = nullptr;
};

// The running engine: application object, QML engine, the one view and the
// application loaded into them. Interface thread only.
struct VexaViewController
{
public:
    // Null when the application cannot be loaded or refuses to start.
    static std::unique_ptr<VexaViewController> create(
        int width, int height, const VexaEngineProject &project);
    ~VexaViewController();
    VexaViewController(const VexaViewController &) = delete;
    VexaViewController &operator=(const VexaViewController &) = delete;

    VexaEngine engine;
    VexaView view;

    void forceRedraw();

private:
    VexaViewController() = default;
    bool startApplication(const VexaEngineProject &project);
    void frameDrawn();

    bool m_ownsApplicationObject = false;
    // Queued work dies with it, so nothing runs into a half-destroyed engine.
    std::unique_ptr<QObject> m_context;
    std::unique_ptr<QQmlEngine> m_qmlEngine;
    std::unique_ptr<QQuickWindow> m_window;
    vexa::ApplicationHost m_host;
};
