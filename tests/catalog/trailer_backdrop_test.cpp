/*
 * Drives a TrailerBackdropState through page, lifecycle and sound events, and checks when it
 * creates a player, what it tells it, and when it lets it go. The state obtains engines and web
 * surfaces from static factories that init() installs and cleanup() removes, so the fakes are
 * reached without passing them in. Each engine made is remembered through a weak pointer, while
 * web calls go to a shared log that outlives the surface. Tests wait on real timers: an expected
 * start is polled for, an expected absence is checked after several delays have passed.
 */
#include "../playback/playback_fixtures.h"
#include "catalog/trailer_backdrop_state.h"
#include "models/media_item.h"
#include "platform/network_type.h"
#include "support/async_test.h"

#include <QCoroTimer>
#include <QSignalSpy>

using namespace Qt::Literals::StringLiterals;
using namespace vexa;

namespace {

// Real milliseconds. The tests that expect nothing to start sleep for 3 or 4 times this value (90
// or 120 ms), so raising it lengthens them directly.
constexpr int kDelayMs = 30;

// The device's connections as the test says; optionally only on release.
class FakeNetworkType final : public NetworkTypeQuery
{
public:
    // Registers itself for the whole process. The tests declare it before the state, so the state
    // is destroyed first and the instance pointer is cleared only afterwards.
    FakeNetworkType() { NetworkTypeQuery::setInstance(this); }
    ~FakeNetworkType() override { NetworkTypeQuery::setInstance(nullptr); }

    QCoro::Task<QStringList> connectionTypes() override
    {
        // Counted on entry, before a hold or a failure, so a query that throws still counts as
        // asked.
        ++asked;
        while (hold)
            co_await QCoro::sleepFor(std::chrono::milliseconds(5));
        // Thrown inside the coroutine, so the caller meets it when awaiting the task and not at
        // the call itself.
        if (fail)
            throw AppError(u"no answer"_s);
        co_return types;
    }

    QStringList types{ u"wifi"_s };
    bool fail = false;
    bool hold = false;
    int asked = 0;
};

// What the fake surfaces were told. The test and each surface share ownership, so disposed can
// still be read after the backdrop has dropped its surface.
struct WebLog
{
    QList<QUrl> loaded;
    QStringList scripts;
    int disposed = 0;
};

class FakeWebSurface final : public TrailerWebSurface
{
public:
    explicit FakeWebSurface(std::shared_ptr<WebLog> log)
        : m_log(std::move(log))
    {
    }
    QCoro::Task<> load(QUrl url) override
    {
        // Records the address and finishes without suspending, so no page is fetched and the load
        // counts as done at once.
        m_log->loaded.append(url);
        co_return;
    }
    void runScript(const QString &script) override { m_log->scripts.append(script); }
    void dispose() override { ++m_log->disposed; }

private:
    std::shared_ptr<WebLog> m_log;
};

// Builds an item whose key and backdrop arrive as metadata, while the direct trailer address can
// only be set on its fields. An empty trailer therefore gives an item with at most a key.
MediaContent trailerItem(const QString &title, const QString &trailer, const QString &key = {})
{
    MetadataUpdate update;
    update.youtubeTrailerKey = key;
    update.backdropUri = u"http://127.0.0.1:9/back.jpg"_s;
    MediaContent item = test::makeItem(
        { .uri = u"http://iptv.test/movie/"_s + title + u".mp4"_s, .title = title })
                            .withMetadata(update);
    if (trailer.isEmpty())
        return item;
    // Copied from the item that already has its metadata, so the rebuilt item carries both key and
    // address; the first test needs both to show which one wins.
    MediaContentFields fields = item.fields();
    fields.trailerUri = trailer;
    return MediaContent(fields);
}

} // namespace

// The trailer backdrop's start rules, driven through its route, lifecycle
// and inputs with a scripted engine and a fake network-type query.
class TrailerBackdropTest : public QObject
{
    Q_OBJECT

    QList<QPointer<test::ScriptedEngine>> m_engines;
    std::shared_ptr<WebLog> m_web;
    // Copied into an engine when the factory makes it, so a test has to set it before the start
    // delay runs out.
    bool m_holdOpens = false;

