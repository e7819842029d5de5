/*
 * Drives the catalogue's QML views in a window with clicks, keys and typed text, then checks the
 * shown text, the handler calls and what reached the browser state or the user's collections. A
 * test builds its own Screen, which fills the catalogue before a view is loaded, so counts and ids
 * are known from the start. Handlers given to the view write into one log, where their order can
 * be compared. Items are found by key and usually waited for, because bindings, timers and
 * delegates settle over several turns of the event loop. Playback engines are swapped for the
 * whole run before the first test.
 */
#include "browser_fixture.h"
#include "catalog/catalog_browser_state.h"
#include "catalog/catalog_loading_progress_state.h"
#include "catalog/library_catalog.h"
#include "catalog/user_collections.h"
#include "method_codec.h"
#include "sources/voice_search.h"
// The playback fixtures name their item helpers like the catalogue's.
#define ItemFields PlaybackItemFields
// Both names are redefined just while the multiview header is read. The catalogue's own helpers
// are included above the defines and so keep their names, and the undefs stop the renaming from
// reaching the code below.
#define makeItem makePlaybackItem
#include "multiview/multiview_fixtures.h"
#undef makeItem
#undef ItemFields
#include "support/app_fixture.h"
#include "support/view_harness.h"

#include <QJSValue>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace vexa;

namespace {

// Loaded build machines render slowly under the sanitizers.
constexpr int kSlowMs = 20000;

// Collects the calls of the callbacks handed to a view.
class Calls : public QObject
{
    Q_OBJECT

public:
    // Invokable because the JS closures made by Screen::handler call it by name. The QVariant
    // parameter lets a title, a number or a JS null through the same log.
    Q_INVOKABLE void record(const QString &name, const QVariant &value)
    {
        // The two lists grow together, so the value at an index belongs to the name at that index.
        names.append(name);
        values.append(value);
    }

    QStringList names;
    QVariantList values;
};

// The host's dictation: listens until the test lets it speak, then gives
// the final text.
struct ScriptedDictation
{
    // Method names in the order the host received them, kept so that a test can check that a call
    // such as start was made.
    QStringList calls;
    // While this is empty a poll is answered with an empty event list. Once set it is not cleared,
    // so further polls repeat the same final event.
    QString spoken;

    // The returned function keeps a pointer to this object, so the dictation must outlive the app
    // that uses it. A test gets that by declaring it before its Screen.
    HostChannel::Sender sender()
    {
        return [this](const std::string &, std::vector<std::uint8_t> bytes,
                   HostChannel::ReplyCallback reply) {
            const channel::MethodCall call = channel::decodeMethodCall(bytes);
            calls.append(QString::fromStdString(call.method));
            // Methods other than poll get a plain success, which is enough for the caller to carry
            // on.
            channel::MethodReply answer = channel::MethodReply::success();
            if (call.method == "poll") {
                channel::List events;
                if (!spoken.isEmpty()) {
                    events.push_back(
                        channel::Map{ { "state", "final" }, { "text", spoken.toStdString() } });
                }
                answer = channel::MethodReply::success(events);
            }
            // The answer arrives from the event loop a millisecond later, not from inside the send
            // call, so callers meet the asynchronous order of a real host. The reply and the
            // answer are captured by value because the locals are gone by then.
            QTimer::singleShot(1,
                [reply = std::move(reply), answer] { reply(channel::encodeMethodReply(answer)); });
        };
    }
};

struct Screen
{
    // The defaults give a desktop-sized window and no artwork base. A test passes artBase when it
    // needs picture addresses, and options when the app needs something like a scripted host.
    explicit Screen(QSize size = QSize(1280, 800), const QString &artBase = {},
        vexa::test::AppFixture::Options options = {})
        : fixture(std::move(options))
        , harness(size)
    {
        vexa::test::fillCatalog(
            *fixture.services->catalog(), vexa::test::browsingCatalogue(artBase));
        recorder = harness.engine.newQObject(&calls);
        // The log is a plain member without a QObject parent, which the engine would otherwise
        // take as its own and could delete during garbage collection.
        QQmlEngine::setObjectOwnership(&calls, QQmlEngine::CppOwnership);
    }

