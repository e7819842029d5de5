// Browsing a catalogue of 200,000 generated items in a real view with
// artwork from a loopback server in a second process: opening sections,
// scrolling the grid and typing a search, each watched by an event-loop
// probe that reports the longest time the interface thread did not come
// back to its loop. The resident memory of the whole process is reported
// at the end. Each view here has a QML engine of its own, whose freed
// memory the process keeps after it goes; one benchmark per run
// (--benchmark_filter) gives the memory of a program with one engine and
// one browser.
#include "catalog/catalog_browser_state.h"
#include "catalog/catalog_index.h"
#include "catalog/library_catalog.h"
#include "catalog/user_collections.h"
#include "core/memory_policy.h"
#include "models/media_record.h"
#include "support/app_fixture.h"
#include "support/async_test.h"
#include "support/catalog_generator.h"
#include "support/http_test_server.h"
#include "support/view_harness.h"

#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QQuickItem>
#include <QTimer>

#include <cstdio>
#include <malloc.h>
#include <memory>

using namespace Qt::StringLiterals;
using namespace vexa;

namespace {

constexpr int kItems = 200000;
constexpr int kArtworkPaths = 3000;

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

// Ticks every millisecond on the interface thread; the longest distance
// between two ticks is the longest stall.
class StallProbe
{
public:
    StallProbe()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(1);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            const qint64 now = m_clock.nsecsElapsed();
            m_longest = std::max(m_longest, now - m_last);
            if (now - m_last > 16'000'000)
                ++m_stalls;
            m_last = now;
        });
    }

    void start()
    {
        m_longest = 0;
        m_stalls = 0;
        m_clock.start();
        m_last = 0;
        m_timer.start();
    }

    void stop() { m_timer.stop(); }
    double longestMs() const { return double(m_longest) / 1e6; }
    int stalls() const { return m_stalls; }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    qint64 m_longest = 0;
    int m_stalls = 0;
};

