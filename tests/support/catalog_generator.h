#pragma once

// Realistic, deterministic catalogues for tests and benchmarks: a provider's
// mix of live channels, films and series episodes with Turkish titles, its
// groups, logos and guide ids.

#include "models/media_content.h"

#include <QByteArray>
#include <QList>

namespace vexa::test {

struct GeneratedEntry
{
    QString title;
    QString group;
    QString uri;
    QString logo;
    QString epgId;
    MediaKind kind = MediaKind::Movie;
};

// The same count and seed always give the same entries, in the same order:
// about 20 % live channels, 40 % films and 40 % series episodes. Addresses
// are unique.
QList<GeneratedEntry> generateEntries(int count, quint32 seed = 1);

// Items as the playlist reader makes them from those entries.
QList<MediaContent> generateCatalog(int count, quint32 seed = 1);

// An extended M3U playlist of those entries (about 250 bytes per entry),
// with a guide address in its header.
QByteArray generatePlaylist(int count, quint32 seed = 1);

} // namespace vexa::test
