// Reading a provider-sized guide: 20 MiB of XMLTV with 300 channels and
// about 40,000 programmes, plain and gzip-compressed, fed in the 64 KiB
// pieces a download delivers. Reports the time and the peak memory the read
// adds on top of the input, and, where xmllint is installed, the time
// `xmllint --stream --noout` takes over the same file in the same run.
//
// VEXA_GUIDE_FIXTURE names a guide file to read instead of the generated
// one (for instance one written by the shared fixture generator); every
// channel it lists is wanted.

#include "guide/gzip_inflater.h"
#include "guide/xmltv_reader.h"

#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <ctime>

#include <sys/resource.h>

#include <zlib.h>

#ifdef VEXA_BENCH_LIBXML2
#include <libxml/xmlreader.h>
#endif

namespace {

const QDateTime kNow(QDate(2024, 3, 10), QTime(12, 0), Qt::UTC);
constexpr qsizetype kPiece = 64 * 1024;

QByteArray xmltvTime(const QDateTime &moment)
{
    return moment.toOffsetFromUtc(3 * 3600).toString(u"yyyyMMddHHmmss +0300").toLatin1();
}

struct Guide
{
    QByteArray plain;
    QByteArray packed;
    QSet<QString> channels;
    QString path; // the plain guide on disk
    QDateTime now = kNow; // the reader's window lies around it
};

QByteArray gzip(const QByteArray &xml)
{
    QByteArray packed;
    z_stream z{};
    deflateInit2(&z, 6, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    packed.resize(qsizetype(deflateBound(&z, uLong(xml.size()))));
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(xml.constData()));
    z.avail_in = uInt(xml.size());
    z.next_out = reinterpret_cast<Bytef *>(packed.data());
    z.avail_out = uInt(packed.size());
    deflate(&z, Z_FINISH);
    packed.truncate(qsizetype(z.total_out));
    deflateEnd(&z);
    return packed;
}

Guide generatedGuide()
{
    Guide g;
    {
        const int channelCount = 300;
        QByteArray &xml = g.plain;
        xml.reserve(21 * 1024 * 1024);
        xml += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE tv SYSTEM \"xmltv.dtd\">\n"
               "<tv generator-info-name=\"bench\">\n";
        for (int c = 0; c < channelCount; ++c) {
            const QByteArray id = "kanal" + QByteArray::number(c) + ".tr";
            g.channels.insert(QString::fromLatin1(id));
            xml += "  <channel id=\"" + id + "\"><display-name lang=\"tr\">Kanal "
                + QByteArray::number(c) + " HD</display-name><icon src=\"http://img.example/" + id
                + ".png\"/></channel>\n";
        }
        // Programmes of 45 minutes from a day before to two days after now,
        // channel after channel, as providers write them.
        const QByteArray description
            = "Günün öne çıkan haberleri, spor, ekonomi ve hava durumu; stüdyo konukları ile "
              "değerlendirmeler &amp; canlı bağlantılar. Yayın akışı değişebilir.";
        const int perChannel = 134;
        for (int c = 0; c < channelCount; ++c) {
            const QByteArray id = "kanal" + QByteArray::number(c) + ".tr";
            QDateTime start = kNow.addSecs(-24 * 3600 + c * 60);
            for (int p = 0; p < perChannel; ++p) {
                const QDateTime stop = start.addSecs(45 * 60);
                xml += "  <programme start=\"" + xmltvTime(start) + "\" stop=\"" + xmltvTime(stop)
                    + "\" channel=\"" + id + "\">\n    <title lang=\"tr\">Program "
                    + QByteArray::number(p) + " – Akşam Kuşağı</title>\n    <desc lang=\"tr\">"
                    + description
                    + "</desc>\n    <category lang=\"tr\">Haber</category>\n"
                      "    <rating system=\"RTÜK\"><value>7+</value></rating>\n"
                      "  </programme>\n";
                start = stop;
            }
        }
        xml += "</tv>\n";
        // Padding up to 20 MiB, inside the document.
        const qsizetype target = 20 * 1024 * 1024;
        if (xml.size() < target)
            xml.insert(xml.size() - 6, QByteArray(target - xml.size(), ' '));
    }
    return g;
}

const Guide &guide()
{
    static QTemporaryDir dir;
    static const Guide loaded = [] {
        Guide g;
        const QString fixture = qEnvironmentVariable("VEXA_GUIDE_FIXTURE");
        QFile file(fixture);
        if (!fixture.isEmpty() && file.open(QIODevice::ReadOnly)) {
            g.plain = file.readAll();
            g.path = fixture;
            static const QRegularExpression channel(QStringLiteral("<channel id=\"([^\"]+)\""));
            const QString text = QString::fromUtf8(g.plain);
            for (auto it = channel.globalMatch(text); it.hasNext();)
                g.channels.insert(it.next().captured(1));
            // A day and a half after the first programme starts, so that the
            // window holds programmes as it would on the day.
            static const QRegularExpression start(QStringLiteral("start=\"([^\"]+)\""));
            if (const auto first = vexa::parseXmltvTime(start.match(text).captured(1)))
                g.now = first->addSecs(30 * 3600);
        } else {
            g = generatedGuide();
            g.path = dir.filePath(QStringLiteral("guide.xml"));
            QFile out(g.path);
            if (out.open(QIODevice::WriteOnly))
                out.write(g.plain);
        }
        g.packed = gzip(g.plain);
        return g;
    }();
    return loaded;
}

qint64 statusKiB(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(qsizetype(strlen(field))).trimmed().split(' ').first().toLongLong();
    }
    return 0;
}

