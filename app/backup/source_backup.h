#pragma once

#include "core/json.h"
#include "models/library_source.h"

#include <QCoroTask>
#include <QList>

namespace vexa {

class PreferenceStore;
class UserCollections;

// The data map of a backup file: the remote playlist sources, the watch
// list, the home layout and five preferences. Local file sources are never
// carried; their paths mean nothing on another machine.
namespace source_backup {

inline constexpr char kTvStandardRemoteKey[] = "vexa.tv_standard_remote.v1";
inline constexpr char kLargeTextKey[] = "vexa.large_text.v1";
inline constexpr int kMaximumSources = 100;

// The map in its documented member order; collections must be loaded.
Json buildData(const QList<LibrarySource> &sources, const UserCollections &collections,
    const PreferenceStore &preferences);

// The remote http(s) sources of a backup, in file order; entries of another
// kind or without a web address are skipped. Fails with FormatError
// "Geçersiz yedek." when "sources" is not an array of at most 100 entries
// or an entry does not read.
QList<LibrarySource> restorableSources(const Json &data);

// Restores the watch list (only adds), the home layout, the playback
// preferences and the two preference keys. collections must be loaded.
QCoro::Task<> applySettings(Json data, UserCollections *collections, PreferenceStore *preferences);

} // namespace source_backup

} // namespace vexa
