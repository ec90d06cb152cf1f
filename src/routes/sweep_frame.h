#pragma once

#include "point.h"
#include "route_cells.h"
#include "route_rules.h"
#include "search_budget.h"
#include "sweep_direction.h"
#include "sweep_grid.h"

#include <cstdint>

// Below this many lanes any frontier is cheap enough.
inline constexpr std::int32_t NarrowLanes = 12;

// The rectangle of the cells on some route as a sweep along `direction`
// reads it: lane `lane` of line `line` is a point of the map.
class SweepFrame {
public:
    SweepFrame(const RouteCells &cells, SweepDirection direction)
        : left_(cells.left()), top_(cells.top()), width_(cells.right() - cells.left() + 1),
          height_(cells.bottom() - cells.top() + 1), direction_(direction)
    {
    }

    std::int32_t lanes() const { return direction_.alongColumns ? height_ : width_; }
    std::int32_t lines() const { return direction_.alongColumns ? width_ : height_; }
    TPoint at(std::int32_t lane, std::int32_t line) const
    {
        if (direction_.lanesReversed)
            lane = lanes() - 1 - lane;
        if (direction_.linesReversed)
            line = lines() - 1 - line;
        return direction_.alongColumns ? TPoint{left_ + line, top_ + lane}
                                       : TPoint{left_ + lane, top_ + line};
    }

private:
    std::int32_t left_;
    std::int32_t top_;
    std::int32_t width_;
    std::int32_t height_;
    SweepDirection direction_;
};

// The sweep's grid over the cells on some route as `frame` reads them:
// every other cell, another 'S' and the points before among them, is a wall.
// It reads `rules` and `onRoute`, which must outlast it.
SweepGrid GridOf(const RouteRules &rules, const RouteCells &onRoute, const SweepFrame &frame);

// The most cells of one line of `frame` that could carry a route on to the
// next line: on some route themselves, next to such a cell of that line.
std::int32_t LiveWidthOf(const RouteCells &onRoute, const SweepFrame &frame, SearchBudget &budget);
