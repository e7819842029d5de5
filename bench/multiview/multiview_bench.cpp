// Four 720p loopback streams in multi-view tiles (our tile controllers, the
// libmpv wrapper and its video items in one Qt Quick window) beside four
// mpv command-line players with the same options (8 MiB demuxer buffers,
// hwdec auto, error log level, 480 x 270 OpenGL pictures, no audio device),
// in one run: processor time over the same span (the players' with every
// process they start), memory once all four play (resident, and
// proportional, which counts the libraries that the four players share
// once), and the frames each picture really showed per second.
//
// The streams are served by a second process (this program started with
// --serve), so that serving costs neither side time or memory.
//
// Needs a display with OpenGL: run under xvfb-run with LIBGL_ALWAYS_SOFTWARE=1
// for Mesa's software renderer, or on a desktop. VEXA_BENCH_SECONDS sets the
// measured span (20 s by default).

#include "common/mpv_command_line.h"
#include "common/process_probe.h"
#include "core/memory_policy.h"
#include "multiview/multi_live_tile_state.h"
#include "multiview/surface_engine.h"
#include "playback/mpv_player.h"
#include "playback/mpv_video_item.h"
#include "support/async_test.h"
#include "support/http_test_server.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace vexa;

namespace {

constexpr int kTiles = 4;
int g_seconds = 20;
QStringList g_urls;
QTemporaryDir *g_media = nullptr;

// Sleeps in the event loop: a processEvents loop would spin and bill its
// own time to whichever side is measured.
void wait(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

void ffmpeg(const QStringList &arguments)
{
    QProcess process;
    process.start(u"ffmpeg"_s,
        QStringList{ u"-hide_banner"_s, u"-loglevel"_s, u"error"_s, u"-y"_s } + arguments);
    process.waitForFinished(600000);
}

// What the engine says about one picture: frames played and frames it had
// to drop (the video output's and the decoder's).
struct FrameCounts
{
    double played = 0;
    double dropped = 0;

    double shown() const { return played - dropped; }
};

const QStringList kFrameProperties{ u"estimated-frame-number"_s, u"frame-drop-count"_s,
    u"decoder-frame-drop-count"_s };

FrameCounts framesOf(MpvPlayer *player)
{
    FrameCounts counts;
    for (int i = 0; i < kFrameProperties.size(); ++i) {
        double value = 0;
        try {
            value = test::await(player->property(kFrameProperties[i]), 5s).toDouble();
        } catch (...) {
        }
        (i == 0 ? counts.played : counts.dropped) += value;
    }
    return counts;
}

FrameCounts framesOf(bench::MpvCommandLine &player)
{
    FrameCounts counts;
    for (int i = 0; i < kFrameProperties.size(); ++i)
        (i == 0 ? counts.played : counts.dropped) += player.number(kFrameProperties[i]).value_or(0);
    return counts;
}

// Shown frames per second of each picture over the span, and the slowest.
void reportFrames(benchmark::State &state, const std::vector<FrameCounts> &before,
    const std::vector<FrameCounts> &after, double wall)
{
    double slowest = 1e9;
    double sum = 0;
    for (size_t i = 0; i < before.size(); ++i) {
        const double fps = (after[i].shown() - before[i].shown()) / wall;
        state.counters["shown_fps_" + std::to_string(i)] = fps;
        slowest = std::min(slowest, fps);
        sum += (after[i].dropped - before[i].dropped);
    }
    state.counters["shown_fps_min"] = slowest;
    state.counters["dropped"] = sum;
}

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
        for (int i = 0; i < kTiles; ++i) {
            auto tile = std::make_unique<MultiLiveTileState>();
            tile->setItem(MediaItem(liveItem(g_urls[i], i)));
            // The fourth slot decodes in software by default; here every
            // tile tries hardware first, as the command-line players do.
            tile->setSlotIndex(i == 3 ? 0 : i);
            tile->setAudible(i == 0);
            auto *video = new MpvVideoItem(window.contentItem());
            video->setPosition(QPointF((i % 2) * 480, (i / 2) * 270));
            video->setSize(QSizeF(480, 270));
            videos.push_back(video);
            QObject::connect(
                tile.get(), &MultiLiveTileState::stateChanged, video, [video, tile = tile.get()] {
                    // A retry brings a new player.
                    if (tile->player() && video->player() != tile->player())
                        video->setPlayer(tile->player());
                });
            tile->start();
            tiles.push_back(std::move(tile));
        }
        QElapsedTimer started;
        started.start();
        bool all = false;
        while (!all && started.elapsed() < 60000) {
            all = true;
            for (const auto &tile : tiles)
                all = all && tile->showsVideo();
            if (!all)
                wait(50);
        }
        if (!all)
            state.SkipWithError("a tile showed no picture within 60 s");
        wait(2000);

        std::vector<FrameCounts> before, after;
        std::vector<int> rendersBefore;
        for (int i = 0; i < kTiles; ++i) {
            before.push_back(framesOf(tiles[size_t(i)]->player()));
            rendersBefore.push_back(videos[size_t(i)]->renderedFrames());
        }
        // Whole-window frames: each composites all four tiles again.
        std::atomic<int> windowFrames = 0; // counted on the render thread
        const QMetaObject::Connection counting = QObject::connect(
            &window, &QQuickWindow::frameSwapped, &window, [&windowFrames] { ++windowFrames; },
            Qt::DirectConnection);
        const double cpuBefore = bench::selfCpuSeconds();
        QElapsedTimer clock;
        clock.start();
        wait(g_seconds * 1000);
        const double wall = clock.nsecsElapsed() / 1e9;
        const double cpuAfter = bench::selfCpuSeconds();
        QObject::disconnect(counting);
        state.counters["window_fps"] = windowFrames.load() / wall;
        double slowestRender = 1e9;
        for (int i = 0; i < kTiles; ++i) {
            after.push_back(framesOf(tiles[size_t(i)]->player()));
            const double fps
                = (videos[size_t(i)]->renderedFrames() - rendersBefore[size_t(i)]) / wall;
            state.counters["drawn_fps_" + std::to_string(i)] = fps;
            slowestRender = std::min(slowestRender, fps);
        }
        state.counters["cpu_percent"] = 100.0 * (cpuAfter - cpuBefore) / wall;
        state.counters["rss_mib"] = bench::residentMiB();
        state.counters["pss_mib"] = bench::proportionalMiB();
        state.counters["drawn_fps_min"] = slowestRender;
        reportFrames(state, before, after, wall);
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
        std::vector<std::unique_ptr<bench::MpvCommandLine>> players;
        for (int i = 0; i < kTiles; ++i) {
            const QStringList options{ u"--no-config"_s, u"--vo=gpu"_s, u"--ao=null"_s,
                u"--hwdec=auto"_s,
                u"--geometry=480x270+%1+%2"_s.arg((i % 2) * 480).arg((i / 2) * 270),
                u"--autofit=480x270"_s, u"--demuxer-max-bytes=8388608"_s,
                u"--demuxer-max-back-bytes=8388608"_s, u"--msg-level=all=error"_s,
                u"--title=Vexa çoklu izleme"_s, u"--keep-open=yes"_s, u"--idle=yes"_s,
                u"--osc=no"_s, u"--ytdl=no"_s, u"--load-scripts=no"_s,
                u"--input-default-bindings=no"_s, u"--input-vo-keyboard=no"_s, u"--terminal=no"_s,
                u"--audio-display=no"_s, u"--volume=%1"_s.arg(i == 0 ? 100 : 0),
                // The command-line player refuses a software OpenGL renderer
                // unless told; the render API takes the context it is given.
                u"--gpu-sw=yes"_s };
            players.push_back(std::make_unique<bench::MpvCommandLine>(
                options, g_media->filePath(u"mpv-%1.sock"_s.arg(i))));
        }
        // Loaded together, then the same settling time the tiles get after
        // their first frames.
        bool all = true;
        for (int i = 0; i < kTiles; ++i)
            players[size_t(i)]->send({ u"loadfile"_s, g_urls[i], u"replace"_s });
        for (const auto &player : players)
            all = player->waitForEvent(u"playback-restart"_s) && all;
        if (!all)
            state.SkipWithError("a player showed no picture within 60 s");
        wait(2000);

        std::vector<FrameCounts> before, after;
        double cpuBefore = 0;
        for (const auto &player : players) {
            before.push_back(framesOf(*player));
            cpuBefore += player->cpuSeconds();
        }
        QElapsedTimer clock;
        clock.start();
        wait(g_seconds * 1000);
        const double wall = clock.nsecsElapsed() / 1e9;
        double cpuAfter = 0;
        double rss = 0;
        double pss = 0;
        for (const auto &player : players) {
            cpuAfter += player->cpuSeconds();
            rss += bench::processTreeResidentMiB(player->processId());
            pss += bench::processTreeProportionalMiB(player->processId());
        }
        for (const auto &player : players)
            after.push_back(framesOf(*player));
        state.counters["cpu_percent"] = 100.0 * (cpuAfter - cpuBefore) / wall;
        state.counters["rss_mib"] = rss;
        state.counters["pss_mib"] = pss;
        reportFrames(state, before, after, wall);
        state.SetIterationTime(wall);
    }
}

