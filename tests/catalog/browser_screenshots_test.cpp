/*
 * Renders catalogue screens in a window and saves them as PNG files for people to look at; no
 * image is compared with a stored one. Each test builds a Screen, which draws artwork for the
 * fixture items, serves it from a local HTTP server and fills the app's catalogue. The test then
 * loads a view, waits until a named item exists, drives the browser state where needed and calls
 * save. The checks cover only that the views load, the awaited items appear and the files are
 * written.
 */
#include "browser_fixture.h"
#include "catalog/catalog_browser_state.h"
#include "catalog/library_catalog.h"
#include "catalog/user_collections.h"
// The playback fixtures name their item helpers like the catalogue's.
#define ItemFields PlaybackItemFields
// A header that multiview_fixtures.h is the first to include is renamed as well, so the
// catalogue's fixture has to stay above these macros. The #undef lines keep the new names from
// leaking into the headers below.
#define makeItem makePlaybackItem
#include "multiview/multiview_fixtures.h"
#undef makeItem
#undef ItemFields
#include "support/app_fixture.h"
#include "support/gl_driver_pin.h"
#include "support/http_test_server.h"
#include "support/view_harness.h"

#include <QBuffer>
#include <QDir>
#include <QFont>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QQmlComponent>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace vexa;

namespace {

// An upper limit, not a delay: waitFor returns as soon as the item is there.
constexpr int kSlowMs = 20000;

// A poster or logo in the manner of a provider's artwork: a colour field,
// a soft shape and the title set large.
QByteArray artwork(const QString &title, bool logo, int seed)
{
    const QSize size = logo ? QSize(320, 200) : QSize(300, 450);
    // The pixels of a new QImage are uninitialised. Both branches below therefore start by
    // painting the full area.
    QImage image(size, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // Steps of 47 degrees around the colour circle keep neighbours apart: seeds 1, 2 and 8 give
    // hues 47, 94 and 16. As 47 and 360 share no factor, a hue returns only after 360 seeds.
    const QColor base = QColor::fromHsv((seed * 47) % 360, 150, 120);
    if (logo) {
        image.fill(QColor(0xF4, 0xF4, 0xF6));
        painter.setBrush(base);
        painter.setPen(Qt::NoPen);
        painter.drawEllipse(QRect(20, 45, 110, 110));
        QFont font(u"DejaVu Sans"_s, 26, QFont::Black);
        painter.setFont(font);
        painter.setPen(base.darker(160));
        painter.drawText(QRect(140, 0, 170, 200), Qt::AlignVCenter | Qt::TextWordWrap, title);
    } else {
        QLinearGradient gradient(0, 0, 0, size.height());
        gradient.setColorAt(0, base.lighter(150));
        gradient.setColorAt(0.6, base);
        gradient.setColorAt(1, base.darker(300));
        painter.fillRect(image.rect(), gradient);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(255, 255, 255, 40));
        painter.drawEllipse(QPoint(size.width() * 2 / 3, size.height() / 3), 120, 120);
        painter.setBrush(QColor(0, 0, 0, 70));
        painter.drawEllipse(QPoint(size.width() / 4, size.height() / 2), 70, 70);
        QFont font(u"DejaVu Serif"_s, 30, QFont::Bold);
        painter.setFont(font);
        painter.setPen(Qt::white);
        painter.drawText(QRect(20, 250, size.width() - 40, 180),
            Qt::AlignHCenter | Qt::AlignBottom | Qt::TextWordWrap, title.toUpper());
    }
    // Painting is ended before the image is encoded.
    painter.end();
    QByteArray png;
    QBuffer buffer(&png);
    // The buffer writes straight into png, so the encoded bytes are there once save has run.
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

struct Screen
{
    explicit Screen(QSize size)
        : harness(size)
    {
        // The fixture appends names to this base. An item's address thus points at this server,
        // and its path is the key under which the picture is registered below.
        const QString base = server.url(u"/art"_s).toString();
        QList<MediaContent> items = vexa::test::browsingCatalogue(base);
        int seed = 0;
        for (MediaContent &item : items) {
            const QString path = QUrl(item.artworkUri()).path();
            const bool logo = item.isLive();
            server.reply(path, artwork(logo ? item.title() : item.metadata().title, logo, ++seed),
                200, { { "Content-Type", "image/png" } });
            // This film is the one narrowFilmsWithPreview opens, so it gets the text, year, genres
            // and cast that its preview can show.
            if (item.title() == u"Son Kale"_s) {
                MetadataUpdate update;
                update.overview
                    = u"Sınırdaki son karakolda kalan bir avuç asker, kuşatma altındaki "
                      u"kasabayı kurtarmak için zamana karşı yarışır."_s;
                update.releaseYear = 2023;
                update.genres = QStringList{ u"Action"_s, u"War"_s, u"Drama"_s };
                QList<MediaPerson> cast;
                const QStringList names{ u"Deniz Aksoy"_s, u"Mert Yılmaz"_s, u"Elif Kara"_s,
                    u"Can Tekin"_s, u"Selin Uçar"_s };
                for (int i = 0; i < names.size(); ++i) {
                    const QString portrait = u"/art/person%1.png"_s.arg(i);
                    // Portraits reuse the logo drawing with the first letter of the name. Their
                    // seeds start at 100, beyond the 40 used for the items.
                    server.reply(portrait, artwork(names[i].left(1), true, 100 + i * 3), 200,
                        { { "Content-Type", "image/png" } });
                    cast.append({ names[i], u"Oyuncu"_s, server.url(portrait).toString() });
                }
                update.cast = cast;
                // item is a reference into the list, so this replaces the entry that is put into
                // the catalogue below.
                item = item.withMetadata(update);
            }
        }
        // Runs after the loop, so the index is built from the items with their added metadata.
        vexa::test::fillCatalog(*fixture.services->catalog(), items);
    }

    QQuickItem *load(const QString &view, QVariantMap properties)
    {
        // The map was taken by value, so adding the app leaves the caller's properties as they
        // were.
        properties.insert(u"app"_s, QVariant::fromValue(fixture.app.get()));
        return harness.load(view, properties);
    }

    // The wide layout of the home: the sidebar beside a section's browser.
    QQuickItem *loadWide(int section, int kind, const QVariant &category)
    {
        QQmlComponent component(&harness.engine);
        // The frame exists only as text here. The address passed with it does not have to exist;
        // it serves as the base for relative names and appears in error messages.
        component.setData(R"(
import QtQuick
import Vexa
Item {
    id: frame
    required property VexaPlayerAppState app
    property int section
    property int kind
    property var category
    DesktopCatalogSidebar {
        id: sidebar
        app: frame.app
        height: frame.height
        section: frame.section
        category: frame.category
    }
    CatalogBrowser {
        objectName: "wide-browser"
        app: frame.app
        x: sidebar.width
        width: frame.width - sidebar.width
        height: frame.height
        kind: frame.kind
        desktop: true
        initialCategory: frame.category
    }
}
)",
            QUrl(u"qrc:/wide.qml"_s));
        // app is a required property, so it has to be given at creation; setting it afterwards
        // would be too late and creation would fail.
        QObject *created = component.createWithInitialProperties(
            { { u"app"_s, QVariant::fromValue(fixture.app.get()) }, { u"section"_s, section },
                { u"kind"_s, kind }, { u"category"_s, category } });
        // The frame is created without harness.load, so the root is stored in the harness by hand.
        // The cast gives null both when creation failed and when the root is not a visual item.
        harness.root = qobject_cast<QQuickItem *>(created);
        if (!harness.root) {
            qWarning("%s", qPrintable(component.errorString()));
            return nullptr;
        }
        // An item is drawn only inside a window's item tree, so the frame is hung under the
        // content item before the window is shown.
        harness.root->setParentItem(harness.window.contentItem());
        harness.root->setSize(harness.window.size());
        harness.window.show();
        // Null also stands for a window that was not exposed in time, so callers check one result
        // for both kinds of failure.
        return QTest::qWaitForWindowExposed(&harness.window) ? harness.root : nullptr;
    }

    CatalogBrowserState *browser(QQuickItem *view) const
    {
        // Reads the property from the view itself, so this works for a CatalogBrowser made by
        // load. The frame from loadWide has no such property and would give null.
        return view->property("browserState").value<CatalogBrowserState *>();
    }

    QQuickItem *waitFor(const QString &key)
    {
        // The condition stores the item it finds, so no second search is needed. After the time
        // limit the result is null and the caller's QVERIFY fails.
        QQuickItem *found = nullptr;
        const bool shown
            = QTest::qWaitFor([&] { return (found = harness.find(key)) != nullptr; }, kSlowMs);
        return shown ? found : nullptr;
    }

    // Waits until the artwork has arrived, then saves the window.
    void save(const QString &name)
    {
        // qWait keeps the event loop running, so replies are received and frames drawn during the
        // pause. A plain sleep would hold them up.
        QTest::qWait(1500);
        const QImage image = harness.window.grabWindow();
        // A failed check leaves save but not the calling test. The failure is still recorded for
        // that test.
        QVERIFY(!image.isNull());
        // mkpath also succeeds when the directory already exists, so repeated runs are fine.
        QVERIFY(QDir().mkpath(QStringLiteral(VEXA_SCREENSHOT_DIR)));
        QVERIFY(image.save(
            QDir(QStringLiteral(VEXA_SCREENSHOT_DIR)).filePath(u"catalog-"_s + name + u".png"_s)));
    }

    // Members are destroyed in reverse order: first the window with its views, then the app state
    // they use, then the server.
    vexa::test::HttpTestServer server;
    vexa::test::AppFixture fixture;
    vexa::test::ViewHarness harness;
};

} // namespace