    // Sets item, network rule and delay before componentComplete(), in the order a QML component
    // would get them. The result is idle: nothing is pending until routeShown() is called.
    std::unique_ptr<TrailerBackdropState> backdrop(const MediaContent &item, bool wifiOnly = false)
    {
        auto state = std::make_unique<TrailerBackdropState>();
        state->setItem(MediaItem(item));
        state->setWifiOnly(wifiOnly);
        state->setStartDelay(kDelayMs);
        state->componentComplete();
        return state;
    }

    // The newest engine, or null when none was made or the newest has been deleted.
    test::ScriptedEngine *engine() const
    {
        return m_engines.isEmpty() ? nullptr : m_engines.last().data();
    }

private Q_SLOTS:
    void init()
    {
        m_engines.clear();
        m_web = std::make_shared<WebLog>();
        m_holdOpens = false;
        // Hands out a raw pointer and keeps only a QPointer to it. The backdrop has to delete the
        // engine, and the covering tests check that by waiting for their pointer to turn null.
        TrailerBackdropState::setEngineFactory([this]() -> PlaybackEngine * {
            auto *engine = new test::ScriptedEngine;
            engine->holdOpen = m_holdOpens;
            m_engines.append(engine);
            return engine;
        });
        // Reads m_web when a surface is made, so it gets the log of the current test.
        TrailerBackdropState::setWebSurfaceFactory(
            [this] { return std::make_unique<FakeWebSurface>(m_web); });
        TrailerBackdropState::setEmbedHost(u"embed.test"_s);
    }

    void cleanup()
    {
        // Lets outstanding work run while both factories are still installed; the test's own state
        // is already destroyed here.
        test::settle();
        TrailerBackdropState::setEngineFactory({});
        TrailerBackdropState::setWebSurfaceFactory({});
    }

    void startsAfterTheDelayLoopingWithSound()
    {
        FakeNetworkType network;
        auto state = backdrop(trailerItem(u"Yol"_s, u"http://127.0.0.1:9/t.mp4"_s, u"abc"_s));
        QVERIFY(!state->pending());
        state->routeShown(true, true);
        QVERIFY(state->pending());
        // The engine is created when the delay ends, not when it begins, so a cancelled start
        // costs no player.
        QVERIFY(!engine());
        QTRY_VERIFY(state->ready());
        QCOMPARE(m_engines.size(), 1);
        // The order matters as well as the content: volume and looping are set before the open, so
        // they hold from the first frame.
        QCOMPARE(engine()->log,
            QStringList({ u"volume 100"_s, u"set loop-file=inf"_s,
                u"open http://127.0.0.1:9/t.mp4 start=none play=1"_s }));
        QVERIFY(m_web->loaded.isEmpty()); // the direct address wins over the key
        // The Wi-Fi rule is off here, so the connection is not even asked for.
        QCOMPARE(network.asked, 0);

        engine()->setDuration(std::chrono::milliseconds(5000));
        engine()->setPosition(std::chrono::milliseconds(1200));
        QCOMPARE(state->duration(), 5000);
        QCOMPARE(state->position(), 1200);
        engine()->fail();
        QVERIFY(state->failed());
    }

    // Each row breaks one start condition and leaves the others met, so a failing row names the
    // rule that was lost.
    void nothingStarts_data()
    {
        QTest::addColumn<QString>("trailer");
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("autoplay");
        QTest::addColumn<bool>("current");
        QTest::newRow("no trailer") << QString() << QString() << true << true;
        QTest::newRow("autoplay off") << u"http://t.test/a.mp4"_s << QString() << false << true;
        QTest::newRow("page not on top") << u"http://t.test/a.mp4"_s << QString() << true << false;
    }

    void nothingStarts()
    {
        QFETCH(QString, trailer);
        QFETCH(QString, key);
        QFETCH(bool, autoplay);
        QFETCH(bool, current);
        auto state = backdrop(trailerItem(u"Yok"_s, trailer, key));
        state->setAutoplay(autoplay);
        state->routeShown(true, current);
        // An absence cannot be polled for, so this waits 90 ms against a 30 ms delay before
        // checking.
        QTest::qWait(kDelayMs * 3);
        QVERIFY(!state->pending());
        QVERIFY(m_engines.isEmpty());
        QVERIFY(m_web->loaded.isEmpty());
        QVERIFY(!state->ready());
    }

