#pragma once

#include "core/json.h"

#include <QDateTime>
#include <QString>

#include <chrono>

namespace vexa {

// The watch position of one item.
struct PlaybackProgress
{
    QString contentId;
    std::chrono::microseconds position{ 0 };
    std::chrono::microseconds duration{ 0 };
    QDateTime updatedAt; // the player's local clock at the save

    static PlaybackProgress fromJson(const Json &object);
    Json toJson() const;

    // 0 to 1, on whole milliseconds; 0 when the duration is under 1 ms.
    double ratio() const;
    // Watched to the end: at 95 %, or with at most 90 s left of at least 10 min.
    bool isCompleted() const;

    bool operator==(const PlaybackProgress &) const = default;
};

} // namespace vexa
