/*
 * Groups the frame requests of several playing pictures so that one window frame can serve them
 * together. A request updates its source's smoothed interval, then is either held until a deadline
 * or drawn at once with all that waits. The caller draws the returned sources and calls due() when
 * deadline() has come.
 */
#include "playback/frame_pacer.h"

#include <algorithm>

namespace vexa {

// Adding an entry can move the others, so references from earlier calls do not stay valid.
FramePacer::Entry &FramePacer::entryOf(Source source)
{
    const auto found = std::find_if(m_entries.begin(), m_entries.end(),
        [source](const Entry &entry) { return entry.source == source; });
    if (found != m_entries.end())
        return *found;
    m_entries.push_back(Entry{ source });
    return m_entries.back();
}

// Takes every held source plus the given one and clears all holds, so no source is returned again
// for the same request.
std::vector<FramePacer::Source> FramePacer::releaseWith(Source source)
{
    std::vector<Source> drawn;
    for (Entry &entry : m_entries) {
        if (entry.heldUntil || entry.source == source)
            drawn.push_back(entry.source);
        entry.heldUntil.reset();
    }
    return drawn;
}

std::vector<FramePacer::Source> FramePacer::request(Source source, qint64 now)
{
    Entry &entry = entryOf(source);
    if (entry.last >= 0) {
        const qint64 gap = now - entry.last;
        // Long pauses and repeated times are left out of the average. With an interval of 40,000
        // and a gap of 20,000 the new interval is 35,000.
        if (gap > 0 && gap < kIdle)
            entry.interval = entry.interval > 0 ? (entry.interval * 3 + gap) / 4 : gap;
    }
    entry.last = now;
    if (entry.heldUntil)
        return {}; // drawn with the frame it already waits for
    // The asking source counts too, since its time was just set; a count of 1 means it plays
    // alone.
    const auto playing = std::count_if(m_entries.begin(), m_entries.end(),
        [now](const Entry &other) { return now - other.last <= kIdle; });
    // Alone, or without a known rate, a picture is drawn at once, and what
    // waits goes with it.
    if (playing < 2 || entry.interval <= 0)
        return releaseWith(source);
    // An interval of 40,000 microseconds gives a hold of at most 24,000.
    entry.heldUntil = now + qint64(double(entry.interval) * kLongestHold);
    return {};
}

std::optional<qint64> FramePacer::deadline() const
{
    std::optional<qint64> earliest;
    for (const Entry &entry : m_entries) {
        if (entry.heldUntil && (!earliest || *entry.heldUntil < *earliest))
            earliest = entry.heldUntil;
    }
    return earliest;
}

std::vector<FramePacer::Source> FramePacer::due(qint64 now)
{
    const std::optional<qint64> earliest = deadline();
    if (!earliest || *earliest > now)
        return {};
    // The earliest deadline releases all held sources, even those whose own time is still to come.
    return releaseWith(nullptr);
}

void FramePacer::remove(Source source)
{
    std::erase_if(m_entries, [source](const Entry &entry) { return entry.source == source; });
}

} // namespace vexa
