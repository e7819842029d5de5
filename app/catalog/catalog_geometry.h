#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

class QJSEngine;
class QQmlEngine;

namespace vexa {

// The sizes of the catalogue's shelves and grids for a width in logical
// pixels. Every tile keeps a usable width, however narrow the window.
struct GridGeometry
{
    int columns = 0;
    qreal tileWidth = 0;
    qreal rowHeight = 0;
};

inline constexpr qreal kMinimumTileWidth = 48;

qreal shelfTileWidth(qreal windowWidth);
qreal shelfHeight(qreal tileWidth, bool live);
GridGeometry gridGeometry(qreal width, bool live);

// The same for views.
class CatalogGeometry : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(int gridColumnSpacing READ gridColumnSpacing CONSTANT)
    Q_PROPERTY(int gridRowSpacing READ gridRowSpacing CONSTANT)

public:
    explicit CatalogGeometry(QObject *parent);
    static CatalogGeometry *create(QQmlEngine *, QJSEngine *);

    static int gridColumnSpacing() { return 8; }
    static int gridRowSpacing() { return 14; }

    Q_INVOKABLE qreal shelfTileWidth(qreal windowWidth) const;
    Q_INVOKABLE qreal shelfHeight(qreal tileWidth, bool live) const;
    Q_INVOKABLE int gridColumns(qreal width) const;
    Q_INVOKABLE qreal gridTileWidth(qreal width) const;
    Q_INVOKABLE qreal gridRowHeight(qreal width, bool live) const;
};

} // namespace vexa
