/*
 * Computes shelf and grid sizes from a width in free functions, which the QML singleton's methods
 * forward to, so C++ and QML get the same numbers.
 */
#include "catalog/catalog_geometry.h"

#include <QQmlEngine>

#include <algorithm>

namespace vexa {

qreal shelfTileWidth(qreal windowWidth)
{
    // A 390 px window gives (390 - 70) / 4 = 80; from 598 px the cap of 132 holds.
    if (windowWidth < 700)
        return std::clamp((windowWidth - 70) / 4, 78.0, 132.0);
    if (windowWidth < 1100)
        return 138;
    return 150;
}

qreal shelfHeight(qreal tileWidth, bool live)
{
    return live ? tileWidth / 1.6 + 72 : tileWidth / 0.48;
}

GridGeometry gridGeometry(qreal width, bool live)
{
    GridGeometry geometry;
    geometry.columns = width < 700 ? 4 : width < 1100 ? 5 : 8;
    // The same gap that views read as a property, so columns and gaps add up to the width.
    const qreal spacing = CatalogGeometry::gridColumnSpacing();
    // Below about 230 px the plain formula reaches zero and then negative
    // widths, which views cannot lay out.
    geometry.tileWidth = std::max(
        kMinimumTileWidth, (width - 40 - (geometry.columns - 1) * spacing) / geometry.columns);
    geometry.rowHeight = live ? geometry.tileWidth / 1.6 + 74 : geometry.tileWidth * 1.5 + 96;
    return geometry;
}

CatalogGeometry::CatalogGeometry(QObject *parent)
    : QObject(parent)
{
}

CatalogGeometry *CatalogGeometry::create(QQmlEngine *engine, QJSEngine *)
{
    // The engine becomes the parent and deletes the object with itself.
    return new CatalogGeometry(engine);
}

qreal CatalogGeometry::shelfTileWidth(qreal windowWidth) const
{
    // Without the qualifier the method would call itself forever.
    return vexa::shelfTileWidth(windowWidth);
}

qreal CatalogGeometry::shelfHeight(qreal tileWidth, bool live) const
{
    return vexa::shelfHeight(tileWidth, live);
}

int CatalogGeometry::gridColumns(qreal width) const
{
    // The live flag changes just the row height, so false serves here.
    return gridGeometry(width, false).columns;
}

qreal CatalogGeometry::gridTileWidth(qreal width) const
{
    return gridGeometry(width, false).tileWidth;
}

qreal CatalogGeometry::gridRowHeight(qreal width, bool live) const
{
    return gridGeometry(width, live).rowHeight;
}

} // namespace vexa
