/*
 * Keeps the artwork cache within its size limit while the folder is read and files are deleted on
 * the thread pool. setCacheDirectory() starts a count and expire() starts a trim when the limit is
 * reached; both send their result back through backOnItsThread() as a change to m_pending, which
 * the next expire() adds to the size Qt holds. The members are used on the cache's thread alone,
 * and pool work sees only copies and the shared m_alive flag.
 */
#include "catalog/artwork_disk_cache.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QThreadPool>

#include <algorithm>
#include <vector>

using namespace Qt::StringLiterals;

namespace vexa {
namespace {

struct CachedFile
{
    QDateTime born;
    QString path;
    qint64 size = 0;
};

// Only stored answers: Qt's half-written ones live in its "prepared" folder.
std::vector<CachedFile> storedFiles(const QString &folder)
{
    std::vector<CachedFile> files;
    QDirIterator dataFolders(folder, { u"data*"_s }, QDir::Dirs | QDir::NoDotAndDotDot);
    while (dataFolders.hasNext()) {
        QDirIterator it(
            dataFolders.next(), { u"*.d"_s }, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QFileInfo info = it.nextFileInfo();
            QDateTime born = info.fileTime(QFile::FileBirthTime);
            // Some file systems record no birth time; the change time then decides the order of
            // removal.
            if (!born.isValid())
                born = info.fileTime(QFile::FileMetadataChangeTime);
            files.push_back({ std::move(born), info.filePath(), info.size() });
        }
    }
    return files;
}

qint64 totalSize(const std::vector<CachedFile> &files)
{
    qint64 total = 0;
    for (const CachedFile &file : files)
        total += file.size;
    return total;
}

} // namespace

// Runs apply on the application's thread, so the cache must live there: apply changes members
// without a lock.
template <typename Apply>
void ArtworkDiskCache::backOnItsThread(QPointer<ArtworkDiskCache> self, Apply apply)
{
    // Posted to the application, which outlives the cache: the pointer is
    // only looked at back on the cache's own thread.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [self, apply = std::move(apply)] {
            if (self)
                apply(*self);
        },
        Qt::QueuedConnection);
}

ArtworkDiskCache::ArtworkDiskCache(QObject *parent)
    : QNetworkDiskCache(parent)
    , m_alive(std::make_shared<std::atomic_bool>(true))
{
}

// A running trim tests this flag before each file, so it stops early.
ArtworkDiskCache::~ArtworkDiskCache()
{
    *m_alive = false;
}

void ArtworkDiskCache::setCacheDirectory(const QString &folder)
{
    QNetworkDiskCache::setCacheDirectory(folder);
    // Holds trims back until the count of the new folder has arrived.
    m_counted = false;
    QPointer<ArtworkDiskCache> self(this);
    QThreadPool::globalInstance()->start([self, alive = m_alive, folder] {
        const qint64 found = totalSize(storedFiles(folder));
        if (*alive) {
            backOnItsThread(self, [found](ArtworkDiskCache &cache) {
                cache.m_counted = true;
                cache.m_pending += found;
            });
        }
    });
}

qint64 ArtworkDiskCache::expire()
{
    // Qt keeps the answer as its size and adds every file it stores after.
    // While that size is unknown, asking for it calls back here.
    if (m_asking)
        return 0;
    // The nested call must return before it reaches m_pending, or the amount would be taken there
    // and lost to this call.
    m_asking = true;
    qint64 size = m_answered ? QNetworkDiskCache::cacheSize() : 0;
    m_asking = false;
    m_answered = true;
    // Taken once and set to zero, because Qt keeps the returned size. A size of 600 with 150
    // removed by a trim gives 450; the lower bound covers a removal larger than the size known so
    // far.
    size = std::max<qint64>(0, size + std::exchange(m_pending, 0));
    // The trim aims below the limit so that the next store does not start another: a limit of 1000
    // gives a goal of 900. The size returned now still includes the files about to go.
    if (m_counted && !m_trimming && size >= maximumCacheSize())
        startTrim(maximumCacheSize() * 9 / 10);
    return size;
}

void ArtworkDiskCache::startTrim(qint64 goal)
{
    m_trimming = true;
    QPointer<ArtworkDiskCache> self(this);
    QThreadPool::globalInstance()->start([self, alive = m_alive, folder = cacheDirectory(), goal] {
        std::vector<CachedFile> files = storedFiles(folder);
        std::sort(files.begin(), files.end(),
            [](const CachedFile &a, const CachedFile &b) { return a.born < b.born; });
        qint64 left = totalSize(files);
        qint64 removed = 0;
        for (const CachedFile &file : files) {
            // Oldest first, until the total is below the goal. Ten files of 100 with a goal of 900
            // lose two, since 900 itself is not below it.
            if (left < goal || !*alive)
                break;
            // A file open for reading may refuse; it goes next time.
            if (QFile::remove(file.path)) {
                left -= file.size;
                removed += file.size;
            }
        }
        // Posted even when nothing was removed, or m_trimming would stay set and no trim would
        // start again.
        if (*alive) {
            backOnItsThread(self, [removed](ArtworkDiskCache &cache) {
                cache.m_trimming = false;
                cache.m_pending -= removed;
            });
        }
    });
}

} // namespace vexa
