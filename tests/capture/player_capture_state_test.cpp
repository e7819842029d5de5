// The player's recording and screenshot flows over a scripted player,
// engine and relay: which way the engine is reopened, which relay is used,
// what the notices say and that nothing is left running.

#include "capture/player_capture_state.h"
#include "platform/preference_store.h"

#include "capture_fixtures.h"
#include "support/async_test.h"

#include <QImage>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <qcoro/qcorotimer.h>

#include <memory>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using vexa::CaptureEngine;
using vexa::CapturePlayer;
using vexa::MediaRelayRecording;
using vexa::MediaRelaySession;
using vexa::PlayerCaptureState;
using vexa::PreferenceStore;
using vexa::test::await;
using vexa::test::writeFile;

namespace {

// Compared as whole strings, so a changed wording or folder name in a notice fails these tests.
const QString kStarted = u"Kayıt başladı • durdurunca Videolar/Vexa Player konumuna kaydedilecek"_s;
const QString kSaved = u"MP4 kayıt kaydedildi • Videolar/Vexa Player"_s;

// One list shared by the engine, the relay, the player and the Rig callbacks, so a test can
// compare the order of steps across all of them.
struct Log
{
    QStringList steps;
};

// Records while the engine plays with "stream-record" set; screenshots are
// small JPEG files; a held command waits until released.
class ScriptedEngine : public CaptureEngine
{
public:
    explicit ScriptedEngine(Log *log)
        : m_log(log)
    {
    }

    // The last value set, whatever the property name. Empty means that nothing is recorded;
    // otherwise it is the path that plays() writes to.
    QString streamRecord;
    // When false, a command finishes normally but leaves no file, which is how a failed screenshot
    // is played out.
    bool frames = true;
    bool holdCommands = false;

    QCoro::Task<> setStringProperty(QString name, QString value) override
    {
        m_log->steps << u"set "_s + name + (value.isEmpty() ? u" off"_s : u" on"_s);
        streamRecord = value;
        co_return;
    }
    QCoro::Task<QString> stringProperty(QString) override
    {
        // A copy: GCC 12 moves a member named in co_return.
        const QString value = streamRecord;
        co_return value;
    }
    QCoro::Task<> command(QStringList arguments) override
    {
        // Sleeps between checks instead of blocking, so the event loop keeps running and the test
        // can clear the flag.
        while (holdCommands)
            co_await QCoro::sleepFor(5ms);
        if (frames) {
            // The second argument is taken as the target path. The picture is a real JPEG, so code
            // that reads it back finds valid image data.
            QImage image(16, 9, QImage::Format_RGB32);
            image.fill(Qt::darkCyan);
            image.save(arguments.value(1), "JPG");
        }
    }
    // The engine plays: what it reads goes into the recording file.
    void plays()
    {
        if (!streamRecord.isEmpty())
            writeFile(streamRecord, "engine-ts");
    }

private:
    Log *m_log;
};

// Stands in for the relay without any network. Data reaches the file only when a recording is set,
// the engine has begun to read and the format is supported; the order of the first two does not
// matter.
class FakeRelay : public MediaRelaySession
{
public:
    FakeRelay(Log *log, bool supported)
        : m_log(log)
        , m_supported(supported)
    {
    }
    bool disposed = false;

