/*
 * Opens the source, backup and voice search views in a real window, brings them into chosen states
 * and saves an image of each. Network lists come from a local server, file dialogs and dictation
 * from scripts, so the states can be reached without outside help. The usual path is to queue the
 * answers, click or type through the harness, wait until a named item appears or disappears, and
 * then call save(). Pictures of passing states, such as a running import, depend on the work
 * lasting long enough, which large or slowly sent lists provide.
 */
#include "sources_view_fixture.h"

#include "backup/portable_backup.h"
#include "backup/source_backup.h"
#include "catalog/user_collections.h"
#include "method_codec.h"
#include "shell/app_language.h"
#include "sources/playlist_import_flow.h"
#include "sources/sources_screen_state.h"
#include "support/catalog_generator.h"
#include "support/gl_driver_pin.h"
#include "support/http_test_server.h"

#include <QDir>
#include <QQmlComponent>
#include <QTemporaryDir>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace vexa {

namespace {

// Loaded build machines render slowly under the sanitizers.
constexpr int kSlowMs = 20000;

// Binds the progress view straight to an import flow, without the page that normally surrounds it.
// Because flow is a required property, the component can be created only when push() passes one
// in.
const QByteArray kProgressView = R"(
import QtQuick
import Vexa
MobilePlaylistSetup {
    required property PlaylistImportFlow flow
    progress: flow.progress
    saving: flow.saving
    cancelHandler: function() { flow.cancel() }
}
)";

// A search field with the microphone beside it, as the search screens place
// it; the recognised text fills the field.
const QByteArray kVoiceView = R"(
import QtQuick
import Vexa
Rectangle {
    id: root
    required property VexaPlayerAppState app
    color: Theme.background
    Row {
        x: 48
        y: 48
        spacing: 12
        SourceTextField {
            id: field
            objectName: "voice-field"
            width: 560
            label: "Ara"
            placeholder: "Kanal, film veya dizi"
        }
        VoiceSearchButton {
            anchors.bottom: field.bottom
            app: root.app
            resultHandler: function(text) { field.text = text }
        }
    }
}
)";

// Without a text the key is left out of the map altogether, which is not the same as sending an
// empty text.
channel::Value voiceEvent(const char *state, const char *text = nullptr)
{
    channel::Map map{ { "state", state } };
    if (text)
        map.set("text", text);
    return map;
}

// The host's dictation as a script: a start that fails with a code, or the
// polled events and the final text once "finish" arrives.
struct VoiceScript
{
    // Empty means that "start" succeeds; otherwise it is the error code sent back.
    QByteArray startError;
    // One entry is the complete answer to one poll and may hold several events; entries are taken
    // from the front.
    QList<channel::List> polls;
    // Not the reply to "finish" itself: it is added to polls, so the final text arrives with a
    // later poll.
    std::optional<channel::List> onFinish;

    // The returned function keeps a pointer to this script, so the script must outlive the fixture
    // that holds the function. It also means a test can change the fields while the view is
    // running.
    HostChannel::Sender sender()
    {
        return [this](const std::string &, std::vector<std::uint8_t> bytes,
                   HostChannel::ReplyCallback reply) {
            const std::string method = channel::decodeMethodCall(bytes).method;
            // Methods without a rule below, and a start without an error code, get a plain
            // success.
            channel::MethodReply answer = channel::MethodReply::success();
            if (method == "start" && !startError.isEmpty())
                answer = channel::MethodReply::error(startError.toStdString(), "scripted");
            // Once the script is used up, polls return an empty list. The dictation then stays
            // open with its last text instead of ending or failing.
            if (method == "poll")
                answer = channel::MethodReply::success(
                    polls.isEmpty() ? channel::List{} : polls.takeFirst());
            if (method == "finish" && onFinish)
                polls.append(*onFinish);
            // The reply comes from the event loop after the sender has returned, as an answer from
            // a host would, and not from inside the call. The callback and the answer are moved or
            // copied into the timer because the locals are gone by then.
            QTimer::singleShot(1,
                [reply = std::move(reply), answer] { reply(channel::encodeMethodReply(answer)); });
        };
    }
};

LibrarySource remoteSource(const QString &name, const QUrl &url)
{
    LibrarySource source;
    source.id = contentId(url.toString());
    source.name = name;
    source.uri = url.toString();
    source.kind = u"remote"_s;
    return source;
}

} // namespace

