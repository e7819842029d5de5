/*
 * Walks the real home through its main states at two window sizes and writes a PNG of each. The
 * set-up encodes one short clip, which ArtworkCatalogue serves from loopback together with drawn
 * posters, so picture loading and live playback really happen. The test then fills the library,
 * recent channels, progress and saved list before it loads the view, and goes on from the live
 * header to a film header, shelves, menu, search and browsing sections. Each step starts from the
 * state the one before left, so their order matters. The program has its own main because the
 * graphics set-up must come before the application object.
 */
#include "catalog/user_collections.h"
#include "home_fixture.h"
#include "library/recent_channels.h"
#include "multiview/live_channel_preview_state.h"
#include "multiview/surface_engine.h"
#include "playback/mpv_video_item.h"
#include "playback/playback_fixtures.h"
#include "support/gl_driver_pin.h"
#include "support/http_test_server.h"
#include "support/view_harness.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

using namespace Qt::Literals::StringLiterals;
using namespace vexa;

// The waits poll and end as soon as their condition holds, so this long limit costs time only when
// something fails.
constexpr int kSlowMs = 60000;

namespace {

// The keys go to the window and so reach the item that has focus; the caller sets it first.
// Characters outside Latin-1 cannot be sent this way, as toLatin1() turns them into zero.
void typeText(test::ViewHarness &view, const QString &text)
{
    for (const QChar c : text)
        QTest::keyClick(&view.window, c.toLatin1());
}

// A poster in one colour with its title, as a provider's artwork would be.
QByteArray poster(const QColor &colour, const QString &title, QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    QPainter painter(&image);
    QLinearGradient shade(0, 0, 0, size.height());
    shade.setColorAt(0, colour.lighter(140));
    shade.setColorAt(1, colour.darker(260));
    painter.fillRect(image.rect(), shade);
    painter.setPen(Qt::white);
    QFont font = painter.font();
    // The letter size follows the width, so the title keeps its proportion: 26 pixels on a poster
    // 240 wide, 106 on a backdrop 960 wide. The gradient is darkest at the bottom, where the white
    // title stands.
    font.setPixelSize(size.width() / 9);
    font.setBold(true);
    painter.setFont(font);
    painter.drawText(
        image.rect().adjusted(12, 12, -12, -12), Qt::AlignBottom | Qt::TextWordWrap, title);
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Posters, a backdrop and a channel logo; every address on loopback.
struct ArtworkCatalogue
{
    // The items hold addresses on this server, so the catalogue has to outlive any view that shows
    // them. In home() it is declared first and therefore destroyed last.
    test::HttpTestServer server;
    QList<MediaContent> items;
    QString firstLive;

    // The first live channel plays stream; every other address answers 404.
    ArtworkCatalogue(int count, const QByteArray &stream)
    {
        const QList<QColor> colours
            = { QColor(0x8e, 0x24, 0x4a), QColor(0x1f, 0x5f, 0x8b), QColor(0x2e, 0x7d, 0x32),
                  QColor(0x6a, 0x1b, 0x9a), QColor(0xbf, 0x5b, 0x04), QColor(0x00, 0x69, 0x6f) };
        const QList<test::GeneratedEntry> entries = test::generateEntries(count, 3);
        int n = 0;
        for (const test::GeneratedEntry &entry : entries) {
            const QString path = u"/art/%1.png"_s.arg(n);
            const QString backdrop = u"/backdrop/%1.png"_s.arg(n);
            const bool live = entry.kind == MediaKind::Live;
            // The colours repeat after six entries, so entry 7 has the same colour as entry 1.
            const QColor colour = colours.at(n % colours.size());
            // Channels get a square logo and everything else an upright poster, two to three.
            server.reply(
                path, poster(colour, entry.title, live ? QSize(240, 240) : QSize(240, 360)));
            server.reply(backdrop, poster(colour.darker(130), entry.title, QSize(960, 540)));
            const QString address = u"/stream/%1"_s.arg(n);
            if (live && firstLive.isEmpty()) {
                // Only the path is kept; home() joins it with the server's address again when it
                // checks which channel the header plays.
                firstLive = address;
                server.reply(address, stream, 200, { { "Content-Type", "video/mp2t" } });
            }
            MediaFromUriOptions options;
            options.title = entry.title;
            options.group = entry.group;
            options.live = live;
            options.playlistEntry = true;
            options.artworkUri = server.url(path).toString();
            options.epgId = entry.epgId;
            // The backdrop and rating are not among the options set above, so the finished item is
            // taken apart into its fields, completed and built anew.
            MediaContentFields fields
                = mediaFromUri(server.url(address).toString(), options).fields();
            if (!live)
                fields.backdropUri = server.url(backdrop).toString();
            // One entry in four can have a rating, and only if it is not live. The remainder by 20
            // is then 1, 5, 9, 13 or 17, which gives 7.5, 7.9, 8.3, 8.7 or 9.1.
            if (!live && n % 4 == 1)
                fields.rating = 7.4 + (n % 20) / 10.0;
            items.append(MediaContent(std::move(fields)));
            ++n;
        }
    }
};

HomeScreenState *homeState(test::ViewHarness &view)
{
    return view.root ? view.root->findChild<HomeScreenState *>() : nullptr;
}

} // namespace

class HomeScreenshotsTest : public QObject
{
    Q_OBJECT