// Saves what a viewer sees of the catalogue screens, in a real window with
// artwork from a loopback server.
class BrowserScreenshotsTest : public QObject
{
    Q_OBJECT

    // Live previews play scripted engines: the fixture's addresses are not
    // on loopback.
    test::EngineMaker m_engines;

private Q_SLOTS:
    void initTestCase() { setDefaultSurfaceEngineFactory(m_engines.factory()); }
    void cleanupTestCase()
    {
        // Taken out again before m_engines, which supplied the factory, is destroyed along with
        // the test object.
        setDefaultSurfaceEngineFactory({});
        vexa::test::pinLoadedGlDrivers();
    }

    void narrowFilmsWithPreview()
    {
        Screen screen(QSize(820, 1000));
        QQuickItem *view = screen.load(u"CatalogBrowser"_s, { { u"kind"_s, 1 } });
        QVERIFY(view);
        QVERIFY(screen.waitFor(u"folder-Aksiyon"_s));
        screen.save(u"browser-narrow"_s);
        CatalogBrowserState *state = screen.browser(view);
        // The title occurs once in the catalogue, so the loops make a single tap, which opens the
        // preview. A second tap on the same film would open its details instead.
        for (int shelf = 0; shelf < state->shelves()->count(); ++shelf) {
            const CatalogTileModel *tiles = state->shelves()->shelves().at(shelf).tiles;
            for (int row = 0; row < tiles->count(); ++row) {
                if (tiles->titleAt(row) == u"Son Kale"_s)
                    state->activateShelfTile(shelf, row);
            }
        }
        QVERIFY(screen.waitFor(u"catalog-vod-preview-surface"_s));
        screen.save(u"browser-narrow-preview"_s);
    }

