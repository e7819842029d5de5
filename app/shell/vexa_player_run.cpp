/*
 * Builds one run of the program inside a window that the host supplies. The constructor settles
 * the stores and publishes the shared language, navigator and lifecycle objects; start() then
 * registers the QML types, prepares the window and language, and tries the media engine. Its
 * outcome decides whether the failure view or the bootstrap view is shown, both through showView.
 * The bootstrap state borrows raw pointers to the stores, so teardown must remove the view first,
 * then that state, then the stores.
 */
#include "shell/vexa_player_run.h"

#include "platform/keychain_secure_store.h"
#include "platform/preference_store.h"
#include "shell/app_language.h"
#include "shell/app_lifecycle.h"
#include "shell/bootstrap_state.h"
#include "shell/media_engine_start.h"
#include "shell/navigator.h"
#include "shell/theme.h"
#include "shell/vexa_qml_module.h"

#include <QCoreApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQmlProperty>
#include <QQuickItem>
#include <QQuickWindow>

using namespace Qt::Literals::StringLiterals;

namespace vexa {

VexaPlayerRun::VexaPlayerRun(Options options)
    : m_options(std::move(options))
    , m_preferences(std::move(m_options.preferences))
    , m_secureStore(std::move(m_options.secureStore))
{
    if (!m_preferences)
        m_preferences = std::make_unique<PreferenceStore>();
    if (!m_secureStore)
        m_secureStore = std::make_unique<KeychainSecureStore>();
    m_language = new AppLanguage(this);
    AppLanguage::setInstance(m_language);
    m_theme = Theme::instance();
    m_navigator = new Navigator(this);
    Navigator::setInstance(m_navigator);
    m_lifecycle = new AppLifecycle(this);
    AppLifecycle::setInstance(m_lifecycle);
    // Closing the window any other way still stops and joins the worker.
    connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this, [this] {
        if (m_bootstrap)
            m_bootstrap->closeDatabaseNow();
    });
}

// The view goes first because it was given the bootstrap state as a property. That state has no
// QObject parent and is deleted here, while the stores it points to still exist; they are members
// and die after this body.
VexaPlayerRun::~VexaPlayerRun()
{
    delete m_root.data();
    if (m_bootstrap)
        m_bootstrap->closeDatabaseNow();
    delete m_bootstrap;
    if (AppLanguage::instance() == m_language)
        AppLanguage::setInstance(nullptr);
}

bool VexaPlayerRun::start()
{
    if (!m_options.qmlEngine || !m_options.window)
        return false;
    registerVexaQmlModule(m_options.qmlEngine);
    m_options.window->setColor(Qt::black);
    m_options.window->setTitle(u"VA ZIDA RODAVU"_s);
    m_lifecycle->attach(m_options.window);
    m_language->initialize(m_preferences.get());

    const auto startEngine
        = m_options.startMediaEngine ? m_options.startMediaEngine : &startMediaEngine;
    if (const std::optional<QString> failure = startEngine()) {
        if (!showView(u"MediaEngineFailure"_s, { { u"reason"_s, *failure } }))
            return false;
        // The signal is declared in QML, so it has no C++ member pointer and must be connected by
        // name. showView has just set m_root.
        connect(m_root, SIGNAL(leaveRequested()), this, SLOT(leave()));
        return true;
    }

    m_bootstrap = new BootstrapState(BootstrapState::Dependencies{
        .secureStore = m_secureStore.get(),
        .preferences = m_preferences.get(),
        .theme = m_theme,
        .databaseOptions = m_options.databaseOptions,
        .requestClose = m_options.requestClose,
        .hostSender = m_options.hostSender,
        .parentalIterations = m_options.parentalIterations,
    });
    if (!showView(u"Bootstrap"_s, { { u"bootstrap"_s, QVariant::fromValue(m_bootstrap) } }))
        return false;
    m_bootstrap->start();
    return true;
}

bool VexaPlayerRun::showView(const QString &name, const QVariantMap &properties)
{
    QQmlComponent component(m_options.qmlEngine, QUrl(u"qrc:/qt/qml/Vexa/"_s + name + u".qml"_s));
    QObject *created = component.createWithInitialProperties(properties);
    auto *item = qobject_cast<QQuickItem *>(created);
    // A failed load gives a null object and a root that is not an item gives a null cast; both end
    // here, and deleting null does nothing.
    if (!item) {
        qWarning("%s", qPrintable(component.errorString()));
        delete created;
        return false;
    }
    // Setting the parent item below is only a visual link. C++ ownership keeps the QML garbage
    // collector away from the view, which the destructor deletes.
    QQmlEngine::setObjectOwnership(item, QQmlEngine::CppOwnership);
    item->setParentItem(m_options.window->contentItem());
    QQmlProperty(item, u"anchors.fill"_s)
        .write(QVariant::fromValue(m_options.window->contentItem()));
    m_root = item;
    item->forceActiveFocus();
    return true;
}

void VexaPlayerRun::leave()
{
    if (m_options.requestClose)
        m_options.requestClose();
}

} // namespace vexa
