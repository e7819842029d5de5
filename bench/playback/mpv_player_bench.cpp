// The libmpv wrapper beside the mpv command-line player, on the same clips
// with the same options: time from open to first frame (file and loopback
// stream), time to switch to another clip, and CPU while playing a 1080p
// clip. The command-line player is driven through its JSON IPC socket, so
// both sides measure the same span inside one running engine.
//
// VEXA_BENCH_SECONDS shortens the 1080p clip (30 s by default).

#include "common/mpv_command_line.h"
#include "common/process_probe.h"
#include "playback/mpv_player.h"
#include "support/http_test_server.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QProcess>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

using namespace Qt::StringLiterals;
using namespace vexa;

namespace {

// Points at a directory owned by main, which sets it before the first clip is made; clips and IPC
// sockets are placed there.
QTemporaryDir *g_media = nullptr;
QString g_clipA, g_clipB, g_hd, g_streamUrl;

// Used for the command-line player only. idle keeps it running with no file loaded, and keep-open
// holds a finished file open, so that eof-reached can still be observed at its end.
const QStringList kSharedOptions{ u"--vo=null"_s, u"--ao=null"_s, u"--keep-open=yes"_s,
    u"--idle=yes"_s, u"--no-config"_s, u"--load-scripts=no"_s, u"--ytdl=no"_s, u"--osc=no"_s,
    u"--audio-display=no"_s, u"--hwdec=no"_s, u"--input-default-bindings=no"_s,
    u"--terminal=no"_s };

// True only if ffmpeg started, ended within ten minutes and returned 0. The -y overwrites an
// existing file instead of asking.
bool ffmpeg(const QStringList &arguments)
{
    QProcess process;
    process.start(u"ffmpeg"_s,
        QStringList{ u"-hide_banner"_s, u"-loglevel"_s, u"error"_s, u"-y"_s } + arguments);
    return process.waitForFinished(600000) && process.exitCode() == 0;
}

// Encodes a 30 fps test pattern with a 440 Hz tone of the same length. ffmpeg picks the container
// from the extension in the name.
QString makeClip(const QString &name, const QString &size, int seconds)
{
    const QString path = g_media->filePath(name);
    const QString duration = QString::number(seconds);
    ffmpeg({ u"-f"_s, u"lavfi"_s, u"-i"_s,
        u"testsrc2=size="_s + size + u":rate=30:duration="_s + duration, u"-f"_s, u"lavfi"_s,
        u"-i"_s, u"sine=f=440:d="_s + duration, u"-c:v"_s, u"libx264"_s, u"-preset"_s,
        u"ultrafast"_s, u"-pix_fmt"_s, u"yuv420p"_s, u"-c:a"_s, u"aac"_s, path });
    return path;
}

MpvPlayer::Options headless()
{
    MpvPlayer::Options options;
    options.videoOutput = u"null"_s;
    options.audioOutput = u"null"_s;
    return options;
}

// Runs a nested event loop until the signal arrives (true) or the limit passes (false). It
// connects only when called, so a signal emitted earlier is missed. The loop is the connection's
// context, so the lambda cannot run after these locals are gone.
bool waitFor(MpvPlayer *sender, auto signal, int limitMs = 30000)
{
    QEventLoop loop;
    bool fired = false;
    QObject::connect(sender, signal, &loop, [&] {
        fired = true;
        loop.quit();
    });
    QTimer::singleShot(limitMs, &loop, &QEventLoop::quit);
    loop.exec();
    return fired;
}

// Single opens vary with where the engine's loop stands when the command
// arrives; the median of the run is steadier than its mean.
struct Samples
{
    std::vector<double> ms;

