/*
 * Builds the title, trailer and information pages in real windows and saves a grab of each as a
 * PNG, checking little more than that the awaited items appear. initTestCase fills one catalogue
 * that the page tests share: twenty episodes of a main series, with full metadata on the first,
 * then seven other series. Pictures are painted in memory, registered on a loopback server and
 * reach the pages as ordinary addresses. Each test builds its own window, waits for a named item
 * and hands the window to save(). The last test plays a generated clip, so it needs ffmpeg and
 * libmpv.
 */
#include "../playback/playback_fixtures.h"
#include "catalog/artwork_images.h"
#include "catalog/content_detail_screen_state.h"
#include "catalog/season_choice.h"
#include "catalog/trailer_backdrop_state.h"
#include "details_view_fixture.h"
#include "playback/mpv_player.h"
#include "shell/app_language.h"
#include "support/gl_driver_pin.h"
#include "support/http_test_server.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QLinearGradient>
#include <QPainter>
#include <QTemporaryDir>

using namespace Qt::Literals::StringLiterals;
using namespace vexa;

namespace {

// Upper bound in milliseconds for the QTRY waits. A wait ends as soon as its condition holds, so
// the full time is spent only when a test fails.
constexpr int kSlowMs = 20000;

// A poster-like picture: a gradient with the title written on it.
QByteArray poster(const QString &title, QColor from, QColor to, QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, size.width(), size.height());
    gradient.setColorAt(0, from);
    gradient.setColorAt(1, to);
    painter.fillRect(image.rect(), gradient);
    painter.setPen(QColor(255, 255, 255, 220));
    QFont font = painter.font();
    // The text scales with the picture: 80 pixels on the 720 high backdrop, 66 on the 600 high
    // poster.
    font.setPixelSize(size.height() / 9);
    font.setBold(true);
    painter.setFont(font);
    painter.drawText(
        image.rect().adjusted(16, 16, -16, -16), Qt::AlignBottom | Qt::TextWordWrap, title);
    // Painting has to be finished before the image is encoded below.
    painter.end();
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    // Must stay JPEG, because art() serves these bytes as image/jpeg.
    image.save(&buffer, "JPG", 85);
    return buffer.data();
}

MediaContent episodeOf(const QString &series, qint64 season, qint64 number, const QString &title,
    const QString &overview, const QString &artwork)
{
    MediaContentFields fields;
    fields.title = title;
    fields.subtitle = u"Dram"_s;
    // Series, season and number together make the address unique, and the id is computed from it,
    // so the address has to be set first.
    fields.uri = u"http://127.0.0.1:9/series/"_s + series + u'/' + QString::number(season) + u'/'
        + QString::number(number);
    fields.id = contentId(fields.uri);
    fields.mediaType = u"series"_s;
    fields.seriesTitle = series;
    fields.seasonNumber = season;
    fields.episodeNumber = number;
    fields.overview = overview;
    fields.artworkUri = artwork;
    fields.isPlaylistEntry = true;
    return MediaContent(fields);
}

} // namespace

// What a viewer sees of the title pages, in a real window with artwork
// from a loopback server and one real trailer through libmpv.
class DetailsScreenshotsTest : public QObject
{
    Q_OBJECT

    test::HttpTestServer m_server;
    // Removed together with the test object, so no cached picture carries over into the next run.
    QTemporaryDir m_cache;
    QTemporaryDir m_media;
    // The order matters: indexes 0 to 19 are the main series by season and episode, 20 to 26 the
    // other series. series() and the index lookups in the tests count on it.
    QList<MediaContent> m_items;

    // Registers the painted picture under its path before handing out the address, so the answer
    // is in place by the time a page asks for it.
    QString art(const QString &path, const QString &title, QColor from, QColor to, QSize size)
    {
        m_server.reply(
            path, poster(title, from, to, size), 200, { { "Content-Type", "image/jpeg" } });
        return m_server.url(path).toString();
    }

    // The pause lets the window settle before the grab. A failed QVERIFY returns from this helper
    // only: the test is marked as failed, but the caller goes on with its next line.
    static void save(QQuickWindow &window, const QString &name)
    {
        QTest::qWait(600);
        const QImage image = window.grabWindow();
        QVERIFY(!image.isNull());
        QVERIFY(QDir().mkpath(QStringLiteral(VEXA_SCREENSHOT_DIR)));
        QVERIFY(image.save(
            QDir(QStringLiteral(VEXA_SCREENSHOT_DIR)).filePath(u"details-"_s + name + u".png"_s)));
    }

