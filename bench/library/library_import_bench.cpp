// A whole import of a large provider list as the viewer waits for it: a
// 200,000-entry playlist served from loopback is downloaded, parsed, stored
// in a new encrypted library, loaded back and indexed. Reports the time of
// each stage and the longest time the interface event loop stood still
// in each stage (a 1 ms timer that could not run), which should stay
// within one frame; on a busy machine that also counts time the thread
// waited for a processor, so the longest stretch of the interface thread's
// own processor time between two turns is reported beside it.
//
// importStages splits the first stage: download and parse, then encode
// and store.

#include "catalog/catalog_index.h"
#include "core/memory_policy.h"
#include "library/media_library.h"
#include "library/vault_database.h"
#include "models/content_id.h"
#include "platform/secure_store.h"
#include "playlist/import_cancellation.h"
#include "playlist/playlist_reader.h"
#include "support/async_test.h"
#include "support/catalog_generator.h"
#include "support/http_test_server.h"
#include "support/thread_cpu_probe.h"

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

// Serves the playlist in slices as the socket drains; made before the clock
// starts.
class PlaylistServer
{
public:
    PlaylistServer()
    {
        playlist();
        m_server.stream(u"/get.php"_s, [this]() -> QByteArray {
            const qsizetype length = std::min<qsizetype>(256 * 1024, playlist().size() - m_sent);
            const QByteArray piece = playlist().sliced(m_sent, length);
            m_sent += length;
            return piece;
        });
    }
    QString address() const { return m_server.url(u"/get.php?type=m3u_plus"_s).toString(); }
    void rewind() { m_sent = 0; }

private:
    test::HttpTestServer m_server;
    qsizetype m_sent = 0;
};

void importFromLoopback(benchmark::State &state)
{
    PlaylistServer server;
    const QString address = server.address();

    double importMs = 0, loadMs = 0, indexMs = 0;
    double importStallMs = 0, loadStallMs = 0, indexStallMs = 0, cpuStretchMs = 0;
    qsizetype indexed = 0;
    for (auto _ : state) {
        state.PauseTiming();
        server.rewind();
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
        test::ThreadCpuProbe cpuProbe(1ms);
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
        cpuStretchMs = std::max(cpuStretchMs, cpuProbe.longestMs());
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
    state.counters["total_ms"] = (importMs + loadMs + indexMs) / runs;
    state.counters["ui_cpu_stretch_ms"] = cpuStretchMs;
}

void importStages(benchmark::State &state)
{
    PlaylistServer server;
    const QString address = server.address();
    double parseMs = 0, storeMs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        server.rewind();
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
        QList<MediaContent> items = test::await(
            fetchPlaylist(QUrl(address), std::make_shared<ImportCancellation>(), {}), 600s);
        const qint64 parsed = clock.elapsed();
        test::await(library.importItems(std::move(items), source), 600s);
        const qint64 stored = clock.elapsed();

        state.PauseTiming();
        parseMs += double(parsed);
        storeMs += double(stored - parsed);
        test::await(database->close());
        state.ResumeTiming();
    }
    const double runs = double(state.iterations());
    state.counters["download_parse_ms"] = parseMs / runs;
    state.counters["encode_store_ms"] = storeMs / runs;
}

} // namespace

BENCHMARK(importFromLoopback)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(importStages)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

int main(int argc, char **argv)
{
    vexa::applyMemoryPolicy(); // as the program does at start
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
