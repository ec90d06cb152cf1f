#include "platform/screen_fit.h"

#include <algorithm>

namespace {

// The start of a span of `length` moved into [areaStart, areaStart +
// areaLength): past the far end it comes back, before the near end it goes
// forward, which wins when the span is longer than the area.
int fitStart(int start, int length, int areaStart, int areaLength)
{
    start = std::min(start, areaStart + areaLength - length);
    return std::max(start, areaStart);
}

} // namespace

QRect FitInside(const QRect &wanted, const QRect &area)
{
    if (area.isEmpty())
        return wanted;
    const int width = std::min(wanted.width(), area.width());
    const int height = std::min(wanted.height(), area.height());
    return QRect(fitStart(wanted.left(), width, area.left(), area.width()),
                 fitStart(wanted.top(), height, area.top(), area.height()), width, height);
}
