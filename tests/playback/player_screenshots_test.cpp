// The player page with libmpv drawing into a real window: Xvfb with Mesa's
// software OpenGL. Media made by ffmpeg here; the pictures land in
// screenshots/ of the build tree.

#include "models/media_item.h"
#include "parental/parental_controls.h"
#include "playback/mpv_video_item.h"
#include "playback/player_session.h"
#include "shell/app_language.h"
#include "shell/navigator.h"
#include "support/app_fixture.h"
#include "support/gl_driver_pin.h"
#include "support/view_harness.h"

#include "../capture/capture_fixtures.h"
#include "playback_fixtures.h"

#include <QDir>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QTemporaryDir>

using namespace Qt::StringLiterals;
using namespace vexa;
using test::ItemFields;
using test::makeItem;

namespace {

constexpr int kSlowMs = 30000;

// A running programme and the next one on every channel of the guide.
EpgGuide guideFor(const QStringList &channels)
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const QStringList titles{ u"Akşam Haberleri"_s, u"Süper Lig Özeti"_s, u"Belgesel Kuşağı"_s,
        u"Hava Durumu"_s, u"Sabah Programı"_s, u"Gece Sineması"_s };
    QList<EpgProgramme> programmes;
    for (int i = 0; i < channels.size(); ++i) {
        const QDateTime start = now.addSecs(-600 - 60 * i);
        const QDateTime stop = now.addSecs(300 + 240 * i);
        programmes.append({ channels[i], titles[i % titles.size()], QString(), start, stop });
        programmes.append(
            { channels[i], titles[(i + 1) % titles.size()], QString(), stop, stop.addSecs(3600) });
    }
    return EpgGuide(programmes);
}

} // namespace

class PlayerScreenshotsTest : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_media;
    QString m_clip;
    QString m_converter;

    static void save(test::ViewHarness &harness, const QString &name)
    {
        QTest::qWait(500);
        const QImage image = harness.window.grabWindow();
        QVERIFY(!image.isNull());
        QVERIFY(QDir().mkpath(QStringLiteral(VEXA_SCREENSHOT_DIR)));
        QVERIFY(image.save(QDir(QStringLiteral(VEXA_SCREENSHOT_DIR)).filePath(name + u".png"_s)));
    }

    // Pushes the page over a blank first page; answers the page.
    static QQuickItem *open(test::AppFixture &fixture, test::ViewHarness &harness,
        QQmlComponent &blank, QVariantMap inputs)
    {
        blank.setData("import QtQuick\nItem {}", QUrl());
        harness.load(u"NavigatorStack"_s,
            { { u"initialItem"_s, QVariant::fromValue(static_cast<QObject *>(&blank)) } });
        inputs.insert(u"app"_s, QVariant::fromValue(fixture.app.get()));
        auto result = std::make_shared<test::detail::AwaitState<QVariant>>();
        test::detail::capture(Navigator::instance()->push(u"PlayerScreen"_s, inputs), result);
        if (!QTest::qWaitFor([&] { return harness.find(u"player-screen"_s) != nullptr; }, kSlowMs))
            return nullptr;
        return harness.find(u"player-screen"_s);
    }

    static bool waitForPicture(QQuickItem *page)
    {
        auto *state = page->property("state").value<PlayerScreenState *>();
        return QTest::qWaitFor(
            [&] {
                auto *video = page->findChild<MpvVideoItem *>();
                return state && state->playing() && video && video->renderedFrames() > 3;
            },
            kSlowMs);
    }