    // Reads the clock first, so that storing the sample is not counted. 25,000,000 ns become 0.025
    // s for the manual time and 25 ms for the median.
    void add(benchmark::State &state, const QElapsedTimer &clock)
    {
        const double seconds = clock.nsecsElapsed() / 1e9;
        state.SetIterationTime(seconds);
        ms.push_back(seconds * 1000);
    }
    void report(benchmark::State &state)
    {
        if (ms.empty())
            return;
        // Sorting gives up the order of the opens. With 31 samples the middle is index 15, the
        // 16th smallest; with an even number the two middle values are averaged. The return above
        // keeps middle - 1 from underflowing on an empty run.
        std::sort(ms.begin(), ms.end());
        const size_t middle = ms.size() / 2;
        state.counters["median_ms"]
            = ms.size() % 2 ? ms[middle] : (ms[middle - 1] + ms[middle]) / 2;
    }
};

// A viewer opens or switches after a while, at any point of a frame: both
// sides wait the same spread of times before each open, so that neither
// always opens in the same phase of the engine's frame timing.
void waitBeforeOpen(int openNumber)
{
    QEventLoop loop;
    // Delays run from 150 to 183 ms, slightly more than one 33.3 ms frame at 30 fps. Opens 0, 1
    // and 5 wait 150, 157 and 151 ms; as 7 and 34 share no factor, no delay repeats within 34
    // opens. A coarse timer may be off by 5 percent, which would blur these steps.
    QTimer::singleShot(150 + (openNumber * 7) % 34, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

// The command-line player, idle, answering on its IPC socket.
class CommandLinePlayer : public bench::MpvCommandLine
{
public:
    // The counter gives each player a socket path of its own, so a new one never meets the file of
    // an earlier one.
    CommandLinePlayer()
        : MpvCommandLine(kSharedOptions, g_media->filePath(u"mpv-%1.sock"_s.arg(++s_count)))
    {
    }

private:
    static inline int s_count = 0;
};

void firstFrameVexa(benchmark::State &state, const QString *address)
{
    MpvPlayer player(headless());
    Samples samples;
    int opens = 0;
    for (auto _ : state) {
        waitBeforeOpen(opens++);
        QElapsedTimer clock;
        clock.start();
        // waitFor connects after open() returns, so this counts on firstFrame being emitted from a
        // later turn of the event loop.
        QCoro::Task<> opening = player.open(*address, std::nullopt, true);
        if (!waitFor(&player, &MpvPlayer::firstFrame))
            state.SkipWithError("no first frame");
        samples.add(state, clock);
        // Stops after the sample is taken, so the cost is not measured and the next open does not
        // start as a switch from a playing clip.
        QCoro::Task<> stopping = player.stop();
        QCoreApplication::processEvents();
    }
    samples.report(state);
}

void firstFrameCli(benchmark::State &state, const QString *address)
{
    CommandLinePlayer player;
    Samples samples;
    int opens = 0;
    for (auto _ : state) {
        waitBeforeOpen(opens++);
        // Drained before the clock starts, to keep the cost out of the sample, and before
        // loadfile, so that it cannot swallow this open's own event.
        player.drain();
        QElapsedTimer clock;
        clock.start();
        player.send({ u"loadfile"_s, *address, u"replace"_s });
        // mpv sends playback-restart when playback begins after a load, which serves here as the
        // counterpart of firstFrame.
        if (!player.waitForEvent(u"playback-restart"_s))
            state.SkipWithError("no first frame");
        samples.add(state, clock);
        player.send({ u"stop"_s });
    }
    samples.report(state);
}

void switchVexa(benchmark::State &state)
{
    MpvPlayer player(headless());
    // Clip A is already playing when the loop begins, and nothing stops the player between rounds,
    // so each sample is a switch; toB starts true to make the first one a real change.
    QCoro::Task<> first = player.open(g_clipA, std::nullopt, true);
    waitFor(&player, &MpvPlayer::firstFrame);
    bool toB = true;
    Samples samples;
    int opens = 0;
    for (auto _ : state) {
        waitBeforeOpen(opens++);
        QElapsedTimer clock;
        clock.start();
        QCoro::Task<> opening = player.open(toB ? g_clipB : g_clipA, std::nullopt, true);
        if (!waitFor(&player, &MpvPlayer::firstFrame))
            state.SkipWithError("no first frame");
        samples.add(state, clock);
        toB = !toB;
    }
    samples.report(state);
}

void switchCli(benchmark::State &state)
{
    CommandLinePlayer player;
    // The same preparation as in switchVexa: A plays before the first timed switch to B.
    player.send({ u"loadfile"_s, g_clipA, u"replace"_s });
    player.waitForEvent(u"playback-restart"_s);
    bool toB = true;
    Samples samples;
    int opens = 0;
    for (auto _ : state) {
        waitBeforeOpen(opens++);
        player.drain();
        QElapsedTimer clock;
        clock.start();
        player.send({ u"loadfile"_s, toB ? g_clipB : g_clipA, u"replace"_s });
        if (!player.waitForEvent(u"playback-restart"_s))
            state.SkipWithError("no first frame");
        samples.add(state, clock);
        toB = !toB;
    }
    samples.report(state);
}

void cpuVexa(benchmark::State &state)
{
    for (auto _ : state) {
        MpvPlayer player(headless());
        QElapsedTimer clock;
        clock.start();
        // The engine runs inside this process, so its CPU time is that of the whole process, less
        // what was used before the open. 6 CPU seconds over 30 s of wall time give 20 percent;
        // several busy cores can exceed 100.
        const double before = bench::selfCpuSeconds();
        QCoro::Task<> opening = player.open(g_hd, std::nullopt, true);
        // The clip plays in real time, so the limit is ten minutes instead of the default 30 s.
        waitFor(&player, &MpvPlayer::completedChanged, 600000);
        const double wall = clock.nsecsElapsed() / 1e9;
        state.counters["cpu_percent"] = 100.0 * (bench::selfCpuSeconds() - before) / wall;
        state.SetIterationTime(wall);
    }
}

void cpuCli(benchmark::State &state)
{
    for (auto _ : state) {
        CommandLinePlayer player;
        // Observed before the file is loaded, so that no change of the property during playback
        // can be missed.
        player.sendArray(QJsonArray{ u"observe_property"_s, 1, u"eof-reached"_s });
        player.drain();
        QElapsedTimer clock;
        clock.start();
        // Asked of the player, since its work happens in another process and would not show in
        // this one's CPU time.
        const double before = player.cpuSeconds();
        player.send({ u"loadfile"_s, g_hd, u"replace"_s });
        player.waitForEvent(u"property-change"_s, u"eof-reached"_s, 600000);
        const double wall = clock.nsecsElapsed() / 1e9;
        state.counters["cpu_percent"] = 100.0 * (player.cpuSeconds() - before) / wall;
        state.SetIterationTime(wall);
    }
}

// Serves the stream from a thread of its own, so that the command-line
// player's blocking IPC reads on the main thread never hold it up.
class StreamServer : public QThread
{
public:
    explicit StreamServer(QByteArray body)
        : m_body(std::move(body))
    {
    }
    // Blocks until run() has stored the address. The semaphore orders that write before the read
    // here, so the URL is complete when returned.
    QString start()
    {
        QThread::start();
        m_ready.acquire();
        return m_url;
    }
    ~StreamServer() override
    {
        // Ends exec() and waits for run() to return, since the thread still uses the members until
        // then.
        quit();
        wait();
    }

protected:
    void run() override
    {
        // Created inside run() so that it belongs to this thread and exec() below handles its
        // connections.
        test::HttpTestServer server;
        server.reply(u"/a.mkv"_s, m_body, 200, { { "Content-Type", "video/x-matroska" } });
        m_url = server.url(u"/a.mkv"_s).toString();
        m_ready.release();
        exec();
    }

private:
    QByteArray m_body;
    QString m_url;
    QSemaphore m_ready;
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir media;
    g_media = &media;
    // An unset, non-numeric, zero or negative value falls back to 30 seconds.
    const int hdSeconds = qEnvironmentVariableIntValue("VEXA_BENCH_SECONDS") > 0
        ? qEnvironmentVariableIntValue("VEXA_BENCH_SECONDS")
        : 30;
    g_clipA = makeClip(u"a.mkv"_s, u"640x360"_s, 3);
    g_clipB = makeClip(u"b.mkv"_s, u"640x360"_s, 3);
    g_hd = makeClip(u"hd.mkv"_s, u"1920x1080"_s, hdSeconds);
    QFile clip(g_clipA);
    clip.open(QIODevice::ReadOnly);
    StreamServer server(clip.readAll());
    g_streamUrl = server.start();

    // Registered here and not by macro because the clips and the stream address exist only now.
    // The benchmarks keep pointers to these strings. Manual time leaves the waits before each open
    // out of the result.
    benchmark::RegisterBenchmark("first_frame/file/vexa", firstFrameVexa, &g_clipA)
        ->UseManualTime()
        ->Iterations(31)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("first_frame/file/mpv_cli", firstFrameCli, &g_clipA)
        ->UseManualTime()
        ->Iterations(31)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("first_frame/stream/vexa", firstFrameVexa, &g_streamUrl)
        ->UseManualTime()
        ->Iterations(31)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("first_frame/stream/mpv_cli", firstFrameCli, &g_streamUrl)
        ->UseManualTime()
        ->Iterations(31)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("switch/vexa", switchVexa)
        ->UseManualTime()
        ->Iterations(31)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("switch/mpv_cli", switchCli)
        ->UseManualTime()
        ->Iterations(31)
        ->Unit(benchmark::kMillisecond);
    // One iteration, as it plays the whole clip through.
    benchmark::RegisterBenchmark("cpu_1080p/vexa", cpuVexa)
        ->UseManualTime()
        ->Iterations(1)
        ->Unit(benchmark::kSecond);
    benchmark::RegisterBenchmark("cpu_1080p/mpv_cli", cpuCli)
        ->UseManualTime()
        ->Iterations(1)
        ->Unit(benchmark::kSecond);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
