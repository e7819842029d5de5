#pragma once

#include "core/json.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace vexa {

// One playlist source that the viewer added.
struct LibrarySource
{
    QString id; // contentId of the address
    QString name;
    QString uri; // http(s) address, or a file path or file address
    QString kind; // "remote" or "file"
    std::optional<QDateTime> updatedAt; // last successful refresh
    qint64 count = 0; // distinct items of that refresh
    std::optional<QString> lastError; // error of the last failed refresh
    QString epgUri; // guide address the viewer set
    QString discoveredEpgUri; // guide address found in the playlist

    static LibrarySource fromJson(const Json &object);
    Json toJson() const;
    // The one-line status the sources screen shows.
    QString statusLabel() const;

    bool operator==(const LibrarySource &) const = default;
};

inline constexpr char16_t kRemoteSourceKind[] = u"remote";
inline constexpr char16_t kFileSourceKind[] = u"file";

// Date and time as the stored records write them: ISO 8601, local times
// without an offset and UTC times with "Z".
QString isoDateTime(const QDateTime &moment);
// Accepts the ISO 8601 forms the records have held (date only, "T" or a
// blank before the time, fractions, "Z" or an offset); none otherwise.
std::optional<QDateTime> parseIsoDateTime(const QString &text);

} // namespace vexa
