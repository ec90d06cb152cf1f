#include "reachable_cells.h"

#include "sweep_geometry.h"

#include <algorithm>

ReachableCells::ReachableCells(const RouteRules &rules, SearchBudget &budget, bool throughStarts)
    : cells_(budget.memory()), goals_(budget.memory()), left_(rules.from().X),
      right_(rules.from().X), top_(rules.from().Y), bottom_(rules.from().Y)
{
    MeteredVector<TPoint> seeds(budget.memory());
    try {
        flood(rules, seeds, budget, throughStarts);
    } catch (...) {
        seeds.releaseGradually([&] { budget.tick(StretchSteps); });
        throw;
    }
}

// A span fill: a seed grows into the whole run of open cells along its row,
// which is marked at once, and the runs next to it on the rows above and
// below become seeds. Only seeds wait, a few for each row, where a flood cell
// by cell would hold a good part of a huge open area.
void ReachableCells::flood(const RouteRules &rules, MeteredVector<TPoint> &seeds,
                           SearchBudget &budget, bool throughStarts)
{
    const MapView &map = rules.map();
    auto free = [&](TPoint p) { return !contains(p) && !rules.taken(p); };
    // A neighbour of a cell the flood reached: a goal is marked and ends
    // there; an open cell is a seed unless `runGoesOn` (the cell before it
    // in a scan along its row was a seed of the same run already).
    auto reach = [&](TPoint p, bool runGoesOn) {
        if (!map.contains(p) || !free(p))
            return false;
        const CellKind kind = rules.kindAt(p);
        if (kind == CellKind::Goal) {
            mark(p);
            goals_.push_back(p);
            return false;
        }
        if (kind != CellKind::Open)
            return false;
        if (!runGoesOn)
            seeds.push_back(p);
        return true;
    };
    auto reachAround = [&](TPoint at) {
        for (const Step &step : Neighbours)
            reach(at + step, false);
    };

    const TPoint from = rules.from();
    mark(from);
    reachAround(from);
    // Another 'S' next to the start is passed only as a route's second point.
    if (throughStarts && rules.nextMayBeStart()) {
        for (const Step &step : Neighbours) {
            const TPoint next = from + step;
            if (map.contains(next) && free(next) && rules.kindAt(next) == CellKind::Start) {
                mark(next);
                reachAround(next);
            }
        }
    }

    auto open = [&](std::int32_t x, std::int32_t y) {
        const TPoint p{x, y};
        return map.contains(x, y) && free(p) && rules.kindAt(p) == CellKind::Open;
    };
    auto tick = [&] { budget.tick(); };
    constexpr std::int32_t Piece = 1 << 24; // a millisecond's marking
    while (!seeds.empty()) {
        const TPoint seed = seeds[seeds.size() - 1];
        seeds.pop_back();
        if (contains(seed))
            continue; // filled from another seed of its run
        std::int32_t left = seed.X;
        std::int32_t right = seed.X;
        for (; open(left - 1, seed.Y); tick())
            --left;
        for (; open(right + 1, seed.Y); tick())
            ++right;
        // A run across a huge open area is marked in pieces, a turn after each.
        for (std::int32_t piece = left; piece <= right;
             piece += std::min(right - piece + 1, Piece)) {
            markRun(seed.Y, piece, piece + std::min(right - piece, Piece - 1));
            if (right - piece >= Piece)
                budget.tick(StretchSteps);
        }
        reach({left - 1, seed.Y}, false);
        reach({right + 1, seed.Y}, false);
        // The rows above and below, as far along them as a step from the run
        // goes.
        for (const std::int32_t y : {seed.Y - 1, seed.Y + 1}) {
            bool runGoesOn = false;
            for (std::int32_t x = std::max(left - LineReach, 0); x <= right + LineReach; ++x) {
                runGoesOn = reach({x, y}, runGoesOn);
                tick();
            }
        }
        tick();
    }
}

void ReachableCells::markRun(std::int32_t y, std::int32_t left, std::int32_t right)
{
    cells_.addRun(y, left, right, 1);
    left_ = std::min(left_, left);
    right_ = std::max(right_, right);
    top_ = std::min(top_, y);
    bottom_ = std::max(bottom_, y);
}

void ReachableCells::mark(TPoint p)
{
    markRun(p.Y, p.X, p.X);
}
