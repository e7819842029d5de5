/*
 * Lists, checks and reads files on an SMB share, with the library calls made off the caller's
 * thread. open() logs on and hands back a shared connection; later requests queue a job on the
 * connection's single worker and return a task that throws SmbError when the job's reply carries
 * an error code. Jobs share one Context, which holds the library handle and the credentials, and a
 * process-wide lock lets one job at a time into the library. Closing marks the Context, so jobs
 * still queued end with ECANCELED, and then frees the handle.
 */
#include "capture/smb_connection.h"

#include "core/detached_task.h"

#include <QCoroFuture>
#include <QCoroSignal>
#include <QFuture>
#include <QFutureWatcher>
#include <QThreadPool>
#include <QUrl>
#include <QtConcurrent>

#include <libsmbclient.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>

using namespace Qt::StringLiterals;

namespace vexa {

struct SmbConnection::Context
{
    SMBCCTX *smb = nullptr;
    QByteArray share; // "smb://host/share"
    QByteArray user;
    QByteArray password;
    // Atomic because the caller sets it while the worker may be inside a library call; taking the
    // library lock for it would block the caller until that call returns.
    std::atomic<bool> closed{ false };

    ~Context() { wipe(); }

    void wipe()
    {
        password.fill('\0');
        password.clear();
    }
};

namespace {

template <typename T> struct Reply
{
    T value{};
    int error = 0;
};

constexpr unsigned kReparsePoint = 0x400;

// The client library keeps process-wide state that is not safe for threads
// (this build has no thread support), and each connection has a worker of
// its own: one call of the library runs at a time, whichever connection.
std::mutex &libraryLock()
{
    static std::mutex lock;
    return lock;
}

void authenticate(SMBCCTX *smb, const char *, const char *, char *workgroup, int workgroupLength,
    char *user, int userLength, char *password, int passwordLength)
{
    auto *context = static_cast<SmbConnection::Context *>(smbc_getOptionUserData(smb));
    if (!context)
        return;
    auto copy = [](char *target, int capacity, const QByteArray &value) {
        if (capacity <= 0)
            return;
        // One byte stays reserved for the terminator: with a capacity of 4, "admin" becomes "adm"
        // and a zero byte.
        const int count = std::min<int>(capacity - 1, int(value.size()));
        std::memcpy(target, value.constData(), size_t(count));
        target[count] = '\0';
    };
    copy(user, userLength, context->user);
    copy(password, passwordLength, context->password);
    // The server's own workgroup is taken as it is.
    copy(workgroup, workgroupLength, QByteArray());
}

QString messageFor(int code)
{
    switch (code) {
    case EACCES:
    case EPERM:
        return u"SMB oturumu açılamadı. Kullanıcı adı veya parola kabul edilmedi."_s;
    case ENOENT:
    case ENODEV:
        return u"SMB paylaşımı veya yolu bulunamadı."_s;
    case ENOTDIR:
        return u"SMB yolu bir klasör değil."_s;
    case ETIMEDOUT:
        return u"SMB sunucusu zamanında yanıt vermedi."_s;
    case ECONNREFUSED:
    case EHOSTUNREACH:
    case ENETUNREACH:
    case EHOSTDOWN:
        return u"SMB sunucusuna ulaşılamadı."_s;
    case ECANCELED:
        return u"SMB bağlantısı kapatıldı."_s;
    case EINVAL:
        return u"SMB yolu geçersiz."_s;
    default:
        return u"SMB isteği tamamlanamadı."_s;
    }
}

[[noreturn]] void fail(int code)
{
    if (code == ETIMEDOUT)
        throw SmbTimeoutError(messageFor(code), code);
    throw SmbError(messageFor(code), code);
}

// Errors after which the client makes a new connection on the next call.
bool isBrokenConnection(int code)
{
    // EIO is also what the jobs report when the library fails without setting errno, so such a
    // failure is retried too. ETIMEDOUT is absent: repeating a timed-out call could double the
    // wait.
    return code == ECONNRESET || code == EPIPE || code == ENOTCONN || code == ECONNABORTED
        || code == EIO || code == EBADF;
}

// Encodes each part on its own, so slashes stay separators while a # or % in a name is not read as
// URL syntax. "/films//a b.mkv" gives the share address plus "/films/a%20b.mkv"; an empty path
// gives the share address plus "/".
QByteArray urlFor(const SmbConnection::Context &context, const QString &path)
{
    QByteArray url = context.share;
    const QStringList parts = path.split(u'/', Qt::SkipEmptyParts);
    for (const QString &part : parts)
        url += '/' + QUrl::toPercentEncoding(part);
    if (parts.isEmpty())
        url += '/';
    return url;
}

// Runs a call on the worker; a call broken by a lost connection is sent once
// more after the client has dropped its cached connection.
template <typename T>
QFuture<Reply<T>> submit(QThreadPool *pool, SmbConnection::Context *context,
    std::function<Reply<T>(SmbConnection::Context &)> call)
{
    // The job keeps a bare Context pointer. That holds because the Context is released only after
    // the free job, queued behind this one on the same thread, has run.
    return QtConcurrent::run(pool, [context, call = std::move(call)]() {
        const std::lock_guard<std::mutex> locked(libraryLock());
        if (context->closed || !context->smb)
            return Reply<T>{ {}, ECANCELED };
        Reply<T> reply = call(*context);
        // The call is repeated from its start, so readOn() opens and seeks again instead of
        // appending to a partial result. A connection closed meanwhile gets no second attempt.
        if (isBrokenConnection(reply.error) && !context->closed) {
            smbc_getFunctionPurgeCachedServers(context->smb)(context->smb);
            reply = call(*context);
        }
        return reply;
    });
}

Reply<bool> connectOn(SmbConnection::Context &context, quint16 port, int timeoutMs)
{
    const std::lock_guard<std::mutex> locked(libraryLock());
    SMBCCTX *smb = smbc_new_context();
    if (!smb)
        return { false, ENOMEM };
    smbc_setOptionUserData(smb, &context);
    smbc_setFunctionAuthDataWithContext(smb, authenticate);
    // SMB3 is both the minimum and the maximum, and encryption is required, so a server that
    // offers less fails the log-on instead of getting a weaker connection.
    smbc_setOptionProtocols(smb, "SMB3", "SMB3");
    smbc_setOptionSmbEncryptionLevel(smb, SMBC_ENCRYPTLEVEL_REQUIRE);
    smbc_setOptionNoAutoAnonymousLogin(smb, true);
    smbc_setOptionUseKerberos(smb, false);
    smbc_setOptionFallbackAfterKerberos(smb, true);
    smbc_setOptionUseCCache(smb, false);
    smbc_setTimeout(smb, timeoutMs);
    if (port != 0)
        smbc_setPort(smb, port);
    if (!smbc_init_context(smb)) {
        const int error = errno ? errno : EINVAL;
        smbc_free_context(smb, 1);
        return { false, error };
    }
    // From here the Context owns the handle: a failed opendir returns without freeing it and
    // leaves that to freeOn().
    context.smb = smb;
    errno = 0;
    // Setting up the context contacts no server. Opening the share's root does, so refused
    // credentials or a missing share show up in open() and not at the first listing.
    SMBCFILE *dir = smbc_getFunctionOpendir(smb)(smb, urlFor(context, QString()).constData());
    if (!dir)
        return { false, errno ? errno : EIO };
    smbc_getFunctionClosedir(smb)(smb, dir);
    return { true, 0 };
}

Reply<QList<SmbEntry>> listOn(SmbConnection::Context &context, const QString &path)
{
    SMBCCTX *smb = context.smb;
    // Cleared so that a value left by an earlier call is not taken for this one's cause.
    errno = 0;
    SMBCFILE *dir = smbc_getFunctionOpendir(smb)(smb, urlFor(context, path).constData());
    if (!dir)
        return { {}, errno ? errno : EIO };
    QList<SmbEntry> entries;
    struct stat st;
    auto readdirplus2 = smbc_getFunctionReaddirPlus2(smb);
    while (const libsmb_file_info *info = readdirplus2(smb, dir, &st)) {
        const QString name = QString::fromUtf8(info->name);
        if (name == u"."_s || name == u".."_s)
            continue;
        SmbEntry entry;
        entry.name = name;
        entry.size = qint64(info->size);
        // Tested before the directory check, since a reparse point can be a directory too: attrs
        // 0x410 masked with 0x400 is not zero, so the entry is listed as Link even when its mode
        // says directory.
        if (info->attrs & kReparsePoint)
            entry.type = SmbEntry::Type::Link;
        else if (S_ISDIR(st.st_mode))
            entry.type = SmbEntry::Type::Directory;
        else
            entry.type = SmbEntry::Type::File;
        entries.append(entry);
    }
    smbc_getFunctionClosedir(smb)(smb, dir);
    return { entries, 0 };
}

Reply<SmbFileStatus> statusOn(SmbConnection::Context &context, const QString &path)
{
    SMBCCTX *smb = context.smb;
    struct stat st;
    errno = 0;
    if (smbc_getFunctionStat(smb)(smb, urlFor(context, path).constData(), &st) < 0)
        return { {}, errno ? errno : EIO };
    return { { .isFile = S_ISREG(st.st_mode),
                 .isDirectory = S_ISDIR(st.st_mode),
                 .size = qint64(st.st_size) },
        0 };
}

Reply<QByteArray> readOn(
    SmbConnection::Context &context, const QString &path, qint64 offset, qint64 length)
{
    SMBCCTX *smb = context.smb;
    errno = 0;
    SMBCFILE *file = smbc_getFunctionOpen(smb)(smb, urlFor(context, path).constData(), O_RDONLY, 0);
    if (!file)
        return { {}, errno ? errno : EIO };
    Reply<QByteArray> reply;
    if (smbc_getFunctionLseek(smb)(smb, file, off_t(offset), SEEK_SET) < 0) {
        reply.error = errno ? errno : EIO;
    } else {
        // Sized for the full request, then cut to what arrived: asking for 100000 bytes with 30000
        // left in the file returns 30000, and starting at the end returns an empty array.
        reply.value.resize(length);
        qint64 filled = 0;
        while (filled < length) {
            const ssize_t count = smbc_getFunctionRead(smb)(
                smb, file, reply.value.data() + filled, size_t(length - filled));
            if (count < 0) {
                reply.error = errno ? errno : EIO;
                break;
            }
            if (count == 0)
                break;
            filled += count;
        }
        reply.value.truncate(filled);
    }
    smbc_getFunctionClose(smb)(smb, file);
    return reply;
}

Reply<bool> freeOn(SmbConnection::Context *context)
{
    const std::lock_guard<std::mutex> locked(libraryLock());
    // Null when the context could not be set up, or when the destructor queues a second free while
    // close() is still waiting.
    if (context->smb) {
        smbc_free_context(context->smb, 1);
        context->smb = nullptr;
    }
    context->wipe();
    return { true, 0 };
}

QFuture<Reply<bool>> startConnect(
    QThreadPool *pool, SmbConnection::Context *context, quint16 port, int timeoutMs)
{
    return QtConcurrent::run(pool, connectOn, std::ref(*context), port, timeoutMs);
}

QFuture<Reply<bool>> startFree(QThreadPool *pool, SmbConnection::Context *context)
{
    return QtConcurrent::run(pool, freeOn, context);
}

QCoro::Task<> closeLater(std::shared_ptr<SmbConnection> connection)
{
    co_await connection->close();
}

void closeDetached(std::shared_ptr<SmbConnection> connection)
{
    runDetached(closeLater(std::move(connection)));
}

// A coroutine, so the error reaches the caller when the task is awaited, like one from the worker.
// The co_return is never reached, but it is what makes this a coroutine.
template <typename T> QCoro::Task<T> failed(int code)
{
    fail(code);
    co_return T{};
}

template <typename T> QCoro::Task<T> result(QFuture<Reply<T>> future)
{
    const Reply<T> reply = co_await future;
    if (reply.error)
        fail(reply.error);
    co_return reply.value;
}

} // namespace

SmbError::SmbError(QString message, int code)
    : AppError(std::move(message))
    , m_code(code)
{
}

SmbConnection::SmbConnection()
    : m_pool(std::make_unique<QThreadPool>())
    , m_context(std::make_unique<Context>())
{
    // One thread that never expires runs the jobs in the order they were queued, which closing
    // relies on to free the handle last.
    m_pool->setMaxThreadCount(1);
    m_pool->setExpiryTimeout(-1);
}

SmbConnection::~SmbConnection()
{
    // Null after a completed close(). Otherwise this blocks until the running call and the free
    // job are done, since both use the Context about to be destroyed.
    if (m_context) {
        m_context->closed = true;
        startFree(m_pool.get(), m_context.get());
        m_pool->waitForDone();
    }
}

QCoro::Task<std::shared_ptr<SmbConnection>> SmbConnection::open(
    QString host, QString share, QString user, QString password, SmbConnectionOptions options)
{
    std::shared_ptr<SmbConnection> connection(new SmbConnection());
    Context *context = connection->m_context.get();
    context->share
        = "smb://" + QUrl::toPercentEncoding(host) + '/' + QUrl::toPercentEncoding(share);
    context->user = user.toUtf8();
    context->password = password.toUtf8();
    password.fill(u'\0');
    // The watcher reports through the event loop, so even a connect that finishes at once cannot
    // signal before the wait below has started.
    QFutureWatcher<Reply<bool>> watcher;
    watcher.setFuture(startConnect(
        connection->m_pool.get(), context, options.port, int(options.timeout.count())));
    // Each request of the client has the limit; the whole log-on has it too.
    const auto finished = co_await qCoro(&watcher, &QFutureWatcherBase::finished, options.timeout);
    // The detached close holds a reference until the worker is done. Dropping the last one here
    // would run the destructor, which blocks this thread for as long as the connect hangs.
    if (!finished) {
        // The call still runs on the worker; the connection closes after it.
        closeDetached(connection);
        fail(ETIMEDOUT);
    }
    const Reply<bool> reply = watcher.result();
    if (reply.error) {
        co_await connection->close();
        fail(reply.error);
    }
    co_return connection;
}

QCoro::Task<QList<SmbEntry>> SmbConnection::list(QString path)
{
    if (m_closed || path.contains(QChar(u'\0')))
        return failed<QList<SmbEntry>>(m_closed ? ECANCELED : EINVAL);
    return result(submit<QList<SmbEntry>>(
        m_pool.get(), m_context.get(), [path](Context &context) { return listOn(context, path); }));
}

QCoro::Task<SmbFileStatus> SmbConnection::status(QString path)
{
    if (m_closed || path.contains(QChar(u'\0')))
        return failed<SmbFileStatus>(m_closed ? ECANCELED : EINVAL);
    return result(submit<SmbFileStatus>(m_pool.get(), m_context.get(),
        [path](Context &context) { return statusOn(context, path); }));
}

QCoro::Task<QByteArray> SmbConnection::read(QString path, qint64 offset, qint64 length)
{
    if (m_closed || path.contains(QChar(u'\0')))
        return failed<QByteArray>(m_closed ? ECANCELED : EINVAL);
    return result(
        submit<QByteArray>(m_pool.get(), m_context.get(), [path, offset, length](Context &context) {
            return readOn(context, path, offset, length);
        }));
}

QCoro::Task<> SmbConnection::close()
{
    if (m_closed)
        co_return;
    // m_closed turns new requests away, while the Context's flag ends those already queued; a call
    // in progress still runs to its end.
    m_closed = true;
    m_context->closed = true;
    // The connection may be destroyed during the wait; its destructor then does the cleanup, and
    // m_context must not be touched here.
    QPointer<SmbConnection> self(this);
    co_await startFree(m_pool.get(), m_context.get());
    if (self)
        m_context.reset();
}

} // namespace vexa
