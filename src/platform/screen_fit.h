#pragma once

#include <QRect>

// Where a window stored at `wanted` goes so that it lies within `area` (a
// screen's available area): moved no further than needed to come inside, and
// only when it is still larger than the area, shrunk to the area's size.
QRect FitInside(const QRect &wanted, const QRect &area);
