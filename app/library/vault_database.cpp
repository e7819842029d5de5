/*
 * Runs the database worker on a thread of its own and lets the interface thread await its
 * operations. open obtains the key, queues the host's start and waits for the handshake. After
 * that a request goes through send, which files a one-shot under a fresh id, queues the work to
 * the host and waits until onReply settles it. Results do not travel in the reply signal but in a
 * shared slot that the work fills. Closing, destruction and the end of the thread settle whatever
 * is pending, and releaseWorker cuts thread and host loose so that they can outlive the client.
 */
#include "library/vault_database.h"

#include "core/lifetime.h"
#include "platform/preference_store.h"
#include "platform/secure_store.h"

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
    // Any result but 1 means the buffer was not filled with random bytes, so no key may be made
    // from it.
    if (RAND_bytes(bytes, sizeof bytes) != 1)
        throw AppError(u"Güvenli anahtar saklanamadı."_s);
    const QString key = QString::fromLatin1(
        QByteArray(reinterpret_cast<const char *>(bytes), sizeof bytes).toHex());
    // A plain memset on an array about to go out of scope could be optimised away; this call is
    // not.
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
            // The client may have given up while the start was still queued or held in m_starting;
            // the file is then not opened at all.
            if (m_abandoned)
                throw VaultWorkerError("abandoned");
            m_worker.open(path, key);
            Q_EMIT started();
        } catch (...) {
            // Emitted before the loop is told to quit, so the client sees the failed start ahead
            // of the thread's finished signal.
            Q_EMIT startFailed();
            QThread::currentThread()->quit();
        }
    }

    // The name crosses threads as a bare pointer, so it must outlive the queued call; the callers
    // pass string literals.
    void handle(qint64 id, const char *name, const std::function<void(VaultDatabaseWorker &)> &work)
    {
        if (m_beforeRequest)
            m_beforeRequest(QString::fromLatin1(name));
        bool ok = false;
        try {
            // Requests already queued when the client let go may still be delivered. They are
            // answered with a failure without touching the worker.
            if (m_abandoned)
                throw VaultWorkerError("abandoned");
            work(m_worker);
            ok = true;
        } catch (...) {
            // The worker's own texts stay here; the client has its message.
        }
        Q_EMIT replied(id, ok);
    }

    // Closes the connection; the worker's loop ends after the reply.
    void close(qint64 id)
    {
        if (m_beforeRequest)
            m_beforeRequest(u"close"_s);
        m_worker.close();
        // The reply is posted before the loop quits. In the other order the finished signal could
        // arrive first and settle the close as if the worker had been lost.
        Q_EMIT replied(id, true);
        QThread::currentThread()->quit();
    }

    // Any thread: stop the running statement and serve nothing more.
    void abandon()
    {
        // The flag is set before the interrupt: otherwise the next queued request could start in
        // the gap after the interrupted statement had ended.
        m_abandoned = true;
        m_worker.interrupt();
    }

Q_SIGNALS:
    void started();
    void startFailed();
    void replied(qint64 id, bool ok);

private:
    VaultDatabaseWorker m_worker;
    std::function<void()> m_starting;
    std::function<void(const QString &)> m_beforeRequest;
    // Written by the releasing thread and read by the worker, hence atomic.
    std::atomic<bool> m_abandoned = false;
};

