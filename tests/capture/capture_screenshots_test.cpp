// What a viewer sees of the record dialog, the capture sheet, the SMB share
// browser and the pairing dialog, in a real window.

#include "capture/player_capture_state.h"
#include "online/tv_pairing_dialog_state.h"
#include "shell/app_language.h"
#include "sources/smb_browser_screen_state.h"

#include "../online/fixture_server.h"
#include "samba_server.h"
#include "support/async_test.h"
#include "support/gl_driver_pin.h"
#include "support/screen_fixture.h"

#include <QDir>
#include <QNetworkAccessManager>
#include <QQmlComponent>
#include <QStandardPaths>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using vexa::PlayerCaptureState;
using vexa::SmbBrowserScreenState;
using vexa::TvPairingDialogState;
using vexa::test::ScreenFixture;

namespace {

constexpr int kSlowMs = 20000;

// A paused film behind the player's capture overlay.
const QByteArray kPlayer = R"(
import QtQuick
import Vexa
Rectangle {
    required property VexaPlayerAppState app
    required property PlayerCaptureState capture
    gradient: Gradient {
        GradientStop { position: 0; color: "#1d2b44" }
        GradientStop { position: 0.6; color: "#3b2a3f" }
        GradientStop { position: 1; color: "#0b0b10" }
    }
    Text {
        x: 48; y: parent.height - 180
        text: "Gece Yolculuğu"
        color: "white"; font.pixelSize: 44; font.weight: Font.Bold
    }
    Text {
        x: 48; y: parent.height - 120
        text: "01:12:08 / 01:58:40"
        color: "#c8ccd8"; font.pixelSize: 18
    }
    PlayerCaptureOverlay {
        anchors.fill: parent
        capture: parent.capture
    }
}
)";

// Each picture lands as capture-<name>.png in VEXA_SCREENSHOT_DIR, so "sheet" becomes
// capture-sheet.png, and a second save under the same name replaces the first. A failed check
// returns from this helper only: the slot that called it carries on to its next step.
void save(ScreenFixture &fixture, const QString &name)
{
    // Runs the event loop for half a second so that the window can draw what the last key press or
    // state change asked for. A grab made at once could still show the frame before it.
    QTest::qWait(500);
    const QImage image = fixture.harness.window.grabWindow();
    QVERIFY(!image.isNull());
    QVERIFY(QDir().mkpath(QStringLiteral(VEXA_SCREENSHOT_DIR)));
    QVERIFY(image.save(
        QDir(QStringLiteral(VEXA_SCREENSHOT_DIR)).filePath(u"capture-"_s + name + u".png"_s)));
}

} // namespace

class CaptureScreenshotsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // Test mode moves the standard paths to places of their own, so the run does not read or
        // write the settings of the person who starts it. It has to come before a slot builds its
        // fixture.
        QStandardPaths::setTestModeEnabled(true);
        // The language belongs to a shared instance, so this one choice holds for the pages of all
        // the slots below.
        vexa::AppLanguage::instance()->selectCode(u"tr"_s);
    }
    void cleanupTestCase() { vexa::test::pinLoadedGlDrivers(); }

    // Makes four pictures in a fixed order on one player page: the notice, the record dialog, the
    // filled sheet and the empty sheet. The dialog and the sheets open over the player, so it
    // stays in the background of each.
    void recordDialogAndCaptureSheet()
    {
        ScreenFixture fixture;
        QTemporaryDir dir;
        PlayerCaptureState::Options options;
        options.service.temporaryRoot = dir.filePath(u"tmp"_s);
        options.service.userProfile = dir.filePath(u"profile"_s);
        // Reports success without starting a program, so no file manager or viewer can open on the
        // desktop during the run.
        options.service.launcher = [](QString, QStringList) { return true; };
        PlayerCaptureState capture(
            &fixture.services.preferences, options, fixture.services.app.get());
        // The list mixes recordings with screenshots, short titles with one far too long for a
        // narrow row, and Turkish letters, so one picture shows how the rows cope with them.
        const QStringList names{ u"Gece Yolculuğu-20261215-211502.mp4"_s,
            u"Gece Yolculuğu-20261215-210944.jpg"_s,
            u"Derbi özeti • ikinci yarı ve uzatmalar, tüm goller ve tartışmalı pozisyonlar-20261214-224010.mp4"_s,
            u"Akşam haberleri-20261214-190312.jpg"_s,
            u"Belgesel_ Kuzey ışıkları-20261213-230101.mp4"_s, u"Konser-20261212-031502.jpg"_s };
        QStringList history;
        // The video flag follows the file ending: the first name ends in .mp4 and gets true, the
        // second ends in .jpg and gets false. Both values go into one arg call, which fills the
        // two places of %1 with the same name.
        for (const QString &name : names) {
            history
                << uR"({"name":"%1","location":"/home/izleyici/Videos/Vexa Player/%1","video":%2})"_s
                       .arg(name, name.endsWith(u".mp4"_s) ? u"true"_s : u"false"_s);
        }
        // The history has to be stored before loadCaptures runs further down, since that call is
        // what brings it into the capture state.
        fixture.services.preferences.setStringList(u"playback_capture_history_v1"_s, history);

        // The page is compiled from the text above. Both of its properties are required, so the
        // push has to hand over app and capture or the page cannot be created. The task that push
        // returns is kept in the fixture so that it outlives this statement.
        QQmlComponent player(&fixture.harness.engine);
        player.setData(kPlayer, QUrl(u"qrc:/test/Player.qml"_s));
        fixture.running.push_back(std::make_unique<QCoro::Task<QVariant>>(
            fixture.navigator.push(QVariant::fromValue(&player),
                { { u"app"_s, QVariant::fromValue(fixture.services.app.get()) },
                    { u"capture"_s, QVariant::fromValue(&capture) } })));
        capture.showMessage(u"Ekran görüntüsü kaydedildi • Resimler/Vexa Player"_s,
            vexa::PlaybackCapture{ u"a.jpg"_s, dir.filePath(u"a.jpg"_s), false });
        save(fixture, u"player-notice"_s);

        fixture.open(u"RecordDialog"_s, { { u"title"_s, u"Gece Yolculuğu"_s } }, true);
        // Focus in the name field shows that the dialog is up and takes keys. Without this wait
        // the Escape below could go to the page beneath it.
        QTRY_VERIFY_WITH_TIMEOUT(fixture.harness.hasFocus(u"record-name"_s), kSlowMs);
        save(fixture, u"record-dialog"_s);
        fixture.harness.press(Qt::Key_Escape);
        QTRY_VERIFY_WITH_TIMEOUT(!fixture.harness.find(u"record-name"_s), kSlowMs);

        QVERIFY(capture.loadCaptures());
        fixture.open(u"CaptureSheet"_s, { { u"capture"_s, QVariant::fromValue(&capture) } }, true);
        QTRY_VERIFY_WITH_TIMEOUT(fixture.harness.hasFocus(u"capture-row-0"_s), kSlowMs);
        // Moves the highlight off the first row, so the picture shows a chosen row among its
        // neighbours.
        fixture.harness.press(Qt::Key_Down);
        save(fixture, u"sheet"_s);
        fixture.harness.press(Qt::Key_Escape);

        // Clearing the stored list is not enough by itself: the same capture state has to load
        // again before a new sheet shows the empty text.
        fixture.services.preferences.setStringList(u"playback_capture_history_v1"_s, {});
        QVERIFY(capture.loadCaptures());
        fixture.open(u"CaptureSheet"_s, { { u"capture"_s, QVariant::fromValue(&capture) } }, true);
        QTRY_VERIFY_WITH_TIMEOUT(fixture.harness.find(u"capture-sheet-empty"_s), kSlowMs);
        save(fixture, u"sheet-empty"_s);
    }

    // The form picture needs no running server and is therefore taken before the skip. Where Samba
    // cannot be started, that picture is still made and only the folder view is left out.
    void smbBrowser()
    {
        vexa::test::SambaServer server;
        ScreenFixture fixture;
        fixture.open(u"SmbBrowserScreen"_s, {});
        QTRY_VERIFY_WITH_TIMEOUT(fixture.harness.hasFocus(u"smb-server"_s), kSlowMs);
        auto *state = fixture.navigator.currentPage()
                          ->property("browserState")
                          .value<SmbBrowserScreenState *>();
        QVERIFY(state);
        state->setServer(u"nas.local"_s);
        state->setUser(u"izleyici"_s);
        state->setPassword(u"parola"_s);
        // No share has been entered at this point, and the outcome of the attempt is not checked.
        // The picture shows whatever the form says once the flow has ended.
        vexa::test::await(state->connectFlow());
        save(fixture, u"smb-form-error"_s);
        if (!server.problem().isEmpty())
            QSKIP(qPrintable(server.problem()));

        // The contents are one repeated letter, so only names and sizes matter: 1572864 bytes are
        // 1.5 MiB, 917504 are 896 KiB and 2621440 are 2.5 MiB. The first path also puts the
        // subfolder 2024 inside Filmler.
        server.addFile(u"Filmler/2024/Yaz/tatil.mp4"_s, QByteArray(1572864, 'v'));
        server.addFile(u"Filmler/Gece Yolculuğu (2023) 1080p.mkv"_s, QByteArray(3 * 1048576, 'k'));
        server.addFile(u"Filmler/Gece Yolculuğu (2023) 1080p.srt"_s, "1");
        server.addFile(u"Filmler/Belgesel - Kuzey ışıkları.mp4"_s, QByteArray(917504, 'b'));
        server.addFile(u"Filmler/konser.ts"_s, QByteArray(2621440, 't'));
        server.addFile(u"Filmler/kapak.jpg"_s, "x");
        // The port is known only from the running server, so it must be set before the second
        // attempt to connect.
        state->setConnectionOptions({ .port = server.port, .timeout = 10s });
        state->setServer(u"127.0.0.1"_s);
        state->setShare(u"media"_s);
        state->setUser(server.user);
        state->setPassword(server.password);
        vexa::test::await(state->connectFlow());
        QVERIFY(state->connected());
        vexa::test::await(state->openFolder(u"Filmler"_s));
        QTRY_VERIFY_WITH_TIMEOUT(fixture.harness.find(u"smb-entry-0"_s), kSlowMs);
        save(fixture, u"smb-folder"_s);
    }

    void pairingDialog()
    {
        vexa::test::FixtureServer service;
        // An expiry in 2099 keeps the code from running out during the test, and the "waiting"
        // answer to each poll keeps the dialog on its code.
        service.json(u"/api/pair/start"_s, "{\"expiresAt\":\"2099-01-01T12:05:00Z\"}");
        service.json(u"/api/pair/poll"_s, "{\"status\":\"waiting\"}");
        QNetworkAccessManager client;
        vexa::TvPairingOptions options = vexa::defaultTvPairingOptions();
        // The other options keep their defaults; only the base address changes, which sends the
        // start and poll requests to the local server.
        options.serviceBase = service.url(u"/api"_s);
        ScreenFixture fixture;
        auto *pairing = new TvPairingDialogState(vexa::TvPairingService(&client, options));
        fixture.open(
            u"TvPairingDialog"_s, { { u"pairing"_s, QVariant::fromValue(pairing) } }, true);
        QTRY_VERIFY_WITH_TIMEOUT(fixture.harness.find(u"pairing-qr"_s), kSlowMs);
        save(fixture, u"pairing"_s);
        // The pairing state has no parent, so the slot ends it by hand. It is closed and deleted
        // while the network client and the server it talks to still exist.
        pairing->close();
        delete pairing;
    }
};

QTEST_MAIN(CaptureScreenshotsTest)
#include "capture_screenshots_test.moc"
