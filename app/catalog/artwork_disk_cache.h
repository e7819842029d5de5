#pragma once

#include <QNetworkDiskCache>
#include <QPointer>

#include <atomic>
#include <memory>

namespace vexa {

// The artwork disk cache without its directory walks on the interface
// thread: Qt's cache learns its size by reading every file's details on its
// first store and again each time it is full, which takes a frame or more
// with thousands of posters. Here the size is learned and the oldest files
// are removed on the thread pool; until the first count arrives, only what
// this run stored counts toward the limit.
class ArtworkDiskCache : public QNetworkDiskCache
{
    Q_OBJECT

public:
    explicit ArtworkDiskCache(QObject *parent = nullptr);
    ~ArtworkDiskCache() override;

    // Starts counting what the folder already holds.
    void setCacheDirectory(const QString &folder);

    // True once the first count is in and no removal is running.
    bool settled() const { return m_counted && !m_trimming; }

protected:
    qint64 expire() override;

private:
    void startTrim(qint64 goal);
    // Runs apply on the cache's own thread, if the cache is still there.
    template <typename Apply>
    static void backOnItsThread(QPointer<ArtworkDiskCache> self, Apply apply);

    // Shared with pool work, so a cache destroyed meanwhile is never touched.
    std::shared_ptr<std::atomic_bool> m_alive;
    bool m_answered = false;
    bool m_asking = false;
    bool m_counted = false;
    bool m_trimming = false;
    // Found or removed by pool work; joins Qt's size at its next store.
    qint64 m_pending = 0;
};

} // namespace vexa
