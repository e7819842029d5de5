#pragma once

#include <QList>
#include <QRectF>
#include <QSizeF>

namespace vexa {

// Where the visible tiles of the multi-view grid go inside an area of the
// given size, in slot order, with 8 px between tiles. Counts other than 1 to
// 3 get the four quadrants. Stacked puts tiles under one another instead of
// side by side (a narrow page or a tall window).
QList<QRectF> multiViewRects(int count, bool stacked, QSizeF area);

// The width-to-height ratio the framed grid takes for a count when it does
// not fill the window.
double multiViewAspect(int count, bool stacked);

} // namespace vexa
