// Four real libmpv tiles playing loopback streams at once, and the live
// preview, in a real window under Xvfb with Mesa's software OpenGL; the
// pictures land in screenshots/ of the build tree.

#include "catalog/library_catalog.h"
#include "multiview/live_channel_preview_state.h"
#include "multiview/multi_live_screen_state.h"
#include "multiview/multi_live_tile_state.h"
#include "playback/mpv_player.h"
#include "playback/mpv_video_item.h"
#include "shell/navigator.h"
#include "support/app_fixture.h"
#include "support/gl_driver_pin.h"
#include "support/http_test_server.h"
#include "support/view_harness.h"

#include "multiview_fixtures.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QTemporaryDir>

using namespace Qt::StringLiterals;
using namespace vexa;

namespace {
// Upper limit for one wait. The QTRY macros return as soon as their condition holds, so a high
// limit costs time only when a test fails.
constexpr int kSlowMs = 60000;

// Paints a labelled gradient and returns it as PNG bytes for the test server. The text scales with
// the picture: a height of 180 gives letters of 30 pixels.
QByteArray picture(QSize size, const QString &text, QColor from, QColor to)
{
    QImage image(size, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, size.width(), size.height());
    gradient.setColorAt(0, from);
    gradient.setColorAt(1, to);
    painter.fillRect(image.rect(), gradient);
    painter.setPen(Qt::white);
    QFont font = painter.font();
    font.setBold(true);
    font.setPixelSize(size.height() / 6);
    painter.setFont(font);
    painter.drawText(
        image.rect().adjusted(12, 12, -12, -12), Qt::AlignCenter | Qt::TextWordWrap, text);
    // The painter has to let go of the image before the image is encoded.
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Starts from multiItem, which derives the id from the address, then adds the picture addresses
// that the helper has no parameters for.
MediaContent item(const QString &title, const QString &kind, const QString &uri,
    const QString &group, const QString &artwork, const QString &backdrop = {})
{
    MediaContentFields fields = test::multiItem(title, kind, uri, group).fields();
    fields.artworkUri = artwork;
    fields.backdropUri = backdrop;
    return MediaContent(std::move(fields));
}

// Creates the directory on demand, so tests can save in any order.
void save(QQuickWindow &window, const QString &name)
{
    QDir().mkpath(QStringLiteral(VEXA_SCREENSHOT_DIR));
    window.grabWindow().save(QStringLiteral(VEXA_SCREENSHOT_DIR "/") + name);
}

} // namespace

// initTestCase makes clips, pictures and items once, and both tests then read them from the
// loopback server. Most steps wait on a condition, since players and views get ready at their own
// pace; the fixed waits let time pass for playback or before a screenshot.
class MultiviewScreensTest : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_media;
    test::HttpTestServer m_server;
    // Tests pick items by index: 0 to 3 are the live channels with real clips, and the films
    // follow from 4.
    QList<MediaContent> m_items;

