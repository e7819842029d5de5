/*
 * Checks the tile and row sizes of shelves and grids against tables of widths, on both sides of
 * the points where the layout changes. Each _data method fills the table for the test of the same
 * name, which calls the geometry functions once for films and once for live channels. No window or
 * catalogue is needed.
 */
#include "catalog/catalog_geometry.h"

#include <QTest>

using namespace vexa;

class BrowserGeometryTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void shelfTiles_data()
    {
        QTest::addColumn<qreal>("window");
        QTest::addColumn<qreal>("tile");
        QTest::addColumn<qreal>("filmShelf");
        QTest::addColumn<qreal>("liveShelf");
        // A film shelf is the tile width divided by 0.48, a live shelf the width divided by 1.6
        // plus 72. For 107.5 that gives about 224 and 139.2.
        QTest::newRow("500") << 500.0 << 107.5 << 107.5 / 0.48 << 107.5 / 1.6 + 72;
        QTest::newRow("300: lower limit") << 300.0 << 78.0 << 78 / 0.48 << 78 / 1.6 + 72;
        QTest::newRow("0: lower limit") << 0.0 << 78.0 << 78 / 0.48 << 78 / 1.6 + 72;
        QTest::newRow("650: upper limit") << 650.0 << 132.0 << 132 / 0.48 << 132 / 1.6 + 72;
        QTest::newRow("800") << 800.0 << 138.0 << 138 / 0.48 << 138 / 1.6 + 72;
        QTest::newRow("1099") << 1099.0 << 138.0 << 138 / 0.48 << 138 / 1.6 + 72;
        QTest::newRow("1500") << 1500.0 << 150.0 << 150 / 0.48 << 150 / 1.6 + 72;
    }

    void shelfTiles()
    {
        QFETCH(qreal, window);
        QFETCH(qreal, tile);
        // Qt Test compares doubles with a small tolerance, so the quotients in the table need not
        // match to the last bit.
        QCOMPARE(shelfTileWidth(window), tile);
        QTEST(shelfHeight(tile, false), "filmShelf");
        QTEST(shelfHeight(tile, true), "liveShelf");
    }

    void grid_data()
    {
        QTest::addColumn<qreal>("width");
        QTest::addColumn<int>("columns");
        QTest::addColumn<qreal>("tile");
        QTest::addColumn<qreal>("filmRow");
        QTest::addColumn<qreal>("liveRow");
        // Five tiles of 185.6 take 928 of the 1000, leaving 72 for insets and gaps. The film row
        // is 185.6 * 1.5 + 96 = 374.4, the live row 185.6 / 1.6 + 74 = 190.
        QTest::newRow("1000") << 1000.0 << 5 << 185.6 << 374.4 << 190.0;
        QTest::newRow("600") << 600.0 << 4 << 134.0 << 297.0 << 134 / 1.6 + 74;
        QTest::newRow("699") << 699.0 << 4 << 158.75 << 158.75 * 1.5 + 96 << 158.75 / 1.6 + 74;
        // One unit more than the row before adds a fifth column, so the tile shrinks from 158.75
        // to 125.6.
        QTest::newRow("700") << 700.0 << 5 << 125.6 << 125.6 * 1.5 + 96 << 125.6 / 1.6 + 74;
        QTest::newRow("1100") << 1100.0 << 8 << 125.5 << 125.5 * 1.5 + 96 << 125.5 / 1.6 + 74;
        QTest::newRow("1920") << 1920.0 << 8 << 228.0 << 438.0 << 228 / 1.6 + 74;
        // Narrower than the insets and gaps: the plain formula would give
        // zero or negative tiles.
        QTest::newRow("88") << 88.0 << 4 << kMinimumTileWidth << kMinimumTileWidth * 1.5 + 96
                            << kMinimumTileWidth / 1.6 + 74;
        QTest::newRow("0") << 0.0 << 4 << kMinimumTileWidth << kMinimumTileWidth * 1.5 + 96
                           << kMinimumTileWidth / 1.6 + 74;
    }

    void grid()
    {
        QFETCH(qreal, width);
        const GridGeometry film = gridGeometry(width, false);
        QTEST(film.columns, "columns");
        QTEST(film.tileWidth, "tile");
        QTEST(film.rowHeight, "filmRow");
        QTEST(gridGeometry(width, true).rowHeight, "liveRow");
        // The narrowest rows expect kMinimumTileWidth itself, so they would still match if that
        // constant became zero. This check would not.
        QVERIFY(film.tileWidth > 0);
    }
};

QTEST_MAIN(BrowserGeometryTest)
#include "browser_geometry_test.moc"
