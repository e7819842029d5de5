// The multi-view page and the live preview as views, offscreen, over scripted
// engines: what the viewer sees and reaches by keyboard and pointer.

#include "catalog/library_catalog.h"
#include "multiview/live_channel_preview_state.h"
#include "multiview/multi_live_screen_state.h"
#include "multiview/multi_live_tile_state.h"
#include "shell/app_language.h"
#include "shell/navigator.h"
#include "support/app_fixture.h"
#include "support/view_harness.h"

#include "multiview_fixtures.h"

#include <QGuiApplication>
#include <QJSEngine>
#include <QQmlEngine>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace vexa;

namespace {
// An upper limit for waits on pages, tiles and players. The waits end as soon as their condition
// holds, so the long limit costs time just when a test fails.
constexpr int kSlowMs = 20000;

// Records what the views' callbacks were called with.
class Recorder : public QObject
{
    Q_OBJECT
public:
    QStringList calls;
    // Invokable so that the script functions handed to the views can call it by name.
    Q_INVOKABLE void note(const QString &call) { calls << call; }
};

// Runs the real page stack over scripted players. The constructor sets process-wide state, the
// default engine factory and the navigator instance, and the destructor clears it, so two rigs
// must not exist at the same time.
struct ViewRig
{
    test::EngineMaker engines;
    test::AppFixture fixture;
    Navigator navigator{ nullptr };
    test::ViewHarness harness{ QSize(1280, 900) };
    Recorder recorder;
    QList<MediaContent> items;
    // Holds the tasks returned by push(), which no test awaits, for as long as the rig lives.
    std::vector<QCoro::Task<QVariant>> running;

    ViewRig()
    {
        // Must come before any view is loaded, so that surfaces the views create take a scripted
        // engine and not a real player.
        setDefaultSurfaceEngineFactory(engines.factory());
        Navigator::setInstance(&navigator);
        harness.engine.globalObject().setProperty(
            u"recorder"_s, harness.engine.newQObject(&recorder));
        // An object without a parent that is handed to the script engine may be deleted by its
        // garbage collector. The recorder is a member of this struct, so ownership has to stay on
        // the C++ side.
        QQmlEngine::setObjectOwnership(&recorder, QQmlEngine::CppOwnership);
        // The items[] index is one less than the number in the title: items[2] is "Kanal 3". The
        // film added after the loop is items[8].
        for (int i = 0; i < 8; ++i)
            items << test::multiItem(u"Kanal %1"_s.arg(i + 1));
        items << test::multiItem(u"Uzun Film"_s, u"movie"_s, {}, u"Dram"_s);
        fixture.services->catalog()->replace(items, CatalogIndex(items));
        harness.load(u"NavigatorStack"_s);
    }

    // The order matters: pages above the first close while the navigator and the engine still
    // exist, then the view is released, and the global pointer and factory are cleared last, so
    // that nothing still running finds them gone.
    ~ViewRig()
    {
        navigator.removeAboveFirst();
        test::settle();
        test::releaseView(harness);
        Navigator::setInstance(nullptr);
        setDefaultSurfaceEngineFactory({});
    }

    // Makes a script function that notes the name and the item's title, such as "play Kanal 3", or
    // an empty title when there is no item. The name is pasted into script source between single
    // quotes, so it must not contain one.
    QJSValue handler(const QString &name)
    {
        return harness.engine.evaluate(
            u"(function(item) { recorder.note('%1 ' + (item ? item.title : '')) })"_s.arg(name));
    }

    // Pushes the page with items[0] as first item and "play" as play callback, then runs the event
    // loop until the page exists. The result is null if it does not appear in time, so callers
    // check it first.
    MultiLiveScreenState *openMultiView()
    {
        running.push_back(navigator.push(u"MultiLiveScreen"_s,
            { { u"app"_s, QVariant::fromValue(fixture.app.get()) },
                { u"firstItem"_s, QVariant::fromValue(MediaItem(items[0])) },
                { u"playHandler"_s, QVariant::fromValue(handler(u"play"_s)) } }));
        if (!QTest::qWaitFor([&] { return harness.find(u"multi-live-screen"_s); }, kSlowMs))
            return nullptr;
        return harness.find(u"multi-live-screen"_s)
            ->property("screenState")
            .value<MultiLiveScreenState *>();
    }

    // Filled tiles are found by the id of their item, while empty ones are found by slot number,
    // as "multi-empty-2".
    QString tileKey(int item) const { return u"multi-live-tile-"_s + items[item].id(); }
};

} // namespace

