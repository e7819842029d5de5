#pragma once

#include <QString>

namespace vexa {

// The order is part of the contract: counters and keys index by it.
enum class MediaKind { Live = 0, Movie = 1, Series = 2 };

// "live", "movie" or "series": the name other records put inside keys.
QString mediaKindName(MediaKind kind);
// "Canlı TV", "Filmler" or "Diziler".
QString label(MediaKind kind);

} // namespace vexa
