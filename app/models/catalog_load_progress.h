#pragma once

#include "models/media_content.h"

#include <QByteArray>
#include <QCoroTask>
#include <QList>

#include <functional>
#include <optional>
#include <vector>

namespace vexa {

// How far a playlist read or a catalogue load has come. A plain value, sent
// between threads.
struct CatalogLoadProgress
{
    qint64 live = 0;
    qint64 movies = 0;
    qint64 series = 0;
    std::optional<qint64> total; // none while a playlist is still read
    bool finishedReading = false;

    // none without a positive total; else the share read, within 0 to 1.
    std::optional<double> ratio() const;
    bool operator==(const CatalogLoadProgress &) const = default;
};

// The running per-kind count behind CatalogLoadProgress.
class CatalogLoadCounter
{
public:
    void add(const MediaContent &item, qint64 delta = 1);
    void add(MediaKind kind, qint64 delta = 1);
    CatalogLoadProgress snapshot(
        std::optional<qint64> total = std::nullopt, bool finishedReading = false) const;
    void clear();

    qint64 live() const { return m_live; }
    qint64 movies() const { return m_movies; }
    qint64 series() const { return m_series; }

private:
    qint64 m_live = 0;
    qint64 m_movies = 0;
    qint64 m_series = 0;
};

// One stored item row as the library store answers it.
struct StoredCatalogRow
{
    QByteArray payload; // the item's JSON object
    std::optional<QString> sourceId; // replaces the payload's "sourceId" when given
};

using CatalogProgressCallback = std::function<void(const CatalogLoadProgress &)>;

// Turns stored rows into items, in row order, on a background thread. With a
// callback, progress arrives on the calling thread's event loop: first all
// zero, then at most every 100 ms, then the final counts. One row that does
// not read fails the whole decode with its RecordFormatError.
QCoro::Task<QList<MediaContent>> decodeCatalogRows(
    std::vector<StoredCatalogRow> rows, CatalogProgressCallback onCatalogProgress = {});

// The decode itself, synchronous; reports interim progress through onProgress
// (from the calling thread) at most every progressInterval.
QList<MediaContent> decodeCatalogRowsNow(const std::vector<StoredCatalogRow> &rows,
    CatalogLoadCounter *counter = nullptr, const CatalogProgressCallback &onProgress = {},
    std::chrono::milliseconds progressInterval = std::chrono::milliseconds(100));

} // namespace vexa
