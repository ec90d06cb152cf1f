#pragma once

#include <QWidget>

// Places a control in its parent's client coordinates.
inline void SetBounds(QWidget &control, int left, int top, int width, int height)
{
    control.setGeometry(left, top, width, height);
}
