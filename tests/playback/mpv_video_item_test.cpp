// The video item on a real window: Xvfb with Mesa's software OpenGL.

#include "playback/mpv_video_item.h"

#include "playback_fixtures.h"
#include "support/async_test.h"

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>

#include <dlfcn.h>

using namespace Qt::StringLiterals;
using namespace vexa;

class MpvVideoItemTest : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_media;

private Q_SLOTS:
    void drawsThePictureIntoTheScene_data()
    {
        QTest::addColumn<bool>("playerFirst");
        QTest::addColumn<bool>("transparent");
        QTest::newRow("player before the first frame") << true << false;
        // The scene has drawn the item once without a core; the file is
        // opened before the item's render context exists.
        QTest::newRow("player after the first frame") << false << false;
        // Tiles stay transparent until their first picture.
        QTest::newRow("transparent until it plays") << true << true;
    }

    void drawsThePictureIntoTheScene()
    {
        QFETCH(bool, playerFirst);
        QFETCH(bool, transparent);
        const QString clip = m_media.filePath(u"bars.mkv"_s);
        QVERIFY(test::runFfmpeg({ u"-f"_s, u"lavfi"_s, u"-i"_s,
            u"smptebars=size=320x180:rate=25:duration=2"_s, u"-c:v"_s, u"mpeg4"_s, clip }));

        QQuickWindow window;
        window.resize(320, 180);
        MpvPlayer::Options options;
        options.audioOutput = u"null"_s;
        MpvPlayer player(options);
        auto *video = new MpvVideoItem(window.contentItem());
        video->setSize(QSizeF(320, 180));
        if (transparent)
            video->setOpacity(0);
        if (playerFirst)
            video->setPlayer(&player);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        if (!playerFirst) {
            window.grabWindow();
            video->setPlayer(&player);
        }

        test::await(player.open(clip, std::nullopt, false));
        video->setOpacity(1);
        QTRY_VERIFY_WITH_TIMEOUT(video->renderedFrames() > 0, 15000);
        // Colour bars: the top left is light grey, the second bar yellow. A
        // busy machine may draw a frame or two before the first picture.
        const auto showsBars = [&window] {
            const QImage shot = window.grabWindow();
            const QColor left = shot.pixelColor(20, 30);
            const QColor yellow = shot.pixelColor(70, 30);
            return left.value() > 120 && yellow.red() > 120 && yellow.green() > 120
                && yellow.blue() < 80;
        };
        QTRY_VERIFY_WITH_TIMEOUT(showsBars(), 15000);
        QDir().mkpath(QStringLiteral(VEXA_SCREENSHOT_DIR));
        window.grabWindow().save(QStringLiteral(VEXA_SCREENSHOT_DIR "/player-video.png"));

        // The item goes first; the render context frees the core after it.
        delete video;
        QTest::qWait(50);
    }
};

int main(int argc, char **argv)
{
    // Mesa unloads its driver at exit; kept mapped, the leak checker can
    // name the driver's one-time allocations and the suppressions apply.
    dlopen("swrast_dri.so", RTLD_NOW | RTLD_NODELETE);
    dlopen("/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so", RTLD_NOW | RTLD_NODELETE);
    // The render API draws with OpenGL; the software scene graph has none.
    qunsetenv("QT_QUICK_BACKEND");
    QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
    QGuiApplication app(argc, argv);
    MpvVideoItemTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "mpv_video_item_test.moc"