// Saves what a viewer sees of the source screens, in a real window.
class SourcesScreenshotsTest : public QObject
{
    Q_OBJECT

private:
    // The wait lets animations and late layout finish before the window is grabbed; callers pass a
    // shorter time when the state itself is short-lived. A failed check here marks the test as
    // failed but returns from this helper only.
    static void save(test::SourcesViewFixture &fixture, const QString &name, int settleMs = 400)
    {
        QTest::qWait(settleMs);
        const QImage image = fixture.harness.window.grabWindow();
        QVERIFY(!image.isNull());
        // mkpath() also succeeds when the directory already exists, so repeated runs write to the
        // same place.
        QVERIFY(QDir().mkpath(QStringLiteral(VEXA_SCREENSHOT_DIR)));
        // The name "restored" gives sources-restored.png; an image of the same name from an
        // earlier run is replaced.
        QVERIFY(image.save(
            QDir(QStringLiteral(VEXA_SCREENSHOT_DIR)).filePath(u"sources-"_s + name + u".png"_s)));
    }

    static void storeSources(test::SourcesViewFixture &fixture)
    {
        LibrarySource remote = fixture.addSource(
            u"Ev · Ulusal kanallar"_s, u"https://liste.example/ev.m3u"_s, u"remote"_s, 1250);
        // The guide address is added by an edit after the source is stored, since addSource() has
        // no parameter for it. One row then has a guide and the other remote row has none, so both
        // forms are in the picture.
        remote.epgUri = u"https://liste.example/guide.xml.gz"_s;
        test::await(
            fixture.app.library->editSource(remote.id, remote.name, remote.uri, remote.epgUri));
        fixture.addSource(
            u"Sinema arşivi"_s, u"https://film.example/get.php?type=m3u"_s, u"remote"_s, 420, 3);
        fixture.addSource(
            u"Aile Listesi.m3u8"_s, u"file:///home/ayse/Aile Listesi.m3u8"_s, u"file"_s, 86, 4);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        // The pictures and the compared texts are Turkish, so the language is fixed here and not
        // left to the system's setting.
        AppLanguage::instance()->select(u"tr"_s);
    }
    void cleanupTestCase() { vexa::test::pinLoadedGlDrivers(); }

    void addSourceDialog()
    {
        test::SourcesViewFixture fixture;
        fixture.dialog(u"SourceDialog"_s);
        QTRY_VERIFY_WITH_TIMEOUT(fixture.harness.hasFocus(u"source-url"_s), kSlowMs);
        // The first picture is taken before any text is set, so it shows the empty form with the
        // focus in the address field.
        save(fixture, u"add-source-dialog"_s);
        fixture.harness.find(u"source-name-input"_s)->setProperty("text", u"Ev listesi"_s);
        fixture.harness.find(u"source-url-input"_s)
            ->setProperty("text", u"https://liste.example/get.php?type=m3u_plus"_s);
        // The playlist choice is clicked before the guide field is looked up. Keep this order,
        // because find() gives null for an item that is not there and the result is used directly.
        fixture.harness.click(fixture.harness.find(u"source-playlist"_s));
        fixture.harness.find(u"source-epg-input"_s)
            ->setProperty("text", u"https://liste.example/guide.xml.gz"_s);
        save(fixture, u"add-source-dialog-playlist"_s);
    }

    void importProgressOnALargeList()
    {
        test::SourcesViewFixture fixture;
        test::HttpTestServer server;
        // The list is this large so that reading and saving both last long enough to be caught in
        // a picture.
        server.reply(u"/buyuk.m3u"_s, test::generatePlaylist(100000));
        PlaylistImportFlow flow;
        flow.setApp(fixture.app.app.get());
        QQmlComponent component(&fixture.harness.engine);
        component.setData(kProgressView, QUrl(u"qrc:/test/ProgressView.qml"_s));
        QVERIFY2(component.isReady(), qPrintable(component.errorString()));
        // The result of push() is kept in the fixture while the page is open.
        fixture.running.push_back(fixture.navigator.push(
            QVariant::fromValue(&component), { { u"flow"_s, QVariant::fromValue(&flow) } }));

        bool reading = false;
        bool saving = false;
        // The import is started here but awaited only in the last line, so the steps between can
        // watch it run.
        auto importing = flow.importUrl(AddSourceRecord{ .epgUrl = {},
            .live = false,
            .name = {},
            .playlist = true,
            .url = server.url(u"/buyuk.m3u"_s).toString() });
        // At 40000 of 100000 entries the import is well under way and still has more than half to
        // read. The assignment inside the macro keeps the outcome for the check after it.
        QTRY_VERIFY_WITH_TIMEOUT(reading = flow.importCount() > 40000, 120000);
        QVERIFY(reading);
        // 50 ms instead of the usual 400, so that the phase is not over before the window is
        // grabbed.
        save(fixture, u"import-progress-reading"_s, 50);
        QTRY_VERIFY_WITH_TIMEOUT(saving = flow.saving(), 120000);
        save(fixture, u"import-progress-saving"_s, 50);
        QVERIFY(test::await(std::move(importing), 180s));
    }

