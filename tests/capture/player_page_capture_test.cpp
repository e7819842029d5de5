// Recording and screenshots from the player page as a viewer uses them: the
// real page over the real engine (no picture, no sound card), a film made
// by ffmpeg, the real converter, and the record dialog, notices, thumbnail
// and capture list through keys and clicks.

#include "capture/player_capture_state.h"
#include "models/media_item.h"
#include "parental/parental_controls.h"
#include "playback/mpv_player.h"
#include "playback/player_session.h"
#include "shell/app_language.h"
#include "shell/navigator.h"
#include "support/app_fixture.h"
#include "support/view_harness.h"

#include "capture_fixtures.h"

#include <QFileInfo>
#include <QQmlComponent>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace vexa;

namespace {

constexpr int kSlowMs = 60000;

MediaContent localFilm(const QString &path)
{
    MediaContentFields fields;
    fields.id = u"film-1"_s;
    fields.title = u"Gece Yolculuğu"_s;
    fields.uri = path;
    return MediaContent(std::move(fields));
}

} // namespace

// Both tests share one film and one converter, made once before them. Each Page then gets its own
// fixture, so the capture history of one page does not reach another.
class PlayerPageCaptureTest : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_folder;
    QString m_film;
    QString m_converter;

    // One pushed player page over a blank first page, playing the film.
    struct Page
    {
        // Declared first and so destroyed last: the page and the harness use its services until
        // they are gone. The blank component needs the harness engine, so it has to follow the
        // harness.
        test::AppFixture fixture;
        test::ViewHarness harness{ QSize(1280, 720) };
        QQmlComponent blank{ &harness.engine };
        QStringList launched;
        QQuickItem *page = nullptr;
        PlayerScreenState *state = nullptr;
        PlayerCaptureState *capture = nullptr;
        // Shared with the running push, which sets it done once the page has been left.
        std::shared_ptr<test::detail::AwaitState<QVariant>> result
            = std::make_shared<test::detail::AwaitState<QVariant>>();

        // The hooks have to be in place before the push, so that the page opens with them. If the
        // page does not show up in time, the constructor just returns and page, state and capture
        // stay null.
        Page(const QString &film, const QString &converter, const QString &folder)
        {
            test::await(fixture.services->parental()->initialize());
            PlayerCaptureState::Options options;
            // Both roots lie in the caller's folder, so recordings and screenshots do not land in
            // the user's own video and picture folders.
            options.service.temporaryRoot = folder + u"/tmp"_s;
            options.service.userProfile = folder + u"/profile"_s;
            options.service.converterExecutable = converter;
            options.service.converterDigest = converter + u".sha256"_s;
            // Notes the request and answers true, as if the program had started. It holds a
            // pointer to this Page, so the hooks must not outlive it; the destructor clears them.
            options.service.launcher = [this](QString program, QStringList arguments) {
                launched << program + u' ' + arguments.join(u' ');
                return true;
            };
            PlayerSession::setTestHooks({ .engine =
                                              [] {
                                                  MpvPlayer::Options engine;
                                                  engine.videoOutput = u"null"_s;
                                                  engine.audioOutput = u"null"_s;
                                                  return static_cast<PlaybackEngine *>(
                                                      new MpvPlayer(engine));
                                              },
                .capture = options });
            blank.setData("import QtQuick\nItem {}", QUrl());
            harness.load(u"NavigatorStack"_s,
                { { u"initialItem"_s, QVariant::fromValue(static_cast<QObject *>(&blank)) } });
            // The push finishes only when the page is left, so waiting for it here would block.
            // Its outcome goes to result instead, and the constructor waits for the page to
            // appear.
            test::detail::capture(
                Navigator::instance()->push(u"PlayerScreen"_s,
                    { { u"app"_s, QVariant::fromValue(fixture.app.get()) },
                        { u"item"_s, QVariant::fromValue(MediaItem(localFilm(film))) },
                        { u"savesProgress"_s, false } }),
                result);
            if (!QTest::qWaitFor(
                    [&] { return harness.find(u"player-screen"_s) != nullptr; }, kSlowMs))
                return;
            page = harness.find(u"player-screen"_s);
            state = page->property("state").value<PlayerScreenState *>();
            capture = page->property("captureActions").value<PlayerCaptureState *>();
            (void)QTest::qWaitFor(
                [&] { return !harness.root->property("busy").toBool(); }, kSlowMs);
        }

        // The page goes first, together with whatever it left for deferred deletion, while the
        // services and hooks it may use still exist. Only then are the hooks cleared for the next
        // Page. A test that has already deleted the root sets it to null, and deleting null does
        // nothing.
        ~Page()
        {
            delete harness.root;
            harness.root = nullptr;
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            PlayerSession::setTestHooks({});
        }

        // A position past 300 ms shows that the film really advances; the two flags alone would
        // not tell that.
        bool playing() const
        {
            return QTest::qWaitFor(
                [&] { return state->opened() && state->playing() && state->positionMs() > 300; },
                kSlowMs);
        }

        QStringList history() const
        {
            return fixture.preferences.stringList(u"playback_capture_history_v1"_s)
                .value_or(QStringList());
        }

        // Record, name it in the dialog, and wait until data flows.
        bool startRecording(const QString &name)
        {
            harness.click(harness.find(u"windows-recording-button"_s));
            // Focus in the name field shows that the dialog is ready; keys sent earlier would go
            // elsewhere.
            if (!QTest::qWaitFor([&] { return harness.hasFocus(u"record-name"_s); }, kSlowMs))
                return false;
            // Selects whatever the field already holds, so the typed name replaces it instead of
            // being added to it. Letters such as ı have no key code to press, so each character
            // then travels as the text of an unknown key.
            QTest::keyClick(&harness.window, Qt::Key_A, Qt::ControlModifier);
            for (const QChar c : name)
                QTest::sendKeyEvent(
                    QTest::Click, &harness.window, Qt::Key_unknown, QString(c), Qt::NoModifier);
            harness.click(harness.find(u"record-start"_s));
            return QTest::qWaitFor(
                [&] { return capture->recording() && !capture->busy(); }, kSlowMs);
        }
    };