    void wifiRule_data()
    {
        QTest::addColumn<QStringList>("types");
        QTest::addColumn<bool>("fail");
        QTest::addColumn<bool>("starts");
        QTest::newRow("wifi") << QStringList{ u"wifi"_s } << false << true;
        // One accepted connection is enough, even when mobile is listed beside it.
        QTest::newRow("ethernet") << QStringList{ u"mobile"_s, u"ethernet"_s } << false << true;
        QTest::newRow("mobile") << QStringList{ u"mobile"_s } << false << false;
        QTest::newRow("none") << QStringList{} << false << false;
        // The list still says wifi, so the refusal can only come from the failed query: an unknown
        // connection counts as not allowed.
        QTest::newRow("query fails") << QStringList{ u"wifi"_s } << true << false;
    }

    void wifiRule()
    {
        QFETCH(QStringList, types);
        QFETCH(bool, fail);
        QFETCH(bool, starts);
        FakeNetworkType network;
        network.types = types;
        network.fail = fail;
        auto state = backdrop(trailerItem(u"Ağ"_s, u"http://t.test/a.mp4"_s), true);
        state->routeShown(true, true);
        QTest::qWait(kDelayMs * 4);
        // Exactly one query per start, also when the answer is a refusal or an error; there is no
        // retry.
        QCOMPARE(network.asked, 1);
        QCOMPARE(state->ready(), starts);
        QCOMPARE(m_engines.size(), starts ? 1 : 0);
    }

    void coveringCancelsAndUncoveringStartsAgain()
    {
        auto state = backdrop(trailerItem(u"Örtü"_s, u"http://t.test/a.mp4"_s));
        state->routeShown(true, true);
        state->routeCovered();
        QVERIFY(!state->pending());
        QTest::qWait(kDelayMs * 3);
        QVERIFY(m_engines.isEmpty());

        state->routeUncovered();
        QVERIFY(state->pending());
        QTRY_VERIFY(state->ready());
        // Held separately because engine() moves on to the second engine after the restart.
        QPointer<test::ScriptedEngine> first = engine();
        state->routeCovered();
        QVERIFY(!state->ready() || !state->hasPlayer());
        QVERIFY(!state->hasPlayer());
        QTRY_VERIFY(!first); // stopped, disposed and deleted
        state->routeUncovered();
        QTRY_VERIFY(state->ready());
        // Uncovering builds a new engine instead of reviving the old one, so playback begins again
        // at position 0.
        QCOMPARE(m_engines.size(), 2);
        QCOMPARE(state->position(), 0);
    }

    // Covers the page while an open is still in flight. The late result belongs to a start that
    // was given up, so it must change neither ready nor failed.
    void slowOpenOvertakenByCovering()
    {
        m_holdOpens = true;
        auto state = backdrop(trailerItem(u"Yavaş"_s, u"http://t.test/a.mp4"_s));
        state->routeShown(true, true);
        // Waits until the open has been logged; covering earlier would only cancel the delay and
        // miss the case.
        QTRY_VERIFY(engine() && engine()->count(u"open"_s) == 1);
        QPointer<test::ScriptedEngine> slow = engine();
        state->routeCovered();
        QVERIFY(!state->hasPlayer());
        slow->release();
        test::settle();
        QVERIFY(!state->ready());
        QVERIFY(!state->failed());
        QTRY_VERIFY(!slow);
    }

    void lifecycleStopsAndResumes()
    {
        auto state = backdrop(trailerItem(u"Arka"_s, u"http://t.test/a.mp4"_s));
        state->routeShown(true, true);
        QTRY_VERIFY(state->ready());
        state->lifecycleChanged(AppLifecycle::State::Hidden);
        QVERIFY(!state->hasPlayer());
        // Hiding the app drops the player but leaves the backdrop active, which is what lets
        // Resumed begin a new delay.
        QVERIFY(state->active());
        state->lifecycleChanged(AppLifecycle::State::Resumed);
        QVERIFY(state->pending());
        QTRY_VERIFY(state->ready());
        QCOMPARE(m_engines.size(), 2);

        state->routeCovered();
        state->lifecycleChanged(AppLifecycle::State::Inactive);
        state->lifecycleChanged(AppLifecycle::State::Resumed);
        QVERIFY(!state->pending()); // still covered
    }