// Resets the peak resident size so that the next peak is this read's.
qint64 startPeakWatch()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
    return statusKiB("VmRSS:");
}

void report(benchmark::State &state, qint64 rssBefore, qsizetype programmes, qint64 bytes)
{
    state.counters["programmes"] = double(programmes);
    state.counters["peak_added_MiB"] = double(statusKiB("VmHWM:") - rssBefore) / 1024.0;
    state.SetBytesProcessed(state.iterations() * bytes);
}

void readPlain(benchmark::State &state)
{
    const Guide &g = guide();
    qint64 before = startPeakWatch();
    qsizetype kept = 0;
    for (auto _ : state) {
        vexa::XmltvReader reader(g.channels, g.now);
        for (qsizetype at = 0; at < g.plain.size(); at += kPiece)
            reader.feed(g.plain.mid(at, kPiece));
        kept = reader.finish().programmeCount();
    }
    report(state, before, kept, g.plain.size());
}
BENCHMARK(readPlain)->Unit(benchmark::kMillisecond);

void readGzip(benchmark::State &state)
{
    const Guide &g = guide();
    qint64 before = startPeakWatch();
    qsizetype kept = 0;
    for (auto _ : state) {
        vexa::XmltvReader reader(g.channels, g.now);
        vexa::GzipInflater inflater([&](QByteArray piece) { reader.feed(std::move(piece)); });
        for (qsizetype at = 0; at < g.packed.size(); at += kPiece)
            inflater.feed(
                QByteArrayView(g.packed.constData() + at, std::min(kPiece, g.packed.size() - at)));
        inflater.finish();
        kept = reader.finish().programmeCount();
    }
    report(state, before, kept, g.plain.size());
    state.counters["compressed_MiB"] = double(g.packed.size()) / (1024.0 * 1024.0);
}
BENCHMARK(readGzip)->Unit(benchmark::kMillisecond);

