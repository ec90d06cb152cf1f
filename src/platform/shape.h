#pragma once

#include "platform/canvas.h"

#include <QWidget>

// A rectangle filled with the brush colour and outlined by the pen.
class TShape : public QWidget {
public:
    explicit TShape(QWidget *parent);

    TCanvas::TBrush Brush;
    TCanvas::TPen Pen;

    void SetBrushColor(const QColor &color);

protected:
    void paintEvent(QPaintEvent *event) override;
};
