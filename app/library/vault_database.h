#pragma once

#include "core/app_error.h"
#include "core/json.h"
#include "core/one_shot.h"
#include "library/vault_database_worker.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>

#include <chrono>
#include <functional>
#include <map>
#include <memory>

class QThread;

namespace vexa {

class PreferenceStore;
class SecureStore;
class VaultWorkerHost;

// The handshake with the database worker did not come in time.
class VaultTimeoutError : public AppError
{
public:
    using AppError::AppError;
};

// The client of the encrypted library database. One worker thread owns the
// one connection for the whole run and answers requests one at a time in the
// order they were sent; replies are matched to their callers by request id.
// Lives on the interface thread. A failure is an AppError with the final
// message, never an empty answer.
class VaultDatabase final : public QObject
{
    Q_OBJECT

public:
    struct Options
    {
        // Folder of the library file; the application-support folder when empty.
        QString folder;
        std::chrono::milliseconds handshakeLimit = std::chrono::seconds(30);
        // How long close waits for the worker before leaving it behind.
        std::chrono::milliseconds closeLimit = std::chrono::seconds(10);
        // Gives merge its "updatedAt"; local time by default.
        VaultDatabaseWorker::Clock clock;
        // Runs on the worker thread before the file is opened; tests use it
        // to hold a worker back.
        std::function<void()> workerStarting;
        // Runs on the worker thread before each request with the request's
        // name ("merge", "flag", …).
        std::function<void(const QString &op)> beforeRequest;
    };

    static constexpr char16_t kFileName[] = u"vexa-library-v2.db";
    static constexpr char16_t kKeyEntry[] = u"vexa_database_key_v2";

    // Reads or makes the key and starts the worker. A secure store that goes
    // away during the call fails it.
    static QCoro::Task<std::unique_ptr<VaultDatabase>> open(
        SecureStore *secureStore, Options options);
    static QCoro::Task<std::unique_ptr<VaultDatabase>> open(SecureStore *secureStore);

    ~VaultDatabase() override;

    // One request each; the worker's operation of the same name says what
    // it does. A failed request changed nothing.
    QCoro::Task<StoredCatalog> loadCatalog();
    QCoro::Task<std::vector<QByteArray>> sources();
    QCoro::Task<qint64> merge(MergeRequest request);
    QCoro::Task<qint64> updateItems(EncodedItems items);
    QCoro::Task<> sourceEdit(SourceEdit edit);
    QCoro::Task<> sourceRemove(QString id);
    QCoro::Task<std::vector<QByteArray>> progress();
    QCoro::Task<> saveProgress(PlaybackProgress position);
    QCoro::Task<> removeProgress(QString id);
    QCoro::Task<std::vector<FlagRow>> flags();
    QCoro::Task<> flag(QString id, FlagKind kind, bool value);
    // The stored text, or none when the key has no row.
    QCoro::Task<std::optional<QString>> setting(QString key);
    QCoro::Task<> setSetting(QString key, QString value);
    QCoro::Task<bool> migrationVerified();

    // Moves the library of the old preference keys in once, verifies it and
    // then removes the old keys. A preference store that goes away during
    // the call fails it.
    QCoro::Task<> migrateLegacy(PreferenceStore *preferences);
    // Closes the connection and ends the worker; waits at most closeLimit.
    // Later calls fail with "Veritabanı kapalı."; a second close does nothing.
    QCoro::Task<> close();

    bool isClosed() const { return m_closed; }

Q_SIGNALS:
    // The worker answered its start, with the handshake or a failure.
    void workerSettled();

public:
    const QString &path() const { return m_path; }

private:
    VaultDatabase(QString path, Options options);

    using Work = std::function<void(VaultDatabaseWorker &)>;
    // Runs one operation on the worker; the answer travels inside the work.
    template <typename Result>
    QCoro::Task<Result> request(const char *name, std::function<Result(VaultDatabaseWorker &)> op);
    QCoro::Task<> send(const char *name, Work work);
    QCoro::Task<> sendClose();
    void onReply(qint64 id, bool ok);
    void failPending();
    // Lets the worker go without waiting on this thread: a running statement
    // is interrupted, the thread is asked to quit and deletes itself when it
    // has ended.
    void releaseWorker();

    QString m_path;
    Options m_options;
    QThread *m_thread = nullptr;
    VaultWorkerHost *m_host = nullptr;
    // Settled with true for a reply that carries an answer, false for a
    // failure, and with no reply at all when the worker has gone.
    std::map<qint64, OneShot<std::optional<bool>>> m_pending;
    qint64 m_nextId = 0;
    bool m_closed = false;
    int m_startState = 0; // 0 waiting, 1 ready, -1 failed
};

// The store behind a weak handle; "Veritabanı kapalı." when it has gone, so
// services that outlive their store fail like a closed one.
VaultDatabase &liveStore(const QPointer<VaultDatabase> &store);

} // namespace vexa
