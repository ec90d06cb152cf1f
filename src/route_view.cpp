/*
 * Marks a route's cells in two passes: the first finds the leftmost and rightmost column of each
 * row, the second sets a bit per cell in rows sized to those spans. Lookups then need only a row
 * index and an offset. Both passes skip negative coordinates alike, so the second never indexes
 * outside what the first sized.
 */
#include "route_view.h"

#include <algorithm>
#include <cstddef>
#include <limits>

RouteView::RouteView(const THistorie &route)
{
    struct Span {
        std::int32_t first = std::numeric_limits<std::int32_t>::max();
        std::int32_t last = std::numeric_limits<std::int32_t>::min();
    };
    std::vector<Span> spans;
    for (const TPoint &p : route) {
        if (p.Y < 0 || p.X < 0)
            continue;
        const auto y = static_cast<std::size_t>(p.Y);
        if (y >= spans.size())
            spans.resize(y + 1);
        spans[y].first = std::min(spans[y].first, p.X);
        spans[y].last = std::max(spans[y].last, p.X);
    }
    rows_.resize(spans.size());
    for (std::size_t y = 0; y < spans.size(); ++y) {
        // A row the route skips still has its inverted limits and keeps no bits, so lookups there
        // fail.
        if (spans[y].first > spans[y].last)
            continue;
        rows_[y].first = spans[y].first;
        // Columns 5 to 9 take 5 bits, with column 5 at bit 0.
        rows_[y].on.assign(static_cast<std::size_t>(spans[y].last - spans[y].first) + 1, false);
    }
    for (const TPoint &p : route) {
        if (p.Y < 0 || p.X < 0)
            continue;
        Row &row = rows_[static_cast<std::size_t>(p.Y)];
        row.on[static_cast<std::size_t>(p.X - row.first)] = true;
    }
}

bool RouteView::contains(std::int32_t x, std::int32_t y) const
{
    if (y < 0 || static_cast<std::size_t>(y) >= rows_.size())
        return false;
    const Row &row = rows_[static_cast<std::size_t>(y)];
    if (x < row.first)
        return false;
    const auto at = static_cast<std::size_t>(x - row.first);
    return at < row.on.size() && row.on[at];
}