    // A JS callback that records its argument under name.
    QVariant handler(const QString &name, const QString &argument = u"value"_s)
    {
        // The outer function is called at once to bind the recorder and the name; the inner one is
        // what the view gets. The argument is JS source pasted into its body: "details" with
        // "value.title" gives function(value) { r.record("details", value.title) }. Such a
        // property expression throws if the view passes null or nothing, while the default "value"
        // records either.
        QJSValue make = harness.engine.evaluate(
            u"(function(r, n) { return function(value) { r.record(n, %1) } })"_s.arg(argument));
        return QVariant::fromValue(make.call({ recorder, QJSValue(name) }));
    }

    // Returns the view's root item, or null if the QML does not compile. The app is inserted last,
    // so it replaces an "app" entry in the caller's properties.
    QQuickItem *load(const QString &view, QVariantMap properties)
    {
        properties.insert(u"app"_s, QVariant::fromValue(fixture.app.get()));
        {
            // Compiles the view once just to get at its errors: they are printed and the test
            // fails on the null result. The inner block ends the probe before the harness loads
            // the same file.
            QQmlComponent probe(&harness.engine, QUrl(u"qrc:/qt/qml/Vexa/"_s + view + u".qml"_s));
            if (probe.isError()) {
                qWarning("%s", qPrintable(probe.errorString()));
                return nullptr;
            }
        }
        return harness.load(view, properties);
    }

    // Null unless the loaded root has a browserState property of this type, so it is meant for use
    // after CatalogBrowser was loaded.
    CatalogBrowserState *browser() const
    {
        return harness.root->property("browserState").value<CatalogBrowserState *>();
    }

    // Looks the key up again until it appears, and gives null after kSlowMs. The item belongs to
    // the view, which may drop it when its model or layout changes, so look it up again after such
    // a step.
    QQuickItem *waitFor(const QString &key)
    {
        QQuickItem *found = nullptr;
        const bool shown
            = QTest::qWaitFor([&] { return (found = harness.find(key)) != nullptr; }, kSlowMs);
        return shown ? found : nullptr;
    }

    // Sends key clicks to the window, which passes them to the focused item, so focus the field
    // first. Letters outside Latin-1, such as ş, turn into a null character; use plain letters.
    void type(const QString &text)
    {
        for (const QChar c : text)
            QTest::keyClick(&harness.window, c.toLatin1());
    }

    // Gives the first item with exactly this title. An unknown title gives an empty id, which
    // leaves a bare prefix in a key such as "entry-" built from it.
    QString idOf(const QString &title) const
    {
        for (const MediaContent &item : fixture.services->catalog()->items()) {
            if (item.title() == title)
                return item.id();
        }
        return {};
    }

    // Members are destroyed from the bottom up: the recorder and the log go first, then the window
    // with its engine, and the app's services last. Views therefore never outlast the services
    // they are bound to.
    vexa::test::AppFixture fixture;
    vexa::test::ViewHarness harness;
    Calls calls;
    QJSValue recorder;
};

} // namespace

// The test functions share nothing but the engine maker. A fresh Screen in each of them keeps a
// hidden category or a watchlist entry from one test out of the next.
class BrowserViewsTest : public QObject
{
    Q_OBJECT

    // The item with that key inside item, shown or not.
    static QQuickItem *findChild(QQuickItem *item, const QString &key)
    {
        // Null is accepted, so a cell that has gone leads to a failed check instead of a crash.
        if (!item)
            return nullptr;
        if (item->objectName() == key)
            return item;
        // Walks the visual tree depth first and returns the first match. Delegates hang under a
        // view through their parent item, which need not be their QObject parent.
        const auto children = item->childItems();
        for (QQuickItem *child : children) {
            if (QQuickItem *found = findChild(child, key))
                return found;
        }
        return nullptr;
    }
    // Live previews play scripted engines: the fixture's addresses are not
    // on loopback.
    test::EngineMaker m_engines;

private Q_SLOTS:
    // Set before any view exists, so that the first live preview already gets a scripted engine.
    // The cleanup empties it again while m_engines is still alive.
    void initTestCase() { setDefaultSurfaceEngineFactory(m_engines.factory()); }
    void cleanupTestCase() { setDefaultSurfaceEngineFactory({}); }

