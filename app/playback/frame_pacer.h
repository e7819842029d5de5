#pragma once

#include <QtGlobal>

#include <optional>
#include <vector>

namespace vexa {

// Several pictures in one window each ask for a frame when their own next
// picture is due, at times of their own, and every window frame composites
// all of them again. While more than one picture plays, a request is held
// for part of its picture's frame interval and drawn in one frame with
// every request that came meanwhile: still before the picture's next one,
// in far fewer window frames. A lone picture is drawn at once.
// Times are microseconds of one monotonic clock; a source is any key.
class FramePacer
{
public:
    using Source = const void *;

    // The sources to draw now (the asking one among them), or none while
    // this one is held.
    std::vector<Source> request(Source source, qint64 now);
    // When the held requests must be drawn.
    std::optional<qint64> deadline() const;
    // Every held source once the deadline has come, else none.
    std::vector<Source> due(qint64 now);
    void remove(Source source);

    // A request is held at most this share of its picture's interval.
    static constexpr double kLongestHold = 0.6;
    // A source that asked nothing for this long no longer counts as playing.
    static constexpr qint64 kIdle = 500'000;

private:
    struct Entry
    {
        Source source = nullptr;
        qint64 last = -1;
        qint64 interval = 0; // smoothed; 0 until two requests came
        std::optional<qint64> heldUntil;
    };

    Entry &entryOf(Source source);
    std::vector<Source> releaseWith(Source source);

    std::vector<Entry> m_entries;
};

} // namespace vexa
