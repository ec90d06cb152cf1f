#pragma once

#include <QMargins>
#include <QRect>

// Where a window whose client area is stored at `wanted` goes so that it lies
// within `area` (a screen's available area), together with the `frame` a
// window manager draws around it: moved no further than needed to come
// inside, and only when it is still larger than the area, its client area
// shrunk until the frame fits too (never below nothing).
QRect FitInside(const QRect &wanted, const QRect &area, const QMargins &frame = {});
