/*
 * Runs the application inside the engine on Linux. open() creates the view controller, builds the
 * messenger, voice capture and window channel on it, installs the close and first-frame callbacks
 * and then shows the view; calls on the window channel end in handleWindowCall. The callbacks and
 * the channel handler hold a bare pointer to the host, so the destructor calls close() to end the
 * engine while the host still exists.
 */
#include "engine_host.h"

namespace vexa::host {

namespace {

// Prepare fails with the code "language", so the remaining overrides have no work to do and
// NextEvent reports that nothing is waiting.
class MissingRecogniser : public DictationEngine
{
public:
    void Prepare() override { throw DictationFailure("language"); }
    void StartListening() override { }
    void WaitForEvents(std::chrono::milliseconds) override { }
    bool NextEvent(std::optional<DictationEvent> &) override { return false; }
    void StopListening() override { }
};

} // namespace

std::unique_ptr<DictationEngine> MakeMissingRecogniser()
{
    return std::make_unique<MissingRecogniser>();
}

EngineHost::EngineHost(std::string applicationPath, std::vector<std::string> arguments)
    : m_applicationPath(std::move(applicationPath))
    , m_arguments(std::move(arguments))
{
}

EngineHost::~EngineHost()
{
    close();
}

void EngineHost::close()
{
    // Users go before what they use: the capture and the channel refer to the messenger, and the
    // messenger was made from the engine. Another order would leave a dangling reference behind.
    m_voiceCapture.reset();
    m_windowChannel.reset();
    m_messenger.reset();
    m_viewController.reset();
}

bool EngineHost::open(const char *title, int width, int height)
{
    close();
    // The project only borrows these pointers. They point into the strings of m_arguments, and
    // this vector must stay alive until VexaViewControllerCreate has returned.
    std::vector<const char *> arguments;
    for (const std::string &argument : m_arguments)
        arguments.push_back(argument.c_str());
    VexaEngineProject project{};
    project.applicationPath = m_applicationPath.c_str();
    project.arguments = arguments.data();
    project.argumentCount = arguments.size();
    m_viewController.reset(VexaViewControllerCreate(width, height, &project));
    if (!m_viewController)
        return false;
    VexaEngineRef engine = VexaViewControllerGetEngine(m_viewController.get());

    m_messenger = std::make_unique<channel::EngineMessenger>(VexaEngineGetMessenger(engine));
    m_voiceCapture = std::make_unique<VoiceCapture>(*m_messenger, &MakeMissingRecogniser);
    m_windowChannel = std::make_unique<channel::MethodChannel>(*m_messenger, kWindowChannelName);
    m_windowChannel->setMethodHandler(
        [this](const channel::MethodCall &call) { return handleWindowCall(call); });

    VexaEngineSetCloseRequestHandler(
        engine, [](void *self) { VexaViewClose(static_cast<EngineHost *>(self)->view()); }, this);
    // Set before the view is shown, so the first frame cannot pass unnoticed.
    VexaEngineSetNextFrameCallback(
        engine, [](void *self) { static_cast<EngineHost *>(self)->onFirstFrame(); }, this);
    // A window that is not shown draws nothing, so it is shown now, black
    // until the application's first frame.
    VexaViewShowTopLevel(view(), title);
    VexaViewControllerForceRedraw(m_viewController.get());
    return true;
}

void EngineHost::setFirstFrameObserver(std::function<void()> observer)
{
    m_firstFrameObserver = std::move(observer);
}

VexaViewRef EngineHost::view() const
{
    return m_viewController ? VexaViewControllerGetView(m_viewController.get()) : nullptr;
}

void EngineHost::onFirstFrame()
{
    m_firstFrameDrawn = true;
    if (m_firstFrameObserver)
        m_firstFrameObserver();
}

channel::MethodReply EngineHost::handleWindowCall(const channel::MethodCall &call)
{
    if (call.method != "setFullscreen")
        return channel::MethodReply::notImplemented();
    const bool *requested = call.arguments.get<bool>();
    if (!requested)
        return channel::MethodReply::error("invalid_argument", "Expected a boolean");
    // A request for the state already held answers success without touching the view.
    if (*requested != m_fullscreen) {
        VexaViewSetFullscreen(view(), *requested);
        m_fullscreen = *requested;
    }
    return channel::MethodReply::success();
}

} // namespace vexa::host