    QUrl playbackUri() const override { return QUrl(u"http://127.0.0.1:9/token/stream"_s); }
    qint64 recordedBytes() const override { return m_bytes; }
    bool recordingSupported() const override { return m_supported; }
    // Creates an empty file first. If the engine already reads through this relay, data follows at
    // once, which lets a second recording start without a reopen; otherwise the file stays empty
    // until reads() is called.
    QCoro::Task<> startRecording(QString file) override
    {
        m_file = file;
        m_bytes = 0;
        writeFile(file, {});
        if (m_flowing)
            reads();
        co_return;
    }
    // The result is built before the path is cleared. With the path empty, later reads no longer
    // touch the finished file.
    QCoro::Task<MediaRelayRecording> stopRecording() override
    {
        const MediaRelayRecording recording{ m_file, m_bytes };
        m_file.clear();
        co_return recording;
    }
    QCoro::Task<> dispose() override
    {
        m_log->steps << u"relay disposed"_s;
        disposed = true;
        co_return;
    }
    // The engine reads through the relay.
    void reads()
    {
        // Set even for an unsupported format: the engine plays, yet the byte count stays 0, and
        // that is what a refused recording looks like from outside.
        m_flowing = true;
        if (!m_file.isEmpty() && m_supported) {
            writeFile(m_file, "relay-ts");
            // The length of "relay-ts", so the count agrees with the file.
            m_bytes = 8;
        }
    }

private:
    Log *m_log;
    bool m_supported;
    QString m_file;
    qint64 m_bytes = 0;
    bool m_flowing = false;
};

// The player as the capture state sees it. It owns the engine and the relay in use, logs each
// stop, pause and reopen, and on a reopen makes data flow either through the relay or into the
// engine's own recorder.
class ScriptedPlayer : public CapturePlayer
{
public:
    explicit ScriptedPlayer(Log *log)
        : engine(log)
        , m_log(log)
    {
    }

    ScriptedEngine engine;
    QString itemTitle = u"Konser"_s;
    QString itemAddress = u"/media/konser.mkv"_s;
    bool isOpen = true;
    bool allowed = true;
    // Withdraws access at the next reopen, as a lock arriving meanwhile.
    bool refuseOnReopen = false;
    bool busy = false;
    bool starting = false;
    // The player owns the relay. takeRelay() moves it out and leaves null here, so the next reopen
    // goes direct.
    std::unique_ptr<MediaRelaySession> heldRelay;

    QString title() const override { return itemTitle; }
    QString address() const override { return itemAddress; }
    bool isLive() const override { return false; }
    bool opened() const override { return isOpen; }
    bool closing() const override { return false; }
    bool parentAllowed() const override { return allowed; }
    // Fixed, so that every reopen belongs to the same place in the item.
    std::chrono::milliseconds position() const override { return 40min; }
    CaptureEngine *captureEngine() override { return &engine; }
    MediaRelaySession *relay() const override { return heldRelay.get(); }
    void setRelay(std::unique_ptr<MediaRelaySession> relay) override
    {
        heldRelay = std::move(relay);
    }
    std::unique_ptr<MediaRelaySession> takeRelay() override { return std::move(heldRelay); }
    QCoro::Task<> stopForCapture() override
    {
        m_log->steps << u"stop"_s;
        isOpen = false;
        co_return;
    }
    QCoro::Task<> pause() override
    {
        m_log->steps << u"pause"_s;
        co_return;
    }
    QCoro::Task<> reopen(bool) override
    {
        // The relay is used only while a recording is starting; a held relay alone does not change
        // the route.
        const bool throughRelay = heldRelay && starting;
        m_log->steps << (throughRelay ? u"open relay at 40:00"_s : u"open direct at 40:00"_s);
        isOpen = true;
        // Access is withdrawn after the item has opened, so the flow meets the change only once
        // the reopen returns.
        if (refuseOnReopen)
            allowed = false;
        // The cast holds because the Rig's startRelay creates nothing but FakeRelay objects.
        if (throughRelay)
            static_cast<FakeRelay *>(heldRelay.get())->reads();
        else
            engine.plays();
        co_return;
    }
    void setCaptureBusy(bool value) override { busy = value; }
    void setRecordingStarting(bool value) override { starting = value; }

private:
    Log *m_log;
};

} // namespace

// Each test builds its own Rig, sets a few switches on the scripted player and awaits a flow. It
// then checks the logged steps, the notice and the flags, which must be back to idle whichever way
// the flow ended.
class PlayerCaptureStateTest : public QObject
{
    Q_OBJECT

