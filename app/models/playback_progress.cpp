/*
 * Stores a watch position as JSON and judges how far an item has been watched. Times are held in
 * microseconds but written as whole milliseconds, so a round trip drops any smaller remainder.
 */
#include "models/playback_progress.h"

#include "models/library_source.h"

#include <algorithm>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace vexa {

PlaybackProgress PlaybackProgress::fromJson(const Json &object)
{
    json::requireObject(object, "progress");
    PlaybackProgress progress;
    progress.contentId = json::requiredString(object, "contentId");
    progress.position = json::requiredMillis(object, "positionMs");
    progress.duration = json::requiredMillis(object, "durationMs");
    const std::optional<QDateTime> updated
        = parseIsoDateTime(json::requiredString(object, "updatedAt"));
    // An unreadable date rejects the whole record, naming the key.
    if (!updated)
        throw RecordFormatError(u"updatedAt"_s);
    progress.updatedAt = *updated;
    return progress;
}

Json PlaybackProgress::toJson() const
{
    Json o = Json::object();
    o["contentId"] = toStd(contentId);
    o["positionMs"] = qint64(position.count() / 1000);
    o["durationMs"] = qint64(duration.count() / 1000);
    o["updatedAt"] = toStd(isoDateTime(updatedAt));
    return o;
}

double PlaybackProgress::ratio() const
{
    const qint64 durationMs = duration.count() / 1000;
    if (durationMs < 1)
        return 0;
    const double value = double(position.count() / 1000) / double(durationMs);
    // A position past the end still gives 1, and a negative one 0.
    return std::clamp(value, 0.0, 1.0);
}

bool PlaybackProgress::isCompleted() const
{
    if (duration <= 0us)
        return false;
    if (ratio() >= 0.95)
        return true;
    // Matters for items under 30 minutes: at 1110 s of 1200 s the ratio is only 0.925, yet 90 s
    // remain, so it counts.
    return duration >= 600s && duration - position <= 90s;
}

} // namespace vexa
