// Imports one playlist file the way the library does (file stream, parse in
// slices on the event loop) and prints one JSON line: the import time, what
// was found and the process's peak resident memory. compare_anchors.py runs
// it beside the anchors' parsers.
//
//   playlist_import FILE

#include "playlist/playlist_reader.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>

#include <cstdio>

#include <sys/resource.h>

using namespace vexa;

namespace {

struct Result
{
    QList<MediaContent> items;
    CatalogLoadProgress last;
    QString failure;
};

QCoro::Task<> import(QString path, Result *result, QEventLoop *loop)
{
    PlaylistCallbacks callbacks;
    callbacks.onCatalogProgress = [result](const CatalogLoadProgress &p) { result->last = p; };
    callbacks.onItemCount = [](qint64) {};
    callbacks.onGuideAddress = [](const std::optional<QUrl> &) {};
    try {
        result->items = co_await parsePlaylistStream(std::make_unique<FilePlaylistStream>(path),
            QUrl::fromLocalFile(path), nullptr, std::move(callbacks));
    } catch (const AppError &error) {
        result->failure = error.message();
    }
    loop->quit();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: playlist_import FILE\n");
        return 2;
    }
    Result result;
    QElapsedTimer clock;
    clock.start();
    QEventLoop loop;
    QCoro::Task<> task = import(QString::fromLocal8Bit(argv[1]), &result, &loop);
    if (!task.isReady())
        loop.exec();
    const qint64 elapsed = clock.elapsed();
    if (!result.failure.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(result.failure));
        return 1;
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("{\"import_ms\":%lld,\"entries\":%lld,\"live\":%lld,\"movie\":%lld,"
                "\"series\":%lld,\"peak_rss_mib\":%.1f}\n",
        elapsed, qint64(result.items.size()), result.last.live, result.last.movies,
        result.last.series, double(usage.ru_maxrss) / 1024.0);
    return 0;
}