private Q_SLOTS:
    void initTestCase()
    {
        // The pictures show the program's own language.
        AppLanguage::instance()->selectCode(u"tr"_s);
        // Colour bars with a moving clock, two audio tracks and a subtitle.
        const QString subtitle = m_media.filePath(u"clip.srt"_s);
        QFile file(subtitle);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("1\n00:00:00,000 --> 00:01:00,000\nMerhaba, iyi seyirler!\n");
        file.close();
        m_converter = test::installConverter(m_media.filePath(u"bin"_s));
        m_clip = m_media.filePath(u"clip.mkv"_s);
        QVERIFY(test::runFfmpeg(
            { u"-f"_s, u"lavfi"_s, u"-i"_s, u"testsrc2=size=1280x720:rate=25:duration=60"_s,
                u"-f"_s, u"lavfi"_s, u"-i"_s, u"sine=frequency=440:duration=60"_s, u"-f"_s,
                u"lavfi"_s, u"-i"_s, u"sine=frequency=660:duration=60"_s, u"-i"_s, subtitle,
                u"-map"_s, u"0:v"_s, u"-map"_s, u"1:a"_s, u"-map"_s, u"2:a"_s, u"-map"_s, u"3:s"_s,
                u"-c:v"_s, u"mpeg4"_s, u"-q:v"_s, u"5"_s, u"-c:a"_s, u"aac"_s, u"-c:s"_s, u"srt"_s,
                u"-metadata:s:a:0"_s, u"title=Türkçe"_s, u"-metadata:s:a:0"_s, u"language=tur"_s,
                u"-metadata:s:a:1"_s, u"title=English"_s, u"-metadata:s:a:1"_s, u"language=eng"_s,
                u"-metadata:s:s:0"_s, u"language=tur"_s, m_clip }));
    }

    void init()
    {
        // libmpv with its picture, without a sound card; captures in the
        // test's folder, converted by the system's converter.
        PlayerCaptureState::Options capture;
        capture.service.temporaryRoot = m_media.filePath(u"tmp"_s);
        capture.service.userProfile = m_media.filePath(u"profile"_s);
        capture.service.converterExecutable = m_converter;
        capture.service.converterDigest = m_converter + u".sha256"_s;
        capture.service.launcher = [](QString, QStringList) { return true; };
        capture.askName
            = [](QString title) -> QCoro::Task<std::optional<QString>> { co_return title; };
        PlayerSession::setTestHooks({ .engine =
                                          [] {
                                              MpvPlayer::Options options;
                                              options.audioOutput = u"null"_s;
                                              return static_cast<PlaybackEngine *>(
                                                  new MpvPlayer(options));
                                          },
            .capture = capture });
    }

    void cleanup() { PlayerSession::setTestHooks({}); }

    void cleanupTestCase() { test::pinLoadedGlDrivers(); }

    void playingWithControlsAndTheTrackDialog()
    {
        test::AppFixture fixture;
        test::await(fixture.services->parental()->initialize());
        test::ViewHarness harness(QSize(1280, 720));
        QQmlComponent blank(&harness.engine);
        const MediaContent film
            = makeItem(ItemFields{ .uri = m_clip, .title = u"Kayıp Şehrin Izinde"_s });
        QQuickItem *page = open(fixture, harness, blank,
            { { u"item"_s, QVariant::fromValue(MediaItem(film)) }, { u"startPosition"_s, 12000 } });
        QVERIFY(page);
        QVERIFY(waitForPicture(page));
        auto *state = page->property("state").value<PlayerScreenState *>();
        QTRY_VERIFY_WITH_TIMEOUT(
            state->seekable() && !state->opening() && !state->buffering(), kSlowMs);
        save(harness, u"player-playing"_s);

        harness.click(harness.find(u"player-audio-tracks"_s));
        QTRY_VERIFY_WITH_TIMEOUT(harness.find(u"player-audio-entry-3"_s), kSlowMs);
        save(harness, u"player-tracks"_s);
        // The second audio track by its title.
        QCOMPARE(harness.find(u"player-audio-entry-3"_s)
                     ->property("entry")
                     .toMap()
                     .value(u"label"_s)
                     .toString(),
            u"English"_s);
        harness.click(harness.find(u"player-audio-entry-3"_s));
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                const auto tracks = state->engine()->tracks(TrackKind::Audio);
                return tracks.size() == 2 && tracks[1].selected;
            }(),
            kSlowMs);

        // Recording, a screenshot taken meanwhile: the clock in the top bar,
        // the red stop control, the notice with "Aç" and the thumbnail.
        auto *capture = page->property("captureActions").value<PlayerCaptureState *>();
        QVERIFY(capture);
        capture->toggleRecording();
        QTRY_VERIFY_WITH_TIMEOUT(capture->recording() && !capture->busy(), kSlowMs);
        QTRY_VERIFY_WITH_TIMEOUT(capture->elapsedMs() >= 2000, kSlowMs);
        capture->takeScreenshot();
        QTRY_VERIFY_WITH_TIMEOUT(capture->noticeCanOpen() && capture->thumbnailShown(), kSlowMs);
        // A move of the mouse brings the controls back.
        QTest::mouseMove(&harness.window, QPoint(640, 300));
        QTest::mouseMove(&harness.window, QPoint(660, 320));
        save(harness, u"player-recording"_s);
        capture->toggleRecording();
        QTRY_VERIFY_WITH_TIMEOUT(!capture->recording() && !capture->busy(), kSlowMs);

        // Paused, with the controls: the centre button offers play again.
        harness.press(Qt::Key_Space);
        QTRY_VERIFY_WITH_TIMEOUT(!state->playing(), kSlowMs);
        QCOMPARE(harness.find(u"player-play-pause"_s)->property("tooltip").toString(), u"Oynat"_s);
        save(harness, u"player-paused"_s);
        harness.press(Qt::Key_Escape);
        QTRY_VERIFY_WITH_TIMEOUT(Navigator::instance()->depth() == 1, kSlowMs);
        // Left at 12 s or later: the position is kept for the next time.
        const auto saved = test::await(fixture.progressStore->loadAll());
        QCOMPARE(saved.size(), 1);
        QVERIFY(saved.first().position >= std::chrono::seconds(12));
    }

    void theChannelList()
    {
        test::AppFixture fixture;
        test::await(fixture.services->parental()->initialize());
        test::ViewHarness harness(QSize(1280, 720));
        QQmlComponent blank(&harness.engine);
        const QStringList names{ u"TRT Haber"_s, u"Spor Kanalı"_s, u"Belgesel TV"_s,
            u"Haber Global"_s, u"Çocuk Dünyası"_s, u"Sinema 1"_s, u"Müzik Hit"_s, u"Ekonomi TV"_s };
        const QStringList groups{ u"Haber"_s, u"Spor"_s, u"Belgesel"_s, u"Haber"_s, u"Çocuk"_s,
            u"Sinema"_s, u"Müzik"_s, u"Haber"_s };
        QVariantList channels;
        QStringList ids;
        for (int i = 0; i < names.size(); ++i) {
            const QString epg = u"ch%1.tr"_s.arg(i);
            ids << epg;
            // The playing channel plays the clip; the others are only listed.
            channels << QVariant::fromValue(MediaItem(makeItem(
                ItemFields{ .uri = i == 0 ? m_clip : u"http://127.0.0.1:9/live/%1.ts"_s.arg(i),
                    .title = names[i],
                    .live = true,
                    .group = groups[i],
                    .sourceId = i == 3 ? u"b"_s : u"a"_s,
                    .epgId = epg })));
        }
        QQuickItem *page = open(fixture, harness, blank,
            { { u"item"_s, channels[0] }, { u"liveItems"_s, channels },
                { u"guide"_s, QVariant::fromValue(guideFor(ids)) } });
        QVERIFY(page);
        QVERIFY(waitForPicture(page));
        save(harness, u"player-live"_s);
        harness.click(harness.find(u"player-live-channels"_s));
        QTRY_VERIFY_WITH_TIMEOUT(harness.find(u"playback-channel-panel"_s), kSlowMs);
        // All channels, so that the picture shows the whole list.
        QQuickItem *category = harness.find(u"playback-channel-category"_s);
        QMetaObject::invokeMethod(category, "activated", Q_ARG(int, 0));
        QTRY_VERIFY_WITH_TIMEOUT(
            harness.find(u"playback-channel-"_s + channels[1].value<MediaItem>().id()), kSlowMs);
        save(harness, u"player-channels"_s);
    }
};

int main(int argc, char **argv)
{
    // The render API draws with OpenGL; the software scene graph has none.
    qunsetenv("QT_QUICK_BACKEND");
    QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
    QGuiApplication app(argc, argv);
    PlayerScreenshotsTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "player_screenshots_test.moc"
