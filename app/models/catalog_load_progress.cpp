/*
 * Decodes stored catalogue rows into media items and counts them by kind along the way.
 * decodeCatalogRows hands the rows to a pool task, which splits a large catalogue into chunks,
 * decodes them side by side and joins the parts in row order. The workers share one set of atomic
 * counts, and interim reports made from it are queued back to the caller's thread. An exception
 * travels back inside the result and is thrown again after the await. decodeCatalogRowsNow instead
 * runs one loop on the calling thread with the caller's own counter.
 */
#include "models/catalog_load_progress.h"

#include "library/media_content_reader.h"

#include <QCoroFuture>
#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QThread>
#include <QtConcurrent>

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>

namespace vexa {

std::optional<double> CatalogLoadProgress::ratio() const
{
    // 0.0 / 0.0 is not a number, and the clamp below could not bring it into range.
    if (!total || *total == 0)
        return std::nullopt;
    const double read = double(live + movies + series) / double(*total);
    // Counts can pass the total: 120 items read of a stated 100 give 1.2, which becomes 1.0.
    return std::clamp(read, 0.0, 1.0);
}

void CatalogLoadCounter::add(const MediaContent &item, qint64 delta)
{
    add(item.metadata().kind, delta);
}

// A negative delta takes items back out; nothing stops a count at zero.
void CatalogLoadCounter::add(MediaKind kind, qint64 delta)
{
    switch (kind) {
    case MediaKind::Live:
        m_live += delta;
        break;
    case MediaKind::Movie:
        m_movies += delta;
        break;
    case MediaKind::Series:
        m_series += delta;
        break;
    }
}

CatalogLoadProgress CatalogLoadCounter::snapshot(
    std::optional<qint64> total, bool finishedReading) const
{
    return CatalogLoadProgress{ m_live, m_movies, m_series, total, finishedReading };
}

void CatalogLoadCounter::clear()
{
    m_live = m_movies = m_series = 0;
}

QList<MediaContent> decodeCatalogRowsNow(const std::vector<StoredCatalogRow> &rows,
    CatalogLoadCounter *counter, const CatalogProgressCallback &onProgress,
    std::chrono::milliseconds progressInterval)
{
    QList<MediaContent> items;
    items.reserve(qsizetype(rows.size()));
    const qint64 total = qint64(rows.size());
    QElapsedTimer stopwatch;
    stopwatch.start();
    MediaContentReader reader;
    for (const StoredCatalogRow &row : rows) {
        MediaContent item = reader.read(row.payload, row.sourceId);
        // Reports are built from the counter, so without one onProgress is never called. The
        // counter is not cleared first: counts it already holds go into every report, while the
        // total covers these rows alone.
        if (counter) {
            counter->add(item);
            if (onProgress && stopwatch.elapsed() >= progressInterval.count()) {
                onProgress(counter->snapshot(total, false));
                stopwatch.restart();
            }
        }
        items.append(std::move(item));
    }
    return items;
}

namespace {

// Carries either the items with their final counts or the error, so the awaiting side must look at
// error before it uses the rest.
struct DecodeResult
{
    QList<MediaContent> items;
    CatalogLoadProgress final;
    std::exception_ptr error;
};

// Counts of every worker together, for the progress reports.
class SharedCount
{
public:
    void add(MediaKind kind)
    {
        switch (kind) {
        case MediaKind::Live:
            // Relaxed order is enough, as no other data is published through these counts.
            m_live.fetch_add(1, std::memory_order_relaxed);
            break;
        case MediaKind::Movie:
            m_movies.fetch_add(1, std::memory_order_relaxed);
            break;
        case MediaKind::Series:
            m_series.fetch_add(1, std::memory_order_relaxed);
            break;
        }
    }

