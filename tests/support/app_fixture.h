/*
 * Builds the services from the bottom up: the opened database, the library and progress store over
 * it, then the services, then the app state that joins them. They refer to each other by raw
 * pointer while the fixture owns them, so the destructor takes them down in the opposite
 * direction. Opening and closing the database wait on an event loop through await.
 */
#pragma once

// The services of one run over a real encrypted library in a temporary
// folder, with in-memory secrets and a preference file there too: what a
// screen's state or view test hands to the screen as `app`.

#include "library/database_playback_progress_store.h"
#include "library/media_library.h"
#include "library/vault_database.h"
#include "platform/preference_store.h"
#include "platform/secure_store.h"
#include "shell/app_services.h"
#include "shell/theme.h"
#include "shell/vexa_player_app_state.h"
#include "support/async_test.h"

#include <QTemporaryDir>

#include <memory>

namespace vexa::test {

class AppFixture
{
public:
    struct Options
    {
        HostChannel::Sender hostSender;
        // Low PBKDF2 rounds keep PIN tests fast.
        int parentalIterations = 1000;
    };

    AppFixture()
        : AppFixture(Options{})
    {
    }

    explicit AppFixture(Options options)
        : preferences(dir.filePath(QStringLiteral("preferences.ini")))
    {
        // Blocks until the database is open; a failure or time-out is thrown out of the
        // constructor, so the destructor body does not run.
        database = vexa::test::await(VaultDatabase::open(&secureStore,
            VaultDatabase::Options{ .folder = dir.filePath(QStringLiteral("data")) }));
        library = std::make_unique<MediaLibrary>(database.get());
        progressStore = std::make_unique<DatabasePlaybackProgressStore>(database.get());
        services = std::make_unique<AppServices>(AppServices::Dependencies{
            .database = database.get(),
            .library = library.get(),
            .progressStore = progressStore.get(),
            .preferences = &preferences,
            .secureStore = &secureStore,
            .hostSender = std::move(options.hostSender),
            .parentalIterations = options.parentalIterations,
        });
        app = std::make_unique<VexaPlayerAppState>(VexaPlayerAppState::Dependencies{
            .library = library.get(),
            .progressStore = progressStore.get(),
            .services = services.get(),
            .preferences = &preferences,
            .theme = Theme::instance(),
            .exit = [] {},
        });
    }

    ~AppFixture()
    {
        // App and services hold pointers to the stores, so they go before the database closes.
        app.reset();
        services.reset();
        if (database)
            vexa::test::await(database->close());
    }

    // Declared first because preferences takes its path from it during initialisation; being
    // destroyed last, it outlives everything that was given a path inside it.
    QTemporaryDir dir;
    MemorySecureStore secureStore;
    PreferenceStore preferences;
    std::unique_ptr<VaultDatabase> database;
    std::unique_ptr<MediaLibrary> library;
    std::unique_ptr<DatabasePlaybackProgressStore> progressStore;
    std::unique_ptr<AppServices> services;
    std::unique_ptr<VexaPlayerAppState> app;
};

} // namespace vexa::test
