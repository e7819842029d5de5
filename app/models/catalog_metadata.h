#pragma once

#include "models/media_kind.h"

#include <QString>

#include <optional>

namespace vexa {

// The placement of an item in the catalogue, inferred from its fields on
// demand and never stored, so a better rule changes the whole library at once.
struct CatalogMetadata
{
    MediaKind kind = MediaKind::Movie;
    QString category;
    QString title; // the production title
    std::optional<qint64> seasonNumber;
    std::optional<qint64> episodeNumber;

    struct Input
    {
        const QString &title;
        const QString &group;
        const QString &uri;
        bool storedIsLive = false;
        const std::optional<QString> &mediaType;
        const std::optional<QString> &seriesTitle;
        std::optional<qint64> seasonNumber;
        std::optional<qint64> episodeNumber;
    };

    // Never fails: an address that does not parse counts as an empty path.
    static CatalogMetadata infer(const Input &input);
    bool operator==(const CatalogMetadata &) const = default;
};

// The category given to items whose group says nothing.
inline constexpr char16_t kUncategorised[] = u"Kategorisiz";

// The one text folding for search, grouping and title comparison.
QString normalizeSearch(const QString &text);

} // namespace vexa
