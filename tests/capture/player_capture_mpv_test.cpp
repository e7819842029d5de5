// The whole capture flow of a player screen with the real engine: an http
// film from a loopback server is recorded through the relay the flow puts
// in place, converted by the real converter, and a screenshot is taken;
// leaving the player ends a running recording.

#include "capture/player_capture_state.h"
#include "capture/smb_playback_session.h"
#include "capture/windows_recording_backend.h"
#include "platform/preference_store.h"
#include "playback/mpv_player.h"
#include "playback/player_screen_state.h"
#include "playlist/m3u_parser.h"

#include "capture_fixtures.h"
#include "support/async_test.h"

#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using vexa::LoopbackHttpExchange;
using vexa::LoopbackHttpServer;
using vexa::MpvPlayer;
using vexa::PlayerCaptureState;
using vexa::PlayerScreenState;
using vexa::PreferenceStore;
using vexa::SmbPlaybackSession;
using vexa::test::await;

namespace {

// Milliseconds, as the QTRY macro takes them. It is an upper limit: the wait ends as soon as its
// condition holds.
constexpr int kSlowMs = 30000;

// Answers one request with the whole film or the part asked for. Both pointers are borrowed across
// every co_await, so the film has to outlive the server that runs this.
QCoro::Task<> serveFilm(LoopbackHttpExchange *exchange, const QByteArray *body)
{
    // An absent header stays nullopt, apart from a present but empty one, because the same
    // distinction picks 206 or 200 below.
    const std::optional<QByteArray> header = exchange->hasHeader("range")
        ? std::optional<QByteArray>(exchange->header("range"))
        : std::nullopt;
    const auto range = SmbPlaybackSession::parseSmbHttpRange(header, body->size());
    if (!range) {
        co_await exchange->respond(416);
        co_return;
    }
    // Both ends are inclusive, hence the + 1 in the length: bytes 0 to 39999 give 40000.
    const auto [start, end] = *range;
    exchange->setStatus(header ? 206 : 200);
    exchange->setHeader("content-type", "video/mp2t");
    exchange->setHeader("accept-ranges", "bytes");
    exchange->setHeader("content-length", QByteArray::number(end - start + 1));
    if (header) {
        exchange->setHeader("content-range",
            "bytes " + QByteArray::number(start) + '-' + QByteArray::number(end) + '/'
                + QByteArray::number(body->size()));
    }
    // Sends pieces of 16384 bytes, the last one cut to fit. For bytes 0 to 39999 the pieces are
    // 16384, 16384 and 7232.
    for (qint64 at = start; at <= end; at += 16 * 1024) {
        co_await exchange->write(
            QByteArrayView(*body).sliced(at, std::min<qint64>(16 * 1024, end - at + 1)));
    }
}

} // namespace

class PlayerCaptureMpvTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Points QStandardPaths at its test locations, so a run leaves the user's own folders alone.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void recordsAnHttpFilmThroughTheRelay()
    {
        // Declared first and so destroyed last, after the objects below that keep files in it.
        QTemporaryDir folder;
        QByteArray film;
        {
            QFile file(vexa::test::makeTransportStream(folder.filePath(u"film.ts"_s), 20));
            QVERIFY(file.open(QIODevice::ReadOnly));
            film = file.readAll();
        }
        // The handler holds film by reference, which works because film is declared before the
        // server and outlives it.
        LoopbackHttpServer origin(
            [&film](LoopbackHttpExchange *exchange) { return serveFilm(exchange, &film); });
        const QString converter = vexa::test::installConverter(folder.filePath(u"bin"_s));

        PreferenceStore preferences(folder.filePath(u"prefs.ini"_s));
        PlayerCaptureState::Options options;
        options.service.temporaryRoot = folder.filePath(u"tmp"_s);
        options.service.userProfile = folder.filePath(u"profile"_s);
        options.service.converterExecutable = converter;
        options.service.converterDigest = converter + u".sha256"_s;
        // Reports success without starting a program, so nothing opens on the desktop.
        options.service.launcher = [](QString, QStringList) { return true; };
        options.askName
            = [](QString) -> QCoro::Task<std::optional<QString>> { co_return u"Gece filmi"_s; };
        // Created before the screen, which gets it as a raw pointer. A failing check returns
        // early, and reverse destruction then still removes the screen first.
        auto capture = std::make_unique<PlayerCaptureState>(&preferences, options);

        MpvPlayer::Options engineOptions;
        // The null outputs let mpv play without a window or a sound device.
        engineOptions.videoOutput = u"null"_s;
        engineOptions.audioOutput = u"null"_s;
        vexa::MediaFromUriOptions itemOptions;
        itemOptions.title = u"Gece filmi"_s;
        const PlayerScreenState::Inputs inputs{
            .item = vexa::mediaFromUri(origin.url({ u"film.ts"_s }).toString(), itemOptions),
            .savesProgress = false,
        };
        auto screen = std::make_unique<PlayerScreenState>(inputs, new MpvPlayer(engineOptions),
            PlayerScreenState::Services{ .preferences = &preferences, .recorder = capture.get() });
        capture->attachPlayerScreen(screen.get());
        screen->start();
        // A position past 500 ms shows that the film really plays, not only that it was opened.
        QTRY_VERIFY_WITH_TIMEOUT(screen->opened() && screen->positionMs() > 500, kSlowMs);

        await(capture->startRecordingFlow(), 60s);
        QVERIFY2(capture->recording(), qPrintable(capture->notice()));
        QVERIFY(screen->relay());
        // Starting the recording moved playback to the relay, so the item has to be open and
        // playing again before time is left for data to arrive.
        QTRY_VERIFY_WITH_TIMEOUT(screen->opened() && screen->playing(), kSlowMs);
        QTest::qWait(1500);

        await(capture->screenshotFlow(), 60s);
        QCOMPARE(capture->notice(), u"Ekran görüntüsü kaydedildi • Resimler/Vexa Player"_s);
        QVERIFY(QFileInfo(capture->lastCapture()->location).size() > 0);

        // Leaving stops the recording, as the player does when it closes.
        await(capture->stopRecording(), 90s);
        QVERIFY(!capture->recording());
        QVERIFY2(
            capture->notice().startsWith(u"MP4 kayıt kaydedildi"_s), qPrintable(capture->notice()));
        const QString saved = capture->lastCapture()->location;
        QVERIFY(saved.endsWith(u".mp4"_s));
        // Probes the finished file itself. The limit lies well below the 1500 ms of playback
        // waited for above.
        QVERIFY2(vexa::test::probedDuration(saved) > 0.5, qPrintable(vexa::test::probe(saved)));

        // The screen goes before the capture state it points to.
        screen->dispose();
        screen.reset();
        capture.reset();
    }
};

QTEST_GUILESS_MAIN(PlayerCaptureMpvTest)
#include "player_capture_mpv_test.moc"
