/*
 * Checks how an index is turned into an ordered list of shelves and how ratings order a list.
 * Hand-made items go into a CatalogIndex, catalogCategories combines that index with a stored
 * order and a list of hidden ids, and the tests mostly compare the resulting ids, so membership
 * and order are checked in one step. The rating tests need no catalogue: they sort plain positions
 * through a callback that looks up each rating.
 */
#include "catalog/catalog_categories.h"
#include "catalog/rating_sort.h"

#include "catalog/catalog_fixtures.h"

#include <QTest>

#include <cmath>
#include <limits>

using namespace Qt::StringLiterals;
using namespace vexa;
using vexa::test::channel;
using vexa::test::episode;
using vexa::test::film;

namespace {

QStringList idsOf(const QList<CatalogCategory> &categories)
{
    QStringList ids;
    for (const CatalogCategory &category : categories)
        ids.append(category.id);
    return ids;
}

// Interleaves the kinds, repeats the group Aksiyon in two films and uses Dram for both a film and
// a series, so shelves must be told apart by kind and group together. Expected ids below depend on
// this item order.
CatalogIndex mixedIndex()
{
    return CatalogIndex(QList<MediaContent>{ film(u"F1"_s, u"Aksiyon"_s),
        channel(u"C1"_s, u"Ulusal"_s), episode(u"Dizi"_s, 1, 1), film(u"F2"_s, u"Dram"_s),
        film(u"F3"_s, u"Aksiyon"_s), episode(u"Dizi"_s, 1, 2), channel(u"C2"_s, u"Haber"_s) });
}

using Ratings = QList<std::optional<double>>;
// Serves both as "no stored order" and as "nothing hidden".
const QStringList kNone;

} // namespace