    struct Rig
    {
        // The folder and the log come before the state, so they outlive it and the player and
        // relays that still point to the log.
        QTemporaryDir dir;
        Log log;
        std::unique_ptr<PreferenceStore> preferences;
        std::unique_ptr<PlayerCaptureState> state;
        // Not owned: the state takes the player over in attach(), and this pointer is valid as
        // long as the state keeps it.
        ScriptedPlayer *player = nullptr;
        // A present but empty name is a dialog confirmed without typing; nullopt is a cancelled
        // one.
        std::optional<QString> name = QString();
        int askedNames = 0;
        int relaysStarted = 0;
        bool relaySupported = true;
        QList<FakeRelay *> relays;
        QStringList opened;

        Rig()
        {
            preferences = std::make_unique<PreferenceStore>(dir.filePath(u"prefs.ini"_s));
            PlayerCaptureState::Options options;
            options.service.temporaryRoot = dir.filePath(u"tmp"_s);
            options.service.userProfile = dir.filePath(u"profile"_s);
            options.service.documents = dir.filePath(u"documents"_s);
            // The stopped clock makes file names predictable: 15 December 2026, 03:15:02 gives the
            // ending 20261215-031502.
            options.service.clock = [] { return QDateTime(QDate(2026, 12, 15), QTime(3, 15, 2)); };
            // Copies the recording unchanged, so an MP4 here is only a file with that name and no
            // converter is needed.
            options.service.converter = [](QString input, QString output) -> QCoro::Task<> {
                QFile::copy(input, output);
                co_return;
            };
            // The callbacks capture this, so a Rig has to stay where it was built.
            options.service.launcher = [this](QString program, QStringList arguments) {
                opened << program + u' ' + arguments.join(u' ');
                return true;
            };
            // Short waits keep the tests fast, above all where no data ever arrives and the flow
            // has to run into its limit.
            options.service.engineDataWait = 1s;
            options.service.relayDataWait = 1s;
            options.service.dataPoll = 10ms;
            options.service.stableWait = 400ms;
            options.service.stablePoll = 10ms;
            options.askName = [this](QString title) -> QCoro::Task<std::optional<QString>> {
                ++askedNames;
                log.steps << u"asked "_s + title;
                co_return name;
            };
            options.startRelay = [this](QUrl) {
                ++relaysStarted;
                log.steps << u"relay started"_s;
                auto relay = std::make_unique<FakeRelay>(&log, relaySupported);
                relays << relay.get();
                return relay;
            };
            options.showSheet = [this] { log.steps << u"sheet"_s; };
            // Short enough for a test to watch the thumbnail go, while the notice stays long
            // enough to be checked and opened afterwards.
            options.thumbnailTime = 150ms;
            options.noticeTime = 10s;
            state = std::make_unique<PlayerCaptureState>(preferences.get(), options);
            auto scripted = std::make_unique<ScriptedPlayer>(&log);
            // The raw pointer has to be taken before the move, which empties scripted.
            player = scripted.get();
            state->attach(std::move(scripted));
        }

        QString videos() const { return dir.filePath(u"profile/Videos/Vexa Player"_s); }
    };

private Q_SLOTS:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void nothingHappensUntilTheItemIsOpen()
    {
        Rig rig;
        rig.player->isOpen = false;
        QVERIFY(!rig.state->available());
        await(rig.state->startRecordingFlow());
        await(rig.state->screenshotFlow());
        // The name must not even be asked for while the item is closed.
        QCOMPARE(rig.askedNames, 0);
        QVERIFY(rig.log.steps.isEmpty());
        QVERIFY(!rig.state->recording());
    }

    void cancellingTheNameDialogChangesNothing()
    {
        Rig rig;
        rig.name.reset();
        await(rig.state->startRecordingFlow());
        // The question is the only step, so playback was not stopped for a recording that never
        // came.
        QCOMPARE(rig.log.steps, QStringList{ u"asked Konser"_s });
        QVERIFY(!rig.state->recording());
        QVERIFY(!rig.state->busy());
        QVERIFY(rig.state->notice().isEmpty());
    }

