/*
 * Checks artwork from the address to the screen: which addresses are accepted, how large a picture
 * is decoded, how it is fetched and kept on disk, and what is shown when there is none. It also
 * covers the rating badge and the list controls. Pure functions are tested with plain rows, while
 * the visual parts are loaded by name into a ViewHarness window and read back through object names
 * and properties. The language, cache folder and byte cap set in initTestCase() hold for the whole
 * run, so expected texts are Turkish and pictures stored by one test stay available to later ones.
 */
#include "catalog/artwork_disk_cache.h"
#include "catalog/artwork_images.h"
#include "catalog/user_collections.h"
#include "catalog_fixtures.h"
#include "models/media_item.h"
#include "shell/app_language.h"
#include "support/app_fixture.h"
#include "support/async_test.h"
#include "support/http_test_server.h"
#include "support/view_harness.h"

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QStandardPaths>
#include <QTemporaryDir>

using namespace Qt::Literals::StringLiterals;
using namespace vexa;

namespace {

// Encodes a picture of one flat colour. It compresses to very little, so even 900 by 600 stays far
// below the byte cap and a failed load is not about size.
QByteArray pictureBytes(QSize size, const char *format = "PNG")
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(QColor(0x33, 0x66, 0x99));
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return buffer.data();
}

// The hour of freshness lets a second load be answered from the disk without asking the server
// again.
const test::HttpHeaderList kCacheable{ { "Content-Type", "image/png" },
    { "Cache-Control", "max-age=3600" } };

} // namespace

