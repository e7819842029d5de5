/*
 * Tests screenshots, recordings and their history against a fake engine, a temporary folder and a
 * local HTTP server. Fixture gathers the service's options and builds the service on the first
 * service() call, so tests change options and seed preferences before that. A recording runs
 * either through the engine's stream-record property or, with a null engine, through a relay whose
 * address a callback opens. Results are judged by the saved file, the history, the fake's call
 * list and a temporary folder that must end up empty. Expected failures are compared as text.
 */
#include "capture/hls_media_relay_session.h"
#include "capture/local_media_relay_session.h"
#include "capture/playback_capture_service.h"
#include "capture/windows_recording_backend.h"
#include "parental/parental_leave_guard.h"
#include "platform/preference_store.h"

#include "capture_fixtures.h"
#include "support/async_test.h"
#include "support/http_test_server.h"

#include <QImage>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using vexa::CaptureEngine;
using vexa::CaptureFailure;
using vexa::CaptureServiceOptions;
using vexa::PlaybackCapture;
using vexa::PlaybackCaptureService;
using vexa::PreferenceStore;
using vexa::test::await;
using vexa::test::failureOf;
using vexa::test::writeFile;

namespace {

// The tests seed the store under this key directly, so it has to match the one the service reads.
const QString kHistoryKey = u"playback_capture_history_v1"_s;

// The engine as the capture service sees it: the recorder writes into the
// file it is given, screenshots are small JPEG files.
class FakeEngine : public CaptureEngine
{
public:
    // Decides what setting stream-record leads to: a file with seven bytes, an empty file, no
    // file, or no file together with a wrong path on reading back.
    enum class Recorder { Writes, StaysEmpty, NeverCreates, WrongReadBack };
    Recorder recorder = Recorder::Writes;
    bool frames = true;
    QString streamRecord;
    // Property writes appear as name=value and commands as their words joined by spaces, in the
    // order they came.
    QStringList calls;

    QCoro::Task<> setStringProperty(QString name, QString value) override
    {
        calls << name + u'=' + value;
        // Kept for stringProperty(), which returns it whatever name is asked for.
        streamRecord = recorder == Recorder::WrongReadBack ? u"/elsewhere.ts"_s : value;
        // An empty value means the recording is being stopped, so no file may be made for it.
        if (name == u"stream-record"_s && !value.isEmpty()) {
            if (recorder == Recorder::Writes)
                writeFile(value, "ts-data");
            else if (recorder == Recorder::StaysEmpty)
                writeFile(value, {});
        }
        // The body awaits nothing; this statement is what makes it a coroutine that can return a
        // Task.
        co_return;
    }

    QCoro::Task<QString> stringProperty(QString) override { co_return streamRecord; }

