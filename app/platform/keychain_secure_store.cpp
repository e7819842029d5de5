/*
 * Reads, writes and removes operating-system credentials as coroutines over QtKeychain jobs. Each
 * entry operation creates a job, hands it to a release guard, waits for it in one shared helper
 * under the time limit, and then turns the job's error into a value, an absent entry or an
 * AppError. The outer store only forwards its calls to a chunking store, which in turn owns the
 * entry store.
 */
#include "platform/keychain_secure_store.h"

#include "core/app_error.h"

#include <QCoroSignal>

#include <qt6keychain/keychain.h>

using namespace Qt::StringLiterals;

namespace vexa {

namespace {

// Starts the job and waits for its end; the caller reads the job's result
// and then releases it with deleteLater. When the time limit passes first,
// the job is left to delete itself once it finishes and false is returned.
QCoro::Task<bool> finish(QKeychain::Job *job, std::chrono::milliseconds limit)
{
    // Jobs delete themselves after finishing by default; that would leave the caller reading
    // error() and the text from a destroyed object.
    job->setAutoDelete(false);
    job->setInsecureFallback(false);
    job->start();
    const auto done = co_await qCoro(job, &QKeychain::Job::finished, limit);
    if (!done) {
        // The job is still running here, so its deletion is tied to its own finished signal
        // instead of to the caller.
        QObject::connect(job, &QKeychain::Job::finished, job, &QObject::deleteLater);
        co_return false;
    }
    co_return true;
}

// Releases a finished job on every way out, including the throws after the wait. After a timeout
// finished stays false and the job is left alone, because finish() has already arranged its
// deletion.
struct JobRelease
{
    QKeychain::Job *job;
    bool finished = false;
    ~JobRelease()
    {
        if (finished)
            job->deleteLater();
    }
};

} // namespace

KeychainEntryStore::KeychainEntryStore(QString service, std::chrono::milliseconds timeLimit)
    : m_service(std::move(service))
    , m_timeLimit(timeLimit)
{
}

QCoro::Task<std::optional<QString>> KeychainEntryStore::read(QString key)
{
    auto *job = new QKeychain::ReadPasswordJob(m_service);
    job->setKey(key);
    JobRelease release{ job };
    release.finished = co_await finish(job, m_timeLimit);
    if (!release.finished)
        throw AppError(u"Güvenli depo okunamadı."_s);
    switch (job->error()) {
    case QKeychain::NoError:
        co_return job->textData();
    // An absent entry is an answer, not a failure; every other error throws.
    case QKeychain::EntryNotFound:
        co_return std::nullopt;
    default:
        throw AppError(u"Güvenli depo okunamadı."_s);
    }
}

QCoro::Task<> KeychainEntryStore::write(QString key, QString value)
{
    auto *job = new QKeychain::WritePasswordJob(m_service);
    job->setKey(key);
    job->setTextData(value);
    JobRelease release{ job };
    release.finished = co_await finish(job, m_timeLimit);
    if (!release.finished || job->error() != QKeychain::NoError)
        throw AppError(u"Güvenli depoya yazılamadı."_s);
}

QCoro::Task<> KeychainEntryStore::remove(QString key)
{
    auto *job = new QKeychain::DeletePasswordJob(m_service);
    job->setKey(key);
    JobRelease release{ job };
    release.finished = co_await finish(job, m_timeLimit);
    if (!release.finished)
        throw AppError(u"Güvenli depoya yazılamadı."_s);
    const QKeychain::Error error = job->error();
    // Removing an entry that is not there counts as success, so a repeated remove does not throw.
    if (error != QKeychain::NoError && error != QKeychain::EntryNotFound)
        throw AppError(u"Güvenli depoya yazılamadı."_s);
}

// The entry store is built with its default time limit, which applies to each single entry
// operation.
KeychainSecureStore::KeychainSecureStore(QString service, qsizetype maxEntryBytes)
    : m_store(std::make_unique<KeychainEntryStore>(std::move(service)), maxEntryBytes)
{
}

QCoro::Task<std::optional<QString>> KeychainSecureStore::read(QString key)
{
    return m_store.read(std::move(key));
}

QCoro::Task<> KeychainSecureStore::write(QString key, QString value)
{
    return m_store.write(std::move(key), std::move(value));
}

QCoro::Task<> KeychainSecureStore::remove(QString key)
{
    return m_store.remove(std::move(key));
}

} // namespace vexa