    QByteArray m_stream;

private:
    static void save(test::ViewHarness &view, const QString &name)
    {
        // No single condition tells that pictures are decoded and transitions over, so a fixed
        // pause comes before the grab. A failed check in here returns only from this helper; the
        // test is marked as failed but goes on to the next picture.
        QTest::qWait(1200);
        const QImage image = view.window.grabWindow();
        QVERIFY(!image.isNull());
        QVERIFY(QDir().mkpath(QStringLiteral(VEXA_SCREENSHOT_DIR)));
        QVERIFY(image.save(QDir(QStringLiteral(VEXA_SCREENSHOT_DIR)).filePath(name + u".png"_s)));
    }

private Q_SLOTS:
    void initTestCase()
    {
        HomeScreenState::setStartupUpdateCheckDefault(false);
        vexa::test::keepMetadataLookupsLocal();
        setSurfaceAudioOutput(u"null"_s);
        // The directory and the clip vanish when this function ends, so the bytes are read into
        // m_stream, which both window sizes then use.
        QTemporaryDir media;
        const QString clip = media.filePath(u"live.ts"_s);
        // The clip has 40 seconds of moving test picture at 25 frames a second and a steady tone.
        // The ".ts" ending makes ffmpeg write a transport stream, matching the content type the
        // server declares.
        QVERIFY(test::runFfmpeg(
            { u"-f"_s, u"lavfi"_s, u"-i"_s, u"testsrc2=size=640x360:rate=25:duration=40"_s, u"-f"_s,
                u"lavfi"_s, u"-i"_s, u"sine=f=440:d=40"_s, u"-c:v"_s, u"mpeg4"_s, u"-q:v"_s, u"5"_s,
                u"-c:a"_s, u"mp2"_s, clip }));
        QFile file(clip);
        QVERIFY(file.open(QIODevice::ReadOnly));
        m_stream = file.readAll();
    }
    void cleanupTestCase() { vexa::test::pinLoadedGlDrivers(); }

    void home_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::newRow("home-wide") << QSize(1280, 800);
        QTest::newRow("home-narrow") << QSize(720, 900);
    }

