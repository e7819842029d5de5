/*
 * Tests the category list beside the wide catalogue and the texts of the loading panel. A Sidebar
 * joins a fixture catalogue, a collections store and the state under test; the tests then compare
 * row keys, or choose and hide rows and watch the signals. Hiding is asynchronous and goes through
 * the store, so each call is awaited before its effects are checked. The loading tests need no
 * Sidebar: they give a progress snapshot to a panel state and read back its texts.
 */
#include "catalog/desktop_catalog_sidebar_state.h"

#include "browser_fixture.h"
#include "browser_store.h"
#include "catalog/catalog_loading_progress_state.h"
#include "catalog/library_catalog.h"
#include "catalog/user_collections.h"

#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace vexa;
using vexa::test::await;

namespace {

struct Sidebar
{
    // The section decides which list is built. Category and home shelf are both optional, and an
    // empty QVariant means that nothing in particular is chosen.
    explicit Sidebar(int section, QVariant category = {}, QVariant homeShelf = {})
    {
        vexa::test::fillCatalog(catalog, vexa::test::browsingCatalogue());
        state.setCatalog(&catalog);
        state.setCollections(store.collections.get());
        state.setSection(section);
        state.setCategory(category);
        state.setHomeShelf(homeShelf);
    }

    QStringList keys() const
    {
        QStringList keys;
        for (const auto &row : state.rows()->rows())
            keys.append(row.objectKey);
        return keys;
    }

    // Gives -1 for a key that is not listed, which the tests also use to show that a row is gone.
    int row(const QString &key) const { return int(keys().indexOf(key)); }

    // state holds pointers to the catalogue and the collections. It is declared last so that it is
    // destroyed before them.
    vexa::test::CollectionsStore store;
    LibraryCatalog catalog;
    DesktopCatalogSidebarState state;
};

} // namespace

class BrowserSidebarTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void rows_data()
    {
        QTest::addColumn<int>("section");
        QTest::addColumn<QString>("listKey");
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<QString>("chosen");
        // The row for everything comes first, then the film categories in catalogue order. With no
        // category given, that first row is the chosen one.
        QTest::newRow("films") << 3 << u"desktop-categories-movie"_s
                               << QStringList{ u"desktop-category-all"_s,
                                      u"desktop-category-Aksiyon"_s, u"desktop-category-Komedi"_s,
                                      u"desktop-category-Dram Filmleri"_s,
                                      u"desktop-category-Belgesel"_s }
                               << u"desktop-category-all"_s;
        QTest::newRow("live") << 1 << u"desktop-categories-live"_s
                              << QStringList{ u"desktop-category-all"_s,
                                     u"desktop-category-Ulusal"_s, u"desktop-category-Spor"_s }
                              << u"desktop-category-all"_s;
        // The list still has a key of its own although it holds no rows, so the check of chosen
        // rows in rows() runs zero times here.
        QTest::newRow("categories section has no list")
            << 2 << u"desktop-categories-home"_s << QStringList{} << QString();
    }

    void rows()
    {
        QFETCH(int, section);
        Sidebar sidebar(section);
        QTEST(sidebar.state.listKey(), "listKey");
        QTEST(sidebar.keys(), "keys");
        QFETCH(QString, chosen);
        // Compares both ways: the expected row must be marked and all others must not be.
        for (const auto &row : sidebar.state.rows()->rows())
            QCOMPARE(row.chosen, row.objectKey == chosen);
    }

    void homeSectionUsesShelfKeys()
    {
        // In the home section a row stands for a shelf, so its key joins kind and category, as in
        // movie|Komedi, where the film section uses the category alone.
        Sidebar sidebar(0, {}, u"movie|Komedi"_s);
        const auto &rows = sidebar.state.rows()->rows();
        QCOMPARE(rows.at(1).objectKey, u"desktop-category-builtin|recent-movies"_s);
        const int komedi = sidebar.row(u"desktop-category-movie|Komedi"_s);
        QVERIFY(rows.at(komedi).chosen);
        QCOMPARE(rows.at(komedi).label, u"Filmler • Komedi"_s);
        QCOMPARE(rows.at(komedi).count, 5);

        QSignalSpy shelf(&sidebar.state, &DesktopCatalogSidebarState::homeShelfChosen);
        // Choosing the first row reports an empty value, which means no particular shelf.
        sidebar.state.choose(0);
        QVERIFY(shelf.last().at(0).isNull());
        // Nothing calls setHomeShelf after choose(0), so Komedi is still the shelf passed in at
        // the start. Hiding it therefore reports the empty choice a second time.
        await(sidebar.state.hideCategory(komedi));
        QCOMPARE(shelf.count(), 2);
        QVERIFY(shelf.last().at(0).isNull());
        QCOMPARE(sidebar.row(u"desktop-category-movie|Komedi"_s), -1);
    }

    void hidingResetsOnlyTheChosenCategory()
    {
        Sidebar sidebar(3, u"Komedi"_s);
        QSignalSpy chosen(&sidebar.state, &DesktopCatalogSidebarState::categoryChosen);
        // Belgesel is not the chosen category, so its row goes, leaving 4 of 5, without any change
        // of choice. The store keeps it under its kind as movie|Belgesel.
        await(sidebar.state.hideCategory(sidebar.row(u"desktop-category-Belgesel"_s)));
        QCOMPARE(chosen.count(), 0);
        QCOMPARE(sidebar.state.rows()->count(), 4);
        QCOMPARE(
            sidebar.store.collections->hiddenHomeShelves(), QStringList{ u"movie|Belgesel"_s });

        // Looked up by key again, because hiding a row can move the ones after it.
        await(sidebar.state.hideCategory(sidebar.row(u"desktop-category-Komedi"_s)));
        QCOMPARE(chosen.count(), 1);
        QVERIFY(chosen.last().at(0).isNull());
    }

    void failedHideShowsANotice()
    {
        Sidebar sidebar(3, u"Komedi"_s);
        QSignalSpy notice(&sidebar.state, &DesktopCatalogSidebarState::notice);
        QSignalSpy chosen(&sidebar.state, &DesktopCatalogSidebarState::categoryChosen);
        // The store is broken only after the sidebar has been set up, so just the write made by
        // hiding fails.
        sidebar.store.breakStore();
        await(sidebar.state.hideCategory(sidebar.row(u"desktop-category-Komedi"_s)));
        QCOMPARE(notice.count(), 1);
        QCOMPARE(notice.last().at(0).toString(), u"Kategori gizlenemedi. Tekrar deneyin."_s);
        QCOMPARE(notice.last().at(1).toInt(), 4000);
        // The choice and all five rows stay as they were: the sidebar does not drop a category
        // before it has been stored as hidden.
        QCOMPARE(chosen.count(), 0);
        QCOMPARE(sidebar.state.rows()->count(), 5);
    }

    void loadingProgressTexts_data()
    {
        QTest::addColumn<qint64>("total");
        QTest::addColumn<bool>("finished");
        QTest::addColumn<bool>("compact");
        QTest::addColumn<QString>("count");
        QTest::addColumn<qreal>("ratio");
        QTest::addColumn<QString>("films");
        QTest::addColumn<QString>("status");
        // 420 is the sum read so far, 120 channels, 300 films and no series, so the ratio is 420 /
        // 1000 = 0.42.
        QTest::newRow("known total") << qint64(1000) << false << false << u"420 / 1000"_s << 0.42
                                     << u"300"_s << u"Kayıtlı liste okunuyor…"_s;
        // A total of -1 stands for not known yet. The ratio is then -1, a value no real progress
        // can have.
        QTest::newRow("unknown, compact")
            << qint64(-1) << false << true << u"420 içerik okundu"_s << -1.0 << u"300"_s
            << u"Liste okunuyor. Toplam, okuma bitince belli olur."_s;
        QTest::newRow("unknown") << qint64(-1) << false << false << u"420 / —"_s << -1.0 << u"300"_s
                                 << u"Toplam içerik sayısı belirleniyor…"_s;
        // Once reading has finished, each kind is shown against itself, as 300 / 300, because its
        // final number is then known. The compact panel in the next row keeps the single number.
        QTest::newRow("finished") << qint64(1000) << true << false << u"420 / 1000"_s << 0.42
                                  << u"300 / 300"_s << u"Liste hazırlanıyor…"_s;
        QTest::newRow("finished, compact") << qint64(1000) << true << true << u"420 / 1000"_s
                                           << 0.42 << u"300"_s << u"Liste hazırlanıyor…"_s;
        // A total of zero is known and is shown as such, but nothing can be divided by it, so the
        // ratio is -1 as for an unknown total.
        QTest::newRow("zero total moves") << qint64(0) << false << false << u"420 / 0"_s << -1.0
                                          << u"300"_s << u"Kayıtlı liste okunuyor…"_s;
        // 420 of 100 would be 4.2; the ratio stops at 1.
        QTest::newRow("over the total fills") << qint64(100) << false << false << u"420 / 100"_s
                                              << 1.0 << u"300"_s << u"Kayıtlı liste okunuyor…"_s;
    }

    void loadingProgressTexts()
    {
        QFETCH(qint64, total);
        QFETCH(bool, finished);
        QFETCH(bool, compact);
        CatalogLoadProgress progress{ .live = 120, .movies = 300, .series = 0 };
        // The total is left unset for -1, so the panel sees a missing value and not a negative
        // number.
        if (total >= 0)
            progress.total = total;
        progress.finishedReading = finished;
        CatalogLoadingProgressState panel;
        panel.setCompact(compact);
        panel.setProgress(QVariant::fromValue(CatalogLoadSnapshot(progress)));
        QTEST(panel.countText(), "count");
        QTEST(panel.ratio(), "ratio");
        QTEST(panel.moviesText(), "films");
        QTEST(panel.statusText(), "status");
        // Live and series texts follow the same rule as the film text. They are worked out here
        // from the two flags instead of filling two more columns.
        QCOMPARE(panel.liveText(), finished && !compact ? u"120 / 120"_s : u"120"_s);
        QCOMPARE(panel.seriesText(), finished && !compact ? u"0 / 0"_s : u"0"_s);
    }
};

QTEST_MAIN(BrowserSidebarTest)
#include "browser_sidebar_test.moc"