    // Follows a film from the section into a category, through its preview to the details, and
    // back up. The first tap on a tile opens the preview; a second tap on the same tile asks for
    // the details.
    void filmSectionTapsAndBack()
    {
        Screen screen(QSize(800, 1000));
        QVERIFY(screen.load(u"CatalogBrowser"_s,
            { { u"kind"_s, 1 },
                { u"detailsHandler"_s, screen.handler(u"details"_s, u"value.title"_s) },
                { u"categoryChangedHandler"_s, screen.handler(u"category"_s) } }));
        QVERIFY(screen.waitFor(u"catalog-scroll"_s));
        QCOMPARE(screen.harness.text(u"catalog-count"_s), u"4 kategori • 16 içerik"_s);

        QQuickItem *seeAll = screen.waitFor(u"folder-Aksiyon"_s);
        QVERIFY(seeAll);
        screen.harness.click(seeAll);
        QTRY_COMPARE(screen.harness.text(u"catalog-title"_s), u"Aksiyon"_s);
        // Comparing the whole log shows that opening the category was reported once and that
        // nothing else was called.
        QCOMPARE(screen.calls.names, QStringList{ u"category"_s });
        // The view refuses to be popped while a category is open, because going back must first
        // close that category. At the top level, checked at the end, it no longer does.
        QVERIFY(screen.harness.root->property("refusesPop").toBool());

        const QString key = u"entry-"_s + screen.idOf(u"Son Kale"_s);
        QQuickItem *tile = screen.waitFor(key);
        QVERIFY(tile);
        screen.harness.click(tile);
        QVERIFY(screen.waitFor(u"catalog-vod-preview-surface"_s));
        // The 800 px window gets the compact height and the wide banner.
        QCOMPARE(screen.harness.find(u"catalog-vod-header"_s)->height(), 350.0);
        QVERIFY(screen.waitFor(u"catalog-featured-"_s + screen.idOf(u"Son Kale"_s)));
        screen.harness.click(screen.waitFor(key));
        QTRY_COMPARE(screen.calls.names.last(), u"details"_s);
        QCOMPARE(screen.calls.values.last().toString(), u"Son Kale"_s);
        QTRY_VERIFY(!screen.harness.find(u"catalog-vod-preview-surface"_s));

        // Escape goes up one level, then is left to the page.
        screen.harness.root->forceActiveFocus();
        // The key goes to whatever has the active focus, hence the forced focus on the root just
        // before.
        screen.harness.press(Qt::Key_Escape);
        QTRY_COMPARE(screen.harness.text(u"catalog-title"_s), u"Filmler"_s);
        QCOMPARE(screen.calls.names.last(), u"category"_s);
        // Leaving a category calls the same handler as entering one, with null in place of the
        // name.
        QVERIFY(screen.calls.values.last().isNull());
        QVERIFY(!screen.harness.root->property("refusesPop").toBool());
    }

    // The sort menu is made on its first press; its choice reaches the state.
    void ratingSortMenuChoosesTheOrder()
    {
        Screen screen(QSize(800, 1000));
        QVERIFY(screen.load(u"CatalogBrowser"_s, { { u"kind"_s, 1 } }));
        QVERIFY(screen.waitFor(u"catalog-scroll"_s));
        // Uses find and not waitFor, since waiting for a key that should be absent would spend the
        // full 20 seconds.
        QVERIFY(!screen.harness.find(u"rating-sort-1"_s));

        screen.harness.click(screen.waitFor(u"rating-sort"_s));
        QQuickItem *highest = screen.waitFor(u"rating-sort-1"_s);
        QVERIFY(highest);
        screen.harness.click(highest);
        QTRY_COMPARE(screen.browser()->ratingSort(), 1);

        // Choosing 0 after 1 also shows that the menu opens a second time, when it has already
        // been made.
        screen.harness.click(screen.waitFor(u"rating-sort"_s));
        QQuickItem *plain = screen.waitFor(u"rating-sort-0"_s);
        QVERIFY(plain);
        screen.harness.click(plain);
        QTRY_COMPARE(screen.browser()->ratingSort(), 0);
    }