// The second process: serves each clip of the folder, prints one address a
// line and serves until it is ended.
int serve(int argc, char **argv, const QString &folder)
{
    QCoreApplication app(argc, argv);
    test::HttpTestServer server;
    QTextStream out(stdout);
    for (int i = 0; i < kTiles; ++i) {
        QFile clip(QDir(folder).filePath(u"live%1.ts"_s.arg(i)));
        if (!clip.open(QIODevice::ReadOnly))
            return 1;
        const QString path = u"/live/%1.ts"_s.arg(i);
        server.reply(path, clip.readAll(), 200, { { "Content-Type", "video/mp2t" } });
        out << server.url(path).toString() << '\n';
    }
    out.flush();
    return app.exec();
}

} // namespace

int main(int argc, char **argv)
{
    if (argc == 3 && qstrcmp(argv[1], "--serve") == 0)
        return serve(argc, argv, QString::fromLocal8Bit(argv[2]));
    vexa::applyMemoryPolicy(); // as the program does at start

    qunsetenv("QT_QUICK_BACKEND");
    QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
    QGuiApplication app(argc, argv);
    setSurfaceAudioOutput(u"null"_s);
    if (qEnvironmentVariableIntValue("VEXA_BENCH_SECONDS") > 0)
        g_seconds = qEnvironmentVariableIntValue("VEXA_BENCH_SECONDS");
    QTemporaryDir media;
    g_media = &media;
    const QStringList sources{ u"testsrc2"_s, u"smptehdbars"_s, u"testsrc"_s, u"rgbtestsrc"_s };
    const QString duration = QString::number(g_seconds + 40);
    for (int i = 0; i < kTiles; ++i) {
        ffmpeg({ u"-f"_s, u"lavfi"_s, u"-i"_s,
            sources[i] + u"=size=1280x720:rate=30:duration="_s + duration, u"-f"_s, u"lavfi"_s,
            u"-i"_s, u"sine=f=440:d="_s + duration, u"-c:v"_s, u"libx264"_s, u"-preset"_s,
            u"ultrafast"_s, u"-pix_fmt"_s, u"yuv420p"_s, u"-c:a"_s, u"aac"_s,
            media.filePath(u"live%1.ts"_s.arg(i)) });
    }
    QProcess server;
    server.setStandardErrorFile(QProcess::nullDevice());
    server.start(QCoreApplication::applicationFilePath(), { u"--serve"_s, media.path() });
    while (g_urls.size() < kTiles && server.waitForReadyRead(30000))
        while (server.canReadLine())
            g_urls << QString::fromUtf8(server.readLine()).trimmed();
    if (g_urls.size() < kTiles) {
        std::fprintf(stderr, "the stream server did not start\n");
        return 1;
    }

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
    server.kill();
    server.waitForFinished(5000);
    return 0;
}
