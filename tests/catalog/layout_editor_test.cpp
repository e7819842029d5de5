/*
 * Tests the working copy of the shelf order and of the hidden shelves that the layout editor
 * changes before anything is stored. Rows are addressed by their index in the current tab, while
 * orderKeys covers the shelves of all tabs, so a move in one tab has to be mapped onto the full
 * order. Each test starts from an Editor that has already loaded its stored layout, then edits,
 * saves or cancels, and compares the working copy with the store.
 */
#include "catalog/desktop_category_layout_editor_state.h"

#include "browser_fixture.h"
#include "browser_store.h"
#include "catalog/library_catalog.h"
#include "catalog/user_collections.h"

#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace vexa;
using vexa::test::await;

namespace {

// An editor over a filled catalogue and its own store. The state holds pointers to both, so it is
// declared last: members are destroyed in reverse order, and the state goes first.
struct Editor
{
    // An onlyKind of -1 sets no limit; 0, 1 and 2 stand for live, films and series. An order or
    // hidden list given here plays the part of a layout saved earlier.
    explicit Editor(int onlyKind = -1, QStringList order = {}, QStringList hidden = {})
    {
        vexa::test::fillCatalog(catalog, vexa::test::browsingCatalogue());
        // The layout has to be in the store before start() below, which begins the editing from
        // it. With both lists empty nothing is written, and the store keeps its untouched state.
        if (!order.isEmpty() || !hidden.isEmpty())
            await(store.collections->setHomeLayout(order, hidden));
        state.setCatalog(&catalog);
        state.setCollections(store.collections.get());
        state.setOnlyKind(onlyKind);
        state.start();
    }

    QStringList rowKeys() const
    {
        QStringList keys;
        for (const auto &row : state.rows()->rows())
            keys.append(row.categoryKey);
        return keys;
    }

    // Gives -1 for a key that the current tab does not list.
    int row(const QString &key) const { return int(rowKeys().indexOf(key)); }

    vexa::test::CollectionsStore store;
    LibraryCatalog catalog;
    DesktopCategoryLayoutEditorState state;
};

} // namespace

class LayoutEditorTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // A kind opens the tab one above its number, so kind 0 gives tab 1 and kind 2 gives tab 3,
    // while -1 gives the home tab 0. The built-in shelves appear on the home tab and not on the
    // tabs of a single kind.
    void tabs_data()
    {
        QTest::addColumn<int>("onlyKind");
        QTest::addColumn<int>("tab");
        QTest::addColumn<QStringList>("rows");
        // Categories in catalogue order until the viewer orders them.
        QTest::newRow("home") << -1 << 0
                              << QStringList{ u"builtin|recent-movies"_s,
                                     u"builtin|recent-series"_s, u"live|Ulusal"_s, u"live|Spor"_s,
                                     u"movie|Aksiyon"_s, u"movie|Komedi"_s,
                                     u"movie|Dram Filmleri"_s, u"movie|Belgesel"_s,
                                     u"series|Dram"_s, u"series|Aksiyon Dizileri"_s };
        QTest::newRow("live") << 0 << 1 << QStringList{ u"live|Ulusal"_s, u"live|Spor"_s };
        QTest::newRow("series, without the built-in shelves")
            << 2 << 3 << QStringList{ u"series|Dram"_s, u"series|Aksiyon Dizileri"_s };
    }

    void tabs()
    {
        QFETCH(int, onlyKind);
        Editor editor(onlyKind);
        QTEST(editor.state.tab(), "tab");
        QTEST(editor.rowKeys(), "rows");
        const auto &rows = editor.state.rows()->rows();
        QCOMPARE(rows.first().objectKey, u"desktop-layout-"_s + rows.first().categoryKey);
    }

    // A move within a tab only trades the places that this tab's shelves hold in the full order;
    // shelves of other kinds between them stay where they are.
    void reorderStaysWithinTheTabsPlaces()
    {
        // Interleaved kinds in the stored order.
        Editor editor(2,
            { u"series|Aksiyon Dizileri"_s, u"movie|Komedi"_s, u"live|Spor"_s, u"series|Dram"_s });
        QCOMPARE(editor.rowKeys(), (QStringList{ u"series|Aksiyon Dizileri"_s, u"series|Dram"_s }));
        const auto &rows = editor.state.rows()->rows();
        QCOMPARE(rows.first().label, u"Aksiyon Dizileri"_s);

        // Row 1 of the tab is place 3 of the full order and row 0 is place 0. The two series swap
        // these places, and the film and live shelves keep places 1 and 2.
        editor.state.moveUp(1);
        QCOMPARE(editor.rowKeys(), (QStringList{ u"series|Dram"_s, u"series|Aksiyon Dizileri"_s }));
        const QStringList whole = editor.state.orderKeys();
        // Only the four stored keys are compared; the shelves without a stored place come after
        // them.
        QCOMPARE(whole.mid(0, 4),
            (QStringList{ u"series|Dram"_s, u"movie|Komedi"_s, u"live|Spor"_s,
                u"series|Aksiyon Dizileri"_s }));

        // Out of range and no-op moves change nothing.
        editor.state.moveUp(0);
        // Row 1 is the last of the two rows here, so it has nowhere to go.
        editor.state.moveDown(1);
        QCOMPARE(editor.state.orderKeys(), whole);

        // The home tab shows the whole order with its labels.
        editor.state.setTab(0);
        // On the home tab the label names the kind as well, since "Dram" alone would not tell it;
        // on the series tab it is bare.
        QCOMPARE(editor.state.rows()->rows().at(0).label, u"Diziler • Dram"_s);
        // The target is the row's final index: the shelf at 0 ends at 2, and the two after it each
        // move up one.
        editor.state.reorder(0, 2);
        QCOMPARE(editor.state.orderKeys().mid(0, 3),
            (QStringList{ u"movie|Komedi"_s, u"live|Spor"_s, u"series|Dram"_s }));
    }

    // Two of the stored keys, "movie|Eski" and "live|Yok", have no shelf in the catalogue. The
    // editor does not show them, but saving must not lose them.
    void saveKeepsUnknownKeysAhead()
    {
        Editor editor(1, { u"movie|Eski"_s, u"movie|Komedi"_s, u"live|Yok"_s });
        QSignalSpy notice(&editor.state, &DesktopCategoryLayoutEditorState::notice);
        // Rows are looked up by key just before each call, because a move changes the indexes.
        editor.state.moveDown(editor.row(u"movie|Komedi"_s));
        editor.state.toggleHidden(editor.row(u"movie|Belgesel"_s));
        QVERIFY(editor.state.rows()->rows().at(editor.row(u"movie|Belgesel"_s)).hidden);
        // Nothing is stored before "Kaydet".
        QVERIFY(editor.store.collections->hiddenHomeShelves().isEmpty());

        // The task is kept and not awaited yet, so the checks below run while the save is still
        // open. The saving flag must be up as soon as the call returns.
        QCoro::Task<> saving = editor.state.saveLayout();
        QVERIFY(editor.state.saving());
        // Everything that changes the copy waits while saving.
        const QStringList order = editor.state.orderKeys();
        editor.state.moveDown(0);
        editor.state.toggleHidden(1);
        editor.state.setTab(0);
        QCOMPARE(editor.state.orderKeys(), order);
        // Still the film tab of kind 1: the switch to tab 0 was ignored.
        QCOMPARE(editor.state.tab(), 2);
        await(std::move(saving));
        QCOMPARE(notice.count(), 1);
        QCOMPARE(notice.last().at(0).toString(), u"Kategori sırası ve görünürlüğü kaydedildi."_s);
        QCOMPARE(notice.last().at(1).toInt(), 2000);
        QVERIFY(!editor.state.saving());
        const QStringList stored = editor.store.collections->homeShelfOrder();
        // The keys without a shelf go first, in their stored order, and the working order follows
        // unchanged.
        QCOMPARE(stored.mid(0, 2), (QStringList{ u"movie|Eski"_s, u"live|Yok"_s }));
        QCOMPARE(stored.mid(2), editor.state.orderKeys());
        QCOMPARE(editor.store.collections->hiddenHomeShelves(), QStringList{ u"movie|Belgesel"_s });
    }

    // A failed save must leave both sides as they were: the edits stay in the editor for another
    // try, and the store holds no part of them.
    void failingStoreKeepsTheWorkingCopy()
    {
        Editor editor(1);
        QSignalSpy notice(&editor.state, &DesktopCategoryLayoutEditorState::notice);
        QSignalSpy changed(&editor.state, &DesktopCategoryLayoutEditorState::changed);
        editor.state.moveDown(0);
        // Hides the shelf that the move has just brought to the top, not the one that was moved.
        editor.state.toggleHidden(0);
        const QStringList order = editor.state.orderKeys();
        const QStringList hidden = editor.state.hiddenKeys();
        // The store breaks only after loading and editing, so the failure falls on the save alone.
        editor.store.breakStore();

        await(editor.state.saveLayout());
        QCOMPARE(notice.count(), 1);
        QCOMPARE(notice.last().at(0).toString(), u"Kategoriler kaydedilemedi. Tekrar deneyin."_s);
        QCOMPARE(notice.last().at(1).toInt(), 4000);
        QVERIFY(!editor.state.saving());
        QCOMPARE(editor.state.orderKeys(), order);
        QCOMPARE(editor.state.hiddenKeys(), hidden);
        QVERIFY(editor.store.collections->homeShelfOrder().isEmpty());
        QVERIFY(editor.store.collections->hiddenHomeShelves().isEmpty());
        // A lower bound, as the exact number of signals for two edits and a save is not part of
        // the rule.
        QVERIFY(changed.count() >= 2);
    }

    // Cancelling drops the edits and asks once to be closed.
    void cancelRestoresTheStoredLayoutAndCloses()
    {
        Editor editor(-1, { u"movie|Komedi"_s });
        QSignalSpy close(&editor.state, &DesktopCategoryLayoutEditorState::closeRequested);
        // Taken from the editor and not from the store, since the full order also holds shelves
        // that have no stored place.
        const QStringList stored = editor.state.orderKeys();
        editor.state.moveDown(0);
        editor.state.toggleHidden(3);
        editor.state.cancel();
        QCOMPARE(close.count(), 1);
        QCOMPARE(editor.state.orderKeys(), stored);
        QVERIFY(editor.state.hiddenKeys().isEmpty());
    }
};

QTEST_MAIN(LayoutEditorTest)
#include "layout_editor_test.moc"
