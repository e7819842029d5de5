#include "platform/preference_store.h"
#include "playback/mobile_playback_surface_state.h"
#include "playback/next_episode.h"
#include "playback/playback_channel_panel_state.h"
#include "playback/player_screen_state.h"
#include "playback_fixtures.h"
#include "shell/app_language.h"
#include "support/async_test.h"

#include <QAbstractItemModelTester>
#include <QFile>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace vexa;
using test::await;
using test::ItemFields;
using test::makeItem;

namespace {

const QString kFilmUri = u"http://tv.example/movie/film.mkv"_s;

MediaContent film()
{
    return makeItem({ .uri = kFilmUri, .title = u"Film"_s });
}

MediaContent channel(int n, bool live = true)
{
    return makeItem({ .uri = u"http://tv.example/live/%1.ts"_s.arg(n),
        .title = u"Kanal %1"_s.arg(n),
        .live = live,
        .group = u"Ulusal"_s });
}

QCoro::Task<SourceDiagnosis> answer(SourceDiagnosis diagnosis)
{
    co_return diagnosis;
}

// One player state over a scripted engine, a manual clock and small peers.
struct Session
{
    test::ManualClock clock;
    QTemporaryDir dir;
    PreferenceStore preferences{ dir.filePath(u"settings.ini"_s) };
    test::MemoryProgressStore store;
    test::FakeWindow window;
    test::FakeRecorder recorder;
    test::ScriptedEngine *engine = new test::ScriptedEngine;
    bool allowed = true;
    std::optional<SourceDiagnosis> diagnosis;
    int diagnoses = 0;
    std::unique_ptr<PlayerScreenState> state;

    explicit Session(PlayerScreenState::Inputs inputs, bool startNow = true)
    {
        inputs.progressStore = &store;
        recorder.log = &engine->log;
        PlayerScreenState::Services services;
        services.clock = &clock;
        services.window = &window;
        services.preferences = &preferences;
        services.recorder = &recorder;
        services.allows = [this](const MediaContent &) { return allowed; };
        services.diagnose = [this](QString) {
            ++diagnoses;
            return answer(diagnosis.value_or(SourceDiagnosis{}));
        };
        state = std::make_unique<PlayerScreenState>(std::move(inputs), engine, services);
        if (startNow) {
            state->start();
            test::settle();
        }
    }
    ~Session() { state.reset(); }

    // The engine reports the item loaded, playing at position, of duration.
    void playAt(milliseconds position, milliseconds duration = 0ms)
    {
        if (duration > 0ms)
            engine->setDuration(duration);
        engine->setBuffering(false);
        engine->setPlaying(true);
        engine->setPosition(position);
        test::settle();
    }
    int opens() const { return engine->count(u"open "_s); }
    QString lastOpen() const
    {
        for (qsizetype i = engine->log.size() - 1; i >= 0; --i)
            if (engine->log[i].startsWith(u"open "_s))
                return engine->log[i];
        return QString();
    }
};

PlayerScreenState::Inputs filmInputs(milliseconds start = 0ms)
{
    return { .item = film(), .startPosition = start };
}

PlayerScreenState::Inputs liveInputs(QList<MediaContent> channels = { channel(1), channel(2) })
{
    return { .item = channels.first(), .liveItems = channels };
}

// A recorder whose stop ends when the test says so.
class HeldRecorder final : public QObject, public PlaybackRecorder
{
    Q_OBJECT
public:
    bool recording = true;
    bool isRecording() const override { return recording; }
    QCoro::Task<> stopRecording() override
    {
        co_await qCoro(this, &HeldRecorder::go);
        recording = false;
    }
Q_SIGNALS:
    void go();
};

} // namespace

class PlaybackPolicyTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The texts compared here are the program's own, Turkish ones.
    void initTestCase() { AppLanguage::instance()->selectCode(u"tr"_s); }

    // Session.

    void opensOnDemandAtTheStartAndLiveWithoutOne_data()
    {
        QTest::addColumn<bool>("live");
        QTest::addColumn<QString>("open");
        QTest::newRow("film at 90 s") << false << u"open %1 start=90000 play=0"_s.arg(kFilmUri);
        QTest::newRow("live channel")
            << true << u"open http://tv.example/live/1.ts start=none play=0"_s;
    }

    void opensOnDemandAtTheStartAndLiveWithoutOne()
    {
        QFETCH(bool, live);
        QFETCH(QString, open);
        Session session(live ? liveInputs() : filmInputs(90s));
        QCOMPARE(session.lastOpen(), open);
        QVERIFY(session.state->opened());
        QVERIFY(session.engine->playing());
        QCOMPARE(session.engine->count(u"seek"_s), live ? 0 : 1);
    }

    void savesOnlyWhatThePlaybackAllows_data()
    {
        QTest::addColumn<bool>("live");
        QTest::addColumn<bool>("saves");
        QTest::addColumn<qint64>("closeAtMs");
        QTest::addColumn<bool>("ended");
        QTest::addColumn<QStringList>("storeLog");
        QTest::newRow("film at 12 s")
            << false << true << qint64(12000) << false << QStringList{ u"save 12"_s };
        QTest::newRow("film at 9 s keeps the stored one")
            << false << true << qint64(9000) << false << QStringList{};
        QTest::newRow("ended film")
            << false << true << qint64(60000) << true << QStringList{ u"remove"_s };
        QTest::newRow("trailer") << false << false << qint64(30000) << false << QStringList{};
        QTest::newRow("live channel") << true << true << qint64(30000) << false << QStringList{};
    }

    void savesOnlyWhatThePlaybackAllows()
    {
        QFETCH(bool, live);
        QFETCH(bool, saves);
        QFETCH(qint64, closeAtMs);
        QFETCH(bool, ended);
        QFETCH(QStringList, storeLog);
        auto inputs = live ? liveInputs() : filmInputs();
        inputs.savesProgress = saves;
        Session session(inputs);
        session.playAt(milliseconds(closeAtMs), 60s);
        session.store.log.clear();
        if (ended) {
            session.engine->setCompleted(true);
            test::settle();
            QCOMPARE(session.store.log, storeLog);
            return;
        }
        await(session.state->close());
        // The pause on the way out saves as well; one position either way.
        session.store.log.removeDuplicates();
        QCOMPARE(session.store.log, storeLog);
    }

    void savesEveryFiveSecondsAndOnPause()
    {
        Session session(filmInputs());
        session.playAt(20s, 100s);
        session.store.log.clear();
        session.clock.advance(2500ms);
        QVERIFY(session.store.log.isEmpty());
        session.engine->setPosition(20500ms);
        session.clock.advance(2400ms);
        QVERIFY(session.store.log.isEmpty());
        session.clock.advance(100ms);
        QCOMPARE(session.store.log, QStringList{ u"save 20"_s });
        session.engine->setPosition(31s);
        await(session.state->togglePlayback());
        test::settle();
        QCOMPARE(session.store.log.last(), u"save 31"_s);
        QVERIFY(session.state->reconnectHeld());
    }

    void redrawsOnlyForWholeSecondMoves()
    {
        Session session(filmInputs());
        session.playAt(0ms, 100s);
        QSignalSpy changed(session.state.get(), &PlayerScreenState::changed);
        for (int ms = 100; ms <= 900; ms += 100)
            session.engine->setPosition(milliseconds(ms));
        QCOMPARE(changed.count(), 0);
        session.engine->setPosition(1000ms);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(session.state->shownPosition(), 1000ms);
    }

    void seeksWithinTheItem_data()
    {
        QTest::addColumn<qint64>("fromMs");
        QTest::addColumn<int>("seconds");
        QTest::addColumn<qint64>("toMs");
        QTest::newRow("forward past the end") << qint64(95000) << 10 << qint64(100000);
        QTest::newRow("back past the start") << qint64(4000) << -10 << qint64(0);
        QTest::newRow("plain") << qint64(30000) << 10 << qint64(40000);
    }

    void seeksWithinTheItem()
    {
        QFETCH(qint64, fromMs);
        QFETCH(int, seconds);
        QFETCH(qint64, toMs);
        Session session(filmInputs());
        session.playAt(milliseconds(fromMs), 100s);
        await(session.state->seek(seconds));
        QVERIFY(session.engine->log.contains(u"seek %1"_s.arg(toMs)));
        QCOMPARE(session.state->position(), milliseconds(toMs));
    }

    void aRefusedSeekChangesNothing()
    {
        Session session(filmInputs());
        session.playAt(30s, 100s);
        session.store.log.clear();
        session.engine->failSeek = true;
        await(session.state->seek(10));
        QCOMPARE(session.state->position(), 30s);
        QVERIFY(session.store.log.isEmpty());
    }

    void switchesLiveChannelsAroundTheList_data()
    {
        QTest::addColumn<int>("channels");
        QTest::addColumn<int>("delta");
        QTest::addColumn<int>("expected");
        QTest::newRow("previous of the first is the last") << 3 << -1 << 3;
        QTest::newRow("next of the last wraps") << 1 << 1 << 1;
        QTest::newRow("single channel") << 1 << -1 << 1;
        QTest::newRow("next") << 3 << 1 << 2;
    }

    void switchesLiveChannelsAroundTheList()
    {
        QFETCH(int, channels);
        QFETCH(int, delta);
        QFETCH(int, expected);
        QList<MediaContent> items;
        for (int i = 1; i <= channels; ++i)
            items << channel(i);
        Session session(liveInputs(items));
        await(session.state->switchLiveChannel(delta));
        QVERIFY(session.state->closed());
        QCOMPARE(session.state->result()->id(), channel(expected).id());
    }

    void closesOnceAndAlwaysLetsTheViewerLeave_data()
    {
        QTest::addColumn<bool>("windowFails");
        QTest::newRow("window leaves full screen") << false;
        QTest::newRow("window refuses") << true;
    }

    void closesOnceAndAlwaysLetsTheViewerLeave()
    {
        QFETCH(bool, windowFails);
        Session session(filmInputs());
        session.playAt(40s, 100s);
        await(session.state->toggleTvFullscreen());
        QVERIFY(session.state->windowFullscreen());
        session.window.fail = windowFails;
        session.store.log.clear();
        QSignalSpy closed(session.state.get(), &PlayerScreenState::closeRequested);
        await(session.state->close());
        await(session.state->close());
        QCOMPARE(closed.count(), 1);
        QVERIFY(session.engine->log.contains(u"pause"_s));
        session.store.log.removeDuplicates();
        QCOMPARE(session.store.log, QStringList{ u"save 40"_s });
        QCOMPARE(session.window.log.last(), u"window"_s);
    }

    void playPressedOnAnErrorReopensAtTheStart()
    {
        Session session(filmInputs(90s));
        session.playAt(300s, 1000s);
        session.engine->fail();
        test::settle();
        QVERIFY(!session.state->error().isEmpty());
        await(session.state->togglePlayback());
        QCOMPARE(session.lastOpen(), u"open %1 start=90000 play=0"_s.arg(kFilmUri));
    }

    void anExitWaitsForTheRecordingAndTheSave()
    {
        Session session(filmInputs());
        session.playAt(50s, 100s);
        session.recorder.recording = true;
        session.engine->log.clear();
        session.store.log.clear();
        await(session.state->requestAppExit());
        QCOMPARE(session.engine->log, QStringList{ u"stop recording"_s });
        QCOMPARE(session.store.log, QStringList{ u"save 50"_s });
    }

    // The engine and the relay outlive the state until the recording that
    // reads from them has stopped; only then may the recorder go.
    void disposingWhileRecordingReleasesAfterTheStop()
    {
        test::ManualClock clock;
        QTemporaryDir dir;
        PreferenceStore preferences(dir.filePath(u"settings.ini"_s));
        HeldRecorder recorder;
        int released = 0;
        QPointer<test::ScriptedEngine> engine = new test::ScriptedEngine;
        auto relay = std::make_shared<test::FakeRelay>();
        auto state = std::make_unique<PlayerScreenState>(filmInputs(), engine.data(),
            PlayerScreenState::Services{ .clock = &clock,
                .preferences = &preferences,
                .recorder = &recorder,
                .released = [&released] { ++released; } });
        state->start();
        test::settle();
        state->setRelay(relay);
        state.reset();
        test::settle();
        QVERIFY(engine && !engine->isDisposed());
        QVERIFY(!relay->disposed);
        QCOMPARE(released, 0);

        Q_EMIT recorder.go();
        test::settle();
        QVERIFY(relay->disposed);
        QCOMPARE(released, 1);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!engine);

        // Without a recording everything goes at once.
        recorder.recording = false;
        engine = new test::ScriptedEngine;
        state = std::make_unique<PlayerScreenState>(filmInputs(), engine.data(),
            PlayerScreenState::Services{ .clock = &clock,
                .preferences = &preferences,
                .recorder = &recorder,
                .released = [&released] { ++released; } });
        state.reset();
        QVERIFY(!engine);
        QCOMPARE(released, 2);
    }

    // A reopen after a capture forgets the ended item and the held
    // reconnects, so a live channel reconnects again afterwards.
    void reopeningAfterACaptureClearsTheHeldState()
    {
        Session session(liveInputs());
        session.playAt(10s);
        test::await(session.state->stopForCapture());
        QVERIFY(session.state->reconnectHeld());
        session.engine->setCompleted(true);
        test::settle();
        test::await(session.state->reopenAfterCapture(std::nullopt, true));
        QVERIFY(session.state->opened());
        QVERIFY(!session.state->reconnectHeld());
        QVERIFY(!session.state->completed());
        QCOMPARE(session.lastOpen(), u"open %1 start=none play=0"_s.arg(channel(1).uri()));
        session.engine->fail();
        test::settle();
        QVERIFY(session.state->reconnectPending());
    }

    void reopensThroughTheRelayOnlyWhileItRecords_data()
    {
        QTest::addColumn<bool>("recording");
        QTest::newRow("recording") << true;
        QTest::newRow("recording stopped") << false;
    }

    void reopensThroughTheRelayOnlyWhileItRecords()
    {
        QFETCH(bool, recording);
        Session session(liveInputs());
        session.playAt(10s);
        auto relay = std::make_shared<test::FakeRelay>();
        session.state->setRelay(relay);
        session.recorder.recording = recording;
        session.engine->fail();
        test::settle();
        session.clock.advance(1s);
        QCOMPARE(
            session.lastOpen().section(u' ', 1, 1), recording ? relay->address : channel(1).uri());
        QCOMPARE(relay->disposed, !recording);
        QCOMPARE(session.state->relay() != nullptr, recording);
    }

    void formatsPositions_data()
    {
        QTest::addColumn<qint64>("seconds");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero") << qint64(0) << u"00:00"_s;
        QTest::newRow("65 s") << qint64(65) << u"01:05"_s;
        QTest::newRow("3599 s") << qint64(3599) << u"59:59"_s;
        QTest::newRow("3600 s") << qint64(3600) << u"1:00:00"_s;
        QTest::newRow("3:02:05") << qint64(3 * 3600 + 125) << u"3:02:05"_s;
    }

    void formatsPositions()
    {
        QFETCH(qint64, seconds);
        QFETCH(QString, text);
        QCOMPARE(PlayerScreenState::formatPosition(std::chrono::seconds(seconds)), text);
    }

    void aRefusedItemIsNeverOpened()
    {
        Session session(filmInputs(), false);
        session.allowed = false;
        session.state->start();
        test::settle();
        QCOMPARE(session.opens(), 0);
        QVERIFY(session.state->buffering());
        QVERIFY(session.state->reconnectHeld());
    }

    void lostAccessPausesAndStopsTheWatchdog()
    {
        Session session(filmInputs());
        session.playAt(20s, 100s);
        session.recorder.recording = true;
        await(session.state->parentRevoked());
        QVERIFY(!session.state->watchdogActive());
        QVERIFY(session.engine->log.contains(u"pause"_s));
        QVERIFY(session.engine->log.contains(u"stop recording"_s));
    }

    // Recovery.

    void aFailingLiveStreamBacksOffThenGivesUp()
    {
        Session session(liveInputs());
        session.engine->failOpens = 100;
        QList<qint64> delays;
        qint64 previous = session.clock.nowMs();
        int opens = session.opens();
        session.engine->fail();
        for (int step = 0; step < 400 && delays.size() < 5; ++step) {
            session.clock.advance(100ms);
            if (session.opens() != opens) {
                opens = session.opens();
                delays << session.clock.nowMs() - previous;
                previous = session.clock.nowMs();
            }
        }
        QCOMPARE(delays, (QList<qint64>{ 1000, 2000, 4000, 6000, 8000 }));
        QCOMPARE(session.state->error(), u"Yayın açılmadı."_s);
        QVERIFY(session.state->retryBudget().stopped());
        QCOMPARE(session.engine->log.last(), u"stop"_s);
        session.engine->fail();
        session.clock.advance(20s);
        QCOMPARE(session.opens(), opens);
        QCOMPARE(session.state->error(), u"Yayın açılmadı."_s);
    }

    void refreshesAndReconnectsShareOneBudget()
    {
        Session session(liveInputs());
        session.playAt(10s, 0ms);
        for (int i = 0; i < 3; ++i) {
            session.clock.advance(5s);
            session.playAt(10s);
        }
        QCOMPARE(session.state->retryBudget().retries(), 3);
        for (int i = 0; i < 2; ++i) {
            session.engine->setCompleted(true);
            session.clock.advance(10s);
            session.engine->setCompleted(false);
            session.playAt(10s);
        }
        QCOMPARE(session.state->retryBudget().retries(), 5);
        session.clock.advance(5s);
        QCOMPARE(session.state->error(), u"Yayın açılmadı."_s);
    }

    void theWatchdogWaitsLongerWhileBuffering_data()
    {
        QTest::addColumn<bool>("playing");
        QTest::addColumn<bool>("buffering");
        QTest::addColumn<qint64>("stillMs");
        QTest::addColumn<bool>("refreshed");
        QTest::newRow("paused") << false << false << qint64(60000) << false;
        QTest::newRow("playing, 4.9 s still") << true << false << qint64(4900) << false;
        QTest::newRow("playing, 5 s still") << true << false << qint64(5000) << true;
        QTest::newRow("buffering, 29 s") << true << true << qint64(29000) << false;
        QTest::newRow("buffering, 30 s") << true << true << qint64(30000) << true;
    }

    void theWatchdogWaitsLongerWhileBuffering()
    {
        QFETCH(bool, playing);
        QFETCH(bool, buffering);
        QFETCH(qint64, stillMs);
        QFETCH(bool, refreshed);
        Session session(filmInputs());
        session.playAt(10s, 100s);
        session.engine->setPlaying(playing);
        session.engine->setBuffering(buffering);
        const int opens = session.opens();
        // Moves under 0.3 s do not count as progress.
        session.engine->setPosition(10200ms);
        session.clock.advance(milliseconds(stillMs));
        QCOMPARE(session.opens() > opens, refreshed);
        if (refreshed) {
            QCOMPARE(session.lastOpen(), u"open %1 start=10200 play=0"_s.arg(kFilmUri));
            QCOMPARE(session.state->message(), u"Donan yayın otomatik yenilendi."_s);
            session.clock.advance(2s);
            QCOMPARE(session.state->message(), QString());
        }
    }

    void aRefusingSourceStopsEveryAutomaticRecovery()
    {
        Session session(liveInputs());
        session.diagnosis = SourceDiagnosis{ SourceHealth::connectionFailed,
            u"Kaynak erişimi reddetti (HTTP 403)."_s, 403 };
        session.engine->fail();
        test::settle();
        QCOMPARE(session.state->error(), u"Kaynak erişimi reddetti (HTTP 403)."_s);
        QVERIFY(session.state->accessRefused());
        QCOMPARE(session.engine->log.last(), u"stop"_s);
        const int opens = session.opens();
        session.playAt(10s);
        session.engine->setCompleted(true);
        session.clock.advance(60s);
        await(session.state->refreshPlayback(true));
        QCOMPARE(session.opens(), opens);
        await(session.state->retryManually());
        QCOMPARE(session.opens(), opens + 1);
        QVERIFY(!session.state->accessRefused());
    }

    void aPassingErrorOfARunningStreamIsIgnored()
    {
        Session session(liveInputs());
        session.engine->setVideoSize(QSize(1280, 720));
        session.playAt(10s);
        session.engine->fail();
        test::settle();
        QCOMPARE(session.state->error(), QString());
        QCOMPARE(session.diagnoses, 0);
        QVERIFY(!session.state->reconnectPending());
    }

    void aDiagnosisThatHangsCountsAsNoRefusal()
    {
        Session session(filmInputs());
        session.state.reset();
        // A check that never answers.
        session.engine = new test::ScriptedEngine;
        PlayerScreenState::Services services;
        services.clock = &session.clock;
        services.preferences = &session.preferences;
        test::ScriptedEngine hang;
        services.diagnose = [&hang](QString) -> QCoro::Task<SourceDiagnosis> {
            return [](test::ScriptedEngine *gate) -> QCoro::Task<SourceDiagnosis> {
                co_await qCoro(gate, &test::ScriptedEngine::released);
                co_return SourceDiagnosis{};
            }(&hang);
        };
        PlayerScreenState state(filmInputs(), session.engine, services);
        state.start();
        test::settle();
        session.engine->fail();
        session.clock.advance(24s);
        QVERIFY(state.diagnosing());
        session.clock.advance(1s);
        QVERIFY(!state.diagnosing());
        QCOMPARE(state.error(),
            u"Video açılamadı. Kaynak adresini, dosya erişimini veya bağlantınızı kontrol edin."_s);
        hang.release();
        test::settle();
    }

    void aManualRefreshResumesWhereTheViewerWas()
    {
        Session session(filmInputs());
        session.playAt(754s, 3600s);
        await(session.state->refreshPlayback());
        QCOMPARE(session.lastOpen(), u"open %1 start=754000 play=0"_s.arg(kFilmUri));
        QCOMPARE(session.state->message(), u"Yayın kaldığınız yerden yenilendi."_s);
    }

    void aDetachedRefreshThatThrowsReachesNoLoop()
    {
        Session session(filmInputs());
        session.playAt(10s, 100s);
        session.engine->failStop = true;
        session.engine->failOpens = 1;
        session.clock.advance(5s);
        QVERIFY(!session.state->refreshing());
        QCOMPARE(session.state->error(), u"Oynatma başlatılamadı."_s);
    }

    void theDiagnosisDialogHidesTheAddress_data()
    {
        QTest::addColumn<QString>("uri");
        QTest::addColumn<QString>("kind");
        QTest::newRow("http with credentials")
            << u"http://user:secret@tv.example/live?token=abc"_s << u"HTTP"_s;
        QTest::newRow("no scheme") << u"/media/film.mkv"_s << u"Yerel dosya"_s;
        QTest::newRow("windows drive") << u"C:/Filmler/film.mkv"_s << u"Yerel dosya"_s;
    }

    void theDiagnosisDialogHidesTheAddress()
    {
        QFETCH(QString, uri);
        QFETCH(QString, kind);
        Session session({ .item = makeItem({ .uri = uri, .title = u"X"_s }) }, false);
        const QString text = session.state->diagnosisText(std::nullopt);
        QCOMPARE(text,
            u"Durum: Yayın yükleniyor\nKaynak türü: "_s + kind
                + u"\nBağlantı adresi ve kimlik bilgileri gizlendi.\n\nKaynak bağlantısı kontrol ediliyor…"_s);
        QVERIFY(!text.contains(u"secret"_s) && !text.contains(u"user"_s));
    }

    // Audio output.

    void appliesTheStoredAudioOutputBeforeEveryOpen_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("spdif");
        QTest::newRow("fresh installation") << QString() << u"eac3,truehd"_s;
        QTest::newRow("standard") << u"standard"_s << QString();
        QTest::newRow("anything else") << u"dolby"_s << u"eac3,truehd"_s;
    }

    void appliesTheStoredAudioOutputBeforeEveryOpen()
    {
        QFETCH(QString, stored);
        QFETCH(QString, spdif);
        Session session(filmInputs(), false);
        if (!stored.isEmpty())
            session.preferences.setString(PlaybackAudioOutput::kPreferenceKey, stored);
        session.state->start();
        test::settle();
        QCOMPARE(session.engine->log.first(), u"set audio-spdif="_s + spdif);
        QCOMPARE(session.engine->log.at(1).left(5), u"open "_s);
    }

    void theRepairForcesStereoUntilTheModeChanges()
    {
        Session session(filmInputs());
        session.engine->properties.insert(u"audio-channels"_s, u"auto-safe"_s);
        session.playAt(40s, 100s);
        await(session.state->repairWindowsAudio());
        QCOMPARE(session.engine->properties.value(u"audio-channels"_s), u"stereo"_s);
        QCOMPARE(session.engine->properties.value(u"audio-spdif"_s), QString());
        QCOMPARE(session.lastOpen(), u"open %1 start=40000 play=0"_s.arg(kFilmUri));
        QVERIFY(session.engine->playing());

        await(session.state->refreshPlayback(true));
        QCOMPARE(session.engine->properties.value(u"audio-channels"_s), u"stereo"_s);

        const int opens = session.opens();
        await(session.state->chooseAudioOutput(PlaybackAudioOutput::Mode::Standard));
        QCOMPARE(session.opens(), opens + 1);
        QCOMPARE(session.engine->properties.value(u"audio-channels"_s), u"auto-safe"_s);
        QCOMPARE(session.preferences.string(PlaybackAudioOutput::kPreferenceKey), u"standard"_s);

        await(session.state->chooseAudioOutput(PlaybackAudioOutput::Mode::Standard));
        await(session.state->chooseAudioOutput(std::nullopt));
        QCOMPARE(session.opens(), opens + 1);

        Session next(filmInputs());
        QVERIFY(!next.engine->log.join(u'|').contains(u"audio-channels"_s));
    }

    void noRepairWhileRecording()
    {
        Session session(filmInputs());
        session.playAt(40s, 100s);
        session.recorder.recording = true;
        const int opens = session.opens();
        await(session.state->repairWindowsAudio());
        QCOMPARE(session.opens(), opens);
    }

    // Dialogs.

    void loadsSubtitleFilesUpToTheLimit_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("notice");
        const QByteArray cue = "1\n00:00:00,000 --> 00:00:01,000\nA\n";
        QTest::newRow("exactly 4 MiB")
            << u"tam.srt"_s << cue + QByteArray(4194304 - cue.size(), ' ')
            << u"tam.srt altyazısı eklendi."_s;
        QTest::newRow("one byte more")
            << u"fazla.srt"_s << cue + QByteArray(4194305 - cue.size(), ' ')
            << u"Altyazı dosyası açılamadı."_s;
        QTest::newRow("blank") << u"bos.vtt"_s << QByteArray(" \n\r\n\t ")
                               << u"Altyazı dosyası açılamadı."_s;
        QTest::newRow("invalid UTF-8")
            << u"bozuk.ass"_s << QByteArray("Dialogue: \xff\xfe g\xc3zel")
            << u"bozuk.ass altyazısı eklendi."_s;
        QTest::newRow("other type") << u"film.txt"_s << cue << u"Altyazı dosyası açılamadı."_s;
    }

    void loadsSubtitleFilesUpToTheLimit()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, notice);
        Session session(filmInputs());
        QFile file(session.dir.filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        file.close();
        await(session.state->loadExternalSubtitle(file.fileName()));
        QCOMPARE(session.state->message(), notice);
        if (name == u"bozuk.ass"_s)
            QCOMPARE(session.engine->lastSubtitle, u"Dialogue: \uFFFD\uFFFD g\uFFFDzel"_s);
        session.clock.advance(4s);
        QCOMPARE(session.state->message(), QString());
    }

    void listsTracksAfterTheFixedEntries()
    {
        Session session(filmInputs());
        session.engine->trackList = { { u"1"_s, TrackKind::Audio, u"Türkçe"_s, u"tur"_s },
            { u"2"_s, TrackKind::Audio, QString(), u"eng"_s },
            { u"3"_s, TrackKind::Audio, QString(), QString() },
            { u"1"_s, TrackKind::Subtitle, QString(), u"tur"_s } };
        QStringList audio;
        for (const auto &entry : session.state->trackEntries(false))
            audio << entry.label;
        QCOMPARE(audio,
            (QStringList{ u"Sesi düzelt"_s, u"Ses çıkışı"_s, u"Türkçe"_s, u"eng"_s, u"3"_s }));
        const auto subtitles = session.state->trackEntries(true);
        QCOMPARE(subtitles.size(), 3);
        QCOMPARE(subtitles[0].label, u"Dosyadan altyazı ekle (.srt, .vtt, .ass)"_s);
        await(session.state->chooseTrackEntry(true, subtitles[1]));
        QCOMPARE(session.engine->log.last(), u"track sub no"_s);
        await(session.state->chooseTrackEntry(false, session.state->trackEntries(false)[3]));
        QCOMPARE(session.engine->log.last(), u"track audio 2"_s);
    }

    void speedVolumeAndFitFollowTheViewer()
    {
        Session session(filmInputs());
        session.playAt(10s, 100s);
        await(session.state->setPlaybackSpeed(2.0));
        await(session.state->refreshPlayback());
        QStringList checked;
        for (const auto &entry : session.state->speedEntries())
            checked << entry.label + (entry.checked ? u"✓"_s : QString());
        QCOMPARE(checked, (QStringList{ u"1x"_s, u"2x✓"_s, u"3x"_s }));
        session.engine->m_volume = 130;
        QCOMPARE(session.state->volumeForSheet(), 100.0);
        QVERIFY(!session.state->cover());
        session.state->toggleVideoFit();
        session.state->toggleVideoFit();
        QVERIFY(!session.state->cover());
    }

    // Next episode.

    void findsTheNextEpisode_data()
    {
        QTest::addColumn<QList<QList<qint64>>>("episodes"); // {source, season, episode}
        QTest::addColumn<QList<qint64>>("current");
        QTest::addColumn<QList<qint64>>("expected"); // empty for none
        QTest::newRow("a gap in the season")
            << QList<QList<qint64>>{ { 1, 1, 1 }, { 1, 1, 2 }, { 1, 1, 4 }, { 1, 2, 1 } }
            << QList<qint64>{ 1, 1, 2 } << QList<qint64>{};
        QTest::newRow("the next season")
            << QList<QList<qint64>>{ { 1, 1, 1 }, { 1, 1, 2 }, { 1, 2, 1 } }
            << QList<qint64>{ 1, 1, 2 } << QList<qint64>{ 1, 2, 1 };
        QTest::newRow("listed twice")
            << QList<QList<qint64>>{ { 1, 1, 1 }, { 1, 1, 2 }, { 1, 1, 2 } }
            << QList<qint64>{ 1, 1, 1 } << QList<qint64>{};
        QTest::newRow("own source only") << QList<QList<qint64>>{ { 1, 1, 1 }, { 2, 1, 2 } }
                                         << QList<qint64>{ 1, 1, 1 } << QList<qint64>{};
        QTest::newRow("season 0") << QList<QList<qint64>>{ { 1, 0, 1 }, { 1, 0, 2 } }
                                  << QList<qint64>{ 1, 0, 1 } << QList<qint64>{};
        QTest::newRow("same folder without source")
            << QList<QList<qint64>>{ { 0, 1, 1 }, { 0, 1, 2 } } << QList<qint64>{ 0, 1, 1 }
            << QList<qint64>{ 0, 1, 2 };
        QTest::newRow("other folder without source")
            << QList<QList<qint64>>{ { 0, 1, 1 }, { -1, 1, 2 } } << QList<qint64>{ 0, 1, 1 }
            << QList<qint64>{};
    }

    void findsTheNextEpisode()
    {
        QFETCH(QList<QList<qint64>>, episodes);
        QFETCH(QList<qint64>, current);
        QFETCH(QList<qint64>, expected);
        // Source 0: no source id, folder a; -1: no source id, folder b; n: source "s<n>".
        int copy = 0;
        const auto make = [&copy](const QList<qint64> &e) {
            const QString folder = e[0] == -1 ? u"b"_s : u"a"_s;
            std::optional<QString> source;
            if (e[0] > 0)
                source = u"s%1"_s.arg(e[0]);
            return makeItem({ .uri
                = u"http://tv.example/%1/dizi-%2-%3-%4.mkv"_s.arg(folder).arg(e[0]).arg(e[1]).arg(
                      e[2])
                    + (copy++ ? u"?c=%1"_s.arg(copy) : QString()),
                .title = u"Dizi S%1E%2"_s.arg(e[1]).arg(e[2]),
                .group = u"Diziler"_s,
                .sourceId = source,
                .season = e[1],
                .episode = e[2],
                .seriesTitle = u"Dizi"_s });
        };
        QList<MediaContent> items;
        for (const auto &e : episodes)
            items << make(e);
        const MediaContent item = [&] {
            for (const MediaContent &candidate : items)
                if (candidate.seasonNumber() == current[1]
                    && candidate.episodeNumber() == current[2]
                    && candidate.sourceId()
                        == (current[0] > 0 ? std::optional<QString>(u"s%1"_s.arg(current[0]))
                                           : std::nullopt))
                    return candidate;
            return items.first();
        }();
        const auto next = nextEpisode(item, items);
        if (expected.isEmpty()) {
            QVERIFY(!next);
            return;
        }
        QVERIFY(next);
        QCOMPARE(next->seasonNumber(), expected[1]);
        QCOMPARE(next->episodeNumber(), expected[2]);
    }

    void theCountdownStartsTheNextEpisodeOnce()
    {
        test::ManualClock clock;
        NextEpisodePromptState prompt(u"Dizi S1E3"_s, true, &clock);
        QSignalSpy play(&prompt, &NextEpisodePromptState::playRequested);
        prompt.show();
        QStringList texts{ prompt.playText() };
        for (int i = 0; i < 12; ++i) {
            clock.advance(1s);
            texts << prompt.playText();
        }
        QCOMPARE(texts.first(), u"Sonraki bölüm · 10 sn"_s);
        QCOMPARE(texts.at(9), u"Sonraki bölüm · 1 sn"_s);
        QCOMPARE(play.count(), 1);

        NextEpisodePromptState pressed(u"Dizi S1E3"_s, true, &clock);
        QSignalSpy pressedPlay(&pressed, &NextEpisodePromptState::playRequested);
        pressed.show();
        clock.advance(3s);
        pressed.play();
        clock.advance(20s);
        QCOMPARE(pressedPlay.count(), 1);

        NextEpisodePromptState away(u"Dizi S1E3"_s, true, &clock);
        QSignalSpy awayPlay(&away, &NextEpisodePromptState::playRequested);
        away.show();
        away.applicationActive(false);
        clock.advance(20s);
        QCOMPARE(awayPlay.count(), 0);
        QCOMPARE(away.playText(), u"Sonraki bölümü aç"_s);
    }

    void theNextEpisodeStartsForAViewerWhoDoesNothing()
    {
        const MediaContent following = makeItem({ .uri = u"http://tv.example/a/e2.mkv"_s,
            .title = u"Dizi S1E2"_s,
            .season = 1,
            .episode = 2,
            .seriesTitle = u"Dizi"_s });
        PlayerScreenState::Inputs inputs = filmInputs();
        inputs.followingEpisode = following;
        inputs.autoAdvance = true;
        Session session(inputs);
        MobilePlaybackSurfaceState surface(&session.clock);
        session.playAt(95s, 100s);
        // The engine pauses at the end of an item.
        session.engine->setPlaying(false);
        session.engine->setCompleted(true);
        test::settle();
        QVERIFY(session.state->nextEpisodePrompt());
        QCOMPARE(session.store.log.last(), u"remove"_s);
        session.clock.advance(4s);
        QVERIFY(!surface.controlsVisible());
        QVERIFY(session.state->nextEpisodePrompt());
        session.clock.advance(6s);
        QVERIFY(session.state->closed());
        QCOMPARE(session.state->result()->id(), following.id());
    }

    void aSeekBackAfterTheEndWithdrawsTheCard()
    {
        PlayerScreenState::Inputs inputs = filmInputs();
        inputs.followingEpisode = channel(9, false);
        Session session(inputs);
        session.playAt(99s, 100s);
        session.engine->setCompleted(true);
        test::settle();
        QVERIFY(session.state->showNextEpisode());
        session.engine->setCompleted(false);
        QVERIFY(!session.state->showNextEpisode());
        test::settle();
        QVERIFY(!session.state->nextEpisodePrompt());
    }

    // Channel list.

    void numbersSourcesPerCategoryName()
    {
        QList<PlaybackChannelEntry> entries{
            { u"a1"_s, u"A Haber"_s, u"News"_s, u"srcA"_s },
            { u"b1"_s, u"B Spor"_s, u"Spor"_s, u"srcB"_s },
            { u"c1"_s, u"C Haber"_s, u"News"_s, u"srcC"_s },
            { u"c2"_s, u"C Film"_s, QString(), u"srcC"_s },
        };
        PlaybackChannelPanelState panel;
        QAbstractItemModelTester tester(&panel);
        panel.setInputs(entries, u"c1"_s);
        QStringList labels;
        for (const QVariant &choice : panel.categoryChoices())
            labels << choice.toMap().value(u"label"_s).toString();
        QCOMPARE(labels,
            (QStringList{ u"Tüm kanallar"_s, u"News · Liste 1"_s, u"Spor"_s, u"News · Liste 2"_s,
                u"Diğer"_s }));
        QCOMPARE(panel.category(), u"[\"srcC\",\"News\"]"_s);
        QCOMPARE(panel.rowCount(), 1);
        QCOMPARE(panel.highlighted(), 0);
    }

    void filtersSearchesAndCentresThePlayingChannel()
    {
        QList<PlaybackChannelEntry> entries;
        for (int i = 0; i < 20; ++i)
            entries.append({ u"id%1"_s.arg(i), u"Kanal %1"_s.arg(i), i < 10 ? u"A"_s : u"B"_s,
                u"s"_s, i == 3 ? u"Akşam Haberleri • 12 dk kaldı"_s : QString(), i == 5 });
        PlaybackChannelPanelState panel;
        QAbstractItemModelTester tester(&panel);
        panel.setInputs(entries, u"id15"_s);
        QCOMPARE(panel.rowCount(), 10);
        QCOMPARE(panel.highlighted(), 5);
        QCOMPARE(panel.revealOffset(216), 5 * 72 - 72.0);
        panel.setCategory(QString());
        panel.setSearch(u"  akşam haber "_s);
        QCOMPARE(panel.rowCount(), 1);
        QCOMPARE(
            panel.data(panel.index(0), PlaybackChannelPanelState::IdRole).toString(), u"id3"_s);
        QVERIFY(!panel.moveHighlight(-1));
        panel.setSearch(QString());
        panel.setMyList(true);
        QCOMPARE(panel.rowCount(), 1);
        panel.setSearch(u"yok"_s);
        QCOMPARE(panel.emptyText(),
            u"Listemde canlı kanal yok. Kanal kartına basılı tutarak ekleyebilirsin."_s);
        panel.setMyList(false);
        QCOMPARE(panel.emptyText(), u"Eşleşen kanal bulunamadı."_s);
    }

    void programmeLinesComeFromTheGuide()
    {
        const QDateTime now = QDateTime::currentDateTimeUtc();
        EpgGuide guide({ { u"Kanal1.tr"_s, u"Akşam Haberleri"_s, QString(), now.addSecs(-600),
                             now.addSecs(90) },
            { u"Kanal1.tr"_s, u"Film"_s, QString(), now.addSecs(90), now.addSecs(3600) } });
        const MediaContent withGuide = makeItem({ .uri = u"http://tv.example/live/g.ts"_s,
            .title = u"Kanal"_s,
            .live = true,
            .group = u"Haber"_s,
            .epgId = u"kanal1.TR"_s });
        QCOMPARE(channelProgramme(withGuide, &guide, now),
            u"Akşam Haberleri • 1 dk kaldı • Sıradaki: Film"_s);
        QCOMPARE(channelProgramme(withGuide, nullptr, now), withGuide.metadata().category);
    }

    void pickingAChannelHandsItBack()
    {
        Session session(liveInputs({ channel(1), channel(2) }));
        QVERIFY(session.state->channelSelected(channel(1).id()));
        test::settle();
        QVERIFY(!session.state->closed());
        session.allowed = false;
        QVERIFY(!session.state->channelSelected(channel(2).id()));
        QVERIFY(session.state->channelEntries(QDateTime::currentDateTimeUtc()).isEmpty());
        session.allowed = true;
        QVERIFY(session.state->channelSelected(channel(2).id()));
        test::settle();
        QCOMPARE(session.state->result()->id(), channel(2).id());

        Session film(filmInputs());
        QVERIFY(!await(film.state->showLiveChannels()));
    }

    // Layout and controls.

    void keysActOnlyWithoutModifiers_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<bool>("live");
        QTest::addColumn<bool>("handled");
        QTest::newRow("space") << int(Qt::Key_Space) << 0 << false << true;
        QTest::newRow("ctrl+space")
            << int(Qt::Key_Space) << int(Qt::ControlModifier) << false << false;
        QTest::newRow("shift+right")
            << int(Qt::Key_Right) << int(Qt::ShiftModifier) << false << false;
        QTest::newRow("keypad right")
            << int(Qt::Key_Right) << int(Qt::KeypadModifier) << false << true;
        QTest::newRow("left on live without duration") << int(Qt::Key_Left) << 0 << true << false;
        QTest::newRow("up on live") << int(Qt::Key_Up) << 0 << true << true;
        QTest::newRow("up on film") << int(Qt::Key_Up) << 0 << false << false;
        QTest::newRow("media play/pause")
            << int(Qt::Key_MediaTogglePlayPause) << 0 << false << true;
        QTest::newRow("other key") << int(Qt::Key_A) << 0 << false << false;
    }

    void keysActOnlyWithoutModifiers()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(bool, live);
        QFETCH(bool, handled);
        Session session(live ? liveInputs() : filmInputs());
        session.playAt(30s, live ? 0ms : 100s);
        QCOMPARE(session.state->handleKey(key, modifiers), handled);
    }

    void escapeLeavesFullScreenThenThePlayer()
    {
        Session session(filmInputs());
        session.playAt(30s, 100s);
        session.state->handleKey(Qt::Key_F11, 0);
        test::settle();
        QVERIFY(session.state->windowFullscreen());
        QVERIFY(!session.state->requestPop());
        test::settle();
        QVERIFY(!session.state->windowFullscreen());
        QVERIFY(!session.state->closed());
        session.state->handleKey(Qt::Key_Escape, 0);
        test::settle();
        QVERIFY(session.state->closed());
        QVERIFY(session.state->requestPop());
    }

    void actionsFollowTheState_data()
    {
        QTest::addColumn<QString>("scenario");
        QTest::addColumn<QStringList>("actions"); // key, '-' when disabled
        QTest::addColumn<QString>("time");
        QTest::newRow("live without duration")
            << u"live"_s
            << QStringList{ u"windows-screenshot-button"_s, u"windows-recording-button"_s,
                   u"player-previous-channel"_s, u"player-live-channels"_s,
                   u"player-next-channel"_s, u"-player-seek-back"_s, u"-player-seek-forward"_s,
                   u"player-refresh"_s, u"player-subtitles"_s, u"player-audio-tracks"_s,
                   u"player-volume"_s, u"player-video-fit"_s, u"player-fullscreen"_s }
            << u"CANLI YAYIN"_s;
        QTest::newRow("film before the open")
            << u"opening"_s
            << QStringList{ u"-windows-screenshot-button"_s, u"-windows-recording-button"_s,
                   u"-player-seek-back"_s, u"-player-seek-forward"_s, u"-player-refresh"_s,
                   u"player-subtitles"_s, u"player-audio-tracks"_s, u"player-volume"_s,
                   u"player-video-fit"_s, u"player-fullscreen"_s, u"player-speed"_s }
            << u"01:30 / 00:00"_s;
        QTest::newRow("film recording")
            << u"recording"_s
            << QStringList{ u"windows-screenshot-button"_s, u"windows-recording-button"_s,
                   u"player-seek-back"_s, u"player-seek-forward"_s, u"-player-refresh"_s,
                   u"player-subtitles"_s, u"player-audio-tracks"_s, u"player-volume"_s,
                   u"player-video-fit"_s, u"player-fullscreen"_s, u"player-speed"_s }
            << u"01:30 / 01:40"_s;
    }

    void actionsFollowTheState()
    {
        QFETCH(QString, scenario);
        QFETCH(QStringList, actions);
        QFETCH(QString, time);
        Session session(scenario == u"live"_s ? liveInputs() : filmInputs(90s), false);
        if (scenario == u"opening"_s) {
            session.engine->holdOpen = true;
            session.state->start();
            test::settle();
            QVERIFY(session.state->buffering());
        } else {
            session.state->start();
            test::settle();
            session.playAt(90s, scenario == u"live"_s ? 0ms : 100s);
            session.recorder.recording = scenario == u"recording"_s;
        }
        QStringList shown;
        for (const auto &action : session.state->actions())
            shown << (action.enabled ? QString() : u"-"_s) + action.key;
        QCOMPARE(shown, actions);
        QCOMPARE(session.state->timeText(), time);
        session.engine->release();
        test::settle();
    }

    void controlsHideFourSecondsAfterTheLastActivity()
    {
        test::ManualClock clock;
        MobilePlaybackSurfaceState surface(&clock);
        clock.advance(4s);
        QVERIFY(!surface.controlsVisible());
        surface.showControls();
        QVERIFY(surface.controlsVisible());
        surface.pointerDown(1);
        surface.pointerDown(2);
        clock.advance(60s);
        QVERIFY(surface.controlsVisible());
        surface.pointerEnded(1);
        clock.advance(10s);
        QVERIFY(surface.controlsVisible());
        surface.pointerEnded(2);
        clock.advance(3900ms);
        QVERIFY(surface.controlsVisible());
        clock.advance(100ms);
        QVERIFY(!surface.controlsVisible());
    }

    void actionGridBalancesRows_data()
    {
        QTest::addColumn<int>("actions");
        QTest::addColumn<qreal>("width");
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("columns");
        QTest::newRow("14 in 300") << 14 << 300.0 << 3 << 5;
        QTest::newRow("one action") << 1 << 1000.0 << 1 << 1;
        QTest::newRow("narrow") << 3 << 40.0 << 3 << 1;
        QTest::newRow("none") << 0 << 300.0 << 0 << 0;
    }

    void actionGridBalancesRows()
    {
        QFETCH(int, actions);
        QFETCH(qreal, width);
        QFETCH(int, rows);
        QFETCH(int, columns);
        const ActionGridLayout layout = ActionGridLayout::compute(actions, width);
        QCOMPARE(layout.rows, rows);
        QCOMPARE(layout.columns, columns);
        if (columns)
            QCOMPARE(layout.cellWidth, width / columns);
    }
};

QTEST_GUILESS_MAIN(PlaybackPolicyTest)
#include "playback_policy_test.moc"
