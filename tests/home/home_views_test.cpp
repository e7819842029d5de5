/*
 * Loads the real HomeScreen view on top of a HomeHarness library and drives it as a user would,
 * with keys and clicks sent to the window. Elements are found by object name, and checks go to
 * their properties or to the state behind the page. The app object is passed in as a property when
 * the view loads, so the library has to be stored before that. Since pages and cards appear some
 * time after loading, a test waits for the element it needs before acting on it.
 */
#include "catalog/catalog_browser_state.h"
#include "home_fixture.h"
#include "multiview/multiview_fixtures.h"
#include "shell/app_language.h"
#include "support/view_harness.h"

#include <QPointer>
#include <QSet>

#include <functional>

using namespace Qt::Literals::StringLiterals;
using namespace vexa;

// Loaded build machines render slowly under the sanitizers.
constexpr int kSlowMs = 60000;

namespace {

// Keys go to the window and so reach whatever has focus; the caller has to focus the field first.
// Characters outside Latin-1 would turn into a null key, so only plain text is suitable.
void typeText(test::ViewHarness &view, const QString &text)
{
    for (const QChar c : text)
        QTest::keyClick(&view.window, c.toLatin1());
}

// The number makes the address, so it has to differ for each item in one catalogue; the title has
// no part in it.
MediaContent item(const QString &title, const QString &group, bool live, int n)
{
    MediaFromUriOptions options;
    options.title = title;
    options.group = group;
    options.live = live;
    options.playlistEntry = true;
    return mediaFromUri(u"http://127.0.0.1:9/v/"_s + QString::number(n), options);
}

// Three channels, eight action films and four dramas, fifteen items with addresses numbered from
// 1. The tests rely on these counts: a search for "dram" has to find four.
QList<MediaContent> smallCatalogue()
{
    QList<MediaContent> items;
    int n = 0;
    for (const QString &name : { u"TRT 1"_s, u"Show TV"_s, u"Kanal D"_s })
        items.append(item(name, u"TR | Ulusal"_s, true, ++n));
    for (int i = 0; i < 8; ++i)
        items.append(item(u"Film %1"_s.arg(i), u"Filmler | Aksiyon"_s, false, ++n));
    for (int i = 0; i < 4; ++i)
        items.append(item(u"Dram %1"_s.arg(i), u"Filmler | Dram"_s, false, ++n));
    return items;
}

} // namespace

// The engine maker is a member so that it lives from initTestCase to cleanupTestCase, the span in
// which its factory is installed as the default.
class HomeViewsTest : public QObject
{
    Q_OBJECT

    // The header's live preview plays scripted engines.
    test::EngineMaker m_engines;

private Q_SLOTS:
    // These are process-wide settings and must precede the first view: no update check at startup,
    // no real playback engine, and metadata lookups kept local.
    void initTestCase()
    {
        HomeScreenState::setStartupUpdateCheckDefault(false);
        setDefaultSurfaceEngineFactory(m_engines.factory());
        vexa::test::keepMetadataLookupsLocal();
    }
    // Removes the default factory before the object owning the engines is destroyed, so nothing
    // can call into it afterwards.
    void cleanupTestCase() { setDefaultSurfaceEngineFactory({}); }

    void emptyLibraryShowsThePlaylistsPage()
    {
        test::HomeHarness h;
        // Declared after the harness, so it is destroyed first. The view works on the harness's
        // app object and must not outlive it.
        test::ViewHarness view;
        QVERIFY(
            view.load(u"HomeScreen"_s, { { u"app"_s, QVariant::fromValue(h.fixture.app.get()) } }));
        QTRY_VERIFY_WITH_TIMEOUT(view.find(u"playlists-title"_s), kSlowMs);
        QCOMPARE(view.text(u"playlists-title"_s), qyText(u"Oynatma listeleri"_s));
        QVERIFY(view.find(u"playlists-all"_s));
        QVERIFY(!view.find(u"home-page"_s));
    }

