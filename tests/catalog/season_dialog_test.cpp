/*
 * Tests the choice of season and episode at three levels: the functions that sort episodes into
 * seasons and rows, the list model with its selected season and watch list marks, and the dialog
 * in a window. The data is written as pairs of season and episode number, which episodes() turns
 * into entries in the same order, so a test can name an entry by its index. In the window, the
 * recorders show which handler ran, and the returned task shows when the dialog has ended.
 */
#include "catalog/season_choice.h"
#include "catalog/season_dialog_state.h"
#include "catalog/user_collections.h"
#include "details_fixtures.h"
#include "details_view_fixture.h"
#include "shell/app_language.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>

using namespace Qt::Literals::StringLiterals;
using namespace vexa;

namespace {

using Placement = std::pair<std::optional<qint64>, std::optional<qint64>>;

// Either half of a pair may be missing. Entry i of the result belongs to pair i, which the order
// column of the rows test relies on.
QList<MediaContent> episodes(const QList<Placement> &placements)
{
    QList<MediaContent> result;
    for (const auto &[season, number] : placements)
        result.append(test::seriesEpisode(u"Ada"_s, season, number, u"Açıklama"_s));
    return result;
}

} // namespace

// The season and episode choice: its tables, and the dialog in a window.
class SeasonDialogTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The season labels are compared in Turkish.
    void initTestCase() { AppLanguage::instance()->select(u"tr"_s); }

    // Seasons come out sorted and without duplicates, and an empty list gives none.
    void seasons_data()
    {
        QTest::addColumn<QList<Placement>>("placements");
        QTest::addColumn<QList<qint64>>("seasons");
        QTest::newRow("unordered") << QList<Placement>{ { 3, 1 }, { 1, 2 }, { 2, 1 }, { 1, 1 } }
                                   << QList<qint64>{ 1, 2, 3 };
        // An episode without a season counts as season 1, so the pairs (none, 4) and (2, 1) give
        // seasons 1 and 2.
        QTest::newRow("no season is season 1")
            << QList<Placement>{ { std::nullopt, 4 }, { 2, 1 } } << QList<qint64>{ 1, 2 };
        // Season 0 is a season of its own and is not treated like a missing one.
        QTest::newRow("only specials")
            << QList<Placement>{ { 0, 1 }, { 0, 2 } } << QList<qint64>{ 0 };
        QTest::newRow("empty") << QList<Placement>{} << QList<qint64>{};
    }

    void seasons()
    {
        QFETCH(QList<Placement>, placements);
        QFETCH(QList<qint64>, seasons);
        QCOMPARE(SeasonDialogState::seasonsOf(episodes(placements)), seasons);
    }

    void rows_data()
    {
        QTest::addColumn<QList<Placement>>("placements");
        QTest::addColumn<qint64>("season");
        QTest::addColumn<QList<qint64>>("numbers");
        QTest::addColumn<QList<int>>("order"); // indexes into placements
        // Pair 2 belongs to season 2 and drops out. The others, sorted by number, come from pairs
        // 1, 3 and 0.
        QTest::newRow("by number")
            << QList<Placement>{ { 1, 3 }, { 1, 1 }, { 2, 1 }, { 1, 2 } } << qint64(1)
            << QList<qint64>{ 1, 2, 3 } << QList<int>{ 1, 3, 0 };
        // Unnumbered last, shown by their row position.
        QTest::newRow("unnumbered last")
            << QList<Placement>{ { 1, std::nullopt }, { 1, 5 }, { 1, std::nullopt } } << qint64(1)
            << QList<qint64>{ 5, 2, 3 } << QList<int>{ 1, 0, 2 };
        // The episode without a season joins season 1 and is sorted by number among the others,
        // here after number 1.
        QTest::newRow("seasonless in season 1")
            << QList<Placement>{ { std::nullopt, 2 }, { 1, 1 } } << qint64(1)
            << QList<qint64>{ 1, 2 } << QList<int>{ 1, 0 };
    }

    // Checks both the shown number and the episode behind it. With numbers none, 5 and none,
    // episode 5 takes row 1; the other two keep their order in rows 2 and 3 and show 2 and 3.
    void rows()
    {
        QFETCH(QList<Placement>, placements);
        QFETCH(qint64, season);
        QFETCH(QList<qint64>, numbers);
        QFETCH(QList<int>, order);
        const QList<MediaContent> items = episodes(placements);
        const QList<SeasonEpisodeRow> rows = SeasonDialogState::rowsOf(items, season);
        // Must come before the loop, which uses the row index on the expected lists as well.
        QCOMPARE(rows.size(), numbers.size());
        for (int i = 0; i < rows.size(); ++i) {
            QCOMPARE(rows[i].number, numbers[i]);
            QCOMPARE(rows[i].episode.id(), items[order[i]].id());
        }
    }

    void modelFollowsTheSelectionAndTheWatchList()
    {
        test::AppFixture app;
        UserCollections *collections = app.services->collections();
        SeasonDialogState state;
        // Watches the model's signals and row counts through the whole test and fails it if they
        // contradict each other.
        QAbstractItemModelTester tester(&state);
        const QList<MediaContent> items = episodes({ { 2, 1 }, { 1, 1 }, { 1, 2 } });
        state.setCollections(collections);
        state.setEpisodeList(items);
        // The lowest season is selected at first, although the first entry belongs to season 2.
        QCOMPARE(state.selectedSeason(), 1);
        QCOMPARE(state.rowCount(), 2);
        state.selectSeason(2);
        QCOMPARE(state.rowCount(), 1);
        state.selectSeason(7); // not a season: nothing changes
        QCOMPARE(state.selectedSeason(), 2);

        // The spy starts after the season changes, so it counts only the change of the watch list.
        // With season 2 selected, row 0 is items[0].
        QSignalSpy changed(&state, &QAbstractItemModel::dataChanged);
        QVERIFY(!state.data(state.index(0), SeasonDialogState::InWatchlistRole).toBool());
        state.toggleWatchlist(items[0].id());
        // The mark changes only after the collection has been updated, so this waits, and expects
        // one signal for the one row.
        QTRY_COMPARE(changed.size(), 1);
        QVERIFY(state.data(state.index(0), SeasonDialogState::InWatchlistRole).toBool());
        // A favourite alone is not on the watch list.
        test::await(
            collections->toggle(items[1].id(), QString::fromUtf16(UserCollections::kFavorite)));
        // Row 0 is now items[1], the entry marked as favourite above.
        state.selectSeason(1);
        QVERIFY(!state.data(state.index(0), SeasonDialogState::InWatchlistRole).toBool());
    }

    // Walks through the dialog twice: once to play an episode, once to open its details. Each
    // choice must close the dialog, end its task and call the matching handler once.
    void dialogChoosesSeasonsAndEpisodes()
    {
        test::DetailsViewFixture fixture;
        const QList<MediaContent> items = episodes({ { 1, 1 }, { 1, 2 }, { 2, 1 } });
        // The details handler comes before the play handler. Both are JS functions of the same
        // form, so a swap would show only in which recorder fills.
        auto shown = showWindowsSeasonDialog(fixture.app.services->collections(), items,
            fixture.handler(u"details"_s), fixture.handler(u"played"_s), u"Ada Masalları"_s);
        test::ViewHarness &view = fixture.harness;
        QTRY_VERIFY(view.find(u"windows-season-1"_s));
        QTRY_VERIFY(view.hasFocus(u"windows-season-1"_s));
        QCOMPARE(view.text(u"season-dialog-title"_s), u"Ada Masalları"_s);
        QCOMPARE(view.text(u"windows-season-2"_s), u"2. Sezon"_s);
        // On a season button the check mark means selected. On the list button below it means on
        // the watch list, with a plus for not yet.
        QCOMPARE(view.find(u"windows-season-1"_s)->property("glyph").toString(), u"✓"_s);
        QVERIFY(view.find(u"windows-episode-"_s + items[1].id()));
        // Season 1 is selected, so the episode of season 2 must not be there yet.
        QVERIFY(!view.find(u"windows-episode-"_s + items[2].id()));

        view.click(view.find(u"windows-season-2"_s));
        QTRY_VERIFY(view.find(u"windows-episode-"_s + items[2].id()));
        QCOMPARE(view.find(u"windows-season-2"_s)->property("glyph").toString(), u"✓"_s);

        const QString listKey = u"episode-list-"_s + items[2].id();
        QCOMPARE(view.find(listKey)->property("glyph").toString(), u"+"_s);
        view.click(view.find(listKey));
        // The item is looked up again on each retry, so the check does not depend on the row
        // keeping the same item after the change.
        QTRY_COMPARE(view.find(listKey)->property("glyph").toString(), u"✓"_s);
        QVERIFY(fixture.app.services->collections()->isInWatchlist(items[2].id()));

        view.click(view.find(u"windows-episode-"_s + items[2].id()));
        // Both the dialog and a button inside it must be gone.
        QTRY_VERIFY(!view.find(u"windows-season-dialog"_s) && !view.find(u"windows-season-1"_s));
        // Not a wait: the handler must have run by the time the dialog has disappeared.
        QCOMPARE(fixture.played.items.size(), 1);
        QCOMPARE(fixture.played.items[0].id(), items[2].id());
        QTRY_VERIFY(shown.isReady());

        // Details closes the dialog first too.
        auto again = showWindowsSeasonDialog(fixture.app.services->collections(), items,
            fixture.handler(u"details"_s), fixture.handler(u"played"_s), u"Ada"_s);
        // The second dialog starts at season 1 again, so the first episode is there without
        // choosing a season.
        QTRY_VERIFY(view.find(u"episode-info-"_s + items[0].id()));
        view.click(view.find(u"episode-info-"_s + items[0].id()));
        QTRY_COMPARE(fixture.details.items.size(), 1);
        QCOMPARE(fixture.details.items[0].id(), items[0].id());
        QTRY_VERIFY(again.isReady());
    }

    // With no episodes the task is finished on return and no dialog is built, so empty handlers
    // are enough.
    void noEpisodesShowNothing()
    {
        test::DetailsViewFixture fixture;
        auto shown = showWindowsSeasonDialog(
            fixture.app.services->collections(), {}, QJSValue(), QJSValue(), u"Boş"_s);
        QVERIFY(shown.isReady());
        QVERIFY(!fixture.harness.find(u"windows-season-dialog"_s));
    }
};

QTEST_MAIN(SeasonDialogTest)
#include "season_dialog_test.moc"
