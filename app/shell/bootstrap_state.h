#pragma once

#include "library/vault_database.h"
#include "platform/host_channel.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>

namespace vexa {

class AppServices;
class DatabasePlaybackProgressStore;
class MediaLibrary;
class PreferenceStore;
class SecureStore;
class Theme;
class VexaPlayerAppState;

// The first screen's state: opens the encrypted library and moves legacy
// data into it, shows a retry view on failure and hands the open library to
// the application frame. Owns the one database of the run and stops and
// joins its worker when the program ends. Nothing is deleted on a failure.
class BootstrapState : public QObject
{
    Q_OBJECT
    Q_MOC_INCLUDE("shell/vexa_player_app_state.h")
    QML_ELEMENT
    QML_UNCREATABLE("Made at start-up")
    Q_PROPERTY(Phase phase READ phase NOTIFY phaseChanged)
    Q_PROPERTY(bool attempting READ attempting NOTIFY phaseChanged)
    Q_PROPERTY(vexa::VexaPlayerAppState *app READ app NOTIFY phaseChanged)
    Q_PROPERTY(QString loadingMessage READ loadingMessage CONSTANT)
    Q_PROPERTY(QString failureMessage READ failureMessage CONSTANT)

public:
    enum class Phase {
        Opening, // the first attempt runs
        Failed, // an attempt failed; a retry may be running
        Ready, // the frame is shown
    };
    Q_ENUM(Phase)

    struct Dependencies
    {
        SecureStore *secureStore = nullptr;
        PreferenceStore *preferences = nullptr;
        Theme *theme = nullptr;
        VaultDatabase::Options databaseOptions;
        // Closes the host's window; the program then ends with code 0.
        std::function<void()> requestClose;
        HostChannel::Sender hostSender;
        int parentalIterations = 0;
    };

    explicit BootstrapState(Dependencies dependencies, QObject *parent = nullptr);
    ~BootstrapState() override;

    // Starts the first attempt.
    void start();
    // Starts a new attempt unless one runs.
    Q_INVOKABLE void retry();
    // Stops and joins the database worker, then asks the host to close.
    Q_INVOKABLE void exitProgram();
    // Stops and joins the database worker now, waiting on a local loop.
    void closeDatabaseNow();

    Phase phase() const { return m_phase; }
    bool attempting() const { return m_attempting; }
    VexaPlayerAppState *app() const { return m_app; }
    VaultDatabase *database() const { return m_database.get(); }
    MediaLibrary *library() const { return m_library.get(); }
    AppServices *services() const { return m_services; }
    QString loadingMessage() const;
    QString failureMessage() const;

Q_SIGNALS:
    void phaseChanged();

private:
    QCoro::Task<> attempt();
    QCoro::Task<> closeAndLeave();
    void opened(std::unique_ptr<VaultDatabase> database);

    Dependencies m_dependencies;
    Phase m_phase = Phase::Opening;
    bool m_attempting = false;
    bool m_leaving = false;
    std::unique_ptr<VaultDatabase> m_database;
    std::unique_ptr<MediaLibrary> m_library;
    std::unique_ptr<DatabasePlaybackProgressStore> m_progressStore;
    AppServices *m_services = nullptr;
    VexaPlayerAppState *m_app = nullptr;
};

// Opens the store and moves the legacy data in; a failed move closes the
// store again before the failure is passed on.
QCoro::Task<std::unique_ptr<VaultDatabase>> openLibrary(
    SecureStore *secureStore, PreferenceStore *preferences, VaultDatabase::Options options);

} // namespace vexa