    void keyboardAloneReachesEveryPart()
    {
        test::HomeHarness h;
        h.store(smallCatalogue(), test::makeSource(u"Bir"_s));
        test::ViewHarness view;
        QVERIFY(
            view.load(u"HomeScreen"_s, { { u"app"_s, QVariant::fromValue(h.fixture.app.get()) } }));
        QTRY_VERIFY_WITH_TIMEOUT(view.find(u"home-page"_s), kSlowMs);
        QTRY_VERIFY_WITH_TIMEOUT(view.find(u"home-media-header"_s), kSlowMs);
        // Tabbing may only begin once the initial focus has settled in the top search field;
        // otherwise the walk would start from an undefined place.
        QTRY_VERIFY_WITH_TIMEOUT(view.hasFocus(u"top-global-search"_s), kSlowMs);

        QSet<QString> reached;
        for (int i = 0; i < 80; ++i) {
            view.press(Qt::Key_Tab);
            // Focus can sit on an unnamed inner item, so the walk climbs to the nearest ancestor
            // with a name and records that one only.
            for (QQuickItem *at = view.focused(); at; at = at->parentItem()) {
                if (!at->objectName().isEmpty()) {
                    reached.insert(at->objectName());
                    break;
                }
            }
        }
        // Checked by name after 80 steps, in no particular order: the test asks whether each part
        // can be reached, not when.
        for (const QString &key :
            { u"library-menu"_s, u"live-preview-play"_s, u"live-preview-multi"_s,
                u"my-list-home-card"_s, u"quick-live"_s, u"quick-movies"_s, u"quick-series"_s,
                u"home-edit-categories"_s, u"home-search"_s, u"desktop-section-3"_s })
            QVERIFY2(reached.contains(key), qPrintable(key));
        const bool shelfCard = std::any_of(reached.cbegin(), reached.cend(),
            [](const QString &key) { return key.startsWith(u"shelf-"_s); });
        QVERIFY(shelfCard);

        // A live card fits its artwork and keeps its title inside its lower row.
        QQuickItem *liveCard = nullptr;
        // A std::function is used because the lambda calls itself. It visits the whole tree and
        // keeps the last live card it meets.
        const std::function<void(QQuickItem *)> findLive = [&](QQuickItem *at) {
            if (at->objectName().startsWith(u"shelf-"_s) && at->property("live").toBool())
                liveCard = at;
            for (QQuickItem *child : at->childItems())
                findLive(child);
        };
        findLive(view.window.contentItem());
        QVERIFY(liveCard);
        // Two levels above the card is the item that gives the row its height; the card must not
        // be taller than that.
        const qreal rowHeight = liveCard->parentItem()->parentItem()->height();
        QVERIFY2(liveCard->height() <= rowHeight,
            qPrintable(u"%1 > %2"_s.arg(liveCard->height()).arg(rowHeight)));

        // Arrows move along a shelf; a film card focused makes it the header's.
        QQuickItem *card = nullptr;
        // Goes on tabbing from the current focus, at most 80 steps, until a shelf card that is not
        // live has it. An item without a live property reads as false here and so also counts.
        for (int i = 0; i < 80 && !card; ++i) {
            view.press(Qt::Key_Tab);
            for (QQuickItem *at = view.focused(); at; at = at->parentItem()) {
                if (at->objectName().startsWith(u"shelf-"_s)
                    && at->property("live").toBool() == false) {
                    card = at;
                    break;
                }
            }
        }
        QVERIFY(card);
        view.press(Qt::Key_Right);
        QTRY_VERIFY_WITH_TIMEOUT(view.find(u"home-vod-play"_s), kSlowMs);
        QCOMPARE(view.text(u"home-vod-play"_s), qyText(u"Oynat"_s));
    }

    void shelvesAreMadeAsTheViewNearsThem()
    {
        // Twelve film categories: a short window shows the first ones; the
        // rest are made as the page scrolls toward them, in their places.
        QList<MediaContent> items;
        int n = 0;
        for (int category = 0; category < 12; ++category) {
            for (int i = 0; i < 3; ++i)
                items.append(item(u"Film %1-%2"_s.arg(category).arg(i),
                    u"Filmler | Tür %1"_s.arg(category, 2, 10, QChar(u'0')), false, ++n));
        }
        test::HomeHarness h;
        h.store(items, test::makeSource(u"Bir"_s));
        // A window 720 high is too short for twelve shelves, which leaves some of them unmade at
        // first.
        test::ViewHarness view(QSize(1280, 720));
        QVERIFY(
            view.load(u"HomeScreen"_s, { { u"app"_s, QVariant::fromValue(h.fixture.app.get()) } }));
        QTRY_VERIFY_WITH_TIMEOUT(view.find(u"home-page"_s), kSlowMs);
        // Counts the shelves that exist at this moment by walking the item tree; each matching
        // name adds one.
        const auto made = [&view] {
            int count = 0;
            const std::function<void(QQuickItem *)> visit = [&](QQuickItem *at) {
                count += at->objectName().startsWith(u"home-shelf-"_s);
                for (QQuickItem *child : at->childItems())
                    visit(child);
            };
            visit(view.window.contentItem());
            return count;
        };
        auto *home = view.root->findChild<HomeScreenState *>();
        QVERIFY(home);
        const int shelves = home->shelves()->rowCount();
        QCOMPARE(shelves, 12);
        QTRY_VERIFY_WITH_TIMEOUT(made() > 0, kSlowMs);
        QVERIFY2(made() < shelves, "shelves far below the view wait");

        QQuickItem *page = view.find(u"home-page"_s);
        // Kept to compare with the height after scrolling. The final check allows a difference
        // below 12 * 8 = 96, or 8 per shelf on average.
        const qreal before = page->property("contentHeight").toReal();
        // The end position is worked out anew in each step, because the origin and content height
        // may shift as shelves are made. The short wait lets the event loop create them, and the
        // limit of 40 steps keeps a failure from looping forever.
        for (int step = 0; step < 40 && made() < shelves; ++step) {
            const qreal end = page->property("originY").toReal()
                + page->property("contentHeight").toReal() - page->height();
            page->setProperty("contentY", end);
            QTest::qWait(20);
        }
        QCOMPARE(made(), shelves);
        // Placeholders were as tall as the shelves made in their place.
        QVERIFY(qAbs(page->property("contentHeight").toReal() - before) < 12 * 8);
    }

