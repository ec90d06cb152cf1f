#pragma once

#include "cell_rules.h"
#include "map_view.h"
#include "point.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

// The rules for routes that go on from `from`, after the points `before`: a
// route never enters 'X' or a cell already on it, ends at the first 'C' it
// enters, and passes another 'S' only as its second point.
class RouteRules {
public:
    RouteRules(const MapView &map, TPoint from, const THistorie &before)
        : map_(map), from_(from), pointsBefore_(before.size())
    {
        for (const TPoint &p : before)
            taken_.push_back(key(p));
        std::sort(taken_.begin(), taken_.end());
    }

    const MapView &map() const { return map_; }
    TPoint from() const { return from_; }

    bool taken(TPoint p) const { return std::binary_search(taken_.begin(), taken_.end(), key(p)); }
    CellKind kindAt(TPoint p) const { return CellKindOf(map_.cell(p.X, p.Y)); }
    // Whether `from` itself may be on a route: inside, open, not taken, and
    // not a further 'S' past the second point.
    bool fromAllowed() const
    {
        if (!map_.contains(from_) || taken(from_))
            return false;
        const CellKind kind = kindAt(from_);
        return kind != CellKind::Blocked && !(kind == CellKind::Start && pointsBefore_ >= 2);
    }
    // Whether the step after `from` may enter another 'S'.
    bool nextMayBeStart() const { return pointsBefore_ == 0; }

private:
    static std::uint64_t key(TPoint p)
    {
        return std::uint64_t{static_cast<std::uint32_t>(p.Y)} << 32 |
               static_cast<std::uint32_t>(p.X);
    }

    const MapView &map_;
    TPoint from_;
    std::size_t pointsBefore_;
    std::vector<std::uint64_t> taken_; // row in the high half, column in the low
};
