// The home over a stored library of 200,000 generated items in a real view:
// from creating the home screen to its first shelves drawn, and from a
// search keystroke (the home field's Enter and the top bar's typing) to its
// results drawn, each watched by an event-loop probe that reports the
// longest time the interface thread did not come back to its loop.
#include "core/memory_policy.h"
#include "home/home_screen_state.h"
#include "library/media_library.h"
#include "models/content_id.h"
#include "online/free_metadata_service.h"
#include "support/app_fixture.h"
#include "support/async_test.h"
#include "support/catalog_generator.h"
#include "support/http_test_server.h"
#include "support/view_harness.h"

#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QImage>
#include <QQmlComponent>
#include <QQuickItem>
#include <QTimer>

#include <algorithm>
#include <memory>

using namespace Qt::StringLiterals;
using namespace vexa;

namespace {

constexpr int kItems = 200000;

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

// Spins until the window has drawn a frame after now, at most limitMs.
void waitForFrame(QQuickWindow &window, int limitMs = 200)
{
    QEventLoop loop;
    const QMetaObject::Connection drawn
        = QObject::connect(&window, &QQuickWindow::frameSwapped, &loop, &QEventLoop::quit);
    QTimer::singleShot(limitMs, &loop, &QEventLoop::quit);
    window.update();
    loop.exec();
    QObject::disconnect(drawn);
}

QByteArray posterPng(int seed)
{
    QImage image(200, 300, QImage::Format_RGB32);
    image.fill(QColor::fromHsv((seed * 37) % 360, 140, 140));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

constexpr int kArtworkPaths = 500;

struct World
{
    World()
    {
        HomeScreenState::setStartupUpdateCheckDefault(false);
        FreeMetadataOptions options = defaultFreeMetadataOptions();
        options.wikidataApi = QUrl(u"http://127.0.0.1:9/w/api.php"_s);
        options.tvmaze.apiBase = QUrl(u"http://127.0.0.1:9/"_s);
        HomeScreenState::setDefaultMetadataOptions(options);
        LibrarySource source;
        source.uri = u"/media/buyuk.m3u"_s;
        source.id = contentId(source.uri);
        source.name = u"Büyük liste"_s;
        source.kind = u"file"_s;
        // Artwork comes from a loopback server, never from the generated hosts.
        for (int path = 0; path < kArtworkPaths; ++path)
            server.reply(u"/art/%1.png"_s.arg(path), posterPng(path), 200,
                { { "Content-Type", "image/png" } });
        QList<MediaContent> items = test::generateCatalog(kItems, 7);
        const QString base = server.url(u"/art/"_s).toString();
        for (qsizetype i = 0; i < items.size(); ++i) {
            MetadataUpdate update;
            update.artworkUri = base + QString::number(i % kArtworkPaths) + u".png"_s;
            items[i] = items[i].withMetadata(update);
        }
        test::await(
            fixture.library->importItems(std::move(items), source), std::chrono::minutes(10));
    }
    test::HttpTestServer server;
    test::AppFixture fixture;
};

// Made on first use and ended before the application object goes, since
// the library's worker thread needs an event loop to stop.
std::unique_ptr<World> &worldSlot()
{
    static std::unique_ptr<World> instance;
    return instance;
}

World &world()
{
    if (!worldSlot())
        worldSlot() = std::make_unique<World>();
    return *worldSlot();
}

// The home screen in its own window, shown until its first shelves are
// drawn.
struct OpenHome
{
    explicit OpenHome(StallProbe &probe)
        : harness(QSize(1600, 1000))
    {
        harness.incubateBetweenFrames();
        harness.showStartUp();
        probe.start();
        QElapsedTimer clock;
        clock.start();
        harness.load(
            u"HomeScreen"_s, { { u"app"_s, QVariant::fromValue(world().fixture.app.get()) } });
        home = harness.root->findChild<HomeScreenState *>();
        // Until the first shelf is made, not only its row in the model.
        while (home
            && (home->initialLoading() || home->shelves()->rowCount() == 0 || !firstShelfMade())
            && clock.elapsed() < 120000)
            spin(1);
        waitForFrame(harness.window);
        firstShelvesMs = double(clock.nsecsElapsed()) / 1e6;
        spin(300);
        probe.stop();
    }

    // Made with its first card: cards are made between frames after their shelf.
    bool firstShelfMade() const
    {
        const QString key = home->shelves()
                                ->data(home->shelves()->index(0, 0), HomeShelfListModel::KeyRole)
                                .toString();
        QQuickItem *shelf = harness.find(u"home-shelf-"_s + key);
        return shelf && holds(shelf, u"shelf-"_s);
    }

    // Whether item or one of its children has a key that starts with prefix.
    static bool holds(QQuickItem *item, const QString &prefix)
    {
        if (item->objectName().startsWith(prefix))
            return true;
        const auto children = item->childItems();
        return std::any_of(children.begin(), children.end(),
            [&prefix](QQuickItem *child) { return holds(child, prefix); });
    }

    test::ViewHarness harness;
    HomeScreenState *home = nullptr;
    double firstShelvesMs = 0;
};

void report(benchmark::State &state, const StallProbe &probe)
{
    state.counters["longest_stall_ms"] = probe.longestMs();
    state.counters["stalls_over_16ms"] = probe.stalls();
}

void BM_StartToFirstShelves(benchmark::State &state)
{
    world();
    StallProbe probe;
    double firstShelves = 0;
    int items = 0;
    for (auto _ : state) {
        OpenHome open(probe);
        firstShelves = open.firstShelvesMs;
        items = open.home ? open.home->itemCount() : 0;
    }
    state.counters["first_shelves_ms"] = firstShelves;
    state.counters["items"] = items;
    report(state, probe);
}

QString firstId(const CatalogEntryListModel *results)
{
    return results->data(results->index(0, 0), CatalogEntryListModel::IdRole).toString();
}

// Each prefix of a query as one keystroke: from the change to its results
// drawn, with its first card made (cards are made between frames); the
// longest keystroke and the longest stall around them.
template <typename Type, typename FirstCard>
void typeQuery(benchmark::State &state, Type type, FirstCard firstCard)
{
    world();
    StallProbe opening;
    OpenHome open(opening);
    StallProbe probe;
    double longestKey = 0;
    double longestCall = 0;
    int results = 0;
    for (auto _ : state) {
        probe.start();
        const QString text = u"kara gece"_s;
        for (qsizetype length = 1; length <= text.size(); ++length) {
            QElapsedTimer clock;
            clock.start();
            results = type(*open.home, text.left(length));
            longestCall = std::max(longestCall, double(clock.nsecsElapsed()) / 1e6);
            if (results > 0) {
                const QString first = firstCard(*open.home);
                while (!open.harness.find(first) && clock.elapsed() < 5000)
                    spin(1);
            }
            waitForFrame(open.harness.window, 50);
            longestKey = std::max(longestKey, double(clock.nsecsElapsed()) / 1e6);
            spin(60);
        }
        type(*open.home, QString());
        spin(200);
        probe.stop();
    }
    state.counters["longest_keystroke_ms"] = longestKey;
    // The state's own share of it, before the views draw.
    state.counters["longest_state_ms"] = longestCall;
    state.counters["results"] = results;
    report(state, probe);
}

void BM_HomeSearchKeystroke(benchmark::State &state)
{
    typeQuery(
        state,
        [](HomeScreenState &home, const QString &text) {
            home.submitHomeSearch(text);
            return home.homeResultCount();
        },
        [](HomeScreenState &home) -> QString {
            return u"result-"_s + firstId(home.homeResultModel());
        });
}

void BM_TopSearchKeystroke(benchmark::State &state)
{
    typeQuery(
        state,
        [](HomeScreenState &home, const QString &text) {
            home.setTopSearchText(text);
            return int(home.topResultModel()->rowCount());
        },
        [](HomeScreenState &home) -> QString {
            return u"smart-search-result-"_s + firstId(home.topResultModel());
        });
}

BENCHMARK(BM_StartToFirstShelves)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HomeSearchKeystroke)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TopSearchKeystroke)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    vexa::applyMemoryPolicy(); // as the program does at start
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    worldSlot().reset();
    return 0;
}