    void searchFieldAppliesAfterTyping()
    {
        Screen screen(QSize(1280, 800));
        QVERIFY(screen.load(u"CatalogBrowser"_s, { { u"kind"_s, 1 }, { u"desktop"_s, true } }));
        QQuickItem *field = screen.waitFor(u"catalog-search"_s);
        QVERIFY(field);
        QCOMPARE(field->property("placeholderText").toString(), u"Film ara"_s);
        // The grid keeps the delegate of a row that stays and re-binds it.
        QQuickItem *grid = screen.waitFor(u"catalog-scroll"_s);
        QVERIFY(grid);
        // Calls the grid's itemAtIndex by name. The result is null when the row has no delegate,
        // and the QPointer turns null if the delegate is destroyed later, so an old cell can be
        // compared without a dangling pointer.
        const auto cellAt = [grid](int row) {
            QQuickItem *cell = nullptr;
            QMetaObject::invokeMethod(
                grid, "itemAtIndex", Q_RETURN_ARG(QQuickItem *, cell), Q_ARG(int, row));
            return QPointer<QQuickItem>(cell);
        };
        QTRY_VERIFY(cellAt(0));
        const QPointer<QQuickItem> firstCell = cellAt(0);

        screen.harness.click(field);
        screen.type(u"mektup"_s);
        // Nothing is pressed after the text: the field applies it by itself after a moment, so the
        // result has to be waited for.
        QTRY_COMPARE(screen.harness.text(u"catalog-results"_s), u"1 sonuç"_s);
        QVERIFY(screen.waitFor(u"location-"_s + screen.idOf(u"Son Mektup"_s)));
        // The same cell object still sits in row 0, and the next check finds the new film's tile
        // inside it. Together they show that the row was re-bound and not rebuilt.
        QCOMPARE(cellAt(0), firstCell);
        QVERIFY(findChild(firstCell, u"entry-"_s + screen.idOf(u"Son Mektup"_s)));

        screen.harness.click(screen.waitFor(u"catalog-search-clear"_s));
        QTRY_COMPARE(screen.harness.text(u"catalog-results"_s), u"16 sonuç"_s);
        QVERIFY(field->property("text").toString().isEmpty());

        screen.harness.click(field);
        screen.type(u"zzqx"_s);
        // Return applies the text at once, which is why the following checks compare without
        // waiting. A retrying check here would also pass if only the delay had applied it.
        screen.harness.press(Qt::Key_Return);
        QCOMPARE(screen.harness.text(u"catalog-results"_s), u"0 sonuç"_s);
        QCOMPARE(screen.harness.text(u"catalog-empty"_s),
            u"Eşleşme bulunamadı. Aramayı temizleyebilir veya genel aramayı kullanabilirsin."_s);
    }

    void gridGeometryFollowsTheWidth_data()
    {
        // The column types must match the values streamed into the rows exactly, so a whole tile
        // width is written 48.0 and not 48.
        QTest::addColumn<int>("width");
        QTest::addColumn<qreal>("tile");
        QTest::newRow("1000") << 1000 << 185.6;
        QTest::newRow("1920") << 1920 << 228.0;
        QTest::newRow("very narrow") << 120 << 48.0;
    }

    void gridGeometryFollowsTheWidth()
    {
        QFETCH(int, width);
        Screen screen(QSize(width, 800));
        QVERIFY(screen.load(u"CatalogBrowser"_s, { { u"kind"_s, 1 }, { u"desktop"_s, true } }));
        QQuickItem *tile = screen.waitFor(u"entry-"_s + screen.idOf(u"Kara Şimşek"_s));
        QVERIFY(tile);
        // Compares with the row's "tile" column. Floating-point comparison in Qt Test is fuzzy, so
        // 185.6 need not match to the last bit.
        QTEST(tile->width(), "tile");
    }