    void homeSearchShowsResultsAndTheTopPanel()
    {
        test::HomeHarness h;
        h.store(smallCatalogue(), test::makeSource(u"Bir"_s));
        test::ViewHarness view(QSize(849, 700));
        QVERIFY(
            view.load(u"HomeScreen"_s, { { u"app"_s, QVariant::fromValue(h.fixture.app.get()) } }));
        QTRY_VERIFY_WITH_TIMEOUT(view.find(u"home-page"_s), kSlowMs);
        // Narrow: the bottom bar, no side bar.
        QVERIFY(view.find(u"nav-home"_s));
        QVERIFY(!view.find(u"desktop-section-0"_s));
        QCOMPARE(view.find(u"top-global-search"_s)->property("placeholderText").toString(),
            qyText(u"Ara"_s));

        // No field is clicked first: the text goes to the top search, which holds the focus after
        // loading.
        typeText(view, u"dram"_s);
        QTRY_VERIFY_WITH_TIMEOUT(view.find(u"top-search-panel"_s), kSlowMs);
        // The four dramas are the only titles or groups in the catalogue that contain the word.
        QTRY_COMPARE_WITH_TIMEOUT(
            view.find(u"smart-search-results"_s)->property("count").toInt(), 4, kSlowMs);
        view.press(Qt::Key_Escape);
        QTRY_VERIFY_WITH_TIMEOUT(!view.find(u"top-search-panel"_s), kSlowMs);

        QQuickItem *field = view.find(u"home-search"_s);
        field->forceActiveFocus();
        // A new query re-binds the cards shown rather than making them anew.
        QQuickItem *grid = view.find(u"home-page"_s);
        // Reaches the first card through the grid's own itemAtIndex, then the cell's first child,
        // a loader, and the item it loaded. Each step may be missing while the grid fills, and
        // null is returned then.
        const auto firstCard = [grid]() -> QQuickItem * {
            QQuickItem *cell = nullptr;
            QMetaObject::invokeMethod(
                grid, "itemAtIndex", Q_RETURN_ARG(QQuickItem *, cell), Q_ARG(int, 0));
            QQuickItem *loader = cell ? cell->childItems().value(0) : nullptr;
            return loader ? loader->property("item").value<QQuickItem *>() : nullptr;
        };
        typeText(view, u"film"_s);
        view.press(Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(firstCard(), kSlowMs);
        // A guarded pointer becomes null if the card is destroyed, so a card made anew would fail
        // the comparison below instead of being compared with a dangling address.
        QPointer<QQuickItem> card = firstCard();
        // The old text is cleared directly, since typing would otherwise add to it and search for
        // "filmdram".
        field->setProperty("text", QString());
        field->forceActiveFocus();
        typeText(view, u"dram"_s);
        view.press(Qt::Key_Return);
        QTRY_COMPARE_WITH_TIMEOUT(
            view.text(u"home-results-heading"_s), u"Arama sonuçları · 4"_s, kSlowMs);
        // Same object, new title: the card was given the new result instead of being replaced.
        QCOMPARE(firstCard(), card.data());
        QCOMPARE(card->property("title").toString(), u"Dram 0"_s);
        field->setProperty("text", QString());
        field->forceActiveFocus();

        // A query without matches still shows the results heading, with a count of 0, together
        // with the empty message.
        typeText(view, u"zzzz"_s);
        view.press(Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(view.find(u"home-results-heading"_s), kSlowMs);
        QCOMPARE(view.text(u"home-results-heading"_s), u"Arama sonuçları · 0"_s);
        QVERIFY(view.find(u"home-empty"_s));
    }

    // Sections 1, 3 and 4 show the browser of their kind over the home's
    // catalogue, made afresh for each remembered category in the wide
    // layout; section 2 shows the layout editor, whose close returns home.
    void sectionsShowTheBrowserAndTheEditor()
    {
        test::HomeHarness h;
        h.store(smallCatalogue(), test::makeSource(u"Bir"_s));
        test::ViewHarness view(QSize(1280, 800));
        QVERIFY(
            view.load(u"HomeScreen"_s, { { u"app"_s, QVariant::fromValue(h.fixture.app.get()) } }));
        QTRY_VERIFY_WITH_TIMEOUT(view.find(u"home-page"_s), kSlowMs);
        HomeScreenState *home = view.root->findChild<HomeScreenState *>();
        QVERIFY(home);

        view.click(view.find(u"desktop-section-3"_s));
        QTRY_VERIFY_WITH_TIMEOUT(view.find(u"catalog-browser"_s), kSlowMs);
        QQuickItem *films = view.find(u"catalog-browser"_s);
        // The browser numbers its kinds apart from the sections: section 3 shows kind 1 and
        // section 1 shows kind 0.
        QCOMPARE(films->property("kind").toInt(), 1);
        QCOMPARE(films->property("desktop").toBool(), true);
        QVERIFY(films->property("initialCategory").isNull());
        QVERIFY(!view.find(u"home-page"_s));

        // Set on the state rather than by a click. The browser takes its category when it is made,
        // so a new one has to appear with it.
        home->setSectionCategory(3, u"Filmler | Dram"_s);
        // While the browser is being replaced it may be missing for a moment, so its presence is
        // tested before its property is read.
        QTRY_VERIFY_WITH_TIMEOUT(view.find(u"catalog-browser"_s)
                && view.find(u"catalog-browser"_s)->property("initialCategory").toString()
                    == u"Filmler | Dram"_s,
            kSlowMs);
        // The browser is remade when its key changes: look it up each time.
        const auto browserCount = [&view] {
            QQuickItem *shown = view.find(u"catalog-browser"_s);
            auto *browser
                = shown ? shown->property("browserState").value<CatalogBrowserState *>() : nullptr;
            // A missing browser gives -1, which no real count equals, so the waiting check keeps
            // trying.
            return browser ? browser->count() : -1;
        };
        QTRY_COMPARE_WITH_TIMEOUT(browserCount(), 4, kSlowMs);

        view.click(view.find(u"desktop-section-1"_s));
        QTRY_COMPARE_WITH_TIMEOUT(
            view.find(u"catalog-browser"_s)->property("kind").toInt(), 0, kSlowMs);

        view.click(view.find(u"desktop-section-2"_s));
        QTRY_VERIFY_WITH_TIMEOUT(view.find(u"desktop-category-layout-editor"_s), kSlowMs);
        QVERIFY(!view.find(u"catalog-browser"_s));
        // The editor's state is handled as a plain QObject and cancelled by method name, so the
        // test needs no knowledge of its type.
        QObject *editor = view.find(u"desktop-category-layout-editor"_s)
                              ->property("editorState")
                              .value<QObject *>();
        QVERIFY(QMetaObject::invokeMethod(editor, "cancel"));
        // Closing the editor changes the section in the state first of all; the home page is then
        // waited for separately.
        QTRY_COMPARE_WITH_TIMEOUT(home->section(), 0, kSlowMs);
        QTRY_VERIFY_WITH_TIMEOUT(view.find(u"home-page"_s), kSlowMs);
    }

    void menuListsItsEntries()
    {
        test::HomeHarness h;
        h.store(smallCatalogue(), test::makeSource(u"Bir"_s));
        test::ViewHarness view;
        QVERIFY(
            view.load(u"HomeScreen"_s, { { u"app"_s, QVariant::fromValue(h.fixture.app.get()) } }));
        QTRY_VERIFY_WITH_TIMEOUT(view.find(u"home-page"_s), kSlowMs);
        view.click(view.find(u"library-menu"_s));
        QTRY_VERIFY_WITH_TIMEOUT(view.find(u"menu-parental"_s), kSlowMs);
        QCOMPARE(view.text(u"menu-parental"_s), u"Ebeveyn denetimi"_s);
        QVERIFY(view.find(u"menu-language"_s));
        // Escape has to close the menu, which is seen by its entries leaving the view.
        view.press(Qt::Key_Escape);
        QTRY_VERIFY_WITH_TIMEOUT(!view.find(u"menu-parental"_s), kSlowMs);
    }
};

QTEST_MAIN(HomeViewsTest)
#include "home_views_test.moc"