    // A local file: the engine is stopped, records through its own recorder
    // and the item reopens where it was; an empty name records under the
    // title.
    void engineRecordingReopensWherePlaybackWas()
    {
        Rig rig;
        await(rig.state->startRecordingFlow());
        // The property has to be set before the reopen: the engine writes on playing only if a
        // path is already there.
        QCOMPARE(rig.log.steps,
            (QStringList{ u"asked Konser"_s, u"stop"_s, u"set stream-record on"_s,
                u"open direct at 40:00"_s }));
        QVERIFY(rig.state->recording());
        QVERIFY(!rig.state->busy() && !rig.player->busy && !rig.player->starting);
        QCOMPARE(rig.state->notice(), kStarted);
        QVERIFY(rig.state->elapsedText() == u"00:00"_s);

        await(rig.state->stopRecordingFlow());
        QVERIFY(!rig.state->recording());
        QCOMPARE(rig.state->notice(), kSaved);
        QVERIFY(rig.state->noticeCanOpen());
        // The typed name was empty, so the title Konser leads the file name, followed by the time
        // of the fixed clock.
        const QString saved = QDir(rig.videos()).filePath(u"Konser-20261215-031502.mp4"_s);
        QVERIFY2(QFile::exists(saved), qPrintable(saved));
        QVERIFY(rig.state->thumbnail().startsWith(u"data:image/jpeg;base64,"_s));
        QCOMPARE(rig.state->lastCapture()->location, saved);
        // The thumbnail goes after its second.
        QTRY_VERIFY(rig.state->thumbnail().isEmpty());
        // The last capture is cleared together with its thumbnail.
        QVERIFY(!rig.state->lastCapture());

        // The notice outlasts the thumbnail, so it can still be opened here, with exactly one
        // launch.
        rig.state->openNotice();
        QCOMPARE(rig.opened.size(), 1);
    }

    // An http source switches to a relay at the same position; the second
    // recording uses that relay again without reopening the engine.
    void httpSourcesRecordThroughOneRelay()
    {
        Rig rig;
        // The http address is what selects the relay; the default address is a local path.
        rig.player->itemAddress = u"http://example.test/film.ts"_s;
        rig.name = u"Maç"_s;
        await(rig.state->startRecordingFlow());
        // No stream-record step appears, since the relay and not the engine writes the file.
        QCOMPARE(rig.log.steps,
            (QStringList{
                u"asked Konser"_s, u"relay started"_s, u"stop"_s, u"open relay at 40:00"_s }));
        QVERIFY(rig.state->recording());
        await(rig.state->stopRecordingFlow());
        QVERIFY(QFile::exists(QDir(rig.videos()).filePath(u"Maç-20261215-031502.mp4"_s)));
        QVERIFY(rig.player->relay());

        // Cleared so that the checks below see only the second recording, which has to do without
        // a stop or any opening.
        rig.log.steps.clear();
        await(rig.state->startRecordingFlow());
        QVERIFY(rig.state->recording());
        QCOMPARE(rig.relaysStarted, 1);
        QVERIFY(!rig.log.steps.contains(u"stop"_s));
        QVERIFY(!rig.log.steps.join(u' ').contains(u"open"_s));
    }

    // A stream the relay cannot record: the relay goes and the item plays
    // from its own address again, at the same position.
    void aRefusedRelayGoesBackToDirectPlayback()
    {
        Rig rig;
        rig.player->itemAddress = u"https://example.test/live.m3u8"_s;
        rig.relaySupported = false;
        await(rig.state->startRecordingFlow());
        // The relay is disposed of before the direct opening, and the engine is stopped only once
        // for both openings.
        QCOMPARE(rig.log.steps,
            (QStringList{ u"asked Konser"_s, u"relay started"_s, u"stop"_s,
                u"open relay at 40:00"_s, u"relay disposed"_s, u"open direct at 40:00"_s }));
        QCOMPARE(rig.state->notice(), u"Bu yayın biçimi güvenli kaydı desteklemiyor (R_FORMAT)"_s);
        QVERIFY(!rig.player->relay());
        QVERIFY(!rig.state->recording());
        QVERIFY(!rig.state->busy() && !rig.player->busy && !rig.player->starting);
    }

