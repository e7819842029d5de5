// Four 720p loopback streams in multi-view tiles (our tile controllers, the
// libmpv wrapper and its video items in one Qt Quick window) beside four
// mpv command-line players with the same options (8 MiB demuxer buffers,
// hwdec auto, error log level, a 480 x 270 OpenGL output, no audio device),
// in one run: CPU over the same span and resident memory once all four play.
//
// Needs a display with OpenGL: run under xvfb-run with LIBGL_ALWAYS_SOFTWARE=1
// for Mesa's software renderer, or on a desktop. VEXA_BENCH_SECONDS sets the
// measured span (20 s by default).

#include "multiview/multi_live_tile_state.h"
#include "multiview/surface_engine.h"
#include "playback/mpv_player.h"
#include "playback/mpv_video_item.h"
#include "support/http_test_server.h"

#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QQuickWindow>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <unistd.h>

using namespace Qt::StringLiterals;
using namespace vexa;

namespace {

int g_seconds = 20;
QStringList g_urls;

void wait(int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

double selfCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec
        + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// utime + stime of a process, in seconds.
double processCpuSeconds(qint64 pid)
{
    QFile stat(u"/proc/%1/stat"_s.arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray text = stat.readAll();
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    // Fields 14 and 15 of the file, counted after the command name.
    return (fields.value(11).toDouble() + fields.value(12).toDouble()) / sysconf(_SC_CLK_TCK);
}

double residentMiB(qint64 pid)
{
    QFile status(pid ? u"/proc/%1/status"_s.arg(pid) : u"/proc/self/status"_s);
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return 0;
}

void ffmpeg(const QStringList &arguments)
{
    QProcess process;
    process.start(u"ffmpeg"_s,
        QStringList{ u"-hide_banner"_s, u"-loglevel"_s, u"error"_s, u"-y"_s } + arguments);
    process.waitForFinished(600000);
}

// Serves the streams from a thread of its own, so that neither side's event
// loop holds the other up.
class StreamServer : public QThread
{
public:
    explicit StreamServer(QList<QByteArray> bodies)
        : m_bodies(std::move(bodies))
    {
    }
    QStringList start()
    {
        QThread::start();
        m_ready.acquire();
        return m_urls;
    }
    ~StreamServer() override
    {
        quit();
        wait();
    }

protected:
    void run() override
    {
        test::HttpTestServer server;
        for (int i = 0; i < m_bodies.size(); ++i) {
            const QString path = u"/live/%1.ts"_s.arg(i);
            server.reply(path, m_bodies[i], 200, { { "Content-Type", "video/mp2t" } });
            m_urls << server.url(path).toString();
        }
        m_ready.release();
        exec();
    }

private:
    QList<QByteArray> m_bodies;
    QStringList m_urls;
    QSemaphore m_ready;
};

MediaContent liveItem(const QString &uri, int i)
{
    MediaContentFields fields;
    fields.title = u"Kanal %1"_s.arg(i);
    fields.subtitle = u"Ulusal"_s;
    fields.uri = uri;
    fields.id = uri;
    fields.mediaType = u"live"_s;
    fields.storedIsLive = true;
    return MediaContent(std::move(fields));
}

void tilesVexa(benchmark::State &state)
{
    for (auto _ : state) {
        QQuickWindow window;
        window.resize(960, 540);
        window.show();
        std::vector<std::unique_ptr<MultiLiveTileState>> tiles;
        std::vector<MpvVideoItem *> videos;
        for (int i = 0; i < 4; ++i) {
            auto tile = std::make_unique<MultiLiveTileState>();
            tile->setItem(MediaItem(liveItem(g_urls[i], i)));
            // Hardware decoding for every tile: the command-line players get
            // the same.
            tile->setSlotIndex(i == 3 ? 0 : i);
            tile->setAudible(i == 0);
            auto *video = new MpvVideoItem(window.contentItem());
            video->setPosition(QPointF((i % 2) * 480, (i / 2) * 270));
            video->setSize(QSizeF(480, 270));
            videos.push_back(video);
            QObject::connect(
                tile.get(), &MultiLiveTileState::stateChanged, video, [video, tile = tile.get()] {
                    if (tile->player() && !video->player())
                        video->setPlayer(tile->player());
                });
            tile->start();
            tiles.push_back(std::move(tile));
        }
        QElapsedTimer started;
        started.start();
        while (started.elapsed() < 60000) {
            bool all = true;
            for (const auto &tile : tiles)
                all = all && tile->showsVideo();
            if (all)
                break;
            wait(50);
        }
        wait(2000);
        const double cpuBefore = selfCpuSeconds();
        QElapsedTimer clock;
        clock.start();
        wait(g_seconds * 1000);
        const double wall = clock.nsecsElapsed() / 1e9;
        state.counters["cpu_percent"] = 100.0 * (selfCpuSeconds() - cpuBefore) / wall;
        state.counters["rss_mib"] = residentMiB(0);
        int frames = 0;
        for (MpvVideoItem *video : videos)
            frames += video->renderedFrames();
        state.counters["frames"] = frames;
        state.SetIterationTime(wall);
        tiles.clear();
        wait(500);
        for (MpvVideoItem *video : videos)
            delete video;
    }
}

void tilesCli(benchmark::State &state)
{
    for (auto _ : state) {
        std::vector<std::unique_ptr<QProcess>> players;
        for (int i = 0; i < 4; ++i) {
            auto player = std::make_unique<QProcess>();
            player->start(u"mpv"_s,
                { u"--no-config"_s, u"--vo=gpu"_s, u"--ao=null"_s, u"--hwdec=auto"_s,
                    u"--geometry=480x270+%1+%2"_s.arg((i % 2) * 480).arg((i / 2) * 270),
                    u"--autofit=480x270"_s, u"--demuxer-max-bytes=8388608"_s,
                    u"--demuxer-max-back-bytes=8388608"_s, u"--msg-level=all=error"_s,
                    u"--title=Vexa çoklu izleme"_s, u"--keep-open=yes"_s, u"--osc=no"_s,
                    u"--ytdl=no"_s, u"--load-scripts=no"_s, u"--volume=%1"_s.arg(i == 0 ? 100 : 0),
                    g_urls[i] });
            player->waitForStarted();
            players.push_back(std::move(player));
        }
        // The same settling time as the tiles get after their first frames.
        wait(5000);
        double before = 0;
        for (const auto &player : players)
            before += processCpuSeconds(player->processId());
        QElapsedTimer clock;
        clock.start();
        wait(g_seconds * 1000);
        const double wall = clock.nsecsElapsed() / 1e9;
        double after = 0;
        double rss = 0;
        for (const auto &player : players) {
            after += processCpuSeconds(player->processId());
            rss += residentMiB(player->processId());
        }
        state.counters["cpu_percent"] = 100.0 * (after - before) / wall;
        state.counters["rss_mib"] = rss;
        state.SetIterationTime(wall);
        for (const auto &player : players) {
            player->terminate();
            player->waitForFinished(5000);
        }
    }
}

} // namespace

int main(int argc, char **argv)
{
    qunsetenv("QT_QUICK_BACKEND");
    QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
    QGuiApplication app(argc, argv);
    setSurfaceAudioOutput(u"null"_s);
    if (qEnvironmentVariableIntValue("VEXA_BENCH_SECONDS") > 0)
        g_seconds = qEnvironmentVariableIntValue("VEXA_BENCH_SECONDS");
    QTemporaryDir media;
    const QStringList sources{ u"testsrc2"_s, u"smptehdbars"_s, u"testsrc"_s, u"rgbtestsrc"_s };
    QList<QByteArray> bodies;
    const QString duration = QString::number(g_seconds + 40);
    for (int i = 0; i < 4; ++i) {
        const QString clip = media.filePath(u"live%1.ts"_s.arg(i));
        ffmpeg({ u"-f"_s, u"lavfi"_s, u"-i"_s,
            sources[i] + u"=size=1280x720:rate=30:duration="_s + duration, u"-f"_s, u"lavfi"_s,
            u"-i"_s, u"sine=f=440:d="_s + duration, u"-c:v"_s, u"libx264"_s, u"-preset"_s,
            u"ultrafast"_s, u"-pix_fmt"_s, u"yuv420p"_s, u"-c:a"_s, u"aac"_s, clip });
        QFile file(clip);
        file.open(QIODevice::ReadOnly);
        bodies << file.readAll();
    }
    StreamServer server(bodies);
    g_urls = server.start();

    // Memory is read at the end of each run, so the tiles go first while the
    // process is still small.
    benchmark::RegisterBenchmark("four_720p_tiles/vexa", tilesVexa)
        ->UseManualTime()
        ->Iterations(1)
        ->Unit(benchmark::kSecond);
    benchmark::RegisterBenchmark("four_720p_tiles/mpv_cli", tilesCli)
        ->UseManualTime()
        ->Iterations(1)
        ->Unit(benchmark::kSecond);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