    void liveHeaderPlaysTheChannel()
    {
        Screen screen(QSize(1280, 1400));
        QVERIFY(screen.load(u"CatalogBrowser"_s,
            { { u"kind"_s, 0 }, { u"playHandler"_s, screen.handler(u"play"_s, u"value.title"_s) },
                { u"multiLiveHandler"_s, screen.handler(u"multi"_s, u"value.title"_s) } }));
        // The first channel is previewed without a tap, which is what makes the later tap on TRT 1
        // count as a second one.
        QVERIFY(screen.waitFor(u"live-preview-"_s + screen.idOf(u"TRT 1"_s)));
        QCOMPARE(screen.harness.find(u"catalog-live-header"_s)->height(), 430.0);
        screen.harness.click(screen.waitFor(u"live-preview-multi"_s));
        screen.harness.click(screen.waitFor(u"live-preview-play"_s));
        QTRY_COMPARE(screen.calls.names, (QStringList{ u"multi"_s, u"play"_s }));
        QCOMPARE(screen.calls.values.last().toString(), u"TRT 1"_s);

        // The first tap on the previewed channel plays it.
        screen.harness.click(screen.waitFor(u"shelf-entry-"_s + screen.idOf(u"TRT 1"_s)));
        // The two buttons left two entries, so the tap on the channel makes the third.
        QTRY_COMPARE(screen.calls.names.size(), 3);
        QCOMPARE(screen.calls.values.last().toString(), u"TRT 1"_s);
        screen.harness.click(screen.waitFor(u"shelf-entry-"_s + screen.idOf(u"Kanal D"_s)));
        QVERIFY(screen.waitFor(u"live-preview-"_s + screen.idOf(u"Kanal D"_s)));
        // A tap on another channel moves the preview to it and plays nothing. The log is checked
        // after the new preview is up, when the tap has surely been handled.
        QCOMPARE(screen.calls.names.size(), 3);
    }

    // With onlyKind 2 the editor opens on list 3, whose keys start with "series|". Changes are
    // made with the row buttons and read back from the collections after saving.
    void layoutEditorSavesByKeyboardAndPointer()
    {
        Screen screen(QSize(850, 660));
        QVERIFY(screen.load(u"DesktopCategoryLayoutEditor"_s,
            { { u"onlyKind"_s, 2 }, { u"closeHandler"_s, screen.handler(u"close"_s) } }));
        QVERIFY(screen.waitFor(u"desktop-layout-list-3"_s));
        QQuickItem *up = screen.waitFor(u"desktop-layout-up-series|Dram"_s);
        QVERIFY(up);
        // Dram is the first row and cannot go up; Aksiyon Dizileri is the last and cannot go down.
        // Moving Dram down must then place it behind Aksiyon Dizileri in the saved order.
        QVERIFY(!up->isEnabled());
        QVERIFY(!screen.waitFor(u"desktop-layout-down-series|Aksiyon Dizileri"_s)->isEnabled());
        screen.harness.click(screen.waitFor(u"desktop-layout-down-series|Dram"_s));
        screen.harness.click(screen.waitFor(u"desktop-layout-eye-series|Dram"_s));
        screen.harness.click(screen.waitFor(u"desktop-layout-save"_s));
        // The notice is the sign that saving has finished; reading the collections before it could
        // still show the old values.
        QTRY_COMPARE(screen.harness.text(u"catalog-notice"_s),
            u"Kategori sırası ve görünürlüğü kaydedildi."_s);
        UserCollections *collections = screen.fixture.services->collections();
        QCOMPARE(collections->hiddenHomeShelves(), QStringList{ u"series|Dram"_s });
        QVERIFY(collections->homeShelfOrder().indexOf(u"series|Dram"_s)
            > collections->homeShelfOrder().indexOf(u"series|Aksiyon Dizileri"_s));

        // The editor stays usable after a save: another tab can be opened, and cancel then calls
        // the close handler.
        screen.harness.click(screen.waitFor(u"desktop-layout-tab-0"_s));
        QVERIFY(screen.waitFor(u"desktop-layout-list-0"_s));
        screen.harness.click(screen.waitFor(u"desktop-layout-cancel"_s));
        QTRY_COMPARE(screen.calls.names, QStringList{ u"close"_s });
    }

