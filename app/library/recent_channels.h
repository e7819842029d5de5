#pragma once

#include <QStringList>

namespace vexa {

class PreferenceStore;

// The live channels played last, most recent first, each once, at most ten,
// kept as item ids in the preference store. Read anew on every call; used on
// the interface thread only, where overlapping calls cannot interleave. The
// store's answer to a write is not awaited: the list returned is the list
// that was written.
class RecentChannels
{
public:
    static constexpr int kLimit = 10;

    static QStringList load(PreferenceStore &preferences);
    // Puts the id first and answers the new list.
    static QStringList record(PreferenceStore &preferences, const QString &id);
    // Takes the id out and answers the new list; writes it also unchanged.
    static QStringList remove(PreferenceStore &preferences, const QString &id);
};

} // namespace vexa