    void compactPreview()
    {
        Screen screen(QSize(600, 1000));
        QQuickItem *view = screen.load(u"CatalogBrowser"_s, { { u"kind"_s, 2 } });
        QVERIFY(view);
        QVERIFY(screen.waitFor(u"folder-Dram"_s));
        CatalogBrowserState *state = screen.browser(view);
        // Shelf 1 of the series is Dram, after Aksiyon Dizileri, and its first tile is Kara Sevda.
        state->activateShelfTile(1, 0);
        QVERIFY(screen.waitFor(u"compact-preview-play"_s));
        screen.save(u"browser-compact-preview"_s);
    }

    void wideWithSidebar()
    {
        Screen screen(QSize(1600, 1000));
        // The sidebar and the browser number their areas differently: section 3 goes with kind 1
        // for films, and section 1 with kind 0 for live channels. The two values have to be
        // changed together.
        QVERIFY(screen.loadWide(3, 1, QVariant()));
        QVERIFY(screen.waitFor(u"desktop-categories-movie"_s));
        screen.save(u"browser-wide"_s);
    }

    void wideLiveWithSidebar()
    {
        Screen screen(QSize(1600, 1000));
        QVERIFY(screen.loadWide(1, 0, u"Ulusal"_s));
        QVERIFY(screen.waitFor(u"desktop-categories-live"_s));
        screen.save(u"browser-wide-live"_s);
    }

    void seriesFolder()
    {
        Screen screen(QSize(1100, 900));
        QVERIFY(screen.load(
            u"CatalogBrowser"_s, { { u"kind"_s, 2 }, { u"initialCategory"_s, u"Dram"_s } }));
        // A series category opens as folders, one for each production, so the awaited item carries
        // the production's name and not the category's.
        QVERIFY(screen.waitFor(u"folder-Kara Sevda"_s));
        screen.save(u"browser-folder"_s);
    }

    void groupedSearch()
    {
        Screen screen(QSize(1000, 900));
        QQuickItem *view = screen.load(u"CatalogBrowser"_s, { { u"kind"_s, 1 } });
        QVERIFY(view);
        // A voice result is applied at once, while typed text would first wait for a pause.
        screen.browser(view)->voiceResult(u"son"_s);
        QVERIFY(screen.waitFor(u"catalog-results"_s));
        screen.save(u"browser-search"_s);
    }

    void layoutEditor()
    {
        Screen screen(QSize(850, 660));
        QVERIFY(screen.load(u"DesktopCategoryLayoutEditor"_s, { { u"onlyKind"_s, -1 } }));
        QVERIFY(screen.waitFor(u"desktop-layout-list-0"_s));
        screen.harness.click(screen.waitFor(u"desktop-layout-eye-movie|Belgesel"_s));
        screen.save(u"layout-editor"_s);
    }
};

QTEST_MAIN(BrowserScreenshotsTest)
#include "browser_screenshots_test.moc"