private Q_SLOTS:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        // The texts compared here are the program's own, Turkish ones.
        AppLanguage::instance()->selectCode(u"tr"_s);
        m_film = test::makeTransportStream(m_folder.filePath(u"film.ts"_s), 60);
        m_converter = test::installConverter(m_folder.filePath(u"bin"_s));
    }

    void recordsFromTheRecordButton()
    {
        QTemporaryDir folder;
        Page player(m_film, m_converter, folder.path());
        QVERIFY(player.page && player.capture);
        QVERIFY(player.playing());
        QVERIFY(!player.harness.find(u"recording-elapsed"_s));

        QVERIFY(player.startRecording(u"Yol kaydı"_s));
        QCOMPARE(player.harness.text(u"capture-notice-text"_s),
            u"Kayıt başladı • durdurunca Videolar/Vexa Player konumuna kaydedilecek"_s);
        // The clock runs in the top bar; refreshing would end the recording.
        QTRY_VERIFY_WITH_TIMEOUT(QRegularExpression(u"^00:0[1-9]$"_s)
                                     .match(player.harness.text(u"recording-elapsed"_s))
                                     .hasMatch(),
            kSlowMs);
        QVERIFY(!player.harness.find(u"player-refresh"_s)->property("available").toBool());
        QCOMPARE(player.harness.find(u"windows-recording-button"_s)->property("tooltip"),
            QVariant(u"Kaydı durdur"_s));
        QVERIFY(player.state->opened() && player.state->playing());
        // The dialog gave the keys back to the page.
        player.harness.press(Qt::Key_Space);
        // The pause is awaited before the second press; two quick presses could cancel out unseen.
        QTRY_VERIFY_WITH_TIMEOUT(!player.state->playing(), kSlowMs);
        player.harness.press(Qt::Key_Space);
        QTRY_VERIFY_WITH_TIMEOUT(player.state->playing(), kSlowMs);

        player.harness.click(player.harness.find(u"windows-recording-button"_s));
        QTRY_COMPARE_WITH_TIMEOUT(player.harness.text(u"capture-notice-text"_s),
            u"MP4 kayıt kaydedildi • Videolar/Vexa Player"_s, kSlowMs);
        QVERIFY(!player.harness.find(u"recording-elapsed"_s));
        QVERIFY(player.harness.find(u"capture-thumbnail-play"_s));
        // Copied now, because the screenshot further down becomes the last capture.
        const QString saved = player.capture->lastCapture()->location;
        // The typed name, then the date and time of the recording.
        QVERIFY2(
            QFileInfo(saved).fileName().startsWith(u"Yol kaydı-"_s) && saved.endsWith(u".mp4"_s),
            qPrintable(saved));
        QVERIFY2(test::probedDuration(saved) > 0.5, qPrintable(test::probe(saved)));
        player.harness.click(player.harness.find(u"capture-notice-open"_s));
        QCOMPARE(player.launched.size(), 1);
        QVERIFY(player.launched[0].endsWith(u"/Vexa Player"_s));
        // The thumbnail stays a second.
        QTRY_VERIFY_WITH_TIMEOUT(!player.harness.find(u"capture-thumbnail"_s), kSlowMs);

        // A screenshot, with its own notice and "Aç".
        player.harness.click(player.harness.find(u"windows-screenshot-button"_s));
        QTRY_COMPARE_WITH_TIMEOUT(player.harness.text(u"capture-notice-text"_s),
            u"Ekran görüntüsü kaydedildi • Resimler/Vexa Player"_s, kSlowMs);
        QVERIFY(player.harness.find(u"capture-notice-open"_s));
        QVERIFY(player.harness.find(u"capture-thumbnail-image"_s));
        QVERIFY(!player.harness.find(u"capture-thumbnail-play"_s));
        QVERIFY(QFileInfo(player.capture->lastCapture()->location).size() > 0);

        // The list, newest first.
        player.harness.click(player.harness.find(u"player-captures"_s));
        QTRY_VERIFY_WITH_TIMEOUT(player.harness.find(u"capture-row-1"_s), kSlowMs);
        // The screenshot came after the recording, so row 0 must end in .jpg, not .mp4.
        QVERIFY(player.harness.find(u"capture-row-0"_s)
                    ->property("modelData")
                    .toMap()
                    .value(u"name"_s)
                    .toString()
                    .endsWith(u".jpg"_s));
        player.harness.press(Qt::Key_Escape);
        QTRY_VERIFY_WITH_TIMEOUT(!player.harness.find(u"capture-row-0"_s), kSlowMs);
    }

    // Leaving by Back stops the recording and saves it before the page goes;
    // a page taken away while recording still saves it.
    void leavingStopsARunningRecording()
    {
        QTemporaryDir folder;
        {
            // The inner block ends this page before the next one is built. If both lived at once,
            // the destructor of the first would clear the hooks set by the second.
            Page player(m_film, m_converter, folder.path());
            QVERIFY(player.playing());
            QVERIFY(player.startRecording(u"Çıkış"_s));
            QTest::qWait(1500);
            player.harness.press(Qt::Key_Escape);
            // The history is read right after this without another wait, so the save must be
            // complete by the time the push reports that the page has gone.
            QTRY_VERIFY_WITH_TIMEOUT(player.result->done, kSlowMs);
            QCOMPARE(player.history().size(), 1);
            QVERIFY2(player.history().first().contains(u"Çıkış-"_s),
                qPrintable(player.history().first()));
        }
        Page player(m_film, m_converter, folder.path());
        QVERIFY(player.playing());
        QVERIFY(player.startRecording(u"Kapanış"_s));
        QTest::qWait(1500);
        // Turns null when the object is destroyed, which a plain pointer would not show.
        QPointer<PlayerCaptureState> capture = player.capture;
        const PreferenceStore &preferences = player.fixture.preferences;
        // Takes the page away without Back or any key. The root is set to null so that the Page
        // destructor does not delete it twice.
        delete player.harness.root;
        player.harness.root = nullptr;
        // The capture state outlives the page until the file is saved; its own end is the sign
        // that the history can be read.
        QTRY_VERIFY_WITH_TIMEOUT(!capture, kSlowMs);
        const QStringList history
            = preferences.stringList(u"playback_capture_history_v1"_s).value_or(QStringList());
        // One entry even though the first page saved into the same folder: the history belongs to
        // the preferences of this Page's fixture.
        QCOMPARE(history.size(), 1);
        QVERIFY2(history.first().contains(u"Kapanış-"_s), qPrintable(history.first()));
    }
};

QTEST_MAIN(PlayerPageCaptureTest)

#include "player_page_capture_test.moc"