// Qt Test runs each private slot as a test of its own; a slot with a _data twin runs once per row
// of that table.
class CatalogCategoriesTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void naturalOrderStartsWithTheBuiltInShelves()
    {
        const CatalogIndex index = mixedIndex();
        const QList<CatalogCategory> all = catalogCategories(index, kNone, kNone);
        // After the built-in shelves, a shelf takes its place from the first item of its kind and
        // group: F1 opens movie|Aksiyon, C1 opens live|Ulusal, the first episode opens
        // series|Dram, and so on. F3 comes later but joins F1's shelf instead of opening another.
        QCOMPARE(idsOf(all),
            (QStringList{ u"builtin|recent-movies"_s, u"builtin|recent-series"_s,
                u"movie|Aksiyon"_s, u"live|Ulusal"_s, u"series|Dram"_s, u"movie|Dram"_s,
                u"live|Haber"_s }));
        QVERIFY(all[0].builtin);
        QCOMPARE(all[0].kind, MediaKind::Movie);
        QCOMPARE(all[0].entries.size(), 3);
        QCOMPARE(all[1].entries.size(), 1); // one per production
        QCOMPARE(all[2].title, u"Aksiyon"_s);
        QCOMPARE(all[2].entries.size(), 2);
        QVERIFY(!all[2].builtin);
        // A built-in shelf has a label of its own, while a group shelf joins the kind's label and
        // its title.
        QCOMPARE(all[0].homeLabel(), u"Son eklenen filmler"_s);
        QCOMPARE(all[1].homeLabel(), u"Son eklenen diziler"_s);
        QCOMPARE(all[2].homeLabel(), u"Filmler • Aksiyon"_s);
        QCOMPARE(all[3].homeLabel(), u"Canlı TV • Ulusal"_s);
    }

    // Live items bring no built-in shelf, and an empty index yields no shelves at all rather than
    // empty ones.
    void builtInShelvesOnlyForKindsWithEntries()
    {
        const CatalogIndex liveOnly(QList<MediaContent>{ channel(u"C1"_s) });
        QCOMPARE(idsOf(catalogCategories(liveOnly, kNone, kNone)), QStringList{ u"live|Ulusal"_s });
        const CatalogIndex filmsOnly(QList<MediaContent>{ film(u"F"_s) });
        QCOMPARE(idsOf(catalogCategories(filmsOnly, kNone, kNone)),
            (QStringList{ u"builtin|recent-movies"_s, u"movie|Aksiyon"_s }));
        QVERIFY(catalogCategories(CatalogIndex(), kNone, kNone).isEmpty());
    }

    void aGivenKindHasNoBuiltInShelves()
    {
        const CatalogIndex index = mixedIndex();
        QCOMPARE(idsOf(catalogCategories(index, kNone, kNone, MediaKind::Movie)),
            (QStringList{ u"movie|Aksiyon"_s, u"movie|Dram"_s }));
        QCOMPARE(idsOf(catalogCategories(index, kNone, kNone, MediaKind::Series)),
            QStringList{ u"series|Dram"_s });
    }

    void storedOrderAndHiddenShelves()
    {
        const CatalogIndex index = mixedIndex();
        // The unknown id is skipped. live|Haber stands at places 0 and 4, so it lands behind
        // recent-series; the shelves the order doesn't name follow in their natural order.
        const QStringList order{ u"live|Haber"_s, u"nothing|here"_s, u"movie|Dram"_s,
            u"builtin|recent-series"_s, u"live|Haber"_s };
        // The last place of an id named twice counts.
        QCOMPARE(idsOf(catalogCategories(index, order, kNone)),
            (QStringList{ u"movie|Dram"_s, u"builtin|recent-series"_s, u"live|Haber"_s,
                u"builtin|recent-movies"_s, u"movie|Aksiyon"_s, u"live|Ulusal"_s,
                u"series|Dram"_s }));
        const QStringList hidden{ u"movie|Dram"_s, u"builtin|recent-movies"_s, u"unknown"_s };
        QCOMPARE(idsOf(catalogCategories(index, order, hidden)),
            (QStringList{ u"builtin|recent-series"_s, u"live|Haber"_s, u"movie|Aksiyon"_s,
                u"live|Ulusal"_s, u"series|Dram"_s }));
        // With the last argument true, the hidden movie|Dram comes back and still leads, because
        // the stored order names it. The recent-movies shelf stays out since a kind is given.
        QCOMPARE(idsOf(catalogCategories(index, order, hidden, MediaKind::Movie, true)),
            (QStringList{ u"movie|Dram"_s, u"movie|Aksiyon"_s }));
        QCOMPARE(idsOf(catalogCategories(index, order, hidden, MediaKind::Movie)),
            QStringList{ u"movie|Aksiyon"_s });
    }

    // A shelf asked for by kind is not cut to a preview length: 45 films in one group give 45
    // entries.
    void categoriesCarryAllTheirEntries()
    {
        QList<MediaContent> items;
        for (int i = 0; i < 45; ++i)
            items.append(film(u"Film %1"_s.arg(i)));
        const CatalogIndex index(items);
        const QList<CatalogCategory> categories
            = catalogCategories(index, kNone, kNone, MediaKind::Movie);
        QCOMPARE(categories.constFirst().entries.size(), 45);
    }

    void sortByRating_data()
    {
        QTest::addColumn<Ratings>("ratings");
        QTest::addColumn<RatingSort>("sort");
        QTest::addColumn<QList<int>>("expected"); // positions in the given list
        const double nan = std::numeric_limits<double>::quiet_NaN();
        // Position 1 has no rating and position 3 has 0.0, which counts as none. Both stay at the
        // end in either direction, so Lowest turns round just the rated part: 0, 4, 2 instead of
        // 2, 0, 4.
        const Ratings mixed{ 7.5, std::nullopt, 9.0, 0.0, 7.5 };
        QTest::newRow("highest") << mixed << RatingSort::Highest << QList<int>{ 2, 0, 4, 1, 3 };
        QTest::newRow("lowest") << mixed << RatingSort::Lowest << QList<int>{ 0, 4, 2, 1, 3 };
        QTest::newRow("source") << mixed << RatingSort::Source << QList<int>{ 0, 1, 2, 3, 4 };
        // NaN, 10.01 and -1.0 go behind 5.0 and 10.0 as positions 0, 1, 3. NaN compares false with
        // every number, so a plain less-than could not place it.
        QTest::newRow("invalid values keep their order") << Ratings{ nan, 10.01, 5.0, -1.0,
            10.0 } << RatingSort::Lowest << QList<int>{ 2, 4, 0, 1, 3 };
        QTest::newRow("empty") << Ratings{} << RatingSort::Highest << QList<int>{};
    }

    void sortByRating()
    {
        QFETCH(Ratings, ratings);
        QFETCH(RatingSort, sort);
        QFETCH(QList<int>, expected);
        // Sorting positions instead of ratings makes ties visible: the two 7.5 values are told
        // apart as 0 and 4.
        QList<int> positions;
        for (int i = 0; i < ratings.size(); ++i)
            positions.append(i);
        QCOMPARE(vexa::sortByRating(
                     positions, [&](int at) { return ratings[at]; }, sort),
            expected);
    }

    void validRatings()
    {
        // The range is above 0 up to and including 10.
        QVERIFY(validRating(10.0));
        QVERIFY(validRating(0.1));
        QVERIFY(!validRating(10.01));
        QVERIFY(!validRating(0.0));
        QVERIFY(!validRating(-3.0));
        QVERIFY(!validRating(std::numeric_limits<double>::infinity()));
        QVERIFY(!validRating(std::numeric_limits<double>::quiet_NaN()));
        QVERIFY(!validRating(std::nullopt));
        // A result of -1 puts the first rating ahead, 1 puts it behind, and 0 leaves the given
        // order alone.
        QCOMPARE(compareRatings(9.0, 7.0, RatingSort::Highest), -1);
        QCOMPARE(compareRatings(9.0, 7.0, RatingSort::Lowest), 1);
        QCOMPARE(compareRatings(9.0, 7.0, RatingSort::Source), 0);
        // Two unusable ratings tie even when one is missing and the other is zero.
        QCOMPARE(compareRatings(std::nullopt, 0.0, RatingSort::Highest), 0);
        QCOMPARE(compareRatings(std::nullopt, 1.0, RatingSort::Lowest), 1);
    }
};

// The Q_OBJECT class is defined in this source file, so the moc output has to be included after
// it.
QTEST_GUILESS_MAIN(CatalogCategoriesTest)
#include "catalog_categories_test.moc"
