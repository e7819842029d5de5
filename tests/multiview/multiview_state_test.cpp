// The multi-view screen's slot model and layout, its tiles and the live
// preview, over a scripted engine and a clock moved by hand.

#include "multiview/live_channel_preview_state.h"
#include "multiview/multi_live_screen_state.h"
#include "multiview/multi_live_tile_state.h"
#include "multiview/multi_view_layout.h"
#include "platform/host_channel.h"
#include "shell/app_language.h"
#include "shell/app_lifecycle.h"
#include "support/async_test.h"

#include "multiview_fixtures.h"

#include <QCoroSignal>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace vexa;
using test::ScriptedEngine;

namespace {

using Rects = QList<QRectF>;

// Builds the rectangle from its four edges instead of position and size, so a table row can be
// checked against its gaps by eye: edges(508, 0, 1008, 250) is 500 wide and 250 high.
QRectF edges(double l, double t, double r, double b)
{
    return QRectF(QPointF(l, t), QPointF(r, b));
}

// Items named by one letter; "-" is an empty slot.
MediaContent letter(QChar name)
{
    // The letter becomes the item's title, which is what slotsOf() reads back.
    return test::multiItem(QString(name));
}

// Writes the slots as "A,-,C,-", the notation that prepare() splits and the table rows use. It
// walks all kSlots slots and not just those below slotCount(), so an item left above the count
// shows up in a comparison.
QString slotsOf(const MultiLiveScreenState &state)
{
    QStringList names;
    for (int slot = 0; slot < MultiLiveScreenState::kSlots; ++slot) {
        const auto &content = state.slotContent(slot);
        names << (content ? content->title() : u"-"_s);
    }
    return names.join(u',');
}

// Brings a screen to the given slots, count and active slot.
void prepare(MultiLiveScreenState &state, const QString &slots, int count, int active)
{
    // The order of the steps matters: the count is set while a single item stands, because
    // setSlotCount() refuses a count smaller than the number of items. The slots are then filled
    // or emptied one by one.
    const QStringList names = slots.split(u',');
    state.setFirstItem(MediaItem(letter(u'A')));
    QVERIFY(state.setSlotCount(count));
    for (int slot = 0; slot < names.size(); ++slot) {
        if (names[slot] == u"-"_s)
            state.remove(slot);
        else
            state.chooseFor(slot, MediaItem(letter(names[slot].at(0))));
    }
    // Selecting comes last because chooseFor() makes its slot active and remove() can move the
    // active slot. The slot selected may be empty, as in the row "-,B,C,-" with active slot 3.
    state.select(active);
    // A failed check in this helper returns to the caller, which goes on running. Comparing here
    // still marks the test as failed when a row's start state could not be reached.
    QCOMPARE(slotsOf(state), slots);
}

// Stands in for the end of playback: a fake player waits on the signal, and the test emits it when
// the player should close.
class Gate : public QObject
{
    Q_OBJECT
Q_SIGNALS:
    void open();
};

// Runs as far as the wait as soon as it is called, so the test may emit open() right afterwards.
// An emit before the call would be lost, since a signal is not remembered. The fail flag is copied
// at the call, and changing the test's variable later does not affect a player already waiting.
QCoro::Task<> playUntilOpen(Gate *gate, bool fail)
{
    co_await qCoro(gate, &Gate::open);
    if (fail)
        throw AppError(u"Oynatılamadı."_s);
}

// Being a coroutine, it delivers the error through the returned task, at the await, and not at the
// call itself. The failure is taken by value, so the task keeps its own copy when the test resets
// the variable.
QCoro::Task<bool> answerWindow(std::optional<QString> failure)
{
    if (failure)
        throw HostChannelError(failure->toStdString());
    co_return true;
}

} // namespace

class MultiviewStateTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Expected rectangles leave a gap of 8 between tiles, and the aspect follows from giving the
    // tiles 16:9 pictures. Two side by side make 2 * 16/9 = 32/9, two stacked half of 16/9 = 8/9.
    void layoutPlacesTilesSideBySideAndStacked_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("stacked");
        QTest::addColumn<Rects>("rects");
        QTest::addColumn<double>("aspect");
        // A 1008 x 508 area: w = 1000, h = 500.
        QTest::newRow("one") << 1 << false << Rects{ edges(0, 0, 1008, 508) } << 16.0 / 9;
        QTest::newRow("one stacked") << 1 << true << Rects{ edges(0, 0, 1008, 508) } << 16.0 / 9;
        QTest::newRow("two") << 2 << false
                             << Rects{ edges(0, 0, 500, 508), edges(508, 0, 1008, 508) }
                             << 32.0 / 9;
        QTest::newRow("two stacked")
            << 2 << true << Rects{ edges(0, 0, 1008, 250), edges(0, 258, 1008, 508) } << 8.0 / 9;
        // The large tile takes two thirds of w, about 666.67, over the full height. The small ones
        // start 8 further on and are about 333.33 wide. With a 16:9 large tile the whole is 1.5
        // times as wide, so 16/9 * 3/2 = 8/3.
        QTest::newRow("three") << 3 << false
                               << Rects{ edges(0, 0, 2000.0 / 3, 508),
                                      edges(2000.0 / 3 + 8, 0, 1008, 250),
                                      edges(2000.0 / 3 + 8, 258, 1008, 508) }
                               << 8.0 / 3;
        // The large tile takes two thirds of h, about 333.33, and the two below share the last
        // 166.67. For a width W the heights are 9W/16 and 9W/32, together 27W/32, which gives the
        // aspect 32/27.
        QTest::newRow("three stacked")
            << 3 << true
            << Rects{ edges(0, 0, 1008, 1000.0 / 3), edges(0, 1000.0 / 3 + 8, 500, 508),
                   edges(508, 1000.0 / 3 + 8, 1008, 508) }
            << 32.0 / 27;
        const Rects quadrants{ edges(0, 0, 500, 250), edges(508, 0, 1008, 250),
            edges(0, 258, 500, 508), edges(508, 258, 1008, 508) };
        QTest::newRow("four") << 4 << false << quadrants << 16.0 / 9;
        QTest::newRow("four stacked") << 4 << true << quadrants << 16.0 / 9;
        // A count outside one to four gets the four-tile layout and not an empty list.
        QTest::newRow("other counts are quadrants") << 7 << false << quadrants << 16.0 / 9;
    }

    void layoutPlacesTilesSideBySideAndStacked()
    {
        QFETCH(int, count);
        QFETCH(bool, stacked);
        QFETCH(Rects, rects);
        QFETCH(double, aspect);
        const Rects placed = multiViewRects(count, stacked, QSizeF(1008, 508));
        QCOMPARE(placed.size(), rects.size());
        // The thirds are not exact in binary and QRectF works out right and bottom from position
        // and size, so the edges are compared with a small tolerance.
        for (int i = 0; i < rects.size(); ++i) {
            QVERIFY2(qAbs(placed[i].left() - rects[i].left()) < 1e-9
                    && qAbs(placed[i].top() - rects[i].top()) < 1e-9
                    && qAbs(placed[i].right() - rects[i].right()) < 1e-9
                    && qAbs(placed[i].bottom() - rects[i].bottom()) < 1e-9,
                qPrintable(u"tile %1"_s.arg(i)));
        }
        QCOMPARE(multiViewAspect(count, stacked), aspect);
    }

    // The expected values agree with two ranges. Below 800 the page loses 24, so 799 gives 775.
    // From 800 on they fit 58 percent of the page held between 640 and 980: 1400 gives 812, while
    // 800 and 2400 hit the two bounds.
    void gridWidthFollowsThePage()
    {
        QCOMPARE(MultiLiveScreenState::gridMaxWidth(799), 775.0);
        QCOMPARE(MultiLiveScreenState::gridMaxWidth(800), 640.0);
        QCOMPARE(MultiLiveScreenState::gridMaxWidth(1400), 812.0);
        QCOMPARE(MultiLiveScreenState::gridMaxWidth(2400), 980.0);
    }

    // Each row gives a start state, one operation as words, and the state and notice afterwards.
    // An operation is "assign item", "count n", "remove slot" or "choose slot item".
    void slotModel_data()
    {
        QTest::addColumn<QString>("slots");
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("active");
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("expectedSlots");
        QTest::addColumn<int>("expectedCount");
        QTest::addColumn<int>("expectedActive");
        QTest::addColumn<QString>("notice");

        QTest::newRow("assign fills the lowest empty slot") << "A,-,C,-" << 4 << 2 << "assign E"
                                                            << "A,E,C,-" << 4 << 1 << "";
        // With no empty slot and no room to grow, the active slot 2 gives up C for E and stays
        // active.
        QTest::newRow("assign with all four filled replaces the active")
            << "A,B,C,D" << 4 << 2 << "assign E"
            << "A,B,E,D" << 4 << 2 << "";
        // Both visible slots are full but the count is below four, so the count grows and E takes
        // the new slot 2, which becomes active.
        QTest::newRow("assign with two filled of two grows to three")
            << "A,B,-,-" << 2 << 0 << "assign E"
            << "A,B,E,-" << 3 << 2 << "";
        QTest::newRow("the same item may stand twice") << "A,-,-,-" << 4 << 0 << "assign A"
                                                       << "A,A,-,-" << 4 << 1 << "";
        // Compaction moves C from slot 2 to slot 1. The active slot follows the item and not the
        // number, so it goes from 2 to 1.
        QTest::newRow("fewer slots compact and keep the active item")
            << "A,-,C,-" << 4 << 2 << "count 3"
            << "A,C,-,-" << 3 << 1 << "";
        QTest::newRow("more slots compact too") << "-,B,-,-" << 2 << 1 << "count 4"
                                                << "B,-,-,-" << 4 << 0 << "";
        // There is no item in slot 3 to follow, so the active slot falls back to 0. Two items fit
        // a count of two exactly.
        QTest::newRow("an empty active slot becomes slot 0") << "-,B,C,-" << 4 << 3 << "count 2"
                                                             << "B,C,-,-" << 2 << 0 << "";
        // Three items against two slots leave one too many, and the notice names that number.
        // Slots, count and active slot stay as they were.
        QTest::newRow("too few slots are refused")
            << "A,B,C,-" << 4 << 1 << "count 2"
            << "A,B,C,-" << 4 << 1 << "Önce 1 yayını kaldırın.";
        QTest::newRow("the same count changes nothing, not even compaction")
            << "-,B,-,D" << 4 << 3 << "count 4"
            << "-,B,-,D" << 4 << 3 << "";
        // Removing leaves the gap at slot 2 and does not compact. The active slot becomes 1, the
        // lowest filled one, and not the neighbouring slot 3.
        QTest::newRow("removing the active moves the sound to the lowest filled")
            << "-,B,C,D" << 4 << 2 << "remove 2"
            << "-,B,-,D" << 4 << 1 << "";
        QTest::newRow("removing the last item makes slot 0 active")
            << "-,-,C,-" << 4 << 2 << "remove 2"
            << "-,-,-,-" << 4 << 0 << "";
        QTest::newRow("removing another keeps the active") << "A,B,-,-" << 4 << 0 << "remove 1"
                                                           << "A,-,-,-" << 4 << 0 << "";
        QTest::newRow("a chosen item replaces the slot and makes it active")
            << "A,B,-,-" << 4 << 0 << "choose 1 E"
            << "A,E,-,-" << 4 << 1 << "";
    }

    void slotModel()
    {
        QFETCH(QString, slots);
        QFETCH(int, count);
        QFETCH(int, active);
        QFETCH(QString, operation);
        MultiLiveScreenState state;
        prepare(state, slots, count, active);
        QCOMPARE(state.slotCount(), count);
        QCOMPARE(state.activeSlot(), active);

        // Enlarges a filled slot 0 before the operation, so the last check can tell that a count
        // change dropped the enlarged tile.
        state.toggleExpanded(0, false);
        const QStringList words = operation.split(u' ');
        if (words[0] == u"assign"_s)
            state.assign(MediaItem(letter(words[1].at(0))));
        else if (words[0] == u"count"_s)
            state.setSlotCount(words[1].toInt());
        else if (words[0] == u"remove"_s)
            state.remove(words[1].toInt());
        else
            state.chooseFor(words[1].toInt(), MediaItem(letter(words[2].at(0))));

        QTEST(slotsOf(state), "expectedSlots");
        QTEST(state.slotCount(), "expectedCount");
        QTEST(state.activeSlot(), "expectedActive");
        QTEST(state.notice(), "notice");
        // Invariant: nothing stands at or above the count.
        for (int slot = state.slotCount(); slot < MultiLiveScreenState::kSlots; ++slot)
            QVERIFY(!state.slotContent(slot));
        // An accepted count change drops the enlarged tile; refusals keep it.
        if (words[0] == u"count"_s && slotsOf(state) != slots)
            QCOMPARE(state.expandedSlot(), -1);
    }

    // The second first item is ignored, so setting the property again cannot replace what the
    // viewer already watches.
    void opensWithTheFirstItemHeardInSlotZero()
    {
        MultiLiveScreenState state;
        state.setFirstItem(MediaItem(letter(u'A')));
        state.setFirstItem(MediaItem(letter(u'B')));
        QCOMPARE(slotsOf(state), u"A,-,-,-"_s);
        QCOMPARE(state.slotCount(), 4);
        QCOMPARE(state.activeSlot(), 0);
        QCOMPARE(state.expandedSlot(), -1);
    }

    void suggestionsAndSearch()
    {
        QList<MediaContent> items;
        // Thirty channels exceed the 24 suggestions shown. The film added after them lies beyond
        // that limit, so finding it below proves that the search covers the whole index.
        for (int i = 0; i < 30; ++i)
            items << test::multiItem(u"Kanal %1"_s.arg(i));
        items << test::multiItem(u"Gece Filmi"_s, u"movie"_s, {}, u"Aksiyon"_s);
        MultiLiveScreenState state;
        state.setIndex(CatalogIndex(items));

        QCOMPARE(state.heading(), u"İçerik önerileri"_s);
        QCOMPARE(state.suggestions()->rowCount(), 24);
        QCOMPARE(state.suggestions()->at(0).title(), u"Kanal 0"_s);

        // Spaces alone head the results but filter nothing.
        state.setSearchText(u"   "_s);
        QCOMPARE(state.heading(), u"Arama sonuçları"_s);
        QCOMPARE(state.suggestions()->rowCount(), 24);
        QCOMPARE(state.suggestions()->at(0).title(), u"Kanal 0"_s);

        state.setSearchText(u"gece"_s);
        QCOMPARE(state.suggestions()->rowCount(), 1);
        const QModelIndex card = state.suggestions()->index(0);
        QCOMPARE(card.data(MultiContentModel::SubtitleRole).toString(),
            QString(qyText(u"Filmler"_s) + u" • Aksiyon"_s));

        // The search page has its own result list, apart from the suggestions. An empty query
        // gives all 31 items here, without the limit of 24.
        state.searchFor(QString());
        QCOMPARE(state.searchResults()->rowCount(), 31);
        // The query may match "Kanal 20" to "Kanal 29" as well, so the number of results is left
        // open and just the first place is fixed.
        state.searchFor(u"kanal 2"_s);
        QVERIFY(state.searchResults()->rowCount() >= 1);
        QCOMPARE(state.searchResults()->at(0).title(), u"Kanal 2"_s);
    }

    void fullPlayerMakesTheScreenBusyOnce()
    {
        MultiLiveScreenState state;
        state.setFirstItem(MediaItem(letter(u'A')));
        Gate gate;
        QStringList played;
        bool fail = false;
        // The lambda is no coroutine itself: it notes the title at once, reads the fail flag and
        // passes on the task of playUntilOpen().
        state.setPlayCallback([&](MediaContent item) -> QCoro::Task<> {
            played << item.title();
            return playUntilOpen(&gate, fail);
        });

        state.openFullscreen(1); // empty slot
        QVERIFY(!state.busy());
        state.openFullscreen(0);
        QVERIFY(state.busy());
        state.openFullscreen(0); // already open
        QCOMPARE(played, QStringList{ u"A"_s });
        Q_EMIT gate.open();
        test::settle();
        QVERIFY(!state.busy());

        // A failing player clears the flag before the error goes on.
        fail = true;
        // Keeps the task, unlike the calls above, because the error can be read only by awaiting
        // it.
        auto task = state.openFullscreenTask(0);
        QVERIFY(state.busy());
        Q_EMIT gate.open();
        QCOMPARE(test::failureOf(std::move(task)), u"Oynatılamadı."_s);
        QVERIFY(!state.busy());
    }

    void gridFullScreenThroughTheWindow()
    {
        // Declared before the state, since the state's destructor still makes a window call that
        // writes to this list.
        QStringList calls;
        std::optional<QString> failWith;
        // Held by pointer so that the test can destroy the state while it is in grid full screen.
        auto state = std::make_unique<MultiLiveScreenState>();
        state->setFirstItem(MediaItem(letter(u'A')));
        state->setWindowCall([&](bool fullscreen) -> QCoro::Task<bool> {
            calls << (fullscreen ? u"full"_s : u"window"_s);
            return answerWindow(failWith);
        });
        state->toggleExpanded(0, false);
        QCOMPARE(state->expandedSlot(), 0);

        failWith = u"unavailable"_s; // a platform error is ignored
        test::await(state->setGridFullscreenTask(true));
        QVERIFY(state->gridFullscreen());
        QCOMPARE(state->expandedSlot(), -1);
        test::await(state->setGridFullscreenTask(true)); // already so: no call
        QCOMPARE(calls, QStringList{ u"full"_s });

        failWith.reset();
        // A true result means that Back was used up here. The window call runs on its own, hence
        // the settling before the flag is checked.
        QVERIFY(state->interceptBack());
        test::settle();
        QVERIFY(!state->gridFullscreen());
        QCOMPARE(state->expandedSlot(), -1); // not restored
        QVERIFY(!state->interceptBack());

        // Leaving the page in grid full screen gives the window back.
        test::await(state->setGridFullscreenTask(true));
        state.reset();
        test::settle();
        // The first "window" comes from Back and the last one from destroying the state. The
        // repeated request for full screen left no entry.
        QCOMPARE(calls, (QStringList{ u"full"_s, u"window"_s, u"full"_s, u"window"_s }));
    }
};

QTEST_GUILESS_MAIN(MultiviewStateTest)
#include "multiview_state_test.moc"
