#include "reachable_cells.h"

#include <algorithm>

ReachableCells::ReachableCells(const RouteRules &rules, MemoryMeter &memory,
                               const std::function<void()> &keepResponsive, bool throughStarts)
    : cells_(memory), goals_(memory), left_(rules.from().X), right_(rules.from().X),
      top_(rules.from().Y), bottom_(rules.from().Y)
{
    MeteredVector<TPoint> toVisit(memory);
    try {
        flood(rules, toVisit, keepResponsive, throughStarts);
    } catch (...) {
        toVisit.releaseGradually(keepResponsive);
        throw;
    }
    // On a map of many millions of cells the list grows to gigabytes.
    toVisit.releaseGradually(keepResponsive);
}

void ReachableCells::flood(const RouteRules &rules, MeteredVector<TPoint> &toVisit,
                           const std::function<void()> &keepResponsive, bool throughStarts)
{
    const MapView &map = rules.map();
    mark(rules.from());
    toVisit.push_back(rules.from());
    std::uint64_t work = 0;
    while (!toVisit.empty()) {
        const TPoint at = toVisit[toVisit.size() - 1];
        toVisit.pop_back();
        for (const Step &step : Neighbours) {
            const TPoint next{at.X + step.dx, at.Y + step.dy};
            if (!map.contains(next.X, next.Y) || contains(next) || rules.taken(next))
                continue;
            const CellKind kind = rules.kindAt(next);
            if (kind == CellKind::Goal) {
                mark(next); // a route ends there: nothing beyond it through it
                goals_.push_back(next);
            } else if (kind == CellKind::Open || (kind == CellKind::Start && throughStarts &&
                                                  at == rules.from() && rules.nextMayBeStart())) {
                mark(next);
                toVisit.push_back(next);
            }
        }
        if (++work % (1u << 16) == 0)
            keepResponsive();
    }
}

void ReachableCells::mark(TPoint p)
{
    cells_.add(p, 1);
    left_ = std::min(left_, p.X);
    right_ = std::max(right_, p.X);
    top_ = std::min(top_, p.Y);
    bottom_ = std::max(bottom_, p.Y);
}