VaultDatabase::VaultDatabase(QString path, Options options)
    : m_path(std::move(path))
    , m_options(std::move(options))
{
    // Neither thread nor host gets a parent: a parent would delete them with the client although
    // the worker may still be running, and an object with a parent cannot be moved to another
    // thread.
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
        // Set before the callers are failed, so that one of them sending again is refused instead
        // of filing a request nobody will answer.
        m_closed = true;
        failPending();
    });
    // Started only after the host has been moved and the signals connected, so none is missed. The
    // handlers run on this object's thread, since the signals come from the other one.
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

    const QPointer<SecureStore> secure(secureStore);
    std::optional<QString> key
        = co_await alive(secure, kOpenFailedMessage).read(QStringView(kKeyEntry).toString());
    if (!key) {
        // A library without its key is never replaced by a new one.
        if (QFile::exists(path))
            throw AppError(u"Güvenli kayıt anahtarı bulunamadı. Veriler sıfırlanmadı."_s);
        const QString made = newDatabaseKey();
        std::optional<QString> readBack;
        // The key must be known to be stored before a file is encrypted with it; otherwise the
        // next start would find a file without a key and be refused above. An error in either call
        // leaves readBack empty, which differs from made and so ends in the same failure as a
        // wrong text.
        try {
            co_await alive(secure, kOpenFailedMessage)
                .write(QStringView(kKeyEntry).toString(), made);
            readBack = co_await alive(secure, kOpenFailedMessage)
                           .read(QStringView(kKeyEntry).toString());
        } catch (const AppError &) {
        }
        if (readBack != made)
            throw AppError(u"Güvenli anahtar saklanamadı."_s);
        key = made;
    }
    if (!isDatabaseKey(*key))
        throw AppError(u"Güvenli anahtar geçersiz."_s);

    // The constructor is private, so make_unique cannot reach it. From here on any exception
    // destroys the client, and its destructor lets the worker go.
    std::unique_ptr<VaultDatabase> database(new VaultDatabase(path, options));
    VaultWorkerHost *host = database->m_host;
    QMetaObject::invokeMethod(
        host, [host, path, key = *key] { host->start(path, key); }, Qt::QueuedConnection);
    // The result of the wait is not used. m_startState tells the cases apart afterwards: still 0
    // means that the limit passed with no answer.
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

QCoro::Task<> VaultDatabase::send(const char *name, Work work)
{
    if (m_closed || !m_host)
        throw AppError(kClosedMessage);
    const qint64 id = m_nextId++;
    const OneShot<std::optional<bool>> reply;
    // Filed before the request is queued, so that the reply finds its entry.
    m_pending.emplace(id, reply);
    {
        // The worker gets the request's only copy of its work, so that a
        // large import is also freed there, not on this thread.
        auto shared = std::make_shared<Work>(std::move(work));
        // The host is also the context of the queued call: the call runs on the host's thread and
        // is dropped if the host is deleted first.
        VaultWorkerHost *host = m_host;
        QMetaObject::invokeMethod(
            host, [host, id, name, shared] { host->handle(id, name, *shared); },
            Qt::QueuedConnection);
    }
    // The client may be destroyed during this wait, so nothing below may touch a member.
    const std::optional<bool> ok = co_await reply;
    if (!ok)
        throw AppError(kClosedMessage);
    if (!*ok)
        throw AppError(kRequestFailedMessage);
}

namespace {

// A free function that owns both parts, so it does not depend on the client while waiting. If
// sending fails, the first await throws and the empty slot is never read.
template <typename Result>
QCoro::Task<Result> answerOf(QCoro::Task<> sent, std::shared_ptr<std::optional<Result>> answer)
{
    co_await std::move(sent);
    co_return std::move(**answer);
}

} // namespace

// Not a coroutine: the work is built from the parameters before anything
// is awaited.
template <typename Result>
QCoro::Task<Result> VaultDatabase::request(
    const char *name, std::function<Result(VaultDatabaseWorker &)> op)
{
    // The answer is written on the worker thread before the reply is sent
    // and read here after it arrived, so the two never overlap.
    auto answer = std::make_shared<std::optional<Result>>();
    // The work and the waiting coroutine share the slot, so it stays valid whichever of them ends
    // first.
    Work work = [answer, op = std::move(op)](
                    VaultDatabaseWorker &worker) { answer->emplace(op(worker)); };
    return answerOf(send(name, std::move(work)), std::move(answer));
}

QCoro::Task<StoredCatalog> VaultDatabase::loadCatalog()
{
    return request<StoredCatalog>("load", [](VaultDatabaseWorker &w) { return w.loadCatalog(); });
}

QCoro::Task<std::vector<QByteArray>> VaultDatabase::sources()
{
    return request<std::vector<QByteArray>>(
        "sources", [](VaultDatabaseWorker &w) { return w.sources(); });
}

QCoro::Task<qint64> VaultDatabase::merge(MergeRequest request)
{
    // std::function may copy what it holds; behind a shared pointer such a copy costs a pointer
    // and not the whole import.
    auto shared = std::make_shared<const MergeRequest>(std::move(request));
    // The parameter hides the member template of the same name, hence the explicit this.
    return this->request<qint64>(
        "merge", [shared](VaultDatabaseWorker &w) { return w.merge(*shared); });
}

