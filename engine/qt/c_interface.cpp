// The engine embedding's C interface over the Qt engine. Every function runs
// on the host's main thread, which is Qt's interface thread.
#include "view_controller.h"

#include <QGuiApplication>
#include <QQuickWindow>
#include <QScreen>

extern "C" {

VexaViewControllerRef VexaViewControllerCreate(
    int width, int height, const VexaEngineProject *project)
{
    if (!project)
        return nullptr;
    // Ownership passes to the caller, who ends it with VexaViewControllerDestroy. The result is
    // null when the application could not be started.
    return VexaViewController::create(width, height, *project).release();
}

void VexaViewControllerDestroy(VexaViewControllerRef controller)
{
    delete controller;
}

VexaEngineRef VexaViewControllerGetEngine(VexaViewControllerRef controller)
{
    // Points into the controller, as the view handle does: the caller must not free it or use it
    // after the controller is destroyed.
    return &controller->engine;
}

VexaViewRef VexaViewControllerGetView(VexaViewControllerRef controller)
{
    return &controller->view;
}

void VexaViewControllerForceRedraw(VexaViewControllerRef controller)
{
    controller->forceRedraw();
}

// Qt reads the window system's messages itself; nothing is forwarded.
bool VexaViewControllerHandleTopLevelWindowMessage(
    VexaViewControllerRef, void *, unsigned int, uintptr_t, intptr_t, intptr_t *)
{
    return false;
}

void *VexaViewGetNativeWindow(VexaViewRef view)
{
    // Asking for the id makes Qt create the native window if it does not exist yet.
    return reinterpret_cast<void *>(view->window->winId());
}

void VexaViewShowTopLevel(VexaViewRef view, const char *title)
{
    if (title)
        view->window->setTitle(QString::fromUtf8(title));
    view->window->show();
}

void VexaViewSetFullscreen(VexaViewRef view, bool fullscreen)
{
    QQuickWindow *window = view->window;
    const bool isFullscreen = window->windowStates().testFlag(Qt::WindowFullScreen);
    // Without this return, a repeated request for fullscreen could overwrite the remembered
    // visibility, and leaving fullscreen would no longer bring back a maximized window.
    if (fullscreen == isFullscreen)
        return;
    if (fullscreen) {
        // Remembered before the switch, because the branches below need it to choose between
        // maximized and normal on the way back.
        view->visibilityBeforeFullscreen = window->windowStates().testFlag(Qt::WindowMaximized)
            ? QWindow::Maximized
            : QWindow::Windowed;
        window->showFullScreen();
    } else if (view->visibilityBeforeFullscreen == QWindow::Maximized) {
        window->showMaximized();
    } else {
        window->showNormal();
    }
}

void VexaViewClose(VexaViewRef view)
{
    view->window->close();
}

int VexaRunLoop(void)
{
    // There is no loop to run without an application object, which is either the host's own or
    // made along with a controller.
    if (!QGuiApplication::instance())
        return -1;
    return QGuiApplication::exec();
}

VexaMessengerRef VexaEngineGetMessenger(VexaEngineRef engine)
{
    return &engine->messenger;
}

VexaPluginRegistrarRef VexaEngineGetRegistrarForPlugin(VexaEngineRef engine, const char *pluginName)
{
    // Each call adds a new registrar, even for a name seen before. The engine stores pointers to
    // them, so handles given out earlier stay valid as more are added.
    engine->registrars.push_back(std::make_unique<VexaPluginRegistrar>(
        VexaPluginRegistrar{ pluginName ? pluginName : "", &engine->messenger, engine->view }));
    return engine->registrars.back().get();
}

void VexaEngineSetNextFrameCallback(
    VexaEngineRef engine, VexaNextFrameCallback callback, void *userData)
{
    engine->nextFrame = callback;
    engine->nextFrameData = userData;
    // Only frames after this mark count: with 7 swapped so far, the eighth is the first to trigger
    // the callback. frameDrawn clears the callback before running it, so it fires once per call of
    // this function, and the callback may set the next one.
    engine->nextFrameAfter = engine->framesSwapped.load();
}

// Qt follows font configuration changes on its own.
void VexaEngineReloadSystemFonts(VexaEngineRef)
{
}

void VexaEngineSetCloseRequestHandler(
    VexaEngineRef engine, VexaCloseRequestCallback callback, void *userData)
{
    engine->closeRequest = callback;
    // Removing the handler also drops its data pointer, so none is kept that the host may since
    // have freed.
    engine->closeRequestData = callback ? userData : nullptr;
}

VexaMessengerRef VexaPluginRegistrarGetMessenger(VexaPluginRegistrarRef registrar)
{
    return registrar->messenger;
}

VexaViewRef VexaPluginRegistrarGetView(VexaPluginRegistrarRef registrar)
{
    return registrar->view;
}

void VexaMessengerSetChannelHandler(VexaMessengerRef messenger, const char *channel,
    VexaChannelMessageCallback callback, void *userData)
{
    // A null channel is ignored; a null callback removes the channel's handler.
    if (channel)
        messenger->setHandler(channel, callback, userData);
}

bool VexaMessengerSendResponse(
    VexaMessengerRef messenger, VexaMessageResponseRef response, const uint8_t *bytes, size_t size)
{
    return messenger->respond(response, bytes, size);
}

// The monitor is a QScreen; null means the primary one.
unsigned int VexaGetDpiForMonitor(void *monitor)
{
    // Without an application object there are no screens to ask, so the answer is the one for a
    // ratio of 1.
    if (!QGuiApplication::instance())
        return 96;
    const QScreen *screen
        = monitor ? static_cast<const QScreen *>(monitor) : QGuiApplication::primaryScreen();
    // A ratio of 1.5 gives 144. The primary screen can be null when none is connected.
    return screen ? static_cast<unsigned>(qRound(96 * screen->devicePixelRatio())) : 96;
}

void VexaResyncOutputStreams(void)
{
}

} // extern "C"