    QCoro::Task<> command(QStringList arguments) override
    {
        calls << arguments.join(u' ');
        if (frames) {
            QImage image(8, 8, QImage::Format_RGB32);
            image.fill(Qt::darkCyan);
            // Item 1 is the target path in "screenshot-to-file <path> video". value() gives an
            // empty string if it is missing, so saving fails instead of reading out of range.
            image.save(arguments.value(1), "JPG");
        }
        co_return;
    }
};

QCoro::Task<> copyConverter(QString input, QString output)
{
    // Keeps the bytes as they are, so a test can find "ts-data" again in the .mp4. QFile::copy
    // does not overwrite, so the output must not exist yet.
    QFile::copy(input, output);
    co_return;
}

QCoro::Task<> failingConverter(QString, QString)
{
    throw vexa::AppError(u"dönüştürülemedi"_s);
    // Not reached, but it makes this a coroutine, so the exception is stored in the task and comes
    // out where the task is awaited. Without it the call itself would throw.
    co_return;
}

QCoro::Task<> nothing()
{
    co_return;
}

// The text is taken by value because a coroutine's frame keeps its own copy, while a reference
// could outlive the caller's temporary.
QCoro::Task<> note(QStringList *calls, QString what)
{
    calls->append(what);
    co_return;
}

QCoro::Task<> openInEngine(
    QNetworkAccessManager *manager, QUrl address, std::unique_ptr<QNetworkReply> *reply)
{
    // Plays the engine's part by requesting the relay's address. It only starts the request; the
    // reply runs on after the coroutine ends, so the caller has to keep it alive.
    reply->reset(manager->get(QNetworkRequest(address)));
    co_return;
}

struct Fixture
{
    // The profile has three cases: a name becomes a folder inside the temporary one, an empty
    // string sets an empty profile, and nullopt leaves the option untouched so that USERPROFILE
    // decides.
    explicit Fixture(std::optional<QString> profile = u"profile"_s)
        : preferences(folder.filePath(u"prefs.ini"_s))
    {
        options.temporaryRoot = folder.filePath(u"tmp"_s);
        if (profile)
            options.userProfile = profile->isEmpty() ? QString() : folder.filePath(*profile);
        options.documents = folder.filePath(u"docs"_s);
        // A frozen clock makes the stamp in each name predictable, 20241215-031502, and puts all
        // captures of a test in the same second.
        options.clock = [] { return QDateTime(QDate(2024, 12, 15), QTime(3, 15, 2)); };
        options.converter = copyConverter;
        options.launcher = [this](QString program, QStringList arguments) {
            launched << program << arguments;
            // Read during the launch itself, because the test wants to know whether the guard
            // excuses the switch at that moment.
            handedOver = vexa::ParentalLeaveGuard::excuses();
            return true;
        };
        options.engineDataWait = 300ms;
        options.relayDataWait = 5s;
        options.dataPoll = 10ms;
        options.stableWait = 400ms;
        options.stablePoll = 10ms;
    }

    // Created on first use with the options as they stand then; later calls return the same
    // object, so its recording state carries over between calls.
    PlaybackCaptureService &service()
    {
        if (!m_service)
            m_service = std::make_unique<PlaybackCaptureService>(&preferences, options);
        return *m_service;
    }

    QString path(const QString &relative) const
    {
        // Capture locations are compared in native form, while QTemporaryDir joins with forward
        // slashes.
        return QDir::toNativeSeparators(folder.filePath(relative));
    }

    QStringList temporaryFiles() const
    {
        // A folder that does not exist also gives an empty list, so an empty result does not show
        // that anything was written there.
        return QDir(folder.filePath(u"tmp/vexa-captures"_s)).entryList(QDir::Files);
    }

    // Member order matters: the constructor needs the folder to place the preferences file, and in
    // reverse order the service goes first, then the store it points to, and the folder last.
    QTemporaryDir folder;
    PreferenceStore preferences;
    CaptureServiceOptions options;
    QStringList launched;
    // The file manager took the front as the program's own hand-over.
    bool handedOver = false;
    std::unique_ptr<PlaybackCaptureService> m_service;
};

} // namespace

class PlaybackCaptureServiceTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void makesFileSafeNames_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("custom");
        QTest::addColumn<QString>("name");
        QTest::newRow("title") << u"Konser"_s << QString() << u"Konser-20241215-031502"_s;
        QTest::newRow("empty title") << QString() << QString() << u"Vexa-20241215-031502"_s;
        // A custom name of blanks counts as none, so the title is used.
        QTest::newRow("blank custom name") << u"Haber"_s << u"   "_s << u"Haber-20241215-031502"_s;
        QTest::newRow("custom name") << u"Haber"_s << u" Maç "_s << u"Maç-20241215-031502"_s;
        // Each forbidden character and the tab turn into one underscore, while the three spaces
        // shrink to one.
        QTest::newRow("unsafe characters") << u"a/b:c   d\\e|f?g*h<i>j\"k\tl"_s << QString()
                                           << u"a_b_c d_e_f_g_h_i_j_k_l-20241215-031502"_s;
        // The limit of 64 applies to the title alone; the stamp is added after the cut.
        QTest::newRow("70 characters")
            << QString(70, u'x') << QString() << QString(64, u'x') + u"-20241215-031502"_s;
        // The emoji takes two UTF-16 units, numbers 64 and 65, so a plain cut at 64 would leave
        // half of it. The whole pair is dropped and 63 characters remain.
        QTest::newRow("pair at the cut stays whole") << QString(63, u'x') + u"😀yz"_s << QString()
                                                     << QString(63, u'x') + u"-20241215-031502"_s;
        // U+3000 is a wide space and counts as blank too, so nothing is left and the default name
        // steps in.
        QTest::newRow("only unsafe blanks")
            << u"  \u3000 "_s << QString() << u"Vexa-20241215-031502"_s;
    }

    void makesFileSafeNames()
    {
        QFETCH(QString, title);
        QFETCH(QString, custom);
        QFETCH(QString, name);
        const QDateTime at(QDate(2024, 12, 15), QTime(3, 15, 2));
        // A null string in the table stands for no custom name, while the row of blanks is passed
        // on as a real value.
        QCOMPARE(PlaybackCaptureService::safeCaptureName(
                     title, at, custom.isNull() ? std::nullopt : std::optional<QString>(custom)),
            name);
    }

    void asksForARelayOnlyForWebAddresses_data()
    {
        QTest::addColumn<bool>("active");
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("required");
        QTest::newRow("http") << false << u"http://tv.example/a.ts"_s << true;
        // The scheme is matched without regard to case.
        QTest::newRow("HTTPS") << false << u"HTTPS://tv.example/a.m3u8"_s << true;
        // With a relay already running, even a web address needs no further one.
        QTest::newRow("relay active") << true << u"http://tv.example/a.ts"_s << false;
        QTest::newRow("file") << false << u"file:///tmp/a.ts"_s << false;
        QTest::newRow("rtmp") << false << u"rtmp://tv.example/live"_s << false;
        QTest::newRow("not an address") << false << u"http://a b/%zz"_s << false;
    }

    void asksForARelayOnlyForWebAddresses()
    {
        QFETCH(bool, active);
        QFETCH(QString, address);
        QFETCH(bool, required);
        QCOMPARE(PlaybackCaptureService::requiresPlaybackCaptureRelay(active, address), required);
    }

    void readsHistoryEntries_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("video");
        // A wrong type is judged differently per field: text in `video` just reads as false, while
        // a number in `name` rejects the entry, as the third row shows.
        QTest::newRow("video as text") << uR"({"video":"true"})"_s << true << QString() << false;
        QTest::newRow("whole") << uR"({"name":"a.mp4","location":"/x/a.mp4","video":true})"_s
                               << true << u"a.mp4"_s << true;
        QTest::newRow("name of another type") << uR"({"name":3})"_s << false << QString() << false;
        QTest::newRow("not an object") << uR"(["a"])"_s << false << QString() << false;
    }

    void readsHistoryEntries()
    {
        QFETCH(QString, entry);
        QFETCH(bool, valid);
        QFETCH(QString, name);
        QFETCH(bool, video);
        Fixture fixture;
        // Written before the first service() call, so the entry is in the store when the service
        // is built.
        fixture.preferences.setStringList(kHistoryKey, { entry });
        // One body serves both kinds of row: returning normally is right only for valid entries,
        // and AppError only for the others.
        try {
            const auto history = fixture.service().history();
            QVERIFY(valid);
            QCOMPARE(history.size(), 1);
            QCOMPARE(history[0].name, name);
            QCOMPARE(history[0].video, video);
        } catch (const vexa::AppError &) {
            QVERIFY(!valid);
        }
    }

    void screenshotsOfOneSecondGetCounters()
    {
        Fixture fixture;
        FakeEngine engine;
        auto first = await(fixture.service().screenshot(&engine, u"Maç: 1/2"_s));
        auto second = await(fixture.service().screenshot(&engine, u"Maç: 1/2"_s));
        const QString name = u"Maç_ 1_2-20241215-031502"_s;
        QCOMPARE(first.capture.name, name + u".jpg"_s);
        // Both captures carry the same name; the counter that keeps the files apart shows up only
        // in the location.
        QCOMPARE(second.capture.name, name + u".jpg"_s);
        QCOMPARE(first.capture.location,
            fixture.path(u"profile/Pictures/Vexa Player/"_s + name + u".jpg"_s));
        QCOMPARE(second.capture.location,
            fixture.path(u"profile/Pictures/Vexa Player/"_s + name + u" (2).jpg"_s));
        QVERIFY(!first.capture.video);
        // A JPEG file starts with the bytes FF D8.
        QVERIFY(first.bytes.startsWith("\xff\xd8"));
        // The engine writes into the temporary folder, not the final one. The second shot uses the
        // plain name there again, since the first shot's temporary file is already gone.
        QCOMPARE(engine.calls.last(),
            QDir(fixture.folder.filePath(u"tmp/vexa-captures"_s))
                    .filePath(name + u".jpg"_s)
                    .prepend(u"screenshot-to-file "_s)
                + u" video"_s);
        // The newest capture comes first.
        QCOMPARE(
            fixture.service().history(), (QList<PlaybackCapture>{ second.capture, first.capture }));
        QVERIFY(fixture.temporaryFiles().isEmpty());

        // Opening a capture hands its folder to the file manager, not the file.
        fixture.service().open(second.capture);
        QCOMPARE(fixture.launched,
            (QStringList{
                u"xdg-open"_s, fixture.folder.filePath(u"profile/Pictures/Vexa Player"_s) }));
        QVERIFY(fixture.handedOver);
    }

    void screenshotWithoutFrameFails()
    {
        Fixture fixture;
        FakeEngine engine;
        engine.frames = false;
        QCOMPARE(
            failureOf(fixture.service().screenshot(&engine, u"a"_s)), u"Video karesi alınamadı."_s);
        // The same missing frame is an error for a screenshot but just an empty result for a
        // preview.
        QCOMPARE(await(fixture.service().previewFrame(&engine)), std::nullopt);
        engine.frames = true;
        QVERIFY(await(fixture.service().previewFrame(&engine)).value().startsWith("\xff\xd8"));
        QVERIFY(fixture.temporaryFiles().isEmpty());
        // A successful preview returns bytes only and leaves no entry in the history.
        QVERIFY(fixture.service().history().isEmpty());
    }

    void withoutProfileEverythingGoesToDocuments_data()
    {
        QTest::addColumn<bool>("fromEnvironment");
        QTest::newRow("given empty") << false;
        QTest::newRow("environment empty") << true;
    }

    void withoutProfileEverythingGoesToDocuments()
    {
        QFETCH(bool, fromEnvironment);
        // The environment belongs to the whole process, so the old value is kept for the tests
        // that follow.
        const QByteArray saved = qgetenv("USERPROFILE");
        if (fromEnvironment)
            qputenv("USERPROFILE", "");
        Fixture fixture(fromEnvironment ? std::nullopt : std::optional<QString>(QString()));
        FakeEngine engine;
        const auto frame = await(fixture.service().screenshot(&engine, u"a"_s));
        await(fixture.service().startRecording(
            &engine, u"b"_s, std::nullopt, nullptr, {}, [] { return nothing(); },
            [] { return nothing(); }));
        const auto recording = await(fixture.service().stopRecording(&engine));
        // Put back before the comparisons, because a failed QCOMPARE leaves the function at once.
        qputenv("USERPROFILE", saved);
        // Without a profile both kinds share one folder, with no Pictures or Videos level.
        QCOMPARE(frame.capture.location, fixture.path(u"docs/Vexa Player/a-20241215-031502.jpg"_s));
        QCOMPARE(recording.location, fixture.path(u"docs/Vexa Player/b-20241215-031502.mp4"_s));
    }

    void profileFromTheEnvironment()
    {
        const QByteArray saved = qgetenv("USERPROFILE");
        Fixture fixture(std::nullopt);
        // Set after the fixture, whose folder it names, and before the first service() call.
        qputenv("USERPROFILE", fixture.folder.filePath(u"home"_s).toUtf8());
        FakeEngine engine;
        const auto frame = await(fixture.service().screenshot(&engine, u"a"_s));
        qputenv("USERPROFILE", saved);
        QCOMPARE(frame.capture.location,
            fixture.path(u"home/Pictures/Vexa Player/a-20241215-031502.jpg"_s));
    }

    void historyKeepsTheNewestHundred()
    {
        Fixture fixture;
        QStringList entries;
        for (int i = 0; i < 100; ++i)
            entries << PlaybackCapture{ u"%1.jpg"_s.arg(i), u"/p/%1.jpg"_s.arg(i), false }.toJson();
        // The store is filled with 0.jpg to 99.jpg, newest first. The new shot goes in front and
        // pushes out 99.jpg, so 98.jpg is last.
        fixture.preferences.setStringList(kHistoryKey, entries);
        FakeEngine engine;
        const auto frame = await(fixture.service().screenshot(&engine, u"yeni"_s));
        const auto history = fixture.service().history();
        QCOMPARE(history.size(), 100);
        QCOMPARE(history.first(), frame.capture);
        QCOMPARE(history[1].name, u"0.jpg"_s);
        QCOMPARE(history.last().name, u"98.jpg"_s);
    }

    void engineRecordingStopsSetsAndResumes()
    {
        Fixture fixture;
        FakeEngine engine;
        QStringList order;
        auto &service = fixture.service();
        // Stopping with nothing started is reported as a failure.
        QCOMPARE(failureOf(service.stopRecording(&engine)), u"Kayıt başlatılmadı."_s);
        await(service.startRecording(
            &engine, u"Konser"_s, std::nullopt, nullptr, {},
            [&order] { return note(&order, u"stop"_s); },
            [&order, &engine] {
                // Copies the engine's calls at the moment of resuming, which proves that the
                // property was set after the stop and before playback went on.
                return note(&order, u"resume after "_s + engine.calls.join(u','));
            }));
        const QString temporary = QDir(fixture.folder.filePath(u"tmp/vexa-captures"_s))
                                      .filePath(u"Konser-20241215-031502.ts"_s);
        QCOMPARE(order, (QStringList{ u"stop"_s, u"resume after stream-record="_s + temporary }));
        QVERIFY(service.isRecording());
        // A second start while recording changes nothing.
        await(service.startRecording(&engine, u"Başka"_s));
        const PlaybackCapture capture = await(service.stopRecording(&engine));
        QVERIFY(!service.isRecording());
        // Setting the property to an empty value is what ends the engine's recording.
        QCOMPARE(engine.calls.last(), u"stream-record="_s);
        // The title of the second start is ignored, and the temporary .ts has become an .mp4.
        QCOMPARE(capture.name, u"Konser-20241215-031502.mp4"_s);
        QCOMPARE(capture.location,
            fixture.path(u"profile/Videos/Vexa Player/Konser-20241215-031502.mp4"_s));
        QVERIFY(capture.video);
        QFile saved(capture.location);
        QVERIFY(saved.open(QIODevice::ReadOnly));
        QCOMPARE(saved.readAll(), "ts-data"_ba);
        QCOMPARE(service.history(), QList<PlaybackCapture>{ capture });
        QVERIFY(fixture.temporaryFiles().isEmpty());
    }

    void engineRecordingWithoutData_data()
    {
        QTest::addColumn<int>("recorder");
        QTest::addColumn<QString>("failure");
        // The rows follow the checks of a start: the property must read back, the file must
        // appear, and it must gain bytes. A wrong read-back also leaves no file, yet reports
        // R_SET, so that check comes first.
        QTest::newRow("file stays empty") << int(FakeEngine::Recorder::StaysEmpty)
                                          << u"R_NO_BYTES: Yayın kayıt verisi üretmedi"_s;
        QTest::newRow("file never made")
            << int(FakeEngine::Recorder::NeverCreates) << u"R_OPEN: Kayıt dosyası açılamadı"_s;
        QTest::newRow("property not taken")
            << int(FakeEngine::Recorder::WrongReadBack) << u"R_SET: Kayıt motoru başlatılamadı"_s;
    }

    void engineRecordingWithoutData()
    {
        QFETCH(int, recorder);
        QFETCH(QString, failure);
        Fixture fixture;
        FakeEngine engine;
        engine.recorder = FakeEngine::Recorder(recorder);
        QStringList order;
        QCOMPARE(failureOf(fixture.service().startRecording(
                     &engine, u"a"_s, std::nullopt, nullptr, {},
                     [&order] { return note(&order, u"stop"_s); },
                     [&order] { return note(&order, u"resume"_s); })),
            failure);
        // Playback was stopped for the recording, so a failed start still has to resume it, and
        // exactly once.
        QCOMPARE(order, (QStringList{ u"stop"_s, u"resume"_s }));
        // The property is cleared after a failure too, so the engine is not left recording.
        QCOMPARE(engine.calls.last(), u"stream-record="_s);
        QVERIFY(!fixture.service().isRecording());
        QVERIFY(fixture.temporaryFiles().isEmpty());
    }

    void failedConversionKeepsTheRecording()
    {
        Fixture fixture;
        // Has to be replaced before service() is called, since the service is built with the
        // options of that moment.
        fixture.options.converter = failingConverter;
        FakeEngine engine;
        auto &service = fixture.service();
        // The custom name "Gece" wins over the title "Film", as the saved file's name shows.
        await(service.startRecording(
            &engine, u"Film"_s, u"Gece"_s, nullptr, {}, [] { return nothing(); },
            [] { return nothing(); }));
        try {
            await(service.stopRecording(&engine));
            // Reached only if the stop succeeds, which would let the test pass without checking
            // the exception.
            QFAIL("the recording was converted");
        } catch (const vexa::RecordingConversionException &error) {
            // The exception carries the final path of the unconverted .ts, already moved out of
            // the temporary folder, so the user can be told where it is.
            QCOMPARE(error.savedRecording(),
                fixture.path(u"profile/Videos/Vexa Player/Gece-20241215-031502.ts"_s));
            QCOMPARE(vexa::captureFailureText(error),
                u"MP4 dönüşümü tamamlanamadı; kaynak kayıt korundu. (R_REMUX)"_s);
        }
        QVERIFY(QFile::exists(
            fixture.folder.filePath(u"profile/Videos/Vexa Player/Gece-20241215-031502.ts"_s)));
        // The kept .ts is not listed; only finished captures enter the history.
        QVERIFY(service.history().isEmpty());
        QVERIFY(fixture.temporaryFiles().isEmpty());
        QVERIFY(!service.isRecording());
    }

    void historyFailureStillReportsTheSavedFile()
    {
        Fixture fixture;
        QTemporaryDir unwritable;
        // A folder where the INI file should be: the store cannot be written.
        PreferenceStore broken(unwritable.path());
        // Built by hand because fixture.service() is tied to the fixture's working store.
        PlaybackCaptureService service(&broken, fixture.options);
        FakeEngine engine;
        const auto frame = await(service.screenshot(&engine, u"a"_s));
        QVERIFY(QFile::exists(frame.capture.location));
        // Confirms the setup: writes to this store really fail, otherwise the captures around it
        // would prove nothing.
        QVERIFY(!broken.setStringList(u"probe"_s, {}));
        await(service.startRecording(
            &engine, u"b"_s, std::nullopt, nullptr, {}, [] { return nothing(); },
            [] { return nothing(); }));
        const PlaybackCapture recording = await(service.stopRecording(&engine));
        QVERIFY(recording.location.endsWith(u"b-20241215-031502.mp4"_s));
        QVERIFY(QFile::exists(recording.location));
    }

    void failureTexts()
    {
        // A CaptureFailure shows its own message with the code behind it. Other exceptions get a
        // general text and R_OPEN, so their inner wording, here "x", does not reach the user.
        QCOMPARE(vexa::captureFailureText(CaptureFailure(
                     u"R_FORMAT"_s, u"Bu yayın biçimi güvenli kaydı desteklemiyor"_s)),
            u"Bu yayın biçimi güvenli kaydı desteklemiyor (R_FORMAT)"_s);
        QCOMPARE(vexa::captureFailureText(std::runtime_error("x")),
            u"Kayıt işlemi tamamlanamadı. (R_OPEN)"_s);
    }

    void relayThatCannotRecordReportsTheFormat()
    {
        Fixture fixture;
        vexa::test::HttpTestServer server;
        // The playlist names an AES-128 key, which makes the stream one the relay plays but does
        // not record.
        server.reply(u"/live/kanal.m3u8"_s,
            "#EXTM3U\n#EXT-X-KEY:METHOD=AES-128,URI=\"k.bin\"\n#EXTINF:1,\nseg0.ts\n");
        auto relay = vexa::startMediaRelay(server.url(u"/live/kanal.m3u8"_s));
        QNetworkAccessManager manager;
        std::unique_ptr<QNetworkReply> reply;
        const QUrl address = relay->playbackUri();
        // With no engine given, the relay does the recording, and the callback requests its
        // address so that data starts to flow.
        const QString failure = failureOf(
            fixture.service().startRecording(nullptr, u"Kanal"_s, std::nullopt, relay.get(),
                [&manager, address, &reply] { return openInEngine(&manager, address, &reply); }));
        QCOMPARE(failure, u"R_FORMAT: Bu yayın biçimi güvenli kaydı desteklemiyor"_s);
        QVERIFY(!fixture.service().isRecording());
        QVERIFY(fixture.temporaryFiles().isEmpty());
        // A later attempt on the same relay is refused at once, with the same code.
        QCOMPARE(failureOf(fixture.service().startRecording(
                     nullptr, u"Kanal"_s, std::nullopt, relay.get())),
            failure);
        // Awaited while the relay still exists, so its shutdown is complete before the pointer
        // deletes it.
        await(relay->dispose());
    }

    void recordsThroughTheRelayIntoAnMp4()
    {
        Fixture fixture;
        // With no converter function set, the service runs the installed executable, so this test
        // covers the real conversion.
        fixture.options.converter = nullptr;
        fixture.options.converterExecutable
            = vexa::test::installConverter(fixture.folder.filePath(u"app"_s));
        const QString ts
            = vexa::test::makeTransportStream(fixture.folder.filePath(u"source.ts"_s), 2);
        QFile source(ts);
        QVERIFY(source.open(QIODevice::ReadOnly));
        vexa::test::HttpTestServer server;
        server.reply(
            u"/live/kanal.ts"_s, source.readAll(), 200, { { "Content-Type", "video/mp2t" } });
        auto relay = vexa::LocalMediaRelaySession::start(server.url(u"/live/kanal.ts"_s));
        QNetworkAccessManager manager;
        std::unique_ptr<QNetworkReply> reply;
        const QUrl address = relay->playbackUri();
        await(fixture.service().startRecording(nullptr, u"Kanal"_s, std::nullopt, relay.get(),
            [&manager, address, &reply] { return openInEngine(&manager, address, &reply); }));
        // Wait until the whole stream has passed through the relay; stopping earlier would give a
        // recording shorter than the source.
        QTRY_VERIFY(reply && reply->isFinished());
        // The longer limit leaves room for the external converter to run.
        const PlaybackCapture capture = await(fixture.service().stopRecording(nullptr), 60s);
        QCOMPARE(capture.name, u"Kanal-20241215-031502.mp4"_s);
        // Repackaging may shift the length slightly, so anything between 1.7 and 2.3 seconds
        // passes.
        QVERIFY(qAbs(vexa::test::probedDuration(capture.location) - 2.0) < 0.3);
        QVERIFY(fixture.temporaryFiles().isEmpty());
        // The relay stays for the next recording, which finds no new data.
        QCOMPARE(failureOf(fixture.service().stopRecording(nullptr)), u"Kayıt başlatılmadı."_s);
        await(relay->dispose());
    }
};

// A core application is enough here, because QImage can draw and save without a GUI application.
QTEST_GUILESS_MAIN(PlaybackCaptureServiceTest)
#include "playback_capture_service_test.moc"