double cpuMs(int who)
{
    rusage usage{};
    getrusage(who, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3
        + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

double threadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// xmllint over the same file, the whole process from start to exit: the
// median elapsed and processor times of five runs, measured once. Zero when
// xmllint is missing.
struct Xmllint
{
    double elapsedMs = 0;
    double cpuMs = 0;
};

Xmllint xmllint()
{
    static const Xmllint measured = [] {
        const QString program = QStandardPaths::findExecutable(QStringLiteral("xmllint"));
        if (program.isEmpty())
            return Xmllint{};
        std::vector<double> elapsed, cpu;
        for (int i = 0; i < 6; ++i) {
            QProcess process;
            QElapsedTimer timer;
            const double cpuBefore = cpuMs(RUSAGE_CHILDREN);
            timer.start();
            process.start(
                program, { QStringLiteral("--stream"), QStringLiteral("--noout"), guide().path });
            if (!process.waitForFinished(60'000) || process.exitCode() != 0)
                return Xmllint{};
            if (i == 0) // the first run warms the page cache
                continue;
            elapsed.push_back(double(timer.nsecsElapsed()) / 1e6);
            cpu.push_back(cpuMs(RUSAGE_CHILDREN) - cpuBefore);
        }
        std::sort(elapsed.begin(), elapsed.end());
        std::sort(cpu.begin(), cpu.end());
        return Xmllint{ elapsed[elapsed.size() / 2], cpu[cpu.size() / 2] };
    }();
    return measured;
}

// The reader as the service drives it, from the file on disk: 64 KiB
// pieces read and fed one after another. Beside it, xmllint's figures and
// the ratios of elapsed and of processor time (the latter holds steady when
// other programs share the machine).
void readPlainFile(benchmark::State &state)
{
    const Guide &g = guide();
    const Xmllint yardstick = xmllint();
    qsizetype kept = 0;
    QElapsedTimer timer;
    timer.start();
    const double cpuBefore = threadCpuMs();
    for (auto _ : state) {
        QFile file(g.path);
        if (!file.open(QIODevice::ReadOnly)) {
            state.SkipWithError("guide file missing");
            return;
        }
        vexa::XmltvReader reader(g.channels, g.now);
        QByteArray piece;
        while (!(piece = file.read(kPiece)).isEmpty())
            reader.feed(std::move(piece));
        kept = reader.finish().programmeCount();
    }
    const double iterations = double(state.iterations());
    const double ourElapsed = double(timer.nsecsElapsed()) / 1e6 / iterations;
    const double ourCpu = (threadCpuMs() - cpuBefore) / iterations;
    state.counters["programmes"] = double(kept);
    state.counters["file_MiB"] = double(g.plain.size()) / (1024.0 * 1024.0);
    if (yardstick.elapsedMs > 0) {
        state.counters["xmllint_ms"] = yardstick.elapsedMs;
        state.counters["xmllint_cpu_ms"] = yardstick.cpuMs;
        state.counters["ratio_to_xmllint"] = ourElapsed / yardstick.elapsedMs;
        state.counters["cpu_ratio_to_xmllint"] = ourCpu / yardstick.cpuMs;
    }
    state.SetBytesProcessed(state.iterations() * g.plain.size());
}
BENCHMARK(readPlainFile)->Unit(benchmark::kMillisecond)->MinTime(2.0);

#ifdef VEXA_BENCH_LIBXML2
// Walks every node with libxml2's streaming reader and nothing else.
void libxml2StreamingReader(benchmark::State &state)
{
    const Guide &g = guide();
    qint64 before = startPeakWatch();
    qsizetype programmes = 0;
    for (auto _ : state) {
        programmes = 0;
        xmlTextReaderPtr reader = xmlReaderForMemory(
            g.plain.constData(), int(g.plain.size()), nullptr, "UTF-8", XML_PARSE_NONET);
        while (xmlTextReaderRead(reader) == 1) {
            if (xmlTextReaderNodeType(reader) == XML_READER_TYPE_ELEMENT
                && xmlStrEqual(xmlTextReaderConstName(reader), BAD_CAST "programme"))
                ++programmes;
        }
        xmlFreeTextReader(reader);
    }
    report(state, before, programmes, g.plain.size());
}
BENCHMARK(libxml2StreamingReader)->Unit(benchmark::kMillisecond);
#endif

} // namespace

BENCHMARK_MAIN();