    void sidebarChoosesSectionsAndCategories()
    {
        Screen screen(QSize(400, 800));
        QVERIFY(screen.load(u"DesktopCatalogSidebar"_s,
            { { u"section"_s, 3 }, { u"category"_s, u"Komedi"_s },
                { u"sectionHandler"_s, screen.handler(u"section"_s) },
                { u"categoryHandler"_s, screen.handler(u"category"_s) } }));
        QVERIFY(screen.waitFor(u"desktop-categories-movie"_s));
        screen.harness.click(screen.waitFor(u"desktop-category-Aksiyon"_s));
        screen.harness.click(screen.waitFor(u"desktop-category-all"_s));
        screen.harness.click(screen.waitFor(u"desktop-section-1"_s));
        // The whole log is compared because both handlers write to it: two category choices, then
        // one section.
        QTRY_COMPARE(
            screen.calls.names, (QStringList{ u"category"_s, u"category"_s, u"section"_s }));
        QCOMPARE(screen.calls.values.at(0).toString(), u"Aksiyon"_s);
        // The "all" row reports null, which tells "no category" apart from a category name.
        QVERIFY(screen.calls.values.at(1).isNull());
        QCOMPARE(screen.calls.values.at(2).toInt(), 1);

        screen.harness.click(screen.waitFor(u"desktop-sidebar-eye-movie|Belgesel"_s));
        // Hiding a category with its eye button takes its row out of the sidebar, so the check
        // waits for the item to be gone.
        QTRY_VERIFY(!screen.harness.find(u"desktop-category-Belgesel"_s));
    }

    void gridTilesCarryTheSharedArtworkAndListControls()
    {
        // Nobody listens on port 9: the pictures fail and show the fallback.
        Screen screen(QSize(1280, 800), u"http://127.0.0.1:9/art"_s);
        QVERIFY(screen.load(u"CatalogBrowser"_s,
            { { u"kind"_s, 1 }, { u"desktop"_s, true },
                { u"detailsHandler"_s, screen.handler(u"details"_s, u"value.title"_s) } }));
        const QString id = screen.idOf(u"Son Kale"_s);
        QQuickItem *tile = screen.waitFor(u"entry-"_s + id);
        QVERIFY(tile);
        const QUrl picture(findChild(tile, u"artwork-image"_s)->property("source").toUrl());
        QCOMPARE(picture.scheme(), u"image"_s);
        QCOMPARE(picture.host(), u"vexa-artwork"_s);
        QTRY_VERIFY(findChild(tile, u"artwork-fallback-icon"_s));

        // The bar stays clear of the poster until the pointer rests on it.
        QVERIFY(!findChild(tile, u"details-"_s + id));
        // Rests the pointer at mid-width, 20 px below the tile's top edge. The tile's own
        // coordinates are mapped to the scene because the mouse event is given in window
        // coordinates.
        QTest::mouseMove(
            &screen.harness.window, tile->mapToScene(QPointF(tile->width() / 2, 20)).toPoint());
        QTRY_VERIFY(findChild(tile, u"details-"_s + id));
        QQuickItem *details = findChild(tile, u"details-"_s + id);
        // The button exists before it accepts presses; a click sent too early would be lost.
        QTRY_VERIFY(details->isEnabled());

        QQuickItem *star = findChild(tile, u"list-star-"_s + id);
        // The star is in the tree from the start with width 0 and grows to 26 once the film is in
        // the list, so its width is tested and not its presence.
        QVERIFY(star && star->width() == 0);
        screen.harness.click(screen.waitFor(u"watchlist-"_s + id));
        QTRY_VERIFY(screen.fixture.services->collections()->isInList(id));
        QTRY_COMPARE(star->width(), 26.0);

        screen.harness.click(details);
        QTRY_COMPARE(screen.calls.names, QStringList{ u"details"_s });
        QCOMPARE(screen.calls.values.last().toString(), u"Son Kale"_s);
        // The press on the bar is not also a tap on the tile.
        QTest::qWait(100);
        QVERIFY(!screen.harness.find(u"catalog-vod-preview-surface"_s));
        QVERIFY(screen.browser()->selectedVodId().isEmpty());
    }