QCoro::Task<qint64> VaultDatabase::updateItems(EncodedItems items)
{
    auto shared = std::make_shared<const EncodedItems>(std::move(items));
    return request<qint64>(
        "updateItems", [shared](VaultDatabaseWorker &w) { return w.updateItems(*shared); });
}

QCoro::Task<> VaultDatabase::sourceEdit(SourceEdit edit)
{
    return send(
        "sourceEdit", [edit = std::move(edit)](VaultDatabaseWorker &w) { w.sourceEdit(edit); });
}

QCoro::Task<> VaultDatabase::sourceRemove(QString id)
{
    return send(
        "sourceRemove", [id = std::move(id)](VaultDatabaseWorker &w) { w.sourceRemove(id); });
}

QCoro::Task<std::vector<QByteArray>> VaultDatabase::progress()
{
    return request<std::vector<QByteArray>>(
        "progress", [](VaultDatabaseWorker &w) { return w.progress(); });
}

QCoro::Task<> VaultDatabase::saveProgress(PlaybackProgress position)
{
    return send("saveProgress",
        [position = std::move(position)](VaultDatabaseWorker &w) { w.saveProgress(position); });
}

QCoro::Task<> VaultDatabase::removeProgress(QString id)
{
    return send(
        "removeProgress", [id = std::move(id)](VaultDatabaseWorker &w) { w.removeProgress(id); });
}

QCoro::Task<std::vector<FlagRow>> VaultDatabase::flags()
{
    return request<std::vector<FlagRow>>("flags", [](VaultDatabaseWorker &w) { return w.flags(); });
}

QCoro::Task<> VaultDatabase::flag(QString id, FlagKind kind, bool value)
{
    return send("flag",
        [id = std::move(id), kind, value](VaultDatabaseWorker &w) { w.flag(id, kind, value); });
}

QCoro::Task<std::optional<QString>> VaultDatabase::setting(QString key)
{
    return request<std::optional<QString>>(
        "getSetting", [key = std::move(key)](VaultDatabaseWorker &w) { return w.setting(key); });
}

QCoro::Task<> VaultDatabase::setSetting(QString key, QString value)
{
    return send(
        "setSetting", [key = std::move(key), value = std::move(value)](VaultDatabaseWorker &w) {
            w.setSetting(key, value);
        });
}

QCoro::Task<bool> VaultDatabase::migrationVerified()
{
    return request<bool>(
        "migrationVerified", [](VaultDatabaseWorker &w) { return w.migrationVerified(); });
}

QCoro::Task<> VaultDatabase::migrateLegacy(PreferenceStore *preferences)
{
    // The client may go away while the move runs; the weak handle turns that into an error before
    // the second request.
    QPointer<VaultDatabase> self(this);
    const QPointer<PreferenceStore> prefs(preferences);
    LegacyLibrary legacy;
    // Both entries are read before anything is sent, so an unreadable one stops the move with
    // nothing changed. An absent entry simply stays empty.
    for (const auto &[key, text] : { std::pair{ kLegacyLibraryKey, &legacy.items },
             std::pair{ kLegacyProgressKey, &legacy.progress } }) {
        *text = prefs->string(key);
        // An old entry that does not read as text must not count as absent:
        // the move would then succeed and the entry be deleted unread.
        if (!*text && prefs->contains(key))
            throw AppError(u"Aktarım doğrulanamadı."_s);
    }
    Work moving = [legacy](VaultDatabaseWorker &w) { w.migrate(legacy); };
    // The order protects the old entries: a failed move, or a check that does not confirm it,
    // throws before the loop that removes them.
    co_await send("migrate", std::move(moving));
    const bool verified = co_await alive(self, kClosedMessage).migrationVerified();
    if (!verified)
        throw AppError(u"Aktarım doğrulanamadı."_s);
    for (const QString &key : { kLegacyLibraryKey, kLegacyProgressKey }) {
        PreferenceStore &store = alive(prefs, u"Eski kayıt temizlenemedi."_s);
        // A key that was never there counts as done; only an existing entry that cannot be removed
        // is an error.
        if (store.contains(key) && !store.remove(key))
            throw AppError(u"Eski kayıt temizlenemedi."_s);
    }
}

