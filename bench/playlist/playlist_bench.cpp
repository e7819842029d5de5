// Parsing a large provider playlist: the parser alone, and the whole stream
// path with its slices and yields. Reports entries and megabytes per second
// and the peak resident memory of the process.

#include "services/m3u_parser.h"
#include "services/playlist_reader.h"

#include <QCoreApplication>
#include <QEventLoop>

#include <benchmark/benchmark.h>

#include <malloc.h>
#include <sys/resource.h>

using namespace Qt::StringLiterals;
using namespace vexa;

namespace {

constexpr int kEntries = 200000;

QByteArray makePlaylist(int count)
{
    QByteArray out = "#EXTM3U url-tvg=\"http://provider.example:8080/xmltv.php?username=u&password=p\"\n";
    out.reserve(qsizetype(count) * 260);
    for (int i = 0; i < count; ++i) {
        const QByteArray n = QByteArray::number(i);
        if (i % 3 == 0) {
            out += "#EXTINF:-1 tvg-id=\"kanal" + n + ".tr\" tvg-name=\"TR: Kanal " + n
                + " HD\" tvg-logo=\"http://logos.provider.example/picons/kanal" + n
                + ".png\" group-title=\"TR | Ulusal Kanallar\",TR: Kanal " + n
                + " HD\nhttp://provider.example:8080/live/kullanici/sifre/" + n + ".ts\n";
        } else if (i % 3 == 1) {
            out += "#EXTINF:-1 tvg-id=\"\" tvg-name=\"Film " + n
                + " (2019)\" tvg-logo=\"http://image.provider.example/t/p/w600/poster" + n
                + ".jpg\" group-title=\"VOD | Yerli Filmler\",Çığlık Ağacı " + n
                + " (2019)\nhttp://provider.example:8080/movie/kullanici/sifre/" + n + ".mkv\n";
        } else {
            out += "#EXTINF:-1 tvg-id=\"\" tvg-name=\"Kuruluş Osman S05 E" + n
                + "\" tvg-logo=\"http://image.provider.example/t/p/w600/series" + QByteArray::number(i / 60)
                + ".jpg\" group-title=\"DİZİ | Tarih\",Kuruluş Osman S05 E" + n
                + "\nhttp://provider.example:8080/series/kullanici/sifre/" + n + ".mp4\n";
        }
    }
    return out;
}

const QByteArray &playlist()
{
    static const QByteArray data = makePlaylist(kEntries);
    return data;
}

void reportPeak(benchmark::State &state)
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["peak_MB"] = double(usage.ru_maxrss) / 1024.0;
    state.counters["entries/s"] =
        benchmark::Counter(double(kEntries) * double(state.iterations()), benchmark::Counter::kIsRate);
    state.SetBytesProcessed(qint64(state.iterations()) * playlist().size());
}

void parserAlone(benchmark::State &state)
{
    const QByteArray &data = playlist();
    const QUrl base(u"http://provider.example:8080/get.php?username=u&password=p&type=m3u_plus"_s);
    for (auto _ : state) {
        const size_t before = mallinfo2().uordblks;
        M3uParser parser(base);
        for (qsizetype offset = 0; offset < data.size(); offset += 64 * 1024)
            parser.feed(QByteArrayView(data).sliced(offset, std::min<qsizetype>(64 * 1024, data.size() - offset)));
        parser.close();
        QList<MediaContent> items = parser.finish();
        state.counters["heap_B/item"] = double(mallinfo2().uordblks - before) / double(items.size());
        benchmark::DoNotOptimize(items.size());
    }
    reportPeak(state);
}

void streamPath(benchmark::State &state)
{
    const QUrl base(u"http://provider.example:8080/get.php?username=u&password=p&type=m3u_plus"_s);
    for (auto _ : state) {
        QList<MediaContent> items;
        QEventLoop loop;
        auto run = [&]() -> QCoro::Task<> {
            PlaylistCallbacks callbacks;
            callbacks.onItemCount = [](qint64) {};
            callbacks.onGuideAddress = [](const std::optional<QUrl> &) {};
            items = co_await parsePlaylistStream(
                std::make_unique<MemoryPlaylistStream>(playlist()), base, nullptr, callbacks);
            loop.quit();
        };
        auto task = run();
        loop.exec();
        benchmark::DoNotOptimize(items.size());
    }
    reportPeak(state);
}

} // namespace

BENCHMARK(parserAlone)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(streamPath)->Unit(benchmark::kMillisecond)->Iterations(3);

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
