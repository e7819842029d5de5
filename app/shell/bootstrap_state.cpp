/*
 * Drives the start of the program: start() goes through retry() to the coroutine attempt(), which
 * awaits openLibrary() and either ends in Failed or hands the database to opened(), where the
 * stores, services and frame are built on it. m_attempting keeps attempts from overlapping, and
 * Ready rules out further ones. On the way out the database is closed either by exitProgram(),
 * which awaits it and then asks for the close, or by closeDatabaseNow(), which blocks on a local
 * event loop.
 */
#include "shell/bootstrap_state.h"

#include "core/detached_task.h"
#include "library/database_playback_progress_store.h"
#include "library/media_library.h"
#include "shell/app_services.h"
#include "shell/vexa_player_app_state.h"

#include <QEventLoop>
#include <QTimer>

using namespace Qt::Literals::StringLiterals;

namespace vexa {

namespace {

// Writes through pointers to the caller's stack, so the caller must not return before done is set.
QCoro::Task<> closeThenQuit(VaultDatabase *database, bool *done, QEventLoop *loop)
{
    // A failed close still counts as done, or the waiting loop would never end.
    try {
        co_await database->close();
    } catch (...) {
    }
    *done = true;
    loop->quit();
}

} // namespace

QCoro::Task<std::unique_ptr<VaultDatabase>> openLibrary(
    SecureStore *secureStore, PreferenceStore *preferences, VaultDatabase::Options options)
{
    std::unique_ptr<VaultDatabase> database
        = co_await VaultDatabase::open(secureStore, std::move(options));
    // A catch handler may not contain co_await, so the exception is kept and the close is awaited
    // after the handler.
    std::exception_ptr failure;
    try {
        co_await database->migrateLegacy(preferences);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        co_await database->close();
        std::rethrow_exception(failure);
    }
    co_return database;
}

BootstrapState::BootstrapState(Dependencies dependencies, QObject *parent)
    : QObject(parent)
    , m_dependencies(std::move(dependencies))
{
}

BootstrapState::~BootstrapState()
{
    closeDatabaseNow();
    // The frame and the services point into the library, which goes next.
    delete m_app;
    // Left to ~QObject, these children would outlive the members they point into.
    delete m_services;
}

QString BootstrapState::loadingMessage() const
{
    return u"Kütüphane güvenli saklamaya hazırlanıyor"_s;
}

QString BootstrapState::failureMessage() const
{
    return u"Güvenli kütüphane açılamadı. Mevcut kayıtlar sıfırlanmadı. Uygulama verilerini "
           u"silmeden tekrar deneyin."_s;
}

void BootstrapState::start()
{
    retry();
}

void BootstrapState::retry()
{
    if (m_attempting || m_phase == Phase::Ready)
        return;
    m_attempting = true;
    Q_EMIT phaseChanged();
    runDetached(attempt());
}

QCoro::Task<> BootstrapState::attempt()
{
    // The object can be deleted while the open is awaited, so self is checked before any member is
    // touched again.
    QPointer<BootstrapState> self(this);
    std::unique_ptr<VaultDatabase> database;
    try {
        // The options are copied, not moved, so a retry finds them unchanged.
        database = co_await openLibrary(
            m_dependencies.secureStore, m_dependencies.preferences, m_dependencies.databaseOptions);
    } catch (const std::exception &) {
        database.reset();
    }
    if (!self) {
        // With no owner left, the open database is closed here before its pointer goes.
        if (database)
            co_await database->close();
        co_return;
    }
    m_attempting = false;
    if (!database) {
        m_phase = Phase::Failed;
        Q_EMIT phaseChanged();
        co_return;
    }
    opened(std::move(database));
}

void BootstrapState::opened(std::unique_ptr<VaultDatabase> database)
{
    m_database = std::move(database);
    m_library = std::make_unique<MediaLibrary>(m_database.get());
    m_progressStore = std::make_unique<DatabasePlaybackProgressStore>(m_database.get());
    m_services = new AppServices(
        AppServices::Dependencies{
            .database = m_database.get(),
            .library = m_library.get(),
            .progressStore = m_progressStore.get(),
            .preferences = m_dependencies.preferences,
            .secureStore = m_dependencies.secureStore,
            .hostSender = m_dependencies.hostSender,
            .requestClose = m_dependencies.requestClose,
            .parentalIterations = m_dependencies.parentalIterations,
        },
        this);
    m_app = new VexaPlayerAppState(
        VexaPlayerAppState::Dependencies{
            .library = m_library.get(),
            .progressStore = m_progressStore.get(),
            .services = m_services,
            .preferences = m_dependencies.preferences,
            .theme = m_dependencies.theme,
            .exit = [this] { exitProgram(); },
        },
        this);
    // Set last, so that listeners of this one signal find the frame and the services already made.
    m_phase = Phase::Ready;
    Q_EMIT phaseChanged();
}

void BootstrapState::exitProgram()
{
    if (m_leaving)
        return;
    m_leaving = true;
    runDetached(closeAndLeave());
}

QCoro::Task<> BootstrapState::closeAndLeave()
{
    QPointer<BootstrapState> self(this);
    if (m_database)
        co_await m_database->close();
    if (!self)
        co_return;
    if (m_dependencies.requestClose)
        m_dependencies.requestClose();
}

void BootstrapState::closeDatabaseNow()
{
    if (!m_database || m_database->isClosed())
        return;
    QEventLoop loop;
    bool done = false;
    runDetached(closeThenQuit(m_database.get(), &done, &loop));
    // The close may have finished inside runDetached(); exec() would then wait for a quit() that
    // has already passed.
    if (!done)
        loop.exec();
}

} // namespace vexa