    // Looks for the tiles of the first count items, in item order, and skips those not in the view
    // yet. The result can therefore be shorter than count, which is why callers wait for its size
    // before they index into it.
    QList<MultiLiveTileState *> tiles(test::ViewHarness &harness, int count)
    {
        QList<MultiLiveTileState *> found;
        for (int i = 0; i < count; ++i) {
            QQuickItem *tile = harness.find(u"multi-live-tile-"_s + m_items[i].id());
            if (tile)
                found << tile->property("tileState").value<MultiLiveTileState *>();
        }
        return found;
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Chosen before the first player exists. With mpv's null output the test needs no sound
        // device, and volumes can still be read.
        setSurfaceAudioOutput(u"null"_s);
        const QStringList sources{ u"testsrc2"_s, u"smptehdbars"_s, u"testsrc"_s, u"rgbtestsrc"_s };
        const QStringList names{ u"Vexa Haber"_s, u"Spor Arena"_s, u"Belgesel TV"_s,
            u"Çocuk Kanalı"_s };
        const QList<QColor> colours{ QColor(0x1d, 0x4e, 0x89), QColor(0x0f, 0x7a, 0x3d),
            QColor(0x8a, 0x5a, 0x12), QColor(0x7a, 0x1f, 0x6b) };
        for (int i = 0; i < 4; ++i) {
            const QString clip = m_media.filePath(u"live%1.ts"_s.arg(i));
            // Each clip pairs its own test pattern with its own tone, 300, 400, 500 and 600 Hz,
            // and lasts 40 s. The mpeg4 and mp2 encoders are part of FFmpeg itself, so no extra
            // codec library is needed.
            QVERIFY(test::runFfmpeg(
                { u"-f"_s, u"lavfi"_s, u"-i"_s, sources[i] + u"=size=426x240:rate=25:duration=40"_s,
                    u"-f"_s, u"lavfi"_s, u"-i"_s, u"sine=f=%1:d=40"_s.arg(300 + 100 * i), u"-c:v"_s,
                    u"mpeg4"_s, u"-q:v"_s, u"5"_s, u"-c:a"_s, u"mp2"_s, clip }));
            QFile file(clip);
            QVERIFY(file.open(QIODevice::ReadOnly));
            m_server.reply(
                u"/live/%1.ts"_s.arg(i), file.readAll(), 200, { { "Content-Type", "video/mp2t" } });
            m_server.reply(u"/logo/%1.png"_s.arg(i),
                picture(QSize(320, 180), names[i], colours[i], colours[i].darker(260)));
            m_server.reply(u"/backdrop/%1.png"_s.arg(i),
                picture(QSize(960, 540), names[i], colours[i].darker(150), Qt::black));
            m_items << item(names[i], u"live"_s, m_server.url(u"/live/%1.ts"_s.arg(i)).toString(),
                u"Ulusal"_s, m_server.url(u"/logo/%1.png"_s.arg(i)).toString(),
                m_server.url(u"/backdrop/%1.png"_s.arg(i)).toString());
        }
        const QStringList films{ u"Sessiz Kıyı"_s, u"Son Tren"_s, u"Kuzey Işıkları"_s,
            u"Gölgeler"_s, u"Mavi Yol"_s, u"Eski Şehir"_s, u"Uzak Dağlar"_s, u"Rüzgâr"_s };
        for (int i = 0; i < films.size(); ++i) {
            // The largest hue is 7 * 47 = 329, so the eight posters all differ in colour.
            const QColor colour = QColor::fromHsv((i * 47) % 360, 150, 170);
            m_server.reply(u"/poster/%1.png"_s.arg(i),
                picture(QSize(240, 344), films[i], colour, colour.darker(300)));
            // No test plays the films, so nothing has to answer at their addresses. They must
            // still differ, because the id comes from the address.
            m_items << item(films[i], i % 2 ? u"series"_s : u"movie"_s,
                u"http://127.0.0.1:9/film/%1"_s.arg(i), i % 3 ? u"Dram"_s : u"Aksiyon"_s,
                m_server.url(u"/poster/%1.png"_s.arg(i)).toString());
        }
    }