// The shared artwork path, badges and list controls, in real windows over
// loopback pictures.
class ArtworkTest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_cache;

    // Waits up to ten seconds for the root item's "loaded" property and returns false on timeout,
    // so callers wrap it in QVERIFY.
    static bool loaded(test::ViewHarness &view)
    {
        return QTest::qWaitFor([&] { return view.root->property("loaded").toBool(); }, 10000);
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Runs once before the other tests. The expected texts below are the Turkish ones, so the
        // language is chosen first.
        AppLanguage::instance()->select(u"tr"_s);
        // Moves the standard locations to test folders, away from the user's own data.
        QStandardPaths::setTestModeEnabled(true);
        ArtworkOptions options;
        // A temporary folder starts the run with an empty cache and is removed along with the test
        // object.
        options.cacheFolder = m_cache.path();
        // Small enough for the noise picture in failuresShowTheFallback_data() to exceed it.
        options.maxBytes = 200 * 1024;
        ArtworkImages::setDefaultOptions(options);
    }

    // Needs http or https in any case, a host, and no user information, not even a bare user name.
    void acceptedAddresses_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("https") << u"https://img.example/p.jpg?w=3"_s << true;
        QTest::newRow("http upper") << u"HTTP://img.example/p.jpg"_s << true;
        QTest::newRow("user information") << u"https://user:pw@img.example/p.jpg"_s << false;
        QTest::newRow("user only") << u"https://user@img.example/p.jpg"_s << false;
        QTest::newRow("ftp") << u"ftp://img.example/p.jpg"_s << false;
        QTest::newRow("file") << u"file:///etc/passwd"_s << false;
        QTest::newRow("relative") << u"/posters/p.jpg"_s << false;
        QTest::newRow("no host") << u"https:///p.jpg"_s << false;
        QTest::newRow("empty") << QString() << false;
        QTest::newRow("blank") << u"   "_s << false;
    }

    void acceptedAddresses()
    {
        QFETCH(QString, address);
        QFETCH(bool, accepted);
        QCOMPARE(isArtworkAddress(address), accepted);
        // An image source exists exactly for accepted addresses; a refused one gives an empty
        // text, so nothing is requested.
        QCOMPARE(ArtworkImageProvider::sourceFor(address).isEmpty(), !accepted);
    }

    // The picture is scaled to cover the requested box, never above its own size, and then shrunk
    // to fit the 384 by 384 bound. For the tile, 192/600 = 0.32 beats 256/900 = 0.28, giving 192
    // by 288. For the wide box, 384/600 gives 384 by 576, which the bound cuts to 256 by 384.
    void decodeSizes_data()
    {
        QTest::addColumn<QSize>("source");
        QTest::addColumn<QSize>("requested");
        QTest::addColumn<QSize>("decoded");
        const QSize poster(600, 900);
        QTest::newRow("tile covers its box") << poster << QSize(192, 256) << QSize(192, 288);
        QTest::newRow("wide box, tall poster") << poster << QSize(384, 96) << QSize(256, 384);
        // A zero side is left out of the choice, so the other one sets the scale: 100/600 of 900
        // is 150.
        QTest::newRow("width only") << poster << QSize(100, 0) << QSize(100, 150);
        QTest::newRow("height only") << poster << QSize(0, 90) << QSize(60, 90);
        QTest::newRow("nothing asked: bound") << poster << QSize() << QSize(256, 384);
        QTest::newRow("never enlarged") << QSize(120, 80) << QSize(320, 320) << QSize(120, 80);
        QTest::newRow("bound wins") << poster << QSize(1200, 1800) << QSize(256, 384);
        // Scaling 4000 by 2 down to a width of 384 leaves a height of 0.19, which has to be held
        // at 1 or the picture would vanish.
        QTest::newRow("thin strip keeps a pixel")
            << QSize(4000, 2) << QSize(64, 64) << QSize(384, 1);
        // Without a source size no scale can be worked out, and the result is an invalid size.
        QTest::newRow("unknown size") << QSize() << QSize(64, 64) << QSize();
    }

    void decodeSizes()
    {
        QFETCH(QSize, source);
        QFETCH(QSize, requested);
        QFETCH(QSize, decoded);
        QCOMPARE(artworkDecodeSize(source, requested, QSize(384, 384)), decoded);
    }

    void loadsWithTheRequestProfileScaledAndFromTheDiskCache()
    {
        test::HttpTestServer server;
        server.reply(u"/poster.png"_s, pictureBytes(QSize(900, 600)), 200, kCacheable);
        const QString address = server.url(u"/poster.png"_s).toString();
        {
            // The inner block ends this view and its engine before the second one is made, so the
            // second load cannot lean on pictures held in memory.
            test::ViewHarness view(QSize(300, 200));
            QVERIFY(view.load(u"MediaArtwork"_s, { { u"address"_s, address } }));
            QVERIFY(loaded(view));
            QVERIFY(!view.find(u"artwork-fallback"_s));
            // Decoded to cover the item's 300 by 200 (in steps of 32: 320
            // by 224), not at its own 900 by 600.
            QQuickItem *image = view.find(u"artwork-image"_s);
            // 224/600 is larger than 320/900, so the height sets the scale: 900 * 224 / 600 = 336.
            // The picture is wider than the box and keeps its shape.
            QCOMPARE(image->implicitWidth(), 336.0);
            QCOMPARE(image->implicitHeight(), 224.0);
        }
        QCOMPARE(server.requestCount(u"/poster.png"_s), 1);
        const auto headers = server.lastRequestHeaders(u"/poster.png"_s);
        auto header = [&](const QByteArray &name) {
            for (const auto &[key, value] : headers) {
                if (key.compare(name, Qt::CaseInsensitive) == 0)
                    return value;
            }
            return QByteArray();
        };
        QCOMPARE(header("User-Agent"), QByteArray(kArtworkUserAgent));
        QCOMPARE(header("Accept"), QByteArray(kArtworkAccept));

        // A new engine has an empty picture cache; the disk still holds it.
        test::ViewHarness again(QSize(300, 200));
        QVERIFY(again.load(u"MediaArtwork"_s, { { u"address"_s, address } }));
        QVERIFY(loaded(again));
        // Still one request: the second view was served from the disk.
        QCOMPARE(server.requestCount(u"/poster.png"_s), 1);
    }

    // The folder is counted and trimmed on the pool: oldest stored answers
    // go first, Qt's half-written ones stay, and what was just stored stays.
    void diskCacheTrimsOldestStoredFiles()
    {
        QTemporaryDir folder;
        QDir data(folder.path());
        // Lays the folder out as QNetworkDiskCache does: finished answers under data8, unfinished
        // ones in prepared.
        QVERIFY(data.mkpath(u"data8/3"_s) && data.mkpath(u"prepared"_s));
        const QByteArray block(100 * 1024, 'x');
        QStringList old;
        for (int i = 0; i < 10; ++i) {
            old.append(folder.filePath(u"data8/3/old%1.d"_s.arg(i)));
            QFile file(old.last());
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(block);
            file.close();
            QTest::qWait(15); // distinct birth times
        }
        const QString halfWritten = folder.filePath(u"prepared/XYZ123.d"_s);
        QFile prepared(halfWritten);
        QVERIFY(prepared.open(QIODevice::WriteOnly));
        prepared.write(block);
        prepared.close();

        ArtworkDiskCache cache;
        cache.setCacheDirectory(folder.path());
        // The first limit lies far above the 1000 KiB on disk, so the opening count finds nothing
        // to remove.
        cache.setMaximumCacheSize(4 * 1024 * 1024);
        QTRY_VERIFY(cache.settled());

        // Takes the usual path through a network cache: prepare() hands out a device, the body is
        // written to it, and insert() gives it back to the cache, which owns it from then on.
        // QVERIFY returns from the lambda, not from the test, so the lambda must return nothing.
        auto store = [&cache](const QString &address) {
            QNetworkCacheMetaData meta;
            meta.setUrl(QUrl(address));
            meta.setSaveToDisk(true);
            meta.setRawHeaders({ { "Content-Type", "image/png" } });
            QIODevice *device = cache.prepare(meta);
            QVERIFY(device);
            device->write("picture");
            cache.insert(device);
        };
        // Under the limit: nothing goes.
        store(u"https://img.example/first.png"_s);
        // Checked without waiting: a store that stays under the limit must not leave any work
        // running on the pool.
        QVERIFY(cache.settled());
        for (const QString &path : std::as_const(old))
            QVERIFY2(QFile::exists(path), qPrintable(path));

        // The target is 450 KiB. With five old files gone 500 KiB remain, still too much; the
        // sixth brings it to 400 KiB plus the tiny pictures. The half-written file is not counted,
        // as its 100 KiB would cost a seventh file.
        cache.setMaximumCacheSize(500 * 1024);
        store(u"https://img.example/second.png"_s);
        QTRY_VERIFY(cache.settled());
        // 1000 KiB held, 90 % of the limit aimed for: the six oldest go.
        for (int i = 0; i < 10; ++i)
            QCOMPARE(QFile::exists(old[i]), i >= 6);
        QVERIFY(QFile::exists(halfWritten));
        // data() passes ownership of the device to the caller.
        std::unique_ptr<QIODevice> kept(cache.data(QUrl(u"https://img.example/second.png"_s)));
        QVERIFY(kept);
        QCOMPARE(kept->readAll(), QByteArray("picture"));
    }

    void failuresShowTheFallback_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        // The body is a valid picture, so the status alone has to cause the fallback.
        QTest::newRow("not found") << pictureBytes(QSize(10, 10)) << 404;
        QTest::newRow("not a picture") << QByteArray("<html>nope</html>") << 200;
        // Noise does not compress: well over the 200 KiB cap of this test.
        QImage noise(400, 400, QImage::Format_RGB32);
        for (int y = 0; y < noise.height(); ++y) {
            for (int x = 0; x < noise.width(); ++x)
                noise.setPixel(x, y, uint(x * 2654435761u ^ y * 40503u));
        }
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        noise.save(&buffer, "PNG");
        // Proves the row itself: were the noise to compress below the cap, the picture would load
        // and the row would test nothing.
        QVERIFY(buffer.data().size() > 200 * 1024);
        QTest::newRow("over the byte cap") << buffer.data() << 200;
    }

    void failuresShowTheFallback()
    {
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        test::HttpTestServer server;
        server.reply(u"/p"_s, body, status);
        test::ViewHarness view(QSize(300, 200));
        QVERIFY(view.load(u"MediaArtwork"_s,
            { { u"address"_s, server.url(u"/p"_s).toString() }, { u"fallbackIcon"_s, u"▶"_s } }));
        QTRY_COMPARE(server.requestCount(u"/p"_s), 1);
        // Leaves time for a second request to arrive, which the count below would then show.
        QTest::qWait(300);
        // Asked once: not at no size first and again at the item's size.
        QCOMPARE(server.requestCount(u"/p"_s), 1);
        QVERIFY(!view.root->property("loaded").toBool());
        QVERIFY(view.find(u"artwork-fallback"_s));
        QCOMPARE(view.text(u"artwork-fallback-icon"_s), u"▶"_s);
    }

    void refusedAddressesSendNothing()
    {
        test::HttpTestServer server;
        server.reply(u"/p.png"_s, pictureBytes(QSize(10, 10)));
        // The port and path lead to a real picture, so a request that did go out would be counted.
        // Only the user information stands in its way.
        const QString withUser = u"http://user:pw@127.0.0.1:%1/p.png"_s.arg(server.port());
        test::ViewHarness view(QSize(300, 200));
        QVERIFY(view.load(u"MediaArtwork"_s, { { u"address"_s, withUser } }));
        // There is no event to wait for when nothing is sent, so the test waits a fixed time
        // before counting.
        QTest::qWait(300);
        QCOMPARE(server.requestCount(u"/p.png"_s), 0);
        QVERIFY(view.find(u"artwork-fallback"_s));
    }

    // The rows sit on both sides of the two steps: the icon grows from 22 to 36 pixels at a height
    // of 50, and the text joins it at 100.
    void fallbackFollowsTheHeight_data()
    {
        QTest::addColumn<int>("height");
        QTest::addColumn<int>("iconSize");
        QTest::addColumn<bool>("text");
        QTest::newRow("49") << 49 << 22 << false;
        QTest::newRow("50") << 50 << 36 << false;
        QTest::newRow("99") << 99 << 36 << false;
        QTest::newRow("100") << 100 << 36 << true;
    }

    void fallbackFollowsTheHeight()
    {
        QFETCH(int, height);
        QFETCH(int, iconSize);
        QFETCH(bool, text);
        test::ViewHarness view(QSize(240, height));
        // Loaded without an address, which goes straight to the fallback.
        QVERIFY(view.load(u"MediaArtwork"_s));
        QQuickItem *icon = view.find(u"artwork-fallback-icon"_s);
        QVERIFY(icon);
        QCOMPARE(icon->property("font").value<QFont>().pixelSize(), iconSize);
        QCOMPARE(view.find(u"artwork-fallback-text"_s) != nullptr, text);
        if (text)
            QCOMPARE(view.text(u"artwork-fallback-text"_s), u"Görsel yok"_s);
    }

    // The rating is shown with one decimal, so 7.46 becomes 7.5 and 8 stays 8.0. The source and
    // its separator drop out together when the source is empty, and the accessible label leaves
    // the source out in either case.
    void ratingBadgeText_data()
    {
        QTest::addColumn<double>("rating");
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("label");
        QTest::newRow("with source")
            << 8.1 << u"TVmaze"_s << u"8.1 / 10 · TVmaze"_s << u"Puan 8.1 üzerinden 10"_s;
        QTest::newRow("rounded, no source")
            << 7.46 << QString() << u"7.5 / 10"_s << u"Puan 7.5 üzerinden 10"_s;
        QTest::newRow("whole") << 8.0 << QString() << u"8.0 / 10"_s << u"Puan 8.0 üzerinden 10"_s;
    }

    void ratingBadgeText()
    {
        QFETCH(double, rating);
        QFETCH(QString, source);
        QFETCH(QString, text);
        QFETCH(QString, label);
        test::ViewHarness view(QSize(300, 60));
        QVERIFY(view.load(u"RatingBadge"_s, { { u"rating"_s, rating }, { u"source"_s, source } }));
        QCOMPARE(view.text(u"rating-badge-text"_s), text);
        QCOMPARE(view.root->property("accessibleLabel").toString(), label);
    }

    void listControlsFollowTheCollections()
    {
        test::AppFixture fixture;
        UserCollections *collections = fixture.services->collections();
        const MediaContent favourite = test::film(u"Kayıp Şehir"_s);
        test::await(
            collections->toggle(favourite.id(), QString::fromUtf16(UserCollections::kFavorite)));
        QVERIFY(collections->isFavorite(favourite.id()));
        // The film is a favourite but not on the watchlist, yet the button below already reads
        // "Listemde": it stands for being in a list at all, not for the watchlist alone.
        QVERIFY(!collections->isInWatchlist(favourite.id()));

        test::ViewHarness view(QSize(400, 120));
        QVERIFY(view.load(u"CollectionActions"_s,
            { { u"item"_s, QVariant::fromValue(MediaItem(favourite)) },
                { u"collections"_s, QVariant::fromValue(collections) } }));
        const QString key = u"watchlist-"_s + favourite.id();
        QVERIFY(view.find(key));
        QCOMPARE(view.find(key)->property("text").toString(), u"Listemde"_s);

        // A second window on the same collections object, with no link to the first. It shows that
        // the badge follows the collections and not the button.
        test::ViewHarness star(QSize(100, 100));
        QVERIFY(star.load(u"ListStarBadge"_s,
            { { u"itemId"_s, favourite.id() },
                { u"collections"_s, QVariant::fromValue(collections) } }));
        QVERIFY(star.root->isVisible());

        // The first click takes the film out of the lists, including the favourite set above. The
        // next one adds it to the watchlist; the favourite is not what the button gives back.
        view.click(view.find(key));
        QTRY_VERIFY(!collections->isInList(favourite.id()));
        QTRY_COMPARE(view.find(key)->property("text").toString(), u"Listeme ekle"_s);
        QCOMPARE(view.find(key)->property("glyph").toString(), u"+"_s);
        QVERIFY(!star.root->isVisible());
        // A hidden badge must also give up its width, or it would leave a gap in a row.
        QCOMPARE(star.root->implicitWidth(), 0.0);

        view.click(view.find(key));
        QTRY_VERIFY(collections->isInWatchlist(favourite.id()));
        QTRY_VERIFY(star.root->isVisible());
    }

    void liveChannelsOfferNoListButton()
    {
        test::AppFixture fixture;
        test::ViewHarness view(QSize(400, 120));
        const MediaContent live = test::channel(u"Haber 24"_s);
        QVERIFY(view.load(u"CollectionActions"_s,
            { { u"item"_s, QVariant::fromValue(MediaItem(live)) },
                { u"collections"_s, QVariant::fromValue(fixture.services->collections()) } }));
        QVERIFY(!view.find(u"watchlist-"_s + live.id()));
        // With no button to offer, the control takes no width either.
        QCOMPARE(view.root->implicitWidth(), 0.0);
    }
};

// The views open real windows and use fonts, so this needs the full GUI application and not the
// guiless one.
QTEST_MAIN(ArtworkTest)
#include "artwork_test.moc"