    void aLockArrivingWhileStartingStopsSilently()
    {
        Rig rig;
        rig.player->refuseOnReopen = true;
        await(rig.state->startRecordingFlow());
        QVERIFY(!rig.state->recording());
        // Playback ends paused rather than running on, and the user gets no notice.
        QCOMPARE(rig.log.steps.last(), u"pause"_s);
        QVERIFY(rig.state->notice().isEmpty());
        QVERIFY(!rig.state->busy());
    }

    // Leaving the player while a screenshot is being taken still ends the
    // recording.
    void leavingDuringAScreenshotStopsTheRecording()
    {
        Rig rig;
        await(rig.state->startRecordingFlow());
        QVERIFY(rig.state->recording());
        rig.player->engine.holdCommands = true;
        // Started without awaiting it: the held command would keep an awaited flow from returning.
        rig.state->takeScreenshot();
        QVERIFY(rig.state->busy());
        bool stopped = false;
        // The lambda is kept in a named variable because the coroutine uses its captures after
        // each suspension; a temporary would be gone by then.
        auto leaving = [&]() -> QCoro::Task<> {
            co_await rig.state->stopRecording();
            stopped = true;
        };
        QCoro::Task<> leave = leaving();
        // Runs the event loop for several polls of the held command. Leaving has to wait for the
        // screenshot during that time.
        QTest::qWait(50);
        QVERIFY(!stopped);
        rig.player->engine.holdCommands = false;
        await(std::move(leave));
        QVERIFY(!rig.state->recording());
        QVERIFY(rig.log.steps.contains(u"set stream-record off"_s));
        // Exactly one file: the recording was saved, and saved once.
        QCOMPARE(QDir(rig.videos()).entryList(QDir::Files).size(), 1);
    }

    void screenshotsAndTheCaptureList()
    {
        Rig rig;
        QVERIFY(rig.state->loadCaptures());
        QVERIFY(rig.state->captures().isEmpty());

        // The failing case comes first, so the list checked at the end also shows that it left no
        // entry.
        rig.player->engine.frames = false;
        await(rig.state->screenshotFlow());
        QCOMPARE(rig.state->notice(),
            u"Ekran görüntüsü alınamadı. Kaynak bu işlemi desteklemiyor olabilir."_s);
        QVERIFY(!rig.state->noticeCanOpen());

        rig.player->engine.frames = true;
        await(rig.state->screenshotFlow());
        QCOMPARE(rig.state->notice(), u"Ekran görüntüsü kaydedildi • Resimler/Vexa Player"_s);
        const auto first = rig.state->lastCapture();
        QVERIFY(first && !first->video);
        await(rig.state->screenshotFlow());
        // Both screenshots fall in the same second of the stopped clock and must still get
        // different files.
        QVERIFY(rig.state->lastCapture()->location != first->location);

        rig.state->showCaptures();
        QCOMPARE(rig.log.steps.last(), u"sheet"_s);
        const QVariantList rows = rig.state->captures();
        // Two rows for the two successful screenshots.
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows.first().toMap().value(u"name"_s).toString(), u"Konser-20261215-031502.jpg"_s);
        QCOMPARE(rows.first().toMap().value(u"subtitle"_s).toString(), u"Resimler/Vexa Player"_s);
        rig.state->openCapture(1);
        QCOMPARE(rig.opened.size(), 1);
        // The launcher's log holds the program and its arguments, so the folder shows that a
        // screenshot was opened.
        QVERIFY(rig.opened.first().contains(u"Pictures"_s));
    }
};

// Runs on a core application without a GUI. The moc include after it is needed because the
// Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(PlayerCaptureStateTest)
#include "player_capture_state_test.moc"
