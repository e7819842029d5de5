#include "models/catalog_load_progress.h"

#include "library/media_content_reader.h"

#include <QCoroFuture>
#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QtConcurrent>

#include <algorithm>
#include <exception>

namespace vexa {

std::optional<double> CatalogLoadProgress::ratio() const
{
    if (!total || *total == 0)
        return std::nullopt;
    const double read = double(live + movies + series) / double(*total);
    return std::clamp(read, 0.0, 1.0);
}

void CatalogLoadCounter::add(const MediaContent &item, qint64 delta)
{
    add(item.metadata().kind, delta);
}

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

struct DecodeResult
{
    QList<MediaContent> items;
    CatalogLoadProgress final;
    std::exception_ptr error;
};

// Plain functions, not coroutines: lambdas that capture a coroutine's
// parameters are miscompiled by GCC 12.
QFuture<DecodeResult> startDecode(
    std::vector<StoredCatalogRow> rows, CatalogProgressCallback report)
{
    return QtConcurrent::run([rows = std::move(rows), report = std::move(report)] {
        DecodeResult result;
        try {
            if (report) {
                CatalogLoadCounter counter;
                result.items = decodeCatalogRowsNow(rows, &counter, report);
                result.final = counter.snapshot(qint64(rows.size()), true);
            } else {
                result.items = decodeCatalogRowsNow(rows);
            }
        } catch (...) {
            result.error = std::current_exception();
        }
        return result;
    });
}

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
    onCatalogProgress(CatalogLoadProgress{ 0, 0, 0, qint64(rows.size()), false });
    DecodeResult result
        = co_await startDecode(std::move(rows), queuedTo(receiver.get(), onCatalogProgress));
    receiver.reset();
    if (result.error)
        std::rethrow_exception(result.error);
    onCatalogProgress(result.final);
    co_return std::move(result.items);
}

} // namespace vexa
