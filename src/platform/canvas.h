#pragma once

#include <QColor>
#include <QRect>

class QPainter;

// Drawing on a control while it paints: a solid brush, a pen, and rectangles
// on whole pixels.
class TCanvas {
public:
    struct TBrush {
        QColor Color = Qt::white;
    };
    struct TPen {
        QColor Color = Qt::black;
        int Width = 1;
    };

    explicit TCanvas(QPainter &painter) : painter_(painter) {}

    TBrush Brush;
    TPen Pen;

    // Outlines the pixels x = left … right − 1, y = top … bottom − 1 with the
    // pen along their outermost pixels and fills the rest with the brush.
    void Rectangle(int left, int top, int right, int bottom);
    // The same for the pixels that `area` covers.
    void Rectangle(const QRect &area)
    {
        Rectangle(area.left(), area.top(), area.right() + 1, area.bottom() + 1);
    }

private:
    QPainter &painter_;
};