    void fourRealTilesPlayAtOnce()
    {
        test::AppFixture fixture;
        fixture.services->catalog()->replace(m_items, CatalogIndex(m_items));
        Navigator navigator(nullptr);
        Navigator::setInstance(&navigator);
        // Held outside the inner block, so the task of the pushed screen outlives the harness and
        // its window.
        std::vector<QCoro::Task<QVariant>> running;
        {
            test::ViewHarness harness(QSize(1280, 800));
            harness.load(u"NavigatorStack"_s);
            running.push_back(navigator.push(u"MultiLiveScreen"_s,
                { { u"app"_s, QVariant::fromValue(fixture.app.get()) },
                    { u"firstItem"_s, QVariant::fromValue(MediaItem(m_items[0])) } }));
            QTRY_VERIFY_WITH_TIMEOUT(harness.find(u"multi-live-screen"_s), kSlowMs);
            auto *state = harness.find(u"multi-live-screen"_s)
                              ->property("screenState")
                              .value<MultiLiveScreenState *>();
            QVERIFY(state);
            // The pushed item already has slot 0; these three take slots 1 to 3, and the last one
            // assigned ends up active.
            for (int i = 1; i < 4; ++i)
                state->assign(MediaItem(m_items[i]));
            QCOMPARE(state->activeSlot(), 3);

            // The pointers are taken only once all four tiles exist; a list fetched earlier could
            // be short, and the indexing below would run past its end.
            QTRY_COMPARE_WITH_TIMEOUT(tiles(harness, 4).size(), 4, kSlowMs);
            const QList<MultiLiveTileState *> playing = tiles(harness, 4);
            for (MultiLiveTileState *tile : playing) {
                QTRY_VERIFY_WITH_TIMEOUT(tile->showsVideo(), kSlowMs);
                QVERIFY(tile->player());
                QTRY_VERIFY_WITH_TIMEOUT(tile->player()->playing(), kSlowMs);
            }
            // Slot 3 decodes in software; only the active tile is heard.
            QVERIFY(playing[3]->softwareDecode());
            // Volumes are waited for, not read once, because a player may get its level some time
            // after it starts.
            QTRY_COMPARE_WITH_TIMEOUT(playing[3]->player()->volume(), 100.0, kSlowMs);
            for (int i = 0; i < 3; ++i)
                QTRY_COMPARE_WITH_TIMEOUT(playing[i]->player()->volume(), 0.0, kSlowMs);
            // Every tile draws frames, and all keep moving together.
            // A tile that refreshes gets a new player and with it a new video
            // item, so the item is looked up again on every try.
            for (MultiLiveTileState *tile : playing) {
                auto *root = harness.find(u"multi-live-tile-"_s + tile->item().id());
                // Gives 0 unless exactly one video item is found, so a moment with none or two
                // during a refresh counts as not drawn yet and is tried again.
                const auto framesDrawn = [root] {
                    const auto videos = root->findChildren<MpvVideoItem *>();
                    return videos.size() == 1 ? videos[0]->renderedFrames() : 0;
                };
                QTRY_VERIFY_WITH_TIMEOUT(framesDrawn() > 2, kSlowMs);
            }
            // All four positions are noted before one shared wait. Every tile must then have
            // advanced within the same 1.5 s; checking tile by tile would also pass if they took
            // turns.
            QList<std::chrono::milliseconds> before;
            for (MultiLiveTileState *tile : playing)
                before << tile->player()->position();
            QTest::qWait(1500);
            for (int i = 0; i < 4; ++i)
                QVERIFY2(
                    playing[i]->player()->position() > before[i], qPrintable(QString::number(i)));
            QTest::qWait(500);
            save(harness.window, u"multiview-4.png"_s);

            // Shrinks the grid from its end. With count 3, slot 3 is emptied, the grid is cut to
            // slots 0 to 2, and the first three items must still show video. The last round leaves
            // only item 0.
            for (int count = 3; count >= 1; --count) {
                state->remove(count);
                QVERIFY(state->setSlotCount(count));
                QTRY_COMPARE_WITH_TIMEOUT(tiles(harness, count).size(), count, kSlowMs);
                for (MultiLiveTileState *tile : tiles(harness, count))
                    QTRY_VERIFY_WITH_TIMEOUT(tile->showsVideo(), kSlowMs);
                QTest::qWait(800);
                save(harness.window, u"multiview-%1.png"_s.arg(count));
            }
            // Two with a search under the grid.
            state->assign(MediaItem(m_items[1]));
            // The search hits are not asserted; they appear only in the screenshot. The test
            // checks that both tiles survive the search and that the second shows video.
            state->setSearchText(u"spor"_s);
            QTRY_COMPARE_WITH_TIMEOUT(tiles(harness, 2).size(), 2, kSlowMs);
            QTRY_VERIFY_WITH_TIMEOUT(tiles(harness, 2)[1]->showsVideo(), kSlowMs);
            QTest::qWait(800);
            save(harness.window, u"multiview-2-search.png"_s);

            // Closes the screen while the harness and its window still exist, so its players and
            // items do not go down together with the window.
            navigator.removeAboveFirst();
            test::settle();
        }
        // The navigator is a local object; without this reset the global pointer would dangle
        // after the test.
        Navigator::setInstance(nullptr);
    }

    void livePreviewPlaysInline()
    {
        // The preview is loaded directly into the window, with neither a navigator nor the app
        // services.
        test::ViewHarness harness(QSize(960, 588));
        QQuickItem *root = harness.load(u"LiveChannelPreview"_s,
            { { u"channel"_s, QVariant::fromValue(MediaItem(m_items[1])) } });
        QVERIFY(root);
        auto *preview = root->property("previewState").value<LiveChannelPreviewState *>();
        QVERIFY(preview);
        QTRY_VERIFY_WITH_TIMEOUT(preview->firstFrame(), kSlowMs);
        const auto framesDrawn = [root] {
            const auto videos = root->findChildren<MpvVideoItem *>();
            return videos.size() == 1 ? videos[0]->renderedFrames() : 0;
        };
        // The first frame alone could be a still picture; more than five drawn frames show that
        // the video keeps running.
        QTRY_VERIFY_WITH_TIMEOUT(framesDrawn() > 5, kSlowMs);
        QTest::qWait(500);
        save(harness.window, u"live-preview.png"_s);

        // The preview is playing at this point, so the toggle stops it, and the player itself must
        // go away, not just pause.
        preview->togglePreview();
        QTRY_VERIFY_WITH_TIMEOUT(!preview->hasPlayer(), kSlowMs);
        QTest::qWait(500);
        save(harness.window, u"live-preview-stopped.png"_s);
    }

    // Runs once after the last test, when drawing has already loaded the GL drivers.
    void cleanupTestCase() { test::pinLoadedGlDrivers(); }
};

// Written out instead of QTEST_MAIN because the order matters: the environment variable and the
// graphics API must be settled before Qt Quick creates its first window, as a later choice has no
// effect.
int main(int argc, char **argv)
{
    // The render API draws with OpenGL; the software scene graph has none.
    qunsetenv("QT_QUICK_BACKEND");
    QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
    QGuiApplication app(argc, argv);
    MultiviewScreensTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "multiview_screens_test.moc"
