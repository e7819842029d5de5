// The catalogue index over 200,000 generated items: the build as the home
// screen runs it (off the interface thread, the pool limited to two worker
// threads), searches against a warm index, and the first search of a fresh
// process, which also pays for memory that no search has touched yet.
#include "catalog/catalog_index.h"

#include "support/catalog_generator.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThreadPool>
#include <QtConcurrent>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <malloc.h>

using namespace Qt::StringLiterals;
using namespace vexa;

namespace {

const QList<MediaContent> &catalogue()
{
    static const QList<MediaContent> items = test::generateCatalog(200000, 42);
    return items;
}

qint64 statusKiB(const char *field)
{
    QFile status(u"/proc/self/status"_s);
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(qstrlen(field)).trimmed().split(' ').value(0).toLongLong();
    }
    return 0;
}

// Lets VmHWM start again from the current resident size.
void resetPeak()
{
    QFile refs(u"/proc/self/clear_refs"_s);
    if (refs.open(QIODevice::WriteOnly))
        refs.write("5");
}

double processCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// As prepareCatalogIndex does from 2000 items on: built by a pool thread,
// which shares the preparation with the pool's other thread.
CatalogIndex buildWithTwoWorkers(const QList<MediaContent> &items)
{
    QThreadPool::globalInstance()->setMaxThreadCount(2);
    return QtConcurrent::run([&items] { return CatalogIndex(items); }).result();
}

void BM_BuildIndex(benchmark::State &state)
{
    const QList<MediaContent> &items = catalogue();
    qint64 peak = 0;
    qint64 retained = 0;
    double cpu = 0;
    for (auto _ : state) {
        malloc_trim(0);
        resetPeak();
        const qint64 before = statusKiB("VmRSS:");
        const size_t heapBefore = mallinfo2().uordblks;
        QElapsedTimer timer;
        const double cpuBefore = processCpuMs();
        timer.start();
        CatalogIndex index = buildWithTwoWorkers(items);
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        cpu += processCpuMs() - cpuBefore;
        benchmark::DoNotOptimize(index.entries().size());
        peak = std::max(peak, statusKiB("VmHWM:") - before);
        retained = qint64(mallinfo2().uordblks - heapBefore) / 1024;
    }
    state.counters["peak_extra_MiB"] = double(peak) / 1024;
    state.counters["retained_MiB"] = double(retained) / 1024;
    // The processor time of both workers together: unlike the elapsed time,
    // it does not grow when other programs share the machine.
    state.counters["build_cpu_ms"] = cpu / double(state.iterations());
}
BENCHMARK(BM_BuildIndex)->Unit(benchmark::kMillisecond)->Iterations(5)->UseManualTime();

void BM_Search(benchmark::State &state, QString query)
{
    static const CatalogIndex index(catalogue());
    qsizetype found = 0;
    for (auto _ : state) {
        const CatalogEntryList result = index.search(query);
        found = result.size();
        benchmark::DoNotOptimize(result.data());
    }
    state.counters["matches"] = double(found);
}
BENCHMARK_CAPTURE(BM_Search, one_word, u"gölge"_s)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Search, two_words, u"karanlık deniz"_s)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Search, typo, u"karanlik denzi"_s)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Search, swapped, u"istnabul"_s)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Search, channel, u"trt spor"_s)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Search, year, u"1987"_s)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Search, one_letter, u"a"_s)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Search, nothing, u"zzzz"_s)->Unit(benchmark::kMicrosecond);

void BM_SearchInKind(benchmark::State &state)
{
    static const CatalogIndex index(catalogue());
    const CatalogEntryList &movies = index.entriesForKind(MediaKind::Movie);
    for (auto _ : state)
        benchmark::DoNotOptimize(index.search(u"karanlık deniz"_s, movies).size());
}
BENCHMARK(BM_SearchInKind)->Unit(benchmark::kMicrosecond);

// Runs this program again with --first-search and the query: the child
// builds the index as the home screen does, then times its very first
// search on the main thread.
void BM_FirstSearchInFreshProcess(benchmark::State &state, QString query)
{
    const QString self = QFileInfo(u"/proc/self/exe"_s).symLinkTarget();
    double slowest = 0;
    for (auto _ : state) {
        QProcess child;
        child.start(self, { u"--first-search"_s, query });
        if (!child.waitForFinished(300'000) || child.exitCode() != 0) {
            state.SkipWithError("child failed");
            return;
        }
        const double ms = child.readAllStandardOutput().trimmed().toDouble();
        slowest = std::max(slowest, ms);
        state.SetIterationTime(ms / 1000.0);
    }
    state.counters["slowest_ms"] = slowest;
}
BENCHMARK_CAPTURE(BM_FirstSearchInFreshProcess, one_letter, u"a"_s)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(3);
BENCHMARK_CAPTURE(BM_FirstSearchInFreshProcess, one_word, u"gölge"_s)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(3);

int firstSearch(const char *query)
{
    const QList<MediaContent> &items = catalogue();
    const CatalogIndex index = buildWithTwoWorkers(items);
    QElapsedTimer timer;
    timer.start();
    const CatalogEntryList found = index.search(QString::fromUtf8(query));
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    benchmark::DoNotOptimize(found.data());
    std::printf("%.3f\n", ms);
    return found.isEmpty() ? 1 : 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc == 3 && std::strcmp(argv[1], "--first-search") == 0)
        return firstSearch(argv[2]);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