QCoro::Task<> VaultDatabase::close()
{
    if (m_closed)
        co_return;
    QPointer<VaultDatabase> self(this);
    bool closedCleanly = false;
    if (m_host) {
        // The close takes its place in the same queue, so requests sent earlier are served before
        // the connection closes.
        const qint64 id = m_nextId++;
        const OneShot<std::optional<bool>> reply;
        m_pending.emplace(id, reply);
        VaultWorkerHost *host = m_host;
        QMetaObject::invokeMethod(
            host, [host, id] { host->close(id); }, Qt::QueuedConnection);
        // A worker stuck in a statement is left behind after closeLimit.
        QTimer::singleShot(m_options.closeLimit, this, [reply] { reply.settle(std::nullopt); });
        // The timer is not stopped by a reply, and after a timeout the entry is still in m_pending
        // when failPending runs. A one-shot can therefore be settled twice, and OneShot has to
        // allow that.
        const std::optional<bool> answer = co_await reply;
        // A timeout and a lost worker both arrive without a value and count as not clean, which
        // skips the wait for the thread below.
        closedCleanly = answer.value_or(false);
        // The owner may have destroyed the client during the wait; its destructor has then done
        // the rest.
        if (!self)
            co_return;
    }
    // Requests sent while close was waiting still passed the check in send; those left unanswered
    // are settled now.
    m_closed = true;
    failPending();
    // Once the thread has ended, releaseWorker can delete it and the host at once rather than on a
    // later signal.
    if (closedCleanly && m_thread && !m_thread->isFinished()) {
        // The worker has closed the file and only has to leave its loop.
        co_await qCoro(m_thread).waitForFinished(m_options.closeLimit);
        if (!self)
            co_return;
    }
    releaseWorker();
}

void VaultDatabase::onReply(qint64 id, bool ok)
{
    const auto it = m_pending.find(id);
    // The entry may already have been settled by failPending, for example when a late reply
    // arrives during the last wait in close.
    if (it == m_pending.end())
        return;
    // Taken out of the map before it is settled, since the resumed caller may send again or
    // destroy the client.
    const OneShot<std::optional<bool>> reply = it->second;
    m_pending.erase(it);
    reply.settle(ok);
}

void VaultDatabase::failPending()
{
    // The map is emptied first and the loop runs over the removed entries, so requests filed by a
    // resumed caller cannot disturb it.
    for (auto &[id, reply] : std::exchange(m_pending, {}))
        reply.settle(std::nullopt);
}
void VaultDatabase::releaseWorker()
{
    // A second call does nothing, as when the destructor runs after close.
    if (!m_thread)
        return;
    QThread *thread = m_thread;
    VaultWorkerHost *host = m_host;
    m_thread = nullptr;
    m_host = nullptr;
    // Cuts only the connections to this client; the one made below has the thread object as its
    // receiver and stays.
    disconnect(thread, nullptr, this, nullptr);
    disconnect(host, nullptr, this, nullptr);
    // Interrupting comes first: a long statement would otherwise keep the worker from returning to
    // its loop and seeing the quit.
    host->abandon();
    thread->quit();
    // Both are deleted on this thread once the worker has ended, by
    // whichever of the two paths sees the end first; a stuck worker is never
    // waited for here. The host goes first: its thread no longer runs, and
    // deleting it closes the connection if the worker had not done so.
    auto claimed = std::make_shared<std::atomic<bool>>(false);
    // The thread object lives on the thread that created it, not on the one it runs, so this
    // queued handler deletes the host from outside the worker.
    connect(
        thread, &QThread::finished, thread,
        [thread, host, claimed] {
            if (!claimed->exchange(true)) {
                // finished is emitted shortly before the thread really ends; waiting covers that
                // last stretch.
                thread->wait();
                delete host;
                // The handler is running on behalf of this very object, so its deletion is put
                // off.
                thread->deleteLater();
            }
        },
        Qt::QueuedConnection);
    // If the thread ended before the connection was made, the handler never runs and the deletion
    // happens here. If it ended just after, both paths may be reached, and exchange gives false to
    // the first one only.
    if (thread->isFinished() && !claimed->exchange(true)) {
        thread->wait();
        delete host;
        delete thread;
    }
}

// The reference lasts no longer than the store, so callers resolve it right before a request and
// do not keep it across an await.
VaultDatabase &liveStore(const QPointer<VaultDatabase> &store)
{
    if (!store)
        throw AppError(kClosedMessage);
    return *store;
}

} // namespace vexa

#include "vault_database.moc"