    void sourcesScreen()
    {
        test::SourcesViewFixture fixture;
        storeSources(fixture);
        fixture.open(u"SourcesScreen"_s);
        // Three conditions mark the finished screen: loading has ended, the backup button is there
        // and no status line covers the plain view.
        QTRY_VERIFY_WITH_TIMEOUT(fixture.harness.find(u"source-status"_s) == nullptr
                && fixture.harness.find(u"backup-export"_s)
                && !fixture.harness.find(u"sources-loading"_s),
            kSlowMs);
        save(fixture, u"sources-screen"_s);
    }

    void sourcesScreenEmpty()
    {
        // The smaller window shows how the empty page fits into 800 × 600. Nothing is stored
        // beforehand.
        test::SourcesViewFixture fixture(QSize(800, 600));
        fixture.open(u"SourcesScreen"_s);
        QTRY_VERIFY_WITH_TIMEOUT(fixture.harness.find(u"sources-empty"_s), kSlowMs);
        save(fixture, u"sources-screen-empty"_s);
    }

    void backupScreen()
    {
        test::SourcesViewFixture fixture;
        storeSources(fixture);
        fixture.open(u"SourcesScreen"_s);
        QTRY_VERIFY_WITH_TIMEOUT(!fixture.harness.find(u"sources-loading"_s), kSlowMs);
        fixture.harness.click(fixture.harness.find(u"backup-export"_s));
        QTRY_VERIFY_WITH_TIMEOUT(fixture.harness.find(u"backup-password"_s), kSlowMs);
        fixture.type(u"gizli-parola-123"_s);
        save(fixture, u"backup-password"_s);

        // The save location is the scripted dialog's answer.
        QTemporaryDir dir;
        // The answer has to be queued before the click on continue, because that click leads to
        // the question for the save location.
        fixture.files.saveAnswers.enqueue(dir.filePath(u"Vexa-Player.vexabackup"_s));
        fixture.harness.click(fixture.harness.find(u"backup-password-continue"_s));
        QTRY_VERIFY_WITH_TIMEOUT(fixture.harness.find(u"source-status"_s), kSlowMs);
        save(fixture, u"backup-exported"_s);
    }

    void restoreScreens()
    {
        test::SourcesViewFixture fixture;
        test::HttpTestServer server;
        server.reply(u"/ev.m3u"_s, test::generatePlaylist(1250));
        // The second list arrives slowly, so the restore is seen running.
        const QByteArray cinema = test::generatePlaylist(420, 3);
        // Two halves are sent 3 s apart, and that gap is when the running restore can be seen.
        // left() and mid() share the same cut, so no byte is lost for an odd size: 5 bytes become
        // 2 and 3.
        server.chunked(u"/sinema.m3u"_s,
            { cinema.left(cinema.size() / 2), cinema.mid(cinema.size() / 2) }, 3000ms);

        const QString password = u"gizli-parola-123"_s;
        UserCollections collections(fixture.app.library->store());
        test::await(collections.load());
        // The backup is built directly from two source records that are never stored in the
        // library. The screen therefore opens empty, and what appears later must come from the
        // restore.
        Json data = source_backup::buildData(
            { remoteSource(u"Ev · Ulusal kanallar"_s, server.url(u"/ev.m3u"_s)),
                remoteSource(u"Sinema arşivi"_s, server.url(u"/sinema.m3u"_s)) },
            collections, fixture.app.preferences);
        const QByteArray sealed = test::await(PortableBackup::encrypt(std::move(data), password));
        QTemporaryDir dir;
        const QString path = dir.filePath(u"Vexa-Player.vexabackup"_s);
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(sealed) == sealed.size());
        // Closing writes out the buffered bytes, so the restore reads a complete file.
        file.close();

        fixture.open(u"SourcesScreen"_s);
        QTRY_VERIFY_WITH_TIMEOUT(fixture.harness.find(u"sources-empty"_s), kSlowMs);
        fixture.files.openAnswers.enqueue(path);
        fixture.harness.click(fixture.harness.find(u"backup-import"_s));
        QTRY_VERIFY_WITH_TIMEOUT(fixture.harness.find(u"backup-password"_s), kSlowMs);
        fixture.type(password);
        save(fixture, u"restore-password"_s);

