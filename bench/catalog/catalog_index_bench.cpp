#include "catalog/catalog_index.h"

#include "support/catalog_generator.h"

#include <benchmark/benchmark.h>

#include <QFile>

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

void BM_BuildIndex(benchmark::State &state)
{
    const QList<MediaContent> &items = catalogue();
    qint64 peak = 0;
    qint64 retained = 0;
    for (auto _ : state) {
        malloc_trim(0);
        resetPeak();
        const qint64 before = statusKiB("VmRSS:");
        const size_t heapBefore = mallinfo2().uordblks;
        CatalogIndex index(items);
        benchmark::DoNotOptimize(index.entries().size());
        peak = std::max(peak, statusKiB("VmHWM:") - before);
        retained = qint64(mallinfo2().uordblks - heapBefore) / 1024;
    }
    state.counters["peak_extra_MiB"] = double(peak) / 1024;
    state.counters["retained_MiB"] = double(retained) / 1024;
}
BENCHMARK(BM_BuildIndex)->Unit(benchmark::kMillisecond)->Iterations(5);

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

} // namespace

BENCHMARK_MAIN();
