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

QRect FitInside(const QRect &wanted, const QRect &area, const QMargins &frame)
{
    if (area.isEmpty())
        return wanted;
    const QRect framed = wanted.marginsAdded(frame);
    const int width = std::min(framed.width(), area.width());
    const int height = std::min(framed.height(), area.height());
    const QRect fitted(fitStart(framed.left(), width, area.left(), area.width()),
                       fitStart(framed.top(), height, area.top(), area.height()), width, height);
    const QRect client = fitted.marginsRemoved(frame);
    return QRect(client.topLeft(), client.size().expandedTo(QSize(0, 0)));
}