        fixture.harness.click(fixture.harness.find(u"backup-password-continue"_s));
        // The request for the second list shows that the restore has reached the slow part. The
        // progress view must be present at this point and has about 3 s left.
        QTRY_VERIFY_WITH_TIMEOUT(server.requestCount(u"/sinema.m3u"_s) > 0, kSlowMs);
        QVERIFY(fixture.harness.find(u"backup-progress"_s));
        save(fixture, u"restoring"_s, 50);
        QTRY_VERIFY_WITH_TIMEOUT(!fixture.harness.find(u"backup-progress"_s), kSlowMs);
        // The status begins with the number of restored sources, here both.
        QVERIFY(fixture.harness.text(u"source-status"_s).startsWith(u"2 "_s));
        save(fixture, u"restored"_s);

        fixture.files.openAnswers.enqueue(path);
        fixture.harness.click(fixture.harness.find(u"backup-import"_s));
        QTRY_VERIFY_WITH_TIMEOUT(fixture.harness.find(u"backup-password"_s), kSlowMs);
        // The same file is opened again with another password, so the failure comes from the
        // password and not from a damaged backup.
        fixture.type(u"yanlis-parola-00"_s);
        fixture.harness.click(fixture.harness.find(u"backup-password-continue"_s));
        QTRY_COMPARE_WITH_TIMEOUT(fixture.harness.text(u"source-status"_s),
            QString::fromUtf16(sources_text::kRestoreFailed), kSlowMs);
        save(fixture, u"restore-failed"_s);
    }

    void voiceSearch()
    {
        // Declared before the fixture and so destroyed after it, because the sender inside the
        // fixture points back to this script.
        VoiceScript script;
        test::SourcesViewFixture fixture(
            QSize(1280, 720), test::AppFixture::Options{ .hostSender = script.sender() });
        QQmlComponent component(&fixture.harness.engine);
        component.setData(kVoiceView, QUrl(u"qrc:/test/VoiceView.qml"_s));
        QVERIFY2(component.isReady(), qPrintable(component.errorString()));
        fixture.running.push_back(fixture.navigator.push(
            QVariant::fromValue(&component), { { u"app"_s, fixture.appValue() } }));
        QTRY_VERIFY_WITH_TIMEOUT(fixture.harness.find(u"voice-search"_s), kSlowMs);

        // The view takes one entry per poll, and the newest partial text replaces the one before:
        // "kurtlar" gives way to "kurtlar vadisi". After that the polls are empty, which holds the
        // listening state still for the picture.
        script.polls = { { voiceEvent("listening") }, { voiceEvent("partial", "kurtlar") },
            { voiceEvent("partial", "kurtlar vadisi") } };
        script.onFinish = channel::List{ voiceEvent("final", "Kurtlar Vadisi") };
        fixture.harness.click(fixture.harness.find(u"voice-search"_s));
        QTRY_COMPARE_WITH_TIMEOUT(
            fixture.harness.text(u"voice-partial"_s), u"kurtlar vadisi"_s, kSlowMs);
        save(fixture, u"voice-listening"_s);

        // A second click on the same button sends "finish". The script then queues the final text,
        // and the view's resultHandler puts it into the search field; its capital letters tell it
        // apart from the partial text.
        fixture.harness.click(fixture.harness.find(u"voice-search"_s));
        QTRY_COMPARE_WITH_TIMEOUT(
            fixture.harness.find(u"voice-field-input"_s)->property("text").toString(),
            u"Kurtlar Vadisi"_s, kSlowMs);
        QTRY_VERIFY_WITH_TIMEOUT(!fixture.harness.find(u"voice-status"_s), kSlowMs);
        save(fixture, u"voice-result"_s);

        // The script is changed while the view is open, so the next "start" is answered with the
        // code "busy". The view must turn that code into a message for the user.
        script.startError = "busy";
        fixture.harness.click(fixture.harness.find(u"voice-search"_s));
        QTRY_VERIFY_WITH_TIMEOUT(
            fixture.harness.text(u"voice-status"_s).startsWith(u"Mikrofon kullanılıyor"_s),
            kSlowMs);
        save(fixture, u"voice-error"_s);
    }
};

} // namespace vexa

QTEST_MAIN(vexa::SourcesScreenshotsTest)
#include "sources_screenshots_test.moc"