    // The three loads are separate, so a snapshot taken while workers run may mix moments; once
    // they have all returned it is exact.
    CatalogLoadProgress snapshot(qint64 total, bool finished) const
    {
        return CatalogLoadProgress{ m_live.load(std::memory_order_relaxed),
            m_movies.load(std::memory_order_relaxed), m_series.load(std::memory_order_relaxed),
            total, finished };
    }

private:
    std::atomic<qint64> m_live = 0;
    std::atomic<qint64> m_movies = 0;
    std::atomic<qint64> m_series = 0;
};

// Rows one worker decodes at least: below twice this, one worker does all.
constexpr size_t kDecodeChunk = 20000;

// Decodes the rows on several workers (the calling one among them), in
// order; the first chunk's worker reports the progress of all.
QList<MediaContent> decodeInParallel(const std::vector<StoredCatalogRow> &rows,
    const CatalogProgressCallback &report, SharedCount &count)
{
    const qint64 total = qint64(rows.size());
    // 39,999 rows give one worker and 50,000 give two if the machine has the threads; an empty
    // catalogue is raised from zero to one. The inner max keeps the upper bound from falling below
    // the lower, which clamp does not allow.
    const size_t workers = std::clamp<size_t>(
        rows.size() / kDecodeChunk, 1, size_t(std::max(1, QThread::idealThreadCount())));
    QList<std::pair<size_t, size_t>> chunks;
    // Each chunk ends where the next begins, so no row is lost or read twice: 50,001 rows for two
    // workers split into 0 to 25,000 and 25,000 to 50,001, end excluded.
    for (size_t i = 0; i < workers; ++i)
        chunks.append({ rows.size() * i / workers, rows.size() * (i + 1) / workers });
    const auto decodeChunk = [&](const std::pair<size_t, size_t> &chunk) {
        QList<MediaContent> items;
        items.reserve(qsizetype(chunk.second - chunk.first));
        // Just one chunk starts at row 0, so report is never called from two threads at once.
        // Interim reports stop when that chunk is done, even if others still run.
        const bool reporting = report && chunk.first == 0;
        QElapsedTimer stopwatch;
        stopwatch.start();
        // One reader per chunk, so workers share none.
        MediaContentReader reader;
        for (size_t at = chunk.first; at < chunk.second; ++at) {
            MediaContent item = reader.read(rows[at].payload, rows[at].sourceId);
            count.add(item.metadata().kind);
            if (reporting && stopwatch.elapsed() >= 100) {
                report(count.snapshot(total, false));
                stopwatch.restart();
            }
            items.append(std::move(item));
        }
        return items;
    };
    if (workers == 1)
        return decodeChunk(chunks.first());
    // A row that fails to decode fails the whole load with its own error,
    // which the map itself would not carry across threads.
    std::mutex failing;
    std::exception_ptr failure;
    // Keeps the first failure to take the lock, which need not be the earliest bad row. The other
    // chunks still run to their end, and the empty list returned here is dropped by the rethrow
    // below.
    const auto guardedChunk = [&](const std::pair<size_t, size_t> &chunk) {
        try {
            return decodeChunk(chunk);
        } catch (...) {
            const std::lock_guard lock(failing);
            if (!failure)
                failure = std::current_exception();
            return QList<MediaContent>();
        }
    };
    // The blocking map lets this worker take chunks too, so a busy pool
    // cannot leave it waiting on itself.
    QList<QList<MediaContent>> parts = QtConcurrent::blockingMapped(chunks, guardedChunk);
    // Needs no lock: the blocking map has returned, so no worker can still write it.
    if (failure)
        std::rethrow_exception(failure);
    QList<MediaContent> items;
    items.reserve(total);
    // The map keeps the order of the chunks, so joining the parts in turn restores row order.
    for (QList<MediaContent> &part : parts) {
        for (MediaContent &item : part)
            items.append(std::move(item));
        // Frees each emptied part at once instead of holding them all until the end.
        part = {};
    }
    return items;
}

// Plain functions, not coroutines: lambdas that capture a coroutine's
// parameters are miscompiled by GCC 12.
QFuture<DecodeResult> startDecode(
    std::vector<StoredCatalogRow> rows, CatalogProgressCallback report)
{
    // The task owns the rows, so the references that the chunk workers hold stay valid until it
    // returns.
    return QtConcurrent::run([rows = std::move(rows), report = std::move(report)] {
        DecodeResult result;
        try {
            SharedCount count;
            result.items = decodeInParallel(rows, report, count);
            result.final = count.snapshot(qint64(rows.size()), true);
        } catch (...) {
            result.error = std::current_exception();
        }
        return result;
    });
}

// The target must outlive the last call of the returned function. Each report is copied into its
// event, as it runs later on the target's thread.
CatalogProgressCallback queuedTo(QObject *target, CatalogProgressCallback callback)
{
    return [target, callback = std::move(callback)](const CatalogLoadProgress &progress) {
        QMetaObject::invokeMethod(
            target, [callback, progress] { callback(progress); }, Qt::QueuedConnection);
    };
}

} // namespace

QCoro::Task<QList<MediaContent>> decodeCatalogRows(
    std::vector<StoredCatalogRow> rows, CatalogProgressCallback onCatalogProgress)
{
    if (!onCatalogProgress) {
        DecodeResult result = co_await startDecode(std::move(rows), {});
        if (result.error)
            std::rethrow_exception(result.error);
        co_return std::move(result.items);
    }

    // The receiver lives until the worker has returned; progress still queued
    // for it when it goes is dropped with it, so the final report is last.
    auto receiver = std::make_unique<QObject>();
    // Must come before the rows are moved away, while their size can still be read.
    onCatalogProgress(CatalogLoadProgress{ 0, 0, 0, qint64(rows.size()), false });
    DecodeResult result
        = co_await startDecode(std::move(rows), queuedTo(receiver.get(), onCatalogProgress));
    // Comes before the error check too, so after a failure no late progress arrives, and no final
    // report either.
    receiver.reset();
    if (result.error)
        std::rethrow_exception(result.error);
    onCatalogProgress(result.final);
    co_return std::move(result.items);
}

} // namespace vexa
