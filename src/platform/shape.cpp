/*
 * Draws a rectangle over the whole widget, copying the current brush and pen into a fresh canvas
 * at each paint.
 */
#include "platform/shape.h"

#include <QPainter>

TShape::TShape(QWidget *parent) : QWidget(parent)
{
    setFocusPolicy(Qt::NoFocus);
}

void TShape::SetBrushColor(const QColor &color)
{
    Brush.Color = color;
    update();
}

void TShape::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    TCanvas canvas(painter);
    canvas.Brush = Brush;
    canvas.Pen = Pen;
    canvas.Rectangle(rect());
}
