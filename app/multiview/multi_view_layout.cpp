/*
 * Computes tile rectangles by taking the gap off the area once per axis and dividing what remains,
 * while outer edges use the full size so the tiles end exactly at the border.
 */
#include "multiview/multi_view_layout.h"

namespace vexa {
namespace {
constexpr double kGap = 8;

QRectF edges(double left, double top, double right, double bottom)
{
    return QRectF(QPointF(left, top), QPointF(right, bottom));
}
} // namespace

QList<QRectF> multiViewRects(int count, bool stacked, QSizeF area)
{
    const double W = area.width();
    const double H = area.height();
    // For a 968 by 548 area, w is 960 and h is 540: three unstacked tiles give a large one from 0
    // to 640 and two small ones from 648 to 968.
    const double w = W - kGap;
    const double h = H - kGap;
    switch (count) {
    case 1:
        return { edges(0, 0, W, H) };
    case 2:
        if (stacked)
            return { edges(0, 0, W, h / 2), edges(0, h / 2 + kGap, W, H) };
        return { edges(0, 0, w / 2, H), edges(w / 2 + kGap, 0, W, H) };
    case 3:
        if (stacked)
            return { edges(0, 0, W, 2 * h / 3), edges(0, 2 * h / 3 + kGap, w / 2, H),
                edges(w / 2 + kGap, 2 * h / 3 + kGap, W, H) };
        return { edges(0, 0, 2 * w / 3, H), edges(2 * w / 3 + kGap, 0, W, h / 2),
            edges(2 * w / 3 + kGap, h / 2 + kGap, W, H) };
    default:
        return { edges(0, 0, w / 2, h / 2), edges(w / 2 + kGap, 0, W, h / 2),
            edges(0, h / 2 + kGap, w / 2, H), edges(w / 2 + kGap, h / 2 + kGap, W, H) };
    }
}

double multiViewAspect(int count, bool stacked)
{
    // These ratios keep each tile at 16:9 when the gaps are ignored: at 8:3, two thirds of the
    // width over the full height is 16:9.
    switch (count) {
    case 2:
        return stacked ? 8.0 / 9.0 : 32.0 / 9.0;
    case 3:
        return stacked ? 32.0 / 27.0 : 8.0 / 3.0;
    default:
        return 16.0 / 9.0;
    }
}

} // namespace vexa
