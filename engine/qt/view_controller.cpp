#include "view_controller.h"

#include <QDir>
#include <QGuiApplication>
#include <QLibrary>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QSGRendererInterface>

#include <clocale>

using namespace Qt::StringLiterals;

namespace {

// The application object that the engine made because the host had none. It
// lives while any controller does; Qt keeps pointers to argc and argv.
struct OwnedApplicationObject
{
    int argc = 0;
    std::vector<std::string> arguments;
    std::vector<char *> argv;
    std::unique_ptr<QGuiApplication> application;
    int users = 0;
};

OwnedApplicationObject &ownedApplicationObject()
{
    static OwnedApplicationObject object;
    return object;
}

// True when this call made the application object.
bool ensureApplicationObject(const VexaEngineProject &project)
{
    if (QCoreApplication::instance()) {
        OwnedApplicationObject &owned = ownedApplicationObject();
        if (owned.application) {
            ++owned.users;
            return true;
        }
        return false;
    }
    OwnedApplicationObject &owned = ownedApplicationObject();
    // Qt's own options among the arguments (for instance "-platform") apply;
    // the application reads none.
    owned.arguments = { "vexa_player" };
    for (std::size_t i = 0; i < project.argumentCount; ++i)
        owned.arguments.emplace_back(project.arguments[i] ? project.arguments[i] : "");
    owned.argv.clear();
    for (std::string &argument : owned.arguments)
        owned.argv.push_back(argument.data());
    owned.argv.push_back(nullptr);
    owned.argc = static_cast<int>(owned.arguments.size());
    owned.application = std::make_unique<QGuiApplication>(owned.argc, owned.argv.data());
    owned.users = 1;
    return true;
}

void releaseApplicationObject()
{
    OwnedApplicationObject &owned = ownedApplicationObject();
    if (--owned.users == 0)
        owned.application.reset();
}

} // namespace

std::unique_ptr<VexaViewController> VexaViewController::create(
    int width, int height, const VexaEngineProject &project)
{
    // Before the first window: the media engine's render API draws with
    // OpenGL, so the scene graph must be on OpenGL too.
    QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);

    std::unique_ptr<VexaViewController> controller(new VexaViewController);
    controller->m_ownsApplicationObject = ensureApplicationObject(project);
    // After the application object, which sets the locale from the
    // environment: libmpv refuses to start unless numbers use the C format.
    std::setlocale(LC_NUMERIC, "C");

    controller->m_context = std::make_unique<QObject>();
    controller->m_qmlEngine = std::make_unique<QQmlEngine>();
    controller->m_window = std::make_unique<QQuickWindow>();
    QQuickWindow *window = controller->m_window.get();
    // Lets asynchronous loaders make progress between frames.
    controller->m_qmlEngine->setIncubationController(window->incubationController());
    // Whatever shows before the application's first paint is black, not white.
    window->setColor(Qt::black);
    const qreal ratio = window->devicePixelRatio();
    window->resize(qRound(width / ratio), qRound(height / ratio));

    controller->view.window = window;
    controller->engine.view = &controller->view;
    // Emitted on the render thread: counted there, so that a frame finished
    // before the host set its callback never counts, and answered on the
    // host's thread.
    std::atomic<std::uint64_t> *framesSwapped = &controller->engine.framesSwapped;
    QObject::connect(
        window, &QQuickWindow::frameSwapped, window, [framesSwapped] { ++*framesSwapped; },
        Qt::DirectConnection);
    QObject::connect(
        window, &QQuickWindow::frameSwapped, controller->m_context.get(),
        [self = controller.get()] { self->frameDrawn(); }, Qt::QueuedConnection);

    if (!controller->startApplication(project))
        return nullptr;
    return controller;
}

VexaViewController::~VexaViewController()
{
    m_context.reset();
    // The application's items end with their window, before the QML engine
    // that made them.
    m_window.reset();
    m_qmlEngine.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    if (m_ownsApplicationObject)
        releaseApplicationObject();
}

void VexaViewController::forceRedraw()
{
    m_window->update();
}

bool VexaViewController::startApplication(const VexaEngineProject &project)
{
    if (!project.applicationPath)
        return false;
    const QString path = QDir(QCoreApplication::applicationDirPath())
                             .absoluteFilePath(QString::fromUtf8(project.applicationPath));
    // Never unloaded: the application's QML types and meta-objects stay
    // registered with Qt for the rest of the process.
    QLibrary library(path);
    library.setLoadHints(QLibrary::ResolveAllSymbolsHint);
    if (!library.load()) {
        qWarning("vexa engine: %s", qUtf8Printable(library.errorString()));
        return false;
    }
    const char *entryName = project.entryPoint ? project.entryPoint : VEXA_APPLICATION_ENTRY_POINT;
    auto *entry = reinterpret_cast<VexaApplicationMainFunction *>(library.resolve(entryName));
    if (!entry) {
        qWarning("vexa engine: no entry point %s in %s", entryName, qUtf8Printable(path));
        return false;
    }

    m_host.qmlEngine = m_qmlEngine.get();
    m_host.window = m_window.get();
    // Both only queue work on the context: the application's own call
    // returns first, and nothing arrives after the engine has gone.
    const QPointer<QObject> context = m_context.get();
    m_host.requestClose = [context, this] {
        if (!context)
            return;
        QMetaObject::invokeMethod(
            context,
            [this] {
                if (VexaCloseRequestCallback callback = engine.closeRequest)
                    callback(engine.closeRequestData);
            },
            Qt::QueuedConnection);
    };
    m_host.sendToHost = [context, this](const std::string &channel, std::vector<std::uint8_t> call,
                            vexa::ApplicationHost::ReplyCallback reply) {
        if (!context)
            return;
        QMetaObject::invokeMethod(
            context,
            [this, channel, call = std::move(call), reply = std::move(reply)]() mutable {
                engine.messenger.deliver(channel, call, std::move(reply));
            },
            Qt::QueuedConnection);
    };
    return entry(&m_host);
}

void VexaViewController::frameDrawn()
{
    if (engine.framesSwapped.load() <= engine.nextFrameAfter)
        return;
    if (VexaNextFrameCallback callback = engine.nextFrame) {
        engine.nextFrame = nullptr;
        callback(engine.nextFrameData);
    }
}
