/*
 * Fills a rectangle with the pen colour, then the part inset by the pen's width with the brush
 * colour.
 */
#include "platform/canvas.h"

#include <QPainter>

void TCanvas::Rectangle(int left, int top, int right, int bottom)
{
    // QRect's corners are inclusive: left 2 and right 5 cover pixels 2 to 4.
    const QRect area(QPoint(left, top), QPoint(right - 1, bottom - 1));
    if (area.isEmpty())
        return;
    const int pen = Pen.Width;
    if (pen > 0)
        painter_.fillRect(area, Pen.Color);
    const QRect inside = area.adjusted(pen, pen, -pen, -pen);
    if (!inside.isEmpty())
        painter_.fillRect(inside, Brush.Color);
}
