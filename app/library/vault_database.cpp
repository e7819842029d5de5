#include "library/vault_database.h"

#include "platform/preference_store.h"
#include "platform/secure_store.h"

#include <QCoroFuture>
#include <QCoroSignal>
#include <QCoroThread>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>

#include <openssl/rand.h>

#include <atomic>

using namespace Qt::StringLiterals;

namespace vexa {

namespace {

const QString kClosedMessage = u"Veritabanı kapalı."_s;
const QString kRequestFailedMessage = u"Kayıt işlemi tamamlanamadı. Önceki kayıt korundu."_s;
const QString kOpenFailedMessage = u"Şifreli veritabanı açılamadı. Mevcut kayıtlar korunuyor."_s;

const QString kLegacyLibraryKey = u"media_library_v1"_s;
const QString kLegacyProgressKey = u"playback_progress_v1"_s;

// 32 bytes of the operating system's secure random generator, as 64
// lower-case hexadecimal digits in generation order.
QString newDatabaseKey()
{
    unsigned char bytes[32];
    if (RAND_bytes(bytes, sizeof bytes) != 1)
        throw AppError(u"Güvenli anahtar saklanamadı."_s);
    const QString key = QString::fromLatin1(
        QByteArray(reinterpret_cast<const char *>(bytes), sizeof bytes).toHex());
    OPENSSL_cleanse(bytes, sizeof bytes);
    return key;
}

} // namespace

struct VaultReply
{
    bool ok = false;
    Json value;
    StoredCatalog catalog;
};

// Lives on the worker thread and owns the worker, and so the connection.
class VaultWorkerHost final : public QObject
{
    Q_OBJECT

public:
    VaultWorkerHost(VaultDatabaseWorker::Clock clock, std::function<void()> starting,
        std::function<void(const QString &)> beforeRequest)
        : m_worker(std::move(clock))
        , m_starting(std::move(starting))
        , m_beforeRequest(std::move(beforeRequest))
    {
    }

    void start(const QString &path, const QString &key)
    {
        if (m_starting)
            m_starting();
        try {
            if (m_abandoned)
                throw VaultWorkerError("abandoned");
            m_worker.open(path, key);
            Q_EMIT started();
        } catch (...) {
            Q_EMIT startFailed();
            QThread::currentThread()->quit();
        }
    }

    void handle(qint64 id, const QString &op, const Json &args, bool rows)
    {
        auto reply = std::make_shared<VaultReply>();
        if (m_beforeRequest)
            m_beforeRequest(op);
        try {
            if (m_abandoned)
                throw VaultWorkerError("abandoned");
            if (rows)
                reply->catalog = m_worker.loadCatalog();
            else
                reply->value = m_worker.run(op, args);
            reply->ok = true;
        } catch (...) {
            // The worker's own texts stay here; the client has its message.
        }
        Q_EMIT replied(id, std::move(reply));
        if (op == u"close")
            QThread::currentThread()->quit();
    }