// Each test builds its own rig or harness and takes the global factory back at its end, because
// the tests run in one process.
class MultiviewViewsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void opensWithOneTileAndThreeEmptySlots()
    {
        ViewRig rig;
        MultiLiveScreenState *state = rig.openMultiView();
        QVERIFY(state);
        QTRY_VERIFY_WITH_TIMEOUT(rig.harness.find(rig.tileKey(0)), kSlowMs);
        for (int slot = 1; slot < 4; ++slot)
            QVERIFY(rig.harness.find(u"multi-empty-%1"_s.arg(slot)));
        QCOMPARE(rig.harness.text(u"multi-content-heading"_s), u"İçerik önerileri"_s);
        QCOMPARE(rig.harness.text(u"app-bar-title"_s), u"Çoklu İzleme"_s);
        QTRY_VERIFY_WITH_TIMEOUT(
            rig.harness.find(u"multi-suggestion-"_s + rig.items[2].id()), kSlowMs);

        // The tile shows its loading view until the first picture.
        QTRY_COMPARE_WITH_TIMEOUT(rig.engines.made.size(), 1, kSlowMs);
        QVERIFY(rig.harness.find(u"multi-tile-loading"_s));
        // A scripted engine shows no picture by itself, so the loading view stays until the test
        // emits this signal.
        Q_EMIT rig.engines.last()->firstFrame();
        QTRY_VERIFY(!rig.harness.find(u"multi-tile-loading"_s));

        // A suggestion fills the next slot, which takes the sound.
        rig.harness.click(rig.harness.find(u"multi-suggestion-"_s + rig.items[2].id()));
        QTRY_VERIFY_WITH_TIMEOUT(rig.harness.find(rig.tileKey(2)), kSlowMs);
        // Slot 1 is the lowest empty slot, and the filled slot becomes the active one.
        QCOMPARE(state->activeSlot(), 1);
        QTRY_COMPARE_WITH_TIMEOUT(rig.engines.made.size(), 2, kSlowMs);
        // The first player is turned down while it runs, which may take a moment, so this is
        // waited for. The new player is already at full volume.
        QTRY_COMPARE(rig.engines.made[0]->volume(), 0.0);
        QCOMPARE(rig.engines.made[1]->volume(), 100.0);

        // The tile's full-screen button hands the item to the play callback.
        QQuickItem *tile = rig.harness.find(rig.tileKey(2));
        // Two tiles stand on the page now, and a search by name over the whole page could return
        // the other tile's button. Hence the search among this tile's children.
        QQuickItem *full = nullptr;
        for (QQuickItem *child : tile->findChildren<QQuickItem *>())
            if (child->objectName() == u"multi-tile-fullscreen"_s)
                full = child;
        QVERIFY(full);
        rig.harness.click(full);
        QTRY_COMPARE(rig.recorder.calls, QStringList{ u"play Kanal 3"_s });
    }

    void emptySlotOpensTheSearchPage()
    {
        ViewRig rig;
        MultiLiveScreenState *state = rig.openMultiView();
        QVERIFY(state);
        QTRY_VERIFY_WITH_TIMEOUT(rig.harness.find(u"multi-empty-2"_s), kSlowMs);
        // Slot 1 is empty too. The item must still land in slot 2, where the search was opened,
        // and not in the lowest empty slot as a suggestion would.
        rig.harness.click(rig.harness.find(u"multi-empty-2"_s));
        QTRY_VERIFY_WITH_TIMEOUT(rig.harness.find(u"multi-content-search-page"_s), kSlowMs);
        QTRY_VERIFY(rig.harness.hasFocus(u"multi-search-query"_s));
        // The keys go to the window and reach whatever has focus, which is why the test first
        // waits for the query field to have it.
        for (const char key : { 'f', 'i', 'l', 'm' })
            QTest::keyClick(&rig.harness.window, key);
        QTRY_VERIFY(rig.harness.find(u"multi-search-row-"_s + rig.items[8].id()));
        QVERIFY(rig.harness.find(u"multi-search-clear"_s));
        // Of the nine items only "Uzun Film" contains the typed text, so one result is left.
        QTRY_COMPARE(state->searchResults()->rowCount(), 1);
        QTest::qWait(100);
        rig.harness.click(rig.harness.find(u"multi-search-row-"_s + rig.items[8].id()));
        QTRY_VERIFY_WITH_TIMEOUT(!rig.harness.find(u"multi-content-search-page"_s), kSlowMs);
        QTRY_COMPARE(state->slotItem(2).title(), u"Uzun Film"_s);
        QCOMPARE(state->activeSlot(), 2);
    }

    void gridFullScreenLeavesOnEscapeAndBack()
    {
        ViewRig rig;
        MultiLiveScreenState *state = rig.openMultiView();
        QVERIFY(state);
        rig.harness.click(rig.harness.find(u"multi-grid-fullscreen"_s));
        QTRY_VERIFY(state->gridFullscreen());
        QVERIFY(rig.harness.find(u"multi-live-exit-fullscreen"_s));
        QVERIFY(!rig.harness.find(u"multi-content-search"_s));
        // Back leaves grid full screen, not the page.
        const int depth = rig.navigator.depth();
        // The result is false because the page uses the Back step itself to leave grid full
        // screen, and the stack depth stays the same.
        QVERIFY(!rig.navigator.back());
        QTRY_VERIFY(!state->gridFullscreen());
        QCOMPARE(rig.navigator.depth(), depth);
        QVERIFY(rig.harness.find(u"multi-content-search"_s));

        rig.harness.click(rig.harness.find(u"multi-grid-fullscreen"_s));
        QTRY_VERIFY(state->gridFullscreen());
        // Puts the focus on the page so that Escape arrives there, whatever the click on the
        // button left focused.
        rig.harness.find(u"multi-live-screen"_s)->forceActiveFocus();
        rig.harness.press(Qt::Key_Escape);
        QTRY_VERIFY(!state->gridFullscreen());
        QCOMPARE(rig.navigator.depth(), depth);
    }

    // The preview needs no page stack, so this test loads it alone and sets and clears the engine
    // factory itself.
    void previewControls()
    {
        test::EngineMaker engines;
        setDefaultSurfaceEngineFactory(engines.factory());
        test::ViewHarness harness{ QSize(960, 600) };
        Recorder recorder;
        harness.engine.globalObject().setProperty(
            u"recorder"_s, harness.engine.newQObject(&recorder));
        // The recorder lives on the stack here, so the script engine must not take ownership of
        // it.
        QQmlEngine::setObjectOwnership(&recorder, QQmlEngine::CppOwnership);
        const QJSValue full = harness.engine.evaluate(u"(function() { recorder.note('full') })"_s);
        QQuickItem *root = harness.load(u"LiveChannelPreview"_s,
            { { u"channel"_s, QVariant::fromValue(MediaItem(test::multiItem(u"Haber"_s))) },
                { u"fullscreenHandler"_s, QVariant::fromValue(full) } });
        QVERIFY(root);
        QCOMPARE(harness.text(u"live-preview-title"_s), u"Haber"_s);
        QCOMPARE(harness.text(u"live-preview-badge"_s), u"● CANLI • SES AÇIK"_s);
        // Nothing but the channel and the full-screen handler is passed in, and with these the
        // multi-view button is disabled.
        QVERIFY(!harness.find(u"live-preview-multi"_s)->isEnabled());
        QCOMPARE(harness.find(u"live-preview-controls"_s)->height(), 48.0);
        // 16:9 above the row in a window at least 700 wide.
        QCOMPARE(harness.find(u"live-preview-picture"_s)->height(), 960.0 * 9 / 16);
        QTRY_COMPARE_WITH_TIMEOUT(engines.made.size(), 1, kSlowMs);

        QVERIFY(harness.hasFocus(u"live-preview-play"_s));
        harness.press(Qt::Key_Right);
        QVERIFY(harness.hasFocus(u"live-preview-stop"_s));
        QCOMPARE(harness.find(u"live-preview-stop"_s)->property("tooltip").toString(),
            u"Yayını durdur"_s);
        // Stopping turns the same button into a start button. Its tooltip changes at once, while
        // the player goes a little later and is therefore waited for.
        harness.press(Qt::Key_Return);
        QCOMPARE(harness.find(u"live-preview-stop"_s)->property("tooltip").toString(),
            u"Yayını başlat"_s);
        QTRY_COMPARE(engines.alive(), 0);
        // A stopped preview has no picture either, but it is not waiting for one.
        QVERIFY(!harness.find(u"live-preview-spinner"_s));

        // The sound can be switched while the preview is stopped, and the badge follows the
        // setting and not a running player.
        harness.click(harness.find(u"live-preview-sound"_s));
        QCOMPARE(harness.text(u"live-preview-badge"_s), u"● CANLI • SESSİZ"_s);
        QCOMPARE(harness.find(u"live-preview-sound"_s)->property("tooltip").toString(),
            qyText(u"Sesi aç"_s));

        // This button opens the full player through the handler. It does not restart the stopped
        // preview.
        harness.click(harness.find(u"live-preview-play"_s));
        QTRY_COMPARE(recorder.calls, QStringList{ u"full"_s });
        test::releaseView(harness);
        setDefaultSurfaceEngineFactory({});
    }

    // Below a width of 700 the picture is not 16:9 but the width divided by 1.15. For 600 that is
    // about 521.7, where 16:9 would give 337.5.
    void narrowWindowGivesATallerPicture()
    {
        test::EngineMaker engines;
        setDefaultSurfaceEngineFactory(engines.factory());
        test::ViewHarness harness{ QSize(600, 700) };
        QVERIFY(harness.load(u"LiveChannelPreview"_s,
            { { u"channel"_s, QVariant::fromValue(MediaItem(test::multiItem(u"Haber"_s))) } }));
        QCOMPARE(harness.find(u"live-preview-picture"_s)->height(), 600.0 / 1.15);
        test::releaseView(harness);
        setDefaultSurfaceEngineFactory({});
    }
};

// Written out because views need a QGuiApplication, which has to exist before any window and
// outlive the tests.
int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    MultiviewViewsTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "multiview_views_test.moc"
