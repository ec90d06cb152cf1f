#pragma once

#include "cell_marks.h"
#include "metered_vector.h"
#include "route_rules.h"
#include "search_budget.h"

#include <cstdint>

// The cells a route from `from` can reach at all: open cells joined to it
// through open cells, and the goals next to those. Nothing else can be on a
// route, so a search may treat every other cell as a wall and look no
// further than the rectangle around these. With `throughStarts`, another
// 'S' next to `from` counts as open where the rules let a route pass it.
class ReachableCells {
public:
    ReachableCells(const RouteRules &rules, SearchBudget &budget, bool throughStarts = false);

    bool contains(TPoint p) const { return cells_.get(p) != 0; }
    bool anyGoal() const { return !goals_.empty(); }
    // The goals among them, each once.
    const MeteredVector<TPoint> &goals() const { return goals_; }

    // The rectangle around them: columns left .. right, rows top .. bottom.
    std::int32_t left() const { return left_; }
    std::int32_t right() const { return right_; }
    std::int32_t top() const { return top_; }
    std::int32_t bottom() const { return bottom_; }

private:
    void flood(const RouteRules &rules, MeteredVector<TPoint> &seeds, SearchBudget &budget,
               bool throughStarts);
    void mark(TPoint p);
    void markRun(std::int32_t y, std::int32_t left, std::int32_t right);

    CellMarks<1> cells_;
    MeteredVector<TPoint> goals_;
    std::int32_t left_ = 0;
    std::int32_t right_ = 0;
    std::int32_t top_ = 0;
    std::int32_t bottom_ = 0;
};
