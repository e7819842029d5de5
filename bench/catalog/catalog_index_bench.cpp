#include "services/catalog_index.h"

#include "models/content_id.h"

#include <benchmark/benchmark.h>

#include <QFile>
#include <QRandomGenerator>

#include <malloc.h>

using namespace Qt::StringLiterals;
using namespace vexa;

namespace {

QList<MediaContent> generate(qsizetype count, quint32 seed)
{
    static const QStringList words = {
        u"Aşk"_s, u"Kara"_s, u"Sevda"_s, u"Gece"_s, u"Güneş"_s, u"Yıldız"_s, u"Deniz"_s, u"İstanbul"_s,
        u"Ankara"_s, u"Mavi"_s, u"Kırmızı"_s, u"Şehir"_s, u"Çocuk"_s, u"Masal"_s, u"Kalp"_s, u"Son"_s,
        u"Sonbahar"_s, u"İlk"_s, u"Yol"_s, u"Yolcu"_s, u"Ev"_s, u"Haber"_s, u"Spor"_s, u"Ölüm"_s,
        u"Dans"_s, u"Müzik"_s, u"Rüzgar"_s, u"Ateş"_s, u"Toprak"_s, u"Bahar"_s, u"Kış"_s, u"Yaz"_s,
        u"Gölge"_s, u"Işık"_s, u"Sır"_s, u"Vatan"_s, u"Kardeş"_s, u"Anne"_s, u"Baba"_s, u"Dost"_s};
    static const QStringList groups = {u"Aksiyon"_s, u"Dram"_s, u"Komedi"_s, u"Yerli Dizi"_s,
                                       u"Ulusal"_s, u"Spor"_s, u"Belgesel"_s, u"Çocuk"_s,
                                       u"Haber"_s, u"Yabancı Film"_s, u"Korku"_s, u"Bilim Kurgu"_s};
    QRandomGenerator random(seed);
    auto pick = [&](const QStringList &from) { return from[random.bounded(qsizetype(from.size()))]; };
    QList<MediaContent> items;
    items.reserve(count);
    QString series;
    int episode = 0;
    for (qsizetype i = 0; i < count; ++i) {
        MediaContentFields f;
        const int kind = random.bounded(10);
        QString title = pick(words) + u' ' + pick(words);
        if (random.bounded(2))
            title += u' ' + pick(words) + u' ' + QString::number(random.bounded(1000));
        f.subtitle = pick(groups);
        if (kind < 3) {
            f.uri = u"http://iptv.test/live/u/p/"_s + QString::number(i) + u".ts"_s;
            f.storedIsLive = true;
        } else if (kind < 7) {
            f.uri = u"http://iptv.test/movie/u/p/"_s + QString::number(i) + u".mp4"_s;
        } else {
            if (episode == 0 || episode > 20) {
                series = title;
                episode = 1;
            }
            title = series + u" S01E"_s + QString::number(episode++);
            f.uri = u"http://iptv.test/series/u/p/"_s + QString::number(i) + u".mkv"_s;
        }
        f.title = title;
        f.id = contentId(f.uri);
        f.isPlaylistEntry = true;
        items.append(MediaContent(std::move(f)));
    }
    return items;
}

const QList<MediaContent> &catalogue()
{
    static const QList<MediaContent> items = generate(200000, 42);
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
BENCHMARK_CAPTURE(BM_Search, one_word, u"sevda"_s)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Search, two_words, u"kara sevda"_s)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Search, typo, u"sevad"_s)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Search, swapped, u"istnabul"_s)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Search, rare, u"kardeş 517"_s)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Search, one_letter, u"a"_s)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Search, category, u"yerli dizi"_s)->Unit(benchmark::kMicrosecond);

void BM_SearchInKind(benchmark::State &state)
{
    static const CatalogIndex index(catalogue());
    const CatalogEntryList &movies = index.entriesForKind(MediaKind::Movie);
    for (auto _ : state)
        benchmark::DoNotOptimize(index.search(u"kara sevda"_s, movies).size());
}
BENCHMARK(BM_SearchInKind)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
