/*
 * Runs the real playback engine on small generated clips, first by itself and then under
 * PlayerScreenState. The clips are made once with ffmpeg and shared by the tests, while loopback
 * servers play the part of good, stalling, refusing and silent sources. The engine works in real
 * time and reports asynchronously, so most checks wait for a state instead of reading it at once.
 * In the recovery tests the policy's time comes from a clock moved by hand, so long delays cost
 * nothing. The last test stores a position in a real database and opens the film again from there.
 */
#include "playback/mpv_player.h"

#include "library/database_playback_progress_store.h"
#include "library/vault_database.h"
#include "platform/preference_store.h"
#include "platform/secure_store.h"
#include "playback/player_screen_state.h"
#include "playback_fixtures.h"
#include "playlist/source_diagnosis.h"
#include "support/async_test.h"
#include "support/http_test_server.h"

#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace vexa;
using vexa::test::await;

namespace {

// Null outputs for picture and sound, so the tests need neither a display nor an audio device.
MpvPlayer::Options headless()
{
    MpvPlayer::Options options;
    options.videoOutput = u"null"_s;
    options.audioOutput = u"null"_s;
    return options;
}

// A file that cannot be opened gives an empty array and no error.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// An empty id means that no track of this kind is selected, which is the normal state of subtitles
// that are off.
QString selectedTrack(const MpvPlayer &player, TrackKind kind)
{
    for (const PlaybackTrack &track : player.tracks(kind))
        if (track.selected)
            return track.id;
    return QString();
}

// The address is taken by value because the coroutine outlives the call. The engine may be
// destroyed while it waits, so nothing after the await touches it; the two result pointers must
// stay valid until done is set.
QCoro::Task<> openAndRecord(
    MpvPlayer *engine, QString address, std::optional<QString> *failure, bool *done)
{
    try {
        co_await engine->open(address, std::nullopt, true);
    } catch (const PlaybackEngineError &error) {
        *failure = error.message();
    }
    *done = true;
}

} // namespace

