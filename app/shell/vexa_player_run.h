#pragma once

#include "library/vault_database.h"
#include "platform/host_channel.h"
#include "platform/preference_store.h"
#include "platform/secure_store.h"

#include <QObject>
#include <QPointer>
#include <QQuickItem>

#include <functional>
#include <memory>
#include <optional>

class QQmlEngine;
class QQuickWindow;

namespace vexa {

class AppLanguage;
class AppLifecycle;
class BootstrapState;
class Navigator;
class PreferenceStore;
class SecureStore;
class Theme;

// The composition root of one run: the platform stores, the shared
// language, theme, navigator and lifecycle, and the first view, built into
// the host's window. Lives as long as that window.
class VexaPlayerRun : public QObject
{
    Q_OBJECT

public:
    struct Options
    {
        QQmlEngine *qmlEngine = nullptr;
        QQuickWindow *window = nullptr;
        std::function<void()> requestClose;
        // The program's own stores when empty.
        std::unique_ptr<PreferenceStore> preferences;
        std::unique_ptr<SecureStore> secureStore;
        VaultDatabase::Options databaseOptions;
        // Answers why the media engine cannot start; startMediaEngine when empty.
        std::function<std::optional<QString>()> startMediaEngine;
        // The host's channel (window, dictation); none in tests.
        HostChannel::Sender hostSender;
        int parentalIterations = 0;
    };

    explicit VexaPlayerRun(Options options);
    ~VexaPlayerRun() override;

    // runVexaPlayer: language, media engine, then the bootstrap view (or the
    // media engine's failure view). False when no view could be built.
    bool start();

    QQuickItem *rootItem() const { return m_root; }
    BootstrapState *bootstrap() const { return m_bootstrap; }
    PreferenceStore *preferences() const { return m_preferences.get(); }
    AppLanguage *language() const { return m_language; }
    Theme *theme() const { return m_theme; }
    Navigator *navigator() const { return m_navigator; }

private Q_SLOTS:
    void leave();

private:
    bool showView(const QString &name, const QVariantMap &properties);

    Options m_options;
    std::unique_ptr<PreferenceStore> m_preferences;
    std::unique_ptr<SecureStore> m_secureStore;
    AppLanguage *m_language = nullptr;
    Theme *m_theme = nullptr;
    Navigator *m_navigator = nullptr;
    AppLifecycle *m_lifecycle = nullptr;
    BootstrapState *m_bootstrap = nullptr;
    QPointer<QQuickItem> m_root;
};

} // namespace vexa
