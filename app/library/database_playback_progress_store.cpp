/*
 * Stores playback positions as records in the vault database and returns them newest first.
 * Completed items are filtered on loading as well as on saving, so a stored record that counts as
 * completed is still not listed.
 */
#include "library/database_playback_progress_store.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace vexa {

namespace {

constexpr std::chrono::seconds kShortestKept{ 10 };

} // namespace

DatabasePlaybackProgressStore::DatabasePlaybackProgressStore(VaultDatabase *database)
    : m_database(database)
{
}

QCoro::Task<> DatabasePlaybackProgressStore::save(PlaybackProgress progress)
{
    // The limit itself is kept: stopping at 10 seconds saves, while stopping at 9 erases even a
    // later position saved before.
    if (progress.isCompleted() || progress.position < kShortestKept) {
        co_await liveStore(m_database).removeProgress(progress.contentId);
        co_return;
    }
    co_await liveStore(m_database).saveProgress(std::move(progress));
}

QCoro::Task<> DatabasePlaybackProgressStore::remove(QString contentId)
{
    co_await liveStore(m_database).removeProgress(std::move(contentId));
}

QCoro::Task<QList<PlaybackProgress>> DatabasePlaybackProgressStore::loadAll()
{
    const std::vector<QByteArray> stored = co_await liveStore(m_database).progress();
    QList<PlaybackProgress> positions;
    positions.reserve(qsizetype(stored.size()));
    for (const QByteArray &record : stored) {
        PlaybackProgress progress = PlaybackProgress::fromJson(json::parse(record));
        if (!progress.isCompleted())
            positions.append(std::move(progress));
    }
    // Stable, so records with an equal updatedAt keep the order the database gave them.
    std::stable_sort(positions.begin(), positions.end(),
        [](const PlaybackProgress &a, const PlaybackProgress &b) {
            return a.updatedAt > b.updatedAt;
        });
    co_return positions;
}

} // namespace vexa