    MediaContent series() const { return m_items.first(); }

private Q_SLOTS:
    // Qt Test runs this once, before the other slots. Language, picture cache and TVmaze options
    // are set through shared state, so they are put in place before a page exists.
    void initTestCase()
    {
        AppLanguage::instance()->select(u"tr"_s);
        ArtworkOptions options;
        options.cacheFolder = m_cache.path();
        ArtworkImages::setDefaultOptions(options);
        TvmazeOptions tvmaze = defaultTvmazeOptions();
        // A loopback address keeps lookups away from the public service, since the first episode
        // carries a show id.
        tvmaze.apiBase = QUrl(u"http://127.0.0.1:9/"_s);
        ContentDetailScreenState::setTvmazeOptions(tvmaze);

        const QString backdrop = art(u"/backdrop.jpg"_s, u"Kuzey Yıldızı"_s, QColor(20, 40, 80),
            QColor(120, 60, 140), QSize(1280, 720));
        QStringList overviews{
            u"Kasabaya dönen genç bir dedektif, yıllar önce kaybolan kardeşinin izini sürer."_s,
            u"Eski bir fotoğraf beklenmedik bir tanığı ortaya çıkarır."_s,
            u"Fırtınalı bir gecede deniz feneri yeniden yanar."_s
        };
        for (int s = 1; s <= 3; ++s) {
            // Eight episodes in season 1 and six each in seasons 2 and 3 make 20. The overviews
            // repeat: episode 4 gets (4 - 1) % 3 = 0, the first one again.
            for (int e = 1; e <= (s == 1 ? 8 : 6); ++e) {
                m_items.append(episodeOf(u"Kuzey Yıldızı"_s, s, e, u"Bölüm başlığı %1"_s.arg(e),
                    overviews[(e - 1) % 3], QString()));
            }
        }
        MetadataUpdate update;
        update.overview = overviews[0]
            + u" Sisli sahil kasabasında herkesin saklayacak bir sırrı vardır; geçmiş, "
              u"yeniden yüzleşilmeyi bekler."_s;
        update.rating = 8.1;
        update.releaseYear = 2023;
        update.metadataRuntime = Micros(std::chrono::minutes(52));
        update.genres = QStringList{ u"Drama"_s, u"Mystery"_s, u"Crime"_s };
        update.backdropUri = backdrop;
        update.artworkUri = art(u"/poster.jpg"_s, u"Kuzey Yıldızı"_s, QColor(30, 50, 90),
            QColor(10, 10, 20), QSize(400, 600));
        update.metadataSource = u"TVmaze"_s;
        update.tvmazeId = 5;
        update.director = u"Elif Aras"_s;
        QList<MediaPerson> cast;
        const QStringList names{ u"Deniz Kaya"_s, u"Mert Yılmaz"_s, u"Selin Öztürk"_s,
            u"Can Demir"_s, u"Ayşe Tan"_s, u"Burak Şahin"_s };
        // Colours shift with the index so that the portraits differ: red goes from 60 to 160 in
        // steps of 20. The picture carries the first name alone, while the cast entry has the full
        // name.
        for (int i = 0; i < names.size(); ++i) {
            cast.append({ names[i], i % 2 ? u"Komiser"_s : u"Dedektif"_s,
                art(u"/person%1.jpg"_s.arg(i), names[i].section(u' ', 0, 0),
                    QColor(60 + 20 * i, 50, 70), QColor(20, 20, 30 + 20 * i), QSize(300, 400)) });
        }
        update.cast = cast;
        // withMetadata() returns a new item, so the result has to be stored back. The other
        // episodes stay without rating, cast and pictures.
        m_items[0] = m_items[0].withMetadata(update);

        const QStringList others{ u"Sahil Kasabası"_s, u"Dağ Evi"_s, u"Sisli Liman"_s,
            u"Gece Treni"_s, u"Kayıp Mektup"_s, u"Son Vapur"_s, u"Beyaz Köşk"_s };
        // Each of these is a separate series with a single episode and the same subtitle as the
        // main one. At the last index, 6, red is 180 and green 110, still within the colour range.
        for (int i = 0; i < others.size(); ++i) {
            MediaContent other = episodeOf(others[i], 1, 1, others[i], QString(),
                art(u"/similar%1.jpg"_s.arg(i), others[i], QColor(30 + 25 * i, 40, 90),
                    QColor(10, 20 + 15 * i, 40), QSize(300, 450)));
            m_items.append(other);
        }
    }

    void cleanupTestCase() { vexa::test::pinLoadedGlDrivers(); }

    void detailPageAndSeasonDialog()
    {
        test::DetailsViewFixture fixture(QSize(1280, 900));
        MediaItemListModel all;
        all.setItems(m_items);
        fixture.push(u"ContentDetailScreen"_s,
            { { u"item"_s, QVariant::fromValue(MediaItem(series())) },
                { u"allItems"_s, QVariant::fromValue(static_cast<QObject *>(&all)) } });
        // The button tells only that the page was built. The fixed wait after it gives pictures
        // time to load and be painted.
        QTRY_VERIFY_WITH_TIMEOUT(fixture.harness.find(u"detail-play"_s), kSlowMs);
        QTest::qWait(1500);
        save(fixture.harness.window, u"page"_s);
        QQuickItem *body = fixture.harness.find(u"detail-body"_s);
        // The first grab keeps the position the page opened at. From here the position is set by
        // hand, first to the top and then 500 down.
        body->setProperty("contentY", 0);
        QTest::qWait(800);
        save(fixture.harness.window, u"page-cast"_s);
        body->setProperty("contentY", 500);
        QTest::qWait(800);
        save(fixture.harness.window, u"page-scrolled"_s);

        // The main series alone, 8 + 6 + 6 episodes; the other series start at index 20.
        QList<MediaContent> episodes = m_items.mid(0, 20);
        auto dialog = showWindowsSeasonDialog(fixture.app.services->collections(), episodes,
            QJSValue(), QJSValue(), u"Kuzey Yıldızı"_s);
        QTRY_VERIFY_WITH_TIMEOUT(fixture.harness.find(u"windows-season-1"_s), kSlowMs);
        save(fixture.harness.window, u"season-dialog"_s);
    }