    void soundAndVolume()
    {
        auto state = backdrop(trailerItem(u"Ses"_s, u"http://t.test/a.mp4"_s));
        state->routeShown(true, true);
        QTRY_VERIFY(state->ready());
        // Drops the start commands, so the comparisons below see only what the sound calls send.
        engine()->log.clear();

        state->toggleSound();
        QVERIFY(state->muted());
        QTRY_COMPARE(engine()->log, QStringList({ u"volume 0"_s }));
        state->toggleSound();
        // Skips the earlier "volume 0". Turning sound on also sends play, which muting does not.
        QTRY_COMPARE(engine()->log.mid(1), QStringList({ u"volume 100"_s, u"play"_s }));

        engine()->log.clear();
        state->setVolumeLevel(0);
        QVERIFY(state->muted());
        QCOMPARE(state->volume(), 0);
        // Unmuting at level 0 leaves volume() at 0 while the engine is sent 100, so the sound
        // button is never without effect.
        state->toggleSound();
        QVERIFY(!state->muted());
        QCOMPARE(state->volume(), 0);
        QTRY_COMPARE(engine()->log, QStringList({ u"volume 0"_s, u"volume 100"_s, u"play"_s }));

        // A voice search keeps it silent, then the choice applies again.
        engine()->log.clear();
        state->setVoiceSearchActive(true);
        QTRY_COMPARE(engine()->log, QStringList({ u"volume 0"_s }));
        state->setVoiceSearchActive(false);
        // Unlike toggleSound(), the end of a voice search restores the volume without sending
        // play.
        QTRY_COMPARE(engine()->log, QStringList({ u"volume 0"_s, u"volume 100"_s }));

        // Another item starts with sound.
        state->toggleSound();
        QVERIFY(state->muted());
        state->setItem(MediaItem(trailerItem(u"Başka"_s, u"http://t.test/b.mp4"_s)));
        QVERIFY(!state->muted());
    }

    void seekAndPause()
    {
        auto state = backdrop(trailerItem(u"Sar"_s, u"http://t.test/a.mp4"_s));
        state->routeShown(true, true);
        QTRY_VERIFY(state->ready());
        engine()->log.clear();
        state->seekTo(2500);
        state->togglePlayback(); // playing: pauses
        QTRY_COMPARE(engine()->log, QStringList({ u"seek 2500"_s, u"pause"_s }));
    }

    void keyOnlyTrailerUsesTheEmbedPage()
    {
        auto state = backdrop(trailerItem(u"Site"_s, {}, u"a b/c"_s));
        state->routeShown(true, true);
        QTRY_VERIFY(state->ready());
        QVERIFY(m_engines.isEmpty());
        QVERIFY(state->hasWebSurface());
        // The key is percent-encoded as a single path segment: the space becomes %20 and the slash
        // %2F, so "a b/c" cannot add a level to the path.
        QCOMPARE(
            m_web->loaded, QList<QUrl>({ QUrl(u"https://embed.test/embed/a%20b%2Fc?mute=0"_s) }));
        state->toggleSound();
        // Muting goes through a script in the loaded page, so the trailer is not loaded again.
        QCOMPARE(m_web->scripts,
            QStringList({ QString::fromLatin1(TrailerBackdropState::kMuteScript) }));
        state->routeCovered();
        QCOMPARE(m_web->disposed, 1);

        // Without a web surface the picture stays.
        TrailerBackdropState::setWebSurfaceFactory({});
        // The restart finds no factory and ends as failed rather than ready.
        state->routeUncovered();
        QTRY_VERIFY(state->failed());
        QVERIFY(!state->ready());
    }
};

// Runs under QCoreApplication: the timers need an event loop, but no window is opened.
QTEST_GUILESS_MAIN(TrailerBackdropTest)
#include "trailer_backdrop_test.moc"
