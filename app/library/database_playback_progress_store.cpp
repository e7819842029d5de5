#include "library/database_playback_progress_store.h"

#include "library/vault_database.h"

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
    if (progress.isCompleted() || progress.position < kShortestKept) {
        co_await remove(progress.contentId);
        co_return;
    }
    Json args = Json::object();
    args["id"] = toStd(progress.contentId);
    args["value"] = progress.toJson();
    co_await m_database->call(u"saveProgress"_s, std::move(args));
}

QCoro::Task<> DatabasePlaybackProgressStore::remove(QString contentId)
{
    Json args = Json::object();
    args["id"] = toStd(contentId);
    co_await m_database->call(u"removeProgress"_s, std::move(args));
}

QCoro::Task<QList<PlaybackProgress>> DatabasePlaybackProgressStore::loadAll()
{
    const Json stored = co_await m_database->call(u"progress"_s);
    if (!stored.is_array())
        throw RecordFormatError(u"progress"_s);
    QList<PlaybackProgress> positions;
    positions.reserve(qsizetype(stored.size()));
    for (const Json &record : stored) {
        PlaybackProgress progress = PlaybackProgress::fromJson(record);
        if (!progress.isCompleted())
            positions.append(std::move(progress));
    }
    std::stable_sort(positions.begin(), positions.end(),
        [](const PlaybackProgress &a, const PlaybackProgress &b) {
            return a.updatedAt > b.updatedAt;
        });
    co_return positions;
}

} // namespace vexa