    void compactDetailPage()
    {
        test::DetailsViewFixture fixture(QSize(720, 900));
        MediaItemListModel all;
        all.setItems(m_items);
        // Index 9 is episode 2 of season 2, so the narrow window also covers an item with sparse
        // metadata.
        fixture.push(u"ContentDetailScreen"_s,
            { { u"item"_s, QVariant::fromValue(MediaItem(m_items[9])) },
                { u"allItems"_s, QVariant::fromValue(static_cast<QObject *>(&all)) } });
        QTRY_VERIFY_WITH_TIMEOUT(fixture.harness.find(u"detail-play"_s), kSlowMs);
        QTest::qWait(1500);
        save(fixture.harness.window, u"page-compact"_s);
    }

    void trailerAndInformationPages()
    {
        test::DetailsViewFixture fixture(QSize(1280, 720));
        fixture.push(u"YoutubeTrailerScreen"_s,
            { { u"videoKey"_s, u"abc123"_s }, { u"title"_s, u"Kuzey Yıldızı"_s } });
        QTRY_VERIFY_WITH_TIMEOUT(fixture.harness.find(u"youtube-open"_s), kSlowMs);
        save(fixture.harness.window, u"youtube-trailer"_s);

        test::DetailsViewFixture info(QSize(1280, 720));
        info.push(u"TmdbSettingsScreen"_s, {});
        QTRY_VERIFY_WITH_TIMEOUT(info.harness.find(u"free-metadata-heading"_s), kSlowMs);
        save(info.harness.window, u"information"_s);
    }

    void realTrailerPlaysThroughLibmpv()
    {
        // Longer than the test: the loopback server answers no ranges, so
        // the loop back to the start would fail here.
        const QString clip = m_media.filePath(u"trailer.mp4"_s);
        // A moving test pattern with a sine tone. The faststart flag puts the MP4 index at the
        // front of the file, so a player can begin without jumping to the end, which would take a
        // range request.
        QVERIFY(test::runFfmpeg(
            { u"-f"_s, u"lavfi"_s, u"-i"_s, u"testsrc2=size=640x360:rate=25:duration=30"_s, u"-f"_s,
                u"lavfi"_s, u"-i"_s, u"sine=frequency=440:duration=30"_s, u"-shortest"_s, u"-c:v"_s,
                u"libx264"_s, u"-pix_fmt"_s, u"yuv420p"_s, u"-c:a"_s, u"aac"_s, u"-movflags"_s,
                u"+faststart"_s, clip }));
        QFile file(clip);
        QVERIFY(file.open(QIODevice::ReadOnly));
        m_server.reply(u"/trailer.mp4"_s, file.readAll(), 200, { { "Content-Type", "video/mp4" } });
        // The null audio output lets the player run without a sound device. The factory is shared
        // state, hence the reset at the end of the test.
        TrailerBackdropState::setEngineFactory([]() -> PlaybackEngine * {
            MpvPlayer::Options options;
            options.audioOutput = u"null"_s;
            return new MpvPlayer(options);
        });

        // Changes a copy of the fields, so the shared first episode stays without a trailer.
        MediaContentFields fields = series().fields();
        fields.trailerUri = m_server.url(u"/trailer.mp4"_s).toString();
        const MediaContent item(fields);
        test::ViewHarness view(QSize(960, 540));
        QVERIFY(view.load(u"TrailerBackdrop"_s,
            { { u"item"_s, QVariant::fromValue(MediaItem(item)) }, { u"startDelay"_s, 50 } }));
        // value() gives null when the property holds another type, so the check below catches a
        // wrong controller as well as an absent one.
        auto *state = view.root->property("controller").value<TrailerBackdropState *>();
        QVERIFY(state);
        state->routeShown(true, true);
        QTRY_VERIFY_WITH_TIMEOUT(state->ready(), kSlowMs);
        // Being ready says little about playback going on, so the clip runs for another 2.5
        // seconds before the failure check.
        QTest::qWait(2500);
        QVERIFY(!state->failed());
        QTRY_VERIFY_WITH_TIMEOUT(view.find(u"trailer-controls"_s), kSlowMs);
        save(view.window, u"trailer-backdrop"_s);
        // The trailer is removed while its view still exists, and the event loop then gets time to
        // finish pending teardown before the harness goes.
        state->remove();
        TrailerBackdropState::setEngineFactory({});
        test::settle();
        QTest::qWait(300);
    }
};

// Real windows need a GUI application, so the GUI-less main would not do here.
QTEST_MAIN(DetailsScreenshotsTest)
#include "details_screenshots_test.moc"
