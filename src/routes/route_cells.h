#pragma once

#include "cell_marks.h"
#include "reachable_cells.h"
#include "route_rules.h"
#include "search_budget.h"

#include <cstdint>

// The cells that lie on some route from `from` to a goal, out of those a
// route can reach: a route never comes back through a cell, so it never
// enters a dead-end branch, a pocket behind a single cell or the corridor
// past a goal. Every goal counts as one end: with the goals merged into one
// point, the cells kept are those of the blocks (the parts no single cell
// cuts apart) on the way from the start to that point, found by one
// depth-first walk; then the goals next to kept cells. A count that treats
// every other cell as a wall finds the same routes across a narrower
// frontier.
class RouteCells {
public:
    // `reachable` may hold more: flooded through the starts next to `from`,
    // or from the point before `from` through it and the other starts next
    // to that one. No route passes those points or another 'S', so the
    // cells kept are the same.
    RouteCells(const RouteRules &rules, const ReachableCells &reachable, SearchBudget &budget);

    bool contains(TPoint p) const { return cells_.get(p) != 0; }
    // Whether no route exists, and so no cell is kept.
    bool empty() const { return empty_; }
    // How many of the cells kept are goals.
    std::int64_t goals() const { return goals_; }

    // The rectangle around them: columns left .. right, rows top .. bottom.
    std::int32_t left() const { return left_; }
    std::int32_t right() const { return right_; }
    std::int32_t top() const { return top_; }
    std::int32_t bottom() const { return bottom_; }

private:
    void keep(TPoint p);

    CellMarks<1> cells_;
    bool empty_ = true;
    std::int64_t goals_ = 0;
    std::int32_t left_ = 0;
    std::int32_t right_ = 0;
    std::int32_t top_ = 0;
    std::int32_t bottom_ = 0;
};

// The cells on some route from the rules' `from`, out of those it can reach
// at all; the flood's own marks are given back before they are returned.
RouteCells CellsOnRoutes(const RouteRules &rules, SearchBudget &budget);