void spin(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

QByteArray posterPng(int seed)
{
    QImage image(300, 450, QImage::Format_RGB32);
    image.fill(QColor::fromHsv((seed * 37) % 360, 140, 140));
    QPainter painter(&image);
    painter.fillRect(QRect(0, 300, 300, 150), QColor(0, 0, 0, 90));
    painter.end();
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

// The second process: serves the posters, prints their base address and
// serves until it is ended.
int serveArtwork(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    test::HttpTestServer server;
    for (int path = 0; path < kArtworkPaths; ++path) {
        server.reply(
            u"/art/%1.png"_s.arg(path), posterPng(path), 200, { { "Content-Type", "image/png" } });
    }
    std::printf("%s\n", qPrintable(server.url(u"/art/"_s).toString()));
    std::fflush(stdout);
    return app.exec();
}

struct World
{
    World()
    {
        // Served by a second process, so that the posters held to be served
        // are not counted as the browser's memory.
        server.setStandardErrorFile(QProcess::nullDevice());
        server.start(QCoreApplication::applicationFilePath(), { u"--serve-artwork"_s });
        if (!server.waitForReadyRead(60000) || !server.canReadLine())
            qFatal("the artwork server did not start");
        const QString base = QString::fromUtf8(server.readLine()).trimmed();
        QList<MediaContent> items = test::generateCatalog(kItems, 42);
        // The program reads its items from the library, whose reader places
        // the records in shared blocks; so are these.
        MediaRecordBlocks blocks;
        MediaRecordBuilder builder;
        for (qsizetype i = 0; i < items.size(); ++i) {
            MediaContentFields fields = items[i].fields();
            fields.artworkUri = base + QString::number(i % kArtworkPaths) + u".png"_s;
            builder.setFields(fields);
            items[i] = builder.build(&blocks);
        }
        // What generating the catalogue freed is the benchmark's, not the
        // browser's.
        malloc_trim(0);
        CatalogIndex index = test::await(prepareCatalogIndex(items), std::chrono::minutes(5));
        fixture.services->catalog()->replace(std::move(items), std::move(index));
    }

    ~World()
    {
        server.kill();
        server.waitForFinished(5000);
    }

    QProcess server;
    test::AppFixture fixture;
};

// Made on first use and dropped before the application object goes, since
// its servers and stores need a running Qt.
std::unique_ptr<World> &worldSlot()
{
    static std::unique_ptr<World> instance;
    return instance;
}

World &world()
{
    std::unique_ptr<World> &slot = worldSlot();
    if (!slot)
        slot = std::make_unique<World>();
    return *slot;
}

// Opens a browser in its own window while the probe runs and lets the
// first screen of artwork arrive.
struct OpenView
{
    OpenView(QSize size, QVariantMap properties, StallProbe &probe)
        : harness(size)
    {
        properties.insert(u"app"_s, QVariant::fromValue(world().fixture.app.get()));
        harness.incubateBetweenFrames();
        harness.showStartUp();
        probe.start();
        QTimer::singleShot(
            5, [this, properties] { harness.load(u"CatalogBrowser"_s, properties); });
        spin(2000);
        probe.stop();
    }

    CatalogBrowserState *state() const
    {
        return harness.root->property("browserState").value<CatalogBrowserState *>();
    }

    QQuickItem *scroll() const { return harness.find(u"catalog-scroll"_s); }

    test::ViewHarness harness;
};

void report(benchmark::State &state, const StallProbe &probe)
{
    state.counters["longest_stall_ms"] = probe.longestMs();
    state.counters["stalls_over_16ms"] = probe.stalls();
    state.counters["rss_MiB"] = double(statusKiB("VmRSS:")) / 1024;
    state.counters["peak_rss_MiB"] = double(statusKiB("VmHWM:")) / 1024;
}

void BM_OpenFilmSectionWide(benchmark::State &state)
{
    world();
    StallProbe probe;
    for (auto _ : state) {
        OpenView view(QSize(1600, 1000), { { u"kind"_s, 1 }, { u"desktop"_s, true } }, probe);
        state.counters["tiles"] = view.state()->count();
    }
    report(state, probe);
}

void BM_OpenSeriesSectionShelves(benchmark::State &state)
{
    world();
    StallProbe probe;
    for (auto _ : state) {
        OpenView view(QSize(1000, 1000), { { u"kind"_s, 2 } }, probe);
        state.counters["shelves"] = view.state()->count();
    }
    report(state, probe);
}

// Moves the wide film grid to each place that placeAt gives for its steps
// (the grid and the step), pausing pauseMs after each.
template <typename Place>
void moveFilmGrid(benchmark::State &state, int steps, int pauseMs, Place placeAt)
{
    world();
    StallProbe probe;
    for (auto _ : state) {
        OpenView view(QSize(1600, 1000), { { u"kind"_s, 1 }, { u"desktop"_s, true } }, probe);
        QQuickItem *grid = view.scroll();
        probe.start();
        for (int step = 0; step < steps; ++step) {
            grid->setProperty("contentY", placeAt(*grid, step));
            spin(pauseMs);
        }
        spin(500);
        probe.stop();
    }
    report(state, probe);
}

// Scrolled as fast as a flick can move the grid (its maximum flick
// velocity), ten seconds down and back.
void BM_ScrollFilmGrid(benchmark::State &state)
{
    moveFilmGrid(state, 1200, 16, [](const QQuickItem &grid, int frame) {
        const qreal step = grid.property("maximumFlickVelocity").toReal() * 0.016;
        return frame < 600 ? frame * step : (1200 - frame) * step;
    });
}

// A screen at a time, as the page keys move it: each step makes a whole
// screen of tiles at once.
void BM_PageThroughFilmGrid(benchmark::State &state)
{
    moveFilmGrid(
        state, 40, 150, [](const QQuickItem &grid, int page) { return page * grid.height(); });
}

void BM_TypeSearch(benchmark::State &state)
{
    world();
    StallProbe probe;
    for (auto _ : state) {
        OpenView view(QSize(1600, 1000), { { u"kind"_s, 1 }, { u"desktop"_s, true } }, probe);
        CatalogBrowserState *browser = view.state();
        probe.start();
        // Slow enough for every prefix to be applied, then a clear.
        const QString text = u"kara gece"_s;
        for (qsizetype length = 1; length <= text.size(); ++length) {
            browser->setSearchText(text.left(length));
            spin(CatalogBrowserState::kDebounceMs + 80);
        }
        state.counters["results"] = browser->count();
        browser->clearSearch();
        spin(500);
        probe.stop();
    }
    report(state, probe);
}

// The controller alone, without a view: what the browser's own work costs
// the interface thread when a section opens, a search is typed and a
// category is entered and left.
void BM_ControllerOnly(benchmark::State &state)
{
    world();
    StallProbe probe;
    for (auto _ : state) {
        probe.start();
        auto browser = std::make_unique<CatalogBrowserState>();
        browser->setCatalog(world().fixture.services->catalog());
        browser->setCollections(world().fixture.services->collections());
        browser->setKind(2);
        browser->setDesktop(true);
        browser->start();
        spin(300);
        const QString text = u"kara gece"_s;
        for (qsizetype length = 1; length <= text.size(); ++length) {
            browser->setSearchText(text.left(length));
            browser->applySearch();
            spin(60);
        }
        browser->clearSearch();
        spin(200);
        browser->setDesktop(false);
        spin(200);
        browser->seeAll(0);
        spin(200);
        browser->back();
        spin(200);
        browser.reset();
        spin(100);
        probe.stop();
    }
    report(state, probe);
}

BENCHMARK(BM_ControllerOnly)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenFilmSectionWide)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenSeriesSectionShelves)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScrollFilmGrid)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PageThroughFilmGrid)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TypeSearch)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    if (argc == 2 && qstrcmp(argv[1], "--serve-artwork") == 0)
        return serveArtwork(argc, argv);
    vexa::applyMemoryPolicy(); // as the program does at start
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    worldSlot().reset();
    return 0;
}