    // As in the program, the grid's tiles are made between frames: a cell
    // that has the focus before its tile exists hands it over once made.
    void tilesMadeBetweenFramesTakeTheFocus()
    {
        Screen screen(QSize(1280, 800));
        // Must come before load, so that the first tiles are made between frames too.
        screen.harness.incubateBetweenFrames();
        QVERIFY(screen.load(u"CatalogBrowser"_s,
            { { u"kind"_s, 1 }, { u"desktop"_s, true },
                { u"prefetchHandler"_s, screen.handler(u"prefetch"_s, u"value.title"_s) } }));
        QQuickItem *grid = screen.waitFor(u"catalog-scroll"_s);
        QVERIFY(grid);
        grid->forceActiveFocus();

        // Climbs from the focused item to the tile around it and reads its title. It is empty
        // while the focus is on a cell that has no tile yet, which is why callers retry.
        const auto focusedTitle = [&screen] {
            for (QQuickItem *item = screen.harness.focused(); item; item = item->parentItem()) {
                if (item->objectName().startsWith(u"entry-"_s))
                    return item->property("title").toString();
            }
            return QString();
        };
        QTRY_VERIFY(!focusedTitle().isEmpty());

        const QString first = focusedTitle();
        screen.harness.press(Qt::Key_Right);
        // Both parts are needed: in the moment when the next cell has the focus but no tile, the
        // title is empty and already differs from the first one.
        QTRY_VERIFY(!focusedTitle().isEmpty() && focusedTitle() != first);
        // The focused tile's item is fetched ahead of its preview.
        QTRY_COMPARE(screen.calls.values.last().toString(), focusedTitle());
    }

    void voiceSearchRunsTheSpokenQuery()
    {
        // Declared before the Screen so that it is destroyed after the app, which holds a sender
        // pointing to it.
        ScriptedDictation host;
        Screen screen(QSize(1280, 800), {}, { .hostSender = host.sender() });
        QVERIFY(screen.load(u"CatalogBrowser"_s, { { u"kind"_s, 1 }, { u"desktop"_s, true } }));
        QQuickItem *voice = screen.waitFor(u"catalog-voice-search"_s);
        QVERIFY(voice);
        // In the search field, before the clear and apply buttons.
        QQuickItem *clear = screen.waitFor(u"catalog-search-clear"_s);
        QCOMPARE(voice->parentItem(), clear->parentItem());
        // The x positions can be compared because the check above proves that both buttons have
        // the same parent.
        QVERIFY(voice->x() < clear->x());

        screen.harness.click(voice);
        QTRY_VERIFY(VoiceSearchActivity::instance()->active());
        // Spoken only once listening has begun. The blanks around the word must be gone in the
        // search field, which is checked to hold exactly "mektup".
        host.spoken = u" mektup "_s;
        QTRY_COMPARE(screen.harness.text(u"catalog-results"_s), u"1 sonuç"_s);
        QCOMPARE(
            screen.harness.find(u"catalog-search"_s)->property("text").toString(), u"mektup"_s);
        // The final text ends the dictation without another press.
        QTRY_VERIFY(!VoiceSearchActivity::instance()->active());
        QVERIFY(host.calls.contains(u"start"_s));
    }

    void loadingViewShowsTheProgress()
    {
        Screen screen(QSize(800, 600));
        CatalogLoadProgress progress{ .live = 120, .movies = 300, .series = 0, .total = 1000 };
        QVERIFY(screen.load(u"VexaLoading"_s,
            { { u"message"_s, u"Kütüphane okunuyor"_s },
                { u"progress"_s, QVariant::fromValue(CatalogLoadSnapshot(progress)) } }));
        // The count adds up the three kinds: 120 + 300 + 0 = 420 of 1000, so the bar below stands
        // at 0.42.
        QTRY_COMPARE(screen.harness.text(u"catalog-loading-count"_s), u"420 / 1000"_s);
        QCOMPARE(screen.harness.find(u"catalog-loading-bar"_s)->property("value").toReal(), 0.42);
        QCOMPARE(screen.harness.text(u"catalog-loading-status"_s), u"Kayıtlı liste okunuyor…"_s);
        QCOMPARE(screen.harness.text(u"catalog-loading-movies"_s), u"300"_s);
    }
};

// Supplies main() with the application object that windows need. The moc include after it is
// required because Calls and BrowserViewsTest declare Q_OBJECT in a source file and not in a
// header.
QTEST_MAIN(BrowserViewsTest)
#include "browser_views_test.moc"
