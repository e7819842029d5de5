// Reading a large provider playlist: the parser alone, and the whole stream
// path with its slices, yields and progress reports. Reports entries and
// megabytes per second, the heap the items take and the peak resident memory
// of the process (the generated playlist itself, about 50 MB, included).
//
// VEXA_BENCH_KEEP_HEAP=1 keeps freed memory in the process between runs, which
// shows the parser's own work apart from the cost of fresh pages.

#include "playlist/m3u_parser.h"
#include "playlist/playlist_reader.h"
#include "support/catalog_generator.h"

#include <QCoreApplication>
#include <QEventLoop>

#include <benchmark/benchmark.h>

#include <malloc.h>
#include <sys/resource.h>

using namespace Qt::StringLiterals;
using namespace vexa;

namespace {

constexpr int kEntries = 200000;

const QByteArray &playlist()
{
    static const QByteArray data = test::generatePlaylist(kEntries, 1);
    return data;
}

const QUrl &base()
{
    static const QUrl address(
        u"http://provider.example:8080/get.php?username=viewer&type=m3u_plus"_s);
    return address;
}

void report(benchmark::State &state, qint64 items, size_t heapBefore)
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["peak_MB"] = double(usage.ru_maxrss) / 1024.0;
    state.counters["heap_B/item"] = double(mallinfo2().uordblks - heapBefore) / double(items);
    state.counters["entries/s"] = benchmark::Counter(
        double(items) * double(state.iterations()), benchmark::Counter::kIsRate);
    state.SetBytesProcessed(qint64(state.iterations()) * playlist().size());
}

void parserAlone(benchmark::State &state)
{
    const QByteArrayView data(playlist());
    qint64 count = 0;
    size_t heapBefore = 0;
    QList<MediaContent> items;
    for (auto _ : state) {
        items = {};
        heapBefore = mallinfo2().uordblks;
        M3uParser parser(base());
        for (qsizetype offset = 0; offset < data.size(); offset += 64 * 1024)
            parser.feed(data.sliced(offset, std::min<qsizetype>(64 * 1024, data.size() - offset)));
        parser.close();
        items = parser.finish();
        count = items.size();
    }
    report(state, count, heapBefore);
}

QCoro::Task<> readWhole(QList<MediaContent> *items, QEventLoop *loop)
{
    PlaylistCallbacks callbacks;
    callbacks.onCatalogProgress = [](const CatalogLoadProgress &) {};
    callbacks.onItemCount = [](qint64) {};
    callbacks.onGuideAddress = [](const std::optional<QUrl> &) {};
    *items = co_await parsePlaylistStream(
        std::make_unique<MemoryPlaylistStream>(playlist()), base(), nullptr, std::move(callbacks));
    loop->quit();
}

void streamPath(benchmark::State &state)
{
    qint64 count = 0;
    size_t heapBefore = 0;
    QList<MediaContent> items;
    for (auto _ : state) {
        items = {};
        heapBefore = mallinfo2().uordblks;
        QEventLoop loop;
        QCoro::Task<> task = readWhole(&items, &loop);
        if (!task.isReady())
            loop.exec();
        count = items.size();
    }
    report(state, count, heapBefore);
}

} // namespace

BENCHMARK(parserAlone)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(streamPath)->Unit(benchmark::kMillisecond)->Iterations(1);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (qEnvironmentVariableIsSet("VEXA_BENCH_KEEP_HEAP")) {
        mallopt(M_TRIM_THRESHOLD, 1 << 30);
        mallopt(M_MMAP_THRESHOLD, 1 << 30);
    }
    playlist();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
