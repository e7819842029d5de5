#include "sources_view_fixture.h"

#include "sources/playlist_import_flow.h"
#include "support/catalog_generator.h"
#include "support/gl_driver_pin.h"
#include "support/http_test_server.h"

#include <QDir>
#include <QQmlComponent>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace vexa {

namespace {

// Loaded build machines render slowly under the sanitizers.
constexpr int kSlowMs = 20000;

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

} // namespace

// Saves what a viewer sees of the source screens, in a real window.
class SourcesScreenshotsTest : public QObject
{
    Q_OBJECT

private:
    static void save(test::SourcesViewFixture &fixture, const QString &name, int settleMs = 400)
    {
        QTest::qWait(settleMs);
        const QImage image = fixture.harness.window.grabWindow();
        QVERIFY(!image.isNull());
        QVERIFY(QDir().mkpath(QStringLiteral(VEXA_SCREENSHOT_DIR)));
        QVERIFY(image.save(
            QDir(QStringLiteral(VEXA_SCREENSHOT_DIR)).filePath(u"sources-"_s + name + u".png"_s)));
    }

    static void storeSources(test::SourcesViewFixture &fixture)
    {
        LibrarySource remote = fixture.addSource(
            u"Ev · Ulusal kanallar"_s, u"https://liste.example/ev.m3u"_s, u"remote"_s, 1250);
        remote.epgUri = u"https://liste.example/guide.xml.gz"_s;
        test::await(
            fixture.app.library->editSource(remote.id, remote.name, remote.uri, remote.epgUri));
        fixture.addSource(
            u"Sinema arşivi"_s, u"https://film.example/get.php?type=m3u"_s, u"remote"_s, 420, 3);
        fixture.addSource(
            u"Aile Listesi.m3u8"_s, u"file:///home/ayse/Aile Listesi.m3u8"_s, u"file"_s, 86, 4);
    }

private Q_SLOTS:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void cleanupTestCase() { vexa::test::pinLoadedGlDrivers(); }

    void addSourceDialog()
    {
        test::SourcesViewFixture fixture;
        fixture.dialog(u"SourceDialog"_s);
        QTRY_VERIFY_WITH_TIMEOUT(fixture.harness.hasFocus(u"source-url"_s), kSlowMs);
        save(fixture, u"add-source-dialog"_s);
        fixture.harness.find(u"source-name-input"_s)->setProperty("text", u"Ev listesi"_s);
        fixture.harness.find(u"source-url-input"_s)
            ->setProperty("text", u"https://liste.example/get.php?type=m3u_plus"_s);
        fixture.harness.click(fixture.harness.find(u"source-playlist"_s));
        fixture.harness.find(u"source-epg-input"_s)
            ->setProperty("text", u"https://liste.example/guide.xml.gz"_s);
        save(fixture, u"add-source-dialog-playlist"_s);
    }

    void importProgressOnALargeList()
    {
        test::SourcesViewFixture fixture;
        test::HttpTestServer server;
        server.reply(u"/buyuk.m3u"_s, test::generatePlaylist(100000));
        PlaylistImportFlow flow;
        flow.setApp(fixture.app.app.get());
        QQmlComponent component(&fixture.harness.engine);
        component.setData(kProgressView, QUrl(u"qrc:/test/ProgressView.qml"_s));
        QVERIFY2(component.isReady(), qPrintable(component.errorString()));
        fixture.running.push_back(fixture.navigator.push(
            QVariant::fromValue(&component), { { u"flow"_s, QVariant::fromValue(&flow) } }));

        bool reading = false;
        bool saving = false;
        auto importing = flow.importUrl(AddSourceRecord{ .epgUrl = {},
            .live = false,
            .name = {},
            .playlist = true,
            .url = server.url(u"/buyuk.m3u"_s).toString() });
        QTRY_VERIFY_WITH_TIMEOUT(reading = flow.importCount() > 40000, 120000);
        QVERIFY(reading);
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
        QTRY_VERIFY_WITH_TIMEOUT(fixture.harness.find(u"source-status"_s) == nullptr
                && fixture.harness.find(u"backup-export"_s)
                && !fixture.harness.find(u"sources-loading"_s),
            kSlowMs);
        save(fixture, u"sources-screen"_s);
    }

    void sourcesScreenEmpty()
    {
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
        fixture.files.saveAnswers.enqueue(dir.filePath(u"Vexa-Player.vexabackup"_s));
        fixture.harness.click(fixture.harness.find(u"backup-password-continue"_s));
        QTRY_VERIFY_WITH_TIMEOUT(fixture.harness.find(u"source-status"_s), kSlowMs);
        save(fixture, u"backup-exported"_s);
    }
};

} // namespace vexa

QTEST_MAIN(vexa::SourcesScreenshotsTest)
#include "sources_screenshots_test.moc"