    // Any thread: stop the running statement and serve nothing more.
    void abandon()
    {
        m_abandoned = true;
        m_worker.interrupt();
    }

Q_SIGNALS:
    void started();
    void startFailed();
    void replied(qint64 id, std::shared_ptr<vexa::VaultReply> reply);

private:
    VaultDatabaseWorker m_worker;
    std::function<void()> m_starting;
    std::function<void(const QString &)> m_beforeRequest;
    std::atomic<bool> m_abandoned = false;
};

VaultDatabase::VaultDatabase(QString path, Options options)
    : m_path(std::move(path))
    , m_options(std::move(options))
{
    m_thread = new QThread;
    m_thread->setObjectName(u"vexa-database"_s);
    m_host
        = new VaultWorkerHost(m_options.clock, m_options.workerStarting, m_options.beforeRequest);
    m_host->moveToThread(m_thread);
    connect(m_host, &VaultWorkerHost::replied, this, &VaultDatabase::onReply);
    connect(m_host, &VaultWorkerHost::started, this, [this] {
        if (m_startState == 0)
            m_startState = 1;
        Q_EMIT workerSettled();
    });
    connect(m_host, &VaultWorkerHost::startFailed, this, [this] {
        // A start failure after the handshake cannot happen; it is ignored.
        if (m_startState == 0)
            m_startState = -1;
        Q_EMIT workerSettled();
    });
    // Whatever ends the worker, nobody waits for a reply that cannot come.
    connect(m_thread, &QThread::finished, this, [this] {
        m_closed = true;
        failPending();
    });
    m_thread->start();
}

VaultDatabase::~VaultDatabase()
{
    m_closed = true;
    failPending();
    releaseWorker();
}

QCoro::Task<std::unique_ptr<VaultDatabase>> VaultDatabase::open(SecureStore *secureStore)
{
    return open(secureStore, Options{});
}

QCoro::Task<std::unique_ptr<VaultDatabase>> VaultDatabase::open(
    SecureStore *secureStore, Options options)
{
    QString folder = options.folder;
    if (folder.isEmpty())
        folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (folder.isEmpty() || !QDir().mkpath(folder))
        throw AppError(kOpenFailedMessage);
    const QString path = QDir(folder).filePath(QStringView(kFileName).toString());

    std::optional<QString> key = co_await secureStore->read(QStringView(kKeyEntry).toString());
    if (!key) {
        // A library without its key is never replaced by a new one.
        if (QFile::exists(path))
            throw AppError(u"Güvenli kayıt anahtarı bulunamadı. Veriler sıfırlanmadı."_s);
        const QString made = newDatabaseKey();
        std::optional<QString> readBack;
        try {
            co_await secureStore->write(QStringView(kKeyEntry).toString(), made);
            readBack = co_await secureStore->read(QStringView(kKeyEntry).toString());
        } catch (const AppError &) {
        }
        if (readBack != made)
            throw AppError(u"Güvenli anahtar saklanamadı."_s);
        key = made;
    }
    if (!isDatabaseKey(*key))
        throw AppError(u"Güvenli anahtar geçersiz."_s);

    std::unique_ptr<VaultDatabase> database(new VaultDatabase(path, options));
    VaultWorkerHost *host = database->m_host;
    QMetaObject::invokeMethod(
        host, [host, path, key = *key] { host->start(path, key); }, Qt::QueuedConnection);
    if (database->m_startState == 0)
        co_await qCoro(database.get(), &VaultDatabase::workerSettled, options.handshakeLimit);
    switch (database->m_startState) {
    case 1:
        co_return database;
    case -1:
        throw AppError(kOpenFailedMessage);
    default:
        throw VaultTimeoutError(kOpenFailedMessage);
    }
}

QCoro::Task<std::shared_ptr<VaultReply>> VaultDatabase::send(QString op, Json args, bool rows)
{
    if (m_closed || !m_host)
        throw AppError(kClosedMessage);
    const qint64 id = m_nextId++;
    QPromise<std::shared_ptr<VaultReply>> promise;
    promise.start();
    QFuture<std::shared_ptr<VaultReply>> future = promise.future();
    m_pending.emplace(id, std::move(promise));
    // The worker gets the request's only copy of its arguments.
    auto shared = std::make_shared<Json>(std::move(args));
    VaultWorkerHost *host = m_host;
    QMetaObject::invokeMethod(
        host, [host, id, op, shared, rows] { host->handle(id, op, *shared, rows); },
        Qt::QueuedConnection);
    if (op == u"close") {
        QTimer::singleShot(m_options.closeLimit, this, [this, id] {
            auto it = m_pending.find(id);
            if (it == m_pending.end())
                return;
            it->second.addResult(std::shared_ptr<VaultReply>());
            it->second.finish();
            m_pending.erase(it);
        });
    }
    co_return co_await future;
}

QCoro::Task<Json> VaultDatabase::call(QString op, Json args)
{
    const std::shared_ptr<VaultReply> reply = co_await send(std::move(op), std::move(args), false);
    if (!reply)
        throw AppError(kClosedMessage);
    if (!reply->ok)
        throw AppError(kRequestFailedMessage);
    co_return std::move(reply->value);
}

QCoro::Task<StoredCatalog> VaultDatabase::loadCatalog()
{
    const std::shared_ptr<VaultReply> reply = co_await send(u"load"_s, Json::object(), true);
    if (!reply)
        throw AppError(kClosedMessage);
    if (!reply->ok)
        throw AppError(kRequestFailedMessage);
    co_return std::move(reply->catalog);
}

QCoro::Task<> VaultDatabase::migrateLegacy(PreferenceStore *preferences)
{
    QPointer<VaultDatabase> self(this);
    Json args = Json::object();
    for (const auto &[key, name] :
        { std::pair{ kLegacyLibraryKey, "items" }, std::pair{ kLegacyProgressKey, "progress" } }) {
        const std::optional<QString> text = preferences->string(key);
        // An old entry that does not read as text must not count as absent:
        // the move would then succeed and the entry be deleted unread.
        if (!text && preferences->contains(key))
            throw AppError(u"Aktarım doğrulanamadı."_s);
        args[name] = text ? Json(toStd(*text)) : Json();
    }
    co_await call(u"migrate"_s, std::move(args));
    if (!self)
        throw AppError(kClosedMessage);
    const Json verified = co_await call(u"migrationVerified"_s);
    if (!verified.is_boolean() || !verified.get<bool>())
        throw AppError(u"Aktarım doğrulanamadı."_s);
    for (const QString &key : { kLegacyLibraryKey, kLegacyProgressKey }) {
        if (preferences->contains(key) && !preferences->remove(key))
            throw AppError(u"Eski kayıt temizlenemedi."_s);
    }
}

QCoro::Task<> VaultDatabase::close()
{
    if (m_closed)
        co_return;
    QPointer<VaultDatabase> self(this);
    std::shared_ptr<VaultReply> reply;
    try {
        reply = co_await send(u"close"_s, Json::object(), false);
    } catch (const AppError &) {
    }
    if (!self)
        co_return;
    m_closed = true;
    failPending();
    if (reply && reply->ok && m_thread && !m_thread->isFinished()) {
        // The worker has closed the file and only has to leave its loop.
        co_await qCoro(m_thread).waitForFinished(m_options.closeLimit);
        if (!self)
            co_return;
    }
    releaseWorker();
}

void VaultDatabase::onReply(qint64 id, std::shared_ptr<VaultReply> reply)
{
    const auto it = m_pending.find(id);
    if (it == m_pending.end())
        return;
    it->second.addResult(std::move(reply));
    it->second.finish();
    m_pending.erase(it);
}

void VaultDatabase::failPending()
{
    auto pending = std::move(m_pending);
    m_pending.clear();
    for (auto &[id, promise] : pending) {
        promise.addResult(std::shared_ptr<VaultReply>());
        promise.finish();
    }
}

void VaultDatabase::releaseWorker()
{
    if (!m_thread)
        return;
    QThread *thread = m_thread;
    VaultWorkerHost *host = m_host;
    m_thread = nullptr;
    m_host = nullptr;
    disconnect(thread, nullptr, this, nullptr);
    disconnect(host, nullptr, this, nullptr);
    host->abandon();
    thread->quit();
    // Both are deleted on this thread once the worker has ended, by
    // whichever of the two paths sees the end first; a stuck worker is never
    // waited for here. The host goes first: its thread no longer runs, and
    // deleting it closes the connection if the worker had not done so.
    auto claimed = std::make_shared<std::atomic<bool>>(false);
    connect(
        thread, &QThread::finished, thread,
        [thread, host, claimed] {
            if (!claimed->exchange(true)) {
                thread->wait();
                delete host;
                thread->deleteLater();
            }
        },
        Qt::QueuedConnection);
    if (thread->isFinished() && !claimed->exchange(true)) {
        thread->wait();
        delete host;
        delete thread;
    }
}

VaultDatabase &liveStore(const QPointer<VaultDatabase> &store)
{
    if (!store)
        throw AppError(kClosedMessage);
    return *store;
}

} // namespace vexa

#include "vault_database.moc"
