// A whole import of a large provider list as the viewer waits for it: a
// 200,000-entry playlist served from loopback is downloaded, parsed, stored
// in a new encrypted library, loaded back and indexed. Reports the time of
// each stage and the longest time the interface event loop stood still
// in each stage (a 1 ms timer that could not run), which should stay
// within one frame.

#include "catalog/catalog_index.h"
#include "library/media_library.h"
#include "library/vault_database.h"
#include "models/content_id.h"
#include "platform/secure_store.h"
#include "playlist/import_cancellation.h"
#include "support/async_test.h"
#include "support/catalog_generator.h"
#include "support/http_test_server.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace vexa;

namespace {

constexpr int kEntries = 200000;

const QByteArray &playlist()
{
    static const QByteArray data = test::generatePlaylist(kEntries, 3);
    return data;
}

void importFromLoopback(benchmark::State &state)
{
    // Made before the clock starts; the server only slices it.
    playlist();
    test::HttpTestServer server;
    qsizetype sent = 0;
    server.stream(u"/get.php"_s, [&sent]() -> QByteArray {
        const qsizetype length = std::min<qsizetype>(256 * 1024, playlist().size() - sent);
        const QByteArray piece = playlist().sliced(sent, length);
        sent += length;
        return piece;
    });
    const QString address = server.url(u"/get.php?type=m3u_plus"_s).toString();

    double importMs = 0, loadMs = 0, indexMs = 0;
    double importStallMs = 0, loadStallMs = 0, indexStallMs = 0;
    qsizetype indexed = 0;
    for (auto _ : state) {
        state.PauseTiming();
        sent = 0;
        QTemporaryDir dir;
        MemorySecureStore secrets;
        VaultDatabase::Options options;
        options.folder = dir.path();
        std::unique_ptr<VaultDatabase> database
            = test::await(VaultDatabase::open(&secrets, options));
        MediaLibrary library(database.get());
        const LibrarySource source{ .id = contentId(address),
            .name = u"Sağlayıcı"_s,
            .uri = address,
            .kind = QString::fromUtf16(kRemoteSourceKind) };
        state.ResumeTiming();

        QElapsedTimer clock;
        clock.start();
        auto probe = std::make_unique<test::EventLoopProbe>(1ms);
        test::await(
            library.refreshSource(source, std::make_shared<ImportCancellation>(), [](qint64) {}),
            600s);
        const qint64 imported = clock.elapsed();
        importStallMs = std::max(importStallMs, double(probe->longestGapMs()));
        probe = std::make_unique<test::EventLoopProbe>(1ms);
        QList<MediaContent> items = test::await(library.load(), 600s);
        const qint64 loaded = clock.elapsed();
        loadStallMs = std::max(loadStallMs, double(probe->longestGapMs()));
        probe = std::make_unique<test::EventLoopProbe>(1ms);
        const CatalogIndex index = test::await(prepareCatalogIndex(items), 600s);
        const qint64 done = clock.elapsed();
        indexStallMs = std::max(indexStallMs, double(probe->longestGapMs()));
        probe.reset();

        state.PauseTiming();
        importMs += double(imported);
        loadMs += double(loaded - imported);
        indexMs += double(done - loaded);
        indexed = items.size();
        test::await(database->close());
        state.ResumeTiming();
    }
    const double runs = double(state.iterations());
    state.counters["items"] = double(indexed);
    state.counters["download_parse_store_ms"] = importMs / runs;
    state.counters["load_decode_ms"] = loadMs / runs;
    state.counters["index_ms"] = indexMs / runs;
    state.counters["import_stall_ms"] = importStallMs;
    state.counters["load_stall_ms"] = loadStallMs;
    state.counters["index_stall_ms"] = indexStallMs;
}

} // namespace

BENCHMARK(importFromLoopback)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