class MpvPlayerTest : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_media;
    QString m_clip; // 3 s, two audio tracks, one subtitle track
    QString m_live; // 2 s MPEG-TS
    QString m_long; // 15 min, silent, tiny

    QString path(const QString &name) const { return m_media.filePath(name); }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_media.isValid());
        QFile srt(path(u"inner.srt"_s));
        QVERIFY(srt.open(QIODevice::WriteOnly));
        srt.write("1\n00:00:00,000 --> 00:00:03,000\nMerhaba\n");
        // Closed before ffmpeg runs, so the text is on the disk when it is read as the fourth
        // input.
        srt.close();
        m_clip = path(u"clip.mkv"_s);
        // Without the four -map options ffmpeg would keep one audio stream and drop the other. The
        // title goes to the first audio track and the language to the second, and the playback
        // test tells them apart by these.
        QVERIFY(test::runFfmpeg(
            { u"-f"_s, u"lavfi"_s, u"-i"_s, u"testsrc=size=160x120:rate=10:duration=3"_s, u"-f"_s,
                u"lavfi"_s, u"-i"_s, u"sine=f=440:d=3"_s, u"-f"_s, u"lavfi"_s, u"-i"_s,
                u"sine=f=880:d=3"_s, u"-i"_s, path(u"inner.srt"_s), u"-map"_s, u"0"_s, u"-map"_s,
                u"1"_s, u"-map"_s, u"2"_s, u"-map"_s, u"3"_s, u"-c:v"_s, u"mpeg4"_s, u"-c:a"_s,
                u"mp2"_s, u"-c:s"_s, u"srt"_s, u"-metadata:s:a:0"_s, u"title=Türkçe"_s,
                u"-metadata:s:a:1"_s, u"language=eng"_s, m_clip }));
        // A transport stream can be cut at any point and still plays up to there, which the stall
        // test relies on.
        m_live = path(u"live.ts"_s);
        QVERIFY(test::runFfmpeg({ u"-f"_s, u"lavfi"_s, u"-i"_s,
            u"testsrc=size=160x120:rate=10:duration=2"_s, u"-f"_s, u"lavfi"_s, u"-i"_s,
            u"sine=f=440:d=2"_s, u"-c:v"_s, u"mpeg4"_s, u"-c:a"_s, u"mp2"_s, m_live }));
        m_long = path(u"long.mkv"_s);
        // One tiny frame a second keeps fifteen minutes small; the tests need the length for
        // positions such as 720 s, not the picture.
        QVERIFY(test::runFfmpeg({ u"-f"_s, u"lavfi"_s, u"-i"_s, u"color=black:s=16x16:r=1:d=900"_s,
            u"-c:v"_s, u"mpeg4"_s, m_long }));
    }

    void playsFromFileAndLoopbackServer_data()
    {
        QTest::addColumn<bool>("overHttp");
        QTest::newRow("file") << false;
        QTest::newRow("loopback http") << true;
    }

    void playsFromFileAndLoopbackServer()
    {
        QFETCH(bool, overHttp);
        test::HttpTestServer server;
        // Set up for both rows, though only the HTTP row asks for it.
        server.reply(
            u"/clip.mkv"_s, readAll(m_clip), 200, { { "Content-Type", "video/x-matroska" } });
        const QString address = overHttp ? server.url(u"/clip.mkv"_s).toString() : m_clip;

        MpvPlayer player(headless());
        // Both spies are connected before the open, so no early signal is missed.
        QSignalSpy firstFrame(&player, &MpvPlayer::firstFrame);
        QSignalSpy playing(&player, &MpvPlayer::playingChanged);
        await(player.open(address, std::nullopt, false));
        // Opened paused, yet the first frame must come: it is shown without playing.
        QTRY_COMPARE_WITH_TIMEOUT(firstFrame.count(), 1, 10000);
        QVERIFY(!player.playing());
        QVERIFY(!player.buffering());
        QCOMPARE(player.videoSize(), QSize(160, 120));
        QTRY_VERIFY(player.duration() >= 2900ms && player.duration() <= 3100ms);

        const auto audio = player.tracks(TrackKind::Audio);
        QCOMPARE(audio.size(), 2);
        QCOMPARE(audio[0].title, u"Türkçe"_s);
        QCOMPARE(audio[1].language, u"eng"_s);
        QCOMPARE(player.tracks(TrackKind::Subtitle).size(), 1);
        // The engine's own first choice shows as selected before any is made.
        QTRY_COMPARE(selectedTrack(player, TrackKind::Audio), audio[0].id);

        // The choice takes effect in the engine later, so the list of tracks is polled until it
        // shows the new one.
        await(player.selectTrack(TrackKind::Audio, audio[1].id));
        QTRY_COMPARE(selectedTrack(player, TrackKind::Audio), audio[1].id);
        const QString subtitle = player.tracks(TrackKind::Subtitle).first().id;
        await(player.selectTrack(TrackKind::Subtitle, subtitle));
        QTRY_COMPARE(selectedTrack(player, TrackKind::Subtitle), subtitle);
        // The id "no" is mpv's way to switch a kind of track off.
        await(player.selectTrack(TrackKind::Subtitle, u"no"_s));
        QTRY_COMPARE(selectedTrack(player, TrackKind::Subtitle), QString());

        await(player.play());
        QTRY_VERIFY(player.playing());
        QTRY_VERIFY_WITH_TIMEOUT(player.position() >= 300ms, 10000);
        await(player.pause());
        QTRY_VERIFY(!player.playing());
        // One change for play and one for pause. Opening the file paused and switching tracks must
        // not have reported any.
        QCOMPARE(playing.count(), 2);

        // The loopback server answers no ranges, so only the file seeks.
        if (!overHttp) {
            // The clip has a frame every 100 ms, which is also the tolerance.
            await(player.seek(1500ms));
            QTRY_VERIFY(std::chrono::abs(player.position() - 1500ms) <= 100ms);
        }
    }

    // The pause state goes to the engine together with the file, not before
    // it: a switch away from a playing file still opens the next one in the
    // asked state, either way.
    void switchingFilesTakesTheAskedPauseState()
    {
        MpvPlayer player(headless());
        QSignalSpy firstFrame(&player, &MpvPlayer::firstFrame);
        await(player.open(m_clip, std::nullopt, true));
        QTRY_COMPARE_WITH_TIMEOUT(firstFrame.count(), 1, 10000);
        // Makes sure the first file is really running before the switch, as that is the state that
        // could leak into the next one.
        QTRY_VERIFY_WITH_TIMEOUT(player.position() >= 100ms, 10000);

        await(player.open(m_long, std::nullopt, false));
        // The signal comes once for each opened file, so the count tells which file is on screen.
        QTRY_COMPARE_WITH_TIMEOUT(firstFrame.count(), 2, 10000);
        QVERIFY(!player.playing());
        QTest::qWait(300);
        QVERIFY(player.position() < 100ms);

        // Now the other way round: from a paused file to one that has to play.
        await(player.open(m_clip, std::nullopt, true));
        QTRY_COMPARE_WITH_TIMEOUT(firstFrame.count(), 3, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(player.position() >= 200ms, 10000);
        QVERIFY(player.playing());
    }

    void startsAtTheGivenPosition()
    {
        MpvPlayer player(headless());
        await(player.open(m_long, 720s, false));
        // The clip has one frame a second, so a position cannot be met more closely than that.
        QTRY_VERIFY_WITH_TIMEOUT(std::chrono::abs(player.position() - 720s) <= 1s, 10000);
    }

    void addsAnExternalSubtitle()
    {
        MpvPlayer player(headless());
        await(player.open(m_clip, std::nullopt, false));
        await(player.addSubtitleText(
            u"1\n00:00:00,000 --> 00:00:02,000\nDış altyazı\n"_s, u"film.tr.srt"_s));
        // The subtitle inside the clip and the added one. The new track is last, carries the file
        // name as its title and becomes selected without a further call.
        QTRY_COMPARE(player.tracks(TrackKind::Subtitle).size(), 2);
        const PlaybackTrack added = player.tracks(TrackKind::Subtitle).last();
        QCOMPARE(added.title, u"film.tr.srt"_s);
        QTRY_COMPARE(selectedTrack(player, TrackKind::Subtitle), added.id);
    }

    void reportsTheEndAndLeavesItOnASeekBack()
    {
        MpvPlayer player(headless());
        QSignalSpy completed(&player, &MpvPlayer::completedChanged);
        await(player.open(m_live, std::nullopt, true));
        QTRY_VERIFY_WITH_TIMEOUT(player.completed(), 10000);
        QVERIFY(!player.playing());
        // Seeking back from the end must clear the completed state, which makes two changes in
        // all: reached and left.
        await(player.seek(500ms));
        QTRY_VERIFY(!player.completed());
        QCOMPARE(completed.count(), 2);
    }

    void failsAnOpenThatCannotLoad()
    {
        MpvPlayer player(headless());
        QSignalSpy errors(&player, &MpvPlayer::errorOccurred);
        // A failed open is reported twice over, as an exception to the caller and as one signal,
        // and it must not leave the player buffering.
        QVERIFY_THROWS_EXCEPTION(
            PlaybackEngineError, await(player.open(path(u"missing.mkv"_s), std::nullopt, true)));
        QCOMPARE(errors.count(), 1);
        QVERIFY(!player.buffering());
    }

    void disposalEndsAWaitingOpen()
    {
        test::HttpTestServer server;
        server.silent(u"/never"_s);
        auto player = std::make_unique<MpvPlayer>(headless());
        std::optional<QString> failure;
        bool done = false;
        QCoro::Task<> waiting
            = openAndRecord(player.get(), server.url(u"/never"_s).toString(), &failure, &done);
        // Once the server has seen the request, the open is certain to be waiting for an answer
        // that will not come.
        QTRY_COMPARE(server.requestCount(u"/never"_s), 1);
        QElapsedTimer clock;
        clock.start();
        // Destroys the player with the open still pending. It may not block until a network
        // timeout, and the waiting coroutine has to end with an error instead of hanging.
        player.reset();
        QVERIFY(clock.elapsed() < 5000);
        QTRY_VERIFY(done);
        QVERIFY(failure.has_value());
    }

    // Recovery against loopback servers, with the engine for real and time
    // for the policy moved by hand.

    void refreshesAStreamThatStallsMidway()
    {
        test::HttpTestServer server;
        const QByteArray ts = readAll(m_live);
        // Half of the two-second clip arrives and then nothing more: playback starts, runs dry and
        // stays there.
        server.stall(u"/stall.ts"_s, ts.left(ts.size() / 2));
        test::ManualClock clock;
        QTemporaryDir dir;
        PreferenceStore preferences(dir.filePath(u"settings.ini"_s));
        // Kept as a plain pointer beside the state, because the test asks the engine itself
        // whether it is buffering.
        auto *engine = new MpvPlayer(headless());
        PlayerScreenState state(
            { .item = test::makeItem(
                  { .uri = server.url(u"/stall.ts"_s).toString(), .title = u"Film"_s }),
                .savesProgress = false },
            engine, { .clock = &clock, .preferences = &preferences });
        state.start();
        QTRY_VERIFY_WITH_TIMEOUT(state.opened() && state.playing(), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(engine->buffering(), 15000);
        // Running dry is not a pause: the state still counts as playing, so the stall can be told
        // from a stop by the viewer.
        QVERIFY(state.playing());
        // Half a minute passes for the policy at once. The second request to the server shows that
        // the stream was opened again.
        clock.advance(31s);
        QTRY_COMPARE_WITH_TIMEOUT(server.requestCount(u"/stall.ts"_s), 2, 10000);
        QTRY_COMPARE(state.message(), u"Donan yayın otomatik yenilendi."_s);
        // The automatic refresh is charged to the retry budget, once.
        QCOMPARE(state.retryBudget().retries(), 1);
        state.dispose();
    }

    void showsTheDiagnosisOfARefusingSource()
    {
        test::HttpTestServer server;
        server.reply(u"/closed.ts"_s, "yasak", 403);
        const QString address = server.url(u"/closed.ts?token=gizli"_s).toString();
        // Taken from the diagnosis itself, so the test does not repeat its wording. This may reach
        // the server too, which is why requests are compared with a count read later and not with
        // a fixed number.
        const QString expected = await(diagnoseSource(address)).message;
        test::ManualClock clock;
        QTemporaryDir dir;
        PreferenceStore preferences(dir.filePath(u"settings.ini"_s));
        PlayerScreenState state({ .item = test::makeItem({ .uri = address, .title = u"Film"_s }) },
            new MpvPlayer(headless()), { .clock = &clock, .preferences = &preferences });
        state.start();
        // Waits for the diagnosis to finish as well; before that the message may not be the final
        // one.
        QTRY_VERIFY_WITH_TIMEOUT(state.accessRefused() && !state.diagnosing(), 15000);
        QCOMPARE(state.error(), expected);
        // The address carries a token, and neither that nor the host may appear in the text shown
        // to the viewer.
        QVERIFY(!state.error().contains(u"gizli"_s) && !state.error().contains(u"127.0.0.1"_s));
        const int requests = server.requestCount(u"/closed.ts"_s);
        // A refusal is final: a minute on the clock must not bring another request.
        clock.advance(60s);
        QCOMPARE(server.requestCount(u"/closed.ts"_s), requests);
        state.dispose();
    }

    void reconnectsALiveStreamThatEnds()
    {
        test::HttpTestServer server;
        // The server sends the whole clip and is done. For an item marked live, that end counts as
        // a lost connection and not as the end of a film.
        server.reply(u"/live.ts"_s, readAll(m_live), 200, { { "Content-Type", "video/mp2t" } });
        test::ManualClock clock;
        QTemporaryDir dir;
        PreferenceStore preferences(dir.filePath(u"settings.ini"_s));
        PlayerScreenState state(
            { .item = test::makeItem({ .uri = server.url(u"/live.ts"_s).toString(),
                  .title = u"Kanal"_s,
                  .live = true }) },
            new MpvPlayer(headless()), { .clock = &clock, .preferences = &preferences });
        state.start();
        QTRY_VERIFY_WITH_TIMEOUT(state.reconnectPending(), 15000);
        // Still one request: the reconnect is planned but waits for the clock, which has not
        // moved. One second then sets it off.
        QCOMPARE(server.requestCount(u"/live.ts"_s), 1);
        clock.advance(1s);
        QTRY_COMPARE_WITH_TIMEOUT(server.requestCount(u"/live.ts"_s), 2, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(state.playing(), 10000);
        state.dispose();
    }

    void savesAndResumesThePosition()
    {
        QTemporaryDir dir;
        // Declared before the database, which is given a pointer to it, so it is destroyed later.
        MemorySecureStore secrets;
        VaultDatabase::Options options;
        options.folder = dir.path();
        std::unique_ptr<VaultDatabase> database = await(VaultDatabase::open(&secrets, options));
        DatabasePlaybackProgressStore store(database.get());
        PreferenceStore preferences(dir.filePath(u"settings.ini"_s));
        const MediaContent film = test::makeItem({ .uri = m_long, .title = u"Uzun film"_s });

        // Each call builds a new state and engine over the same film and progress store, as two
        // separate viewings would. No clock is passed here, so the run takes real time.
        const auto play = [&](milliseconds start) {
            PlayerScreenState::Inputs inputs{ .item = film, .startPosition = start };
            inputs.progressStore = &store;
            auto state = std::make_unique<PlayerScreenState>(inputs, new MpvPlayer(headless()),
                PlayerScreenState::Services{ .preferences = &preferences });
            state->start();
            return state;
        };

        auto first = play(720s);
        QTRY_VERIFY_WITH_TIMEOUT(first->opened() && first->playing(), 10000);
        // Plays for at least a second, so the saved position can be told from the one it started
        // at.
        QTRY_VERIFY(first->position() >= 721s);
        // Awaited before the store is read, because closing is what has to bring the position into
        // it.
        await(first->close());
        QVERIFY(first->closed());
        first->dispose();
        const QList<PlaybackProgress> saved = await(store.loadAll());
        QCOMPARE(saved.size(), 1);
        // Between 721 and 730 s: further than the start, with room for a slow machine.
        QVERIFY(saved[0].position >= 721s && saved[0].position < 730s);
        QVERIFY(saved[0].duration >= 899s);

        auto second = play(std::chrono::duration_cast<milliseconds>(saved[0].position));
        QTRY_VERIFY_WITH_TIMEOUT(second->opened(), 10000);
        // Wider than one second because the clip has one frame a second and the second viewing may
        // already be running.
        QVERIFY(std::chrono::abs(second->engine()->position() - saved[0].position) < 1500ms);
        second->dispose();
        // Closed after both states are disposed, so neither can still be using the progress store.
        await(database->close());
    }
};

QTEST_GUILESS_MAIN(MpvPlayerTest)
#include "mpv_player_test.moc"