    void home()
    {
        QFETCH(QSize, size);
        ArtworkCatalogue catalogue(400, m_stream);
        const QList<MediaContent> &items = catalogue.items;
        test::HomeHarness h;
        h.store(items, test::makeSource(u"Saglayici"_s));
        for (const MediaContent &item : items) {
            if (item.isLive() && h.fixture.preferences.contains(u"x"_s) == false) {
                RecentChannels::record(h.fixture.preferences, item.id());
                // Recording stops once four channels are remembered.
                if (RecentChannels::load(h.fixture.preferences).size() >= 4)
                    break;
            }
        }
        int saved = 0;
        for (const MediaContent &item : items) {
            if (!item.isLive() && saved < 3) {
                PlaybackProgress record;
                record.contentId = item.id();
                // The three records stand at 12, 21 and 30 minutes of 95, each a minute older than
                // the one before, so the first is the most recent. The first two titles also go
                // into the saved list.
                record.position = std::chrono::minutes(12 + 9 * saved);
                record.duration = std::chrono::minutes(95);
                record.updatedAt = QDateTime::currentDateTimeUtc().addSecs(-saved * 60);
                test::await(h.fixture.progressStore->save(record));
                if (saved < 2)
                    test::await(h.fixture.services->collections()->toggleList(item.id()));
                ++saved;
            }
        }

        // The view comes after the stored data so that the home finds all of it on loading. It
        // gets a plain pointer to the app, which h owns, so h must stay alive longer.
        test::ViewHarness view(size);
        QVERIFY(
            view.load(u"HomeScreen"_s, { { u"app"_s, QVariant::fromValue(h.fixture.app.get()) } }));
        QTRY_VERIFY_WITH_TIMEOUT(view.find(u"home-page"_s), kSlowMs);
        const QString name = QString::fromLatin1(QTest::currentDataTag());
        HomeScreenState *home = homeState(view);
        QVERIFY(home);
        QTRY_COMPARE_WITH_TIMEOUT(home->headerMode(), u"live"_s, kSlowMs);
        QQuickItem *live = nullptr;
        // The single equals sign is meant: the lookup is repeated until it returns an item, and
        // that item is kept for the checks below.
        QTRY_VERIFY_WITH_TIMEOUT(
            live = view.find(u"home-live-"_s + home->headerItem().id()), kSlowMs);
        // Only the first live channel has a stream behind it, so the header has to choose that one
        // or no frame would ever arrive.
        QCOMPARE(home->headerItem().uri(), catalogue.server.url(catalogue.firstLive).toString());
        auto *preview = live->property("previewState").value<LiveChannelPreviewState *>();
        QVERIFY(preview);
        QTRY_VERIFY_WITH_TIMEOUT(preview->firstFrame(), kSlowMs);
        const auto videos = live->findChildren<MpvVideoItem *>();
        QCOMPARE(videos.size(), 1);
        // More than five frames shows that the video keeps running and did not stop at its first
        // picture.
        QTRY_VERIFY_WITH_TIMEOUT(videos[0]->renderedFrames() > 5, kSlowMs);
        save(view, name);
        // The header itself, at the top of the page.
        QQuickItem *page = view.find(u"home-page"_s);
        page->setProperty("contentY", page->property("originY"));
        save(view, name + u"-header-live"_s);

        // A film focused on a shelf takes the header over with its backdrop.
        const MediaContent *film = nullptr;
        // A film with a rating is chosen so that the header has one to show. The pointer leads
        // into the catalogue's own list, which does not change during the test.
        for (const MediaContent &item : items) {
            if (!item.isLive() && item.rating().value_or(0) > 0) {
                film = &item;
                break;
            }
        }
        QVERIFY(film);
        home->focusItem(MediaItem(*film));
        QTRY_VERIFY_WITH_TIMEOUT(view.find(u"home-vod-preview-"_s + film->id()), kSlowMs);
        QTRY_VERIFY_WITH_TIMEOUT(!view.find(u"home-live-"_s + home->headerItem().id()), kSlowMs);
        save(view, name + u"-header-film"_s);

        // Further down, the category shelves, made as the page nears them.
        page->setProperty("contentY", page->property("originY").toReal() + 1000);
        QTest::qWait(600);
        save(view, name + u"-shelves"_s);
        page->setProperty("contentY", page->property("originY"));

        view.find(u"library-menu"_s)->forceActiveFocus();
        view.press(Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(view.find(u"menu-parental"_s), kSlowMs);
        save(view, name + u"-menu"_s);
        view.press(Qt::Key_Escape);

        view.find(u"top-global-search"_s)->forceActiveFocus();
        typeText(view, u"gece"_s);
        QTRY_VERIFY_WITH_TIMEOUT(view.find(u"top-search-panel"_s), kSlowMs);
        save(view, name + u"-search"_s);
        view.press(Qt::Key_Escape);

        // The browsing sections: films in the browser, then the categories.
        home->chooseSideSection(3);
        QTRY_VERIFY_WITH_TIMEOUT(view.find(u"catalog-browser"_s), kSlowMs);
        save(view, name + u"-films"_s);
        home->chooseSideSection(2);
        QTRY_VERIFY_WITH_TIMEOUT(view.find(u"desktop-category-layout-editor"_s), kSlowMs);
        // The browser must be gone as well, or the picture could catch both sections during the
        // change.
        QTRY_VERIFY_WITH_TIMEOUT(!view.find(u"catalog-browser"_s), kSlowMs);
        save(view, name + u"-categories"_s);
    }
};

int main(int argc, char **argv)
{
    // The live preview draws through the render API, which needs OpenGL.
    qunsetenv("QT_QUICK_BACKEND");
    // The graphics interface can be chosen only before the first window exists, and the variable
    // above could otherwise force another renderer.
    QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
    QGuiApplication app(argc, argv);
    HomeScreenshotsTest test;
    return QTest::qExec(&test, argc, argv);
}
#include "home_screenshots_test.moc"
