#include "route_count.h"

#include "frontier_sweep.h"
#include "reachable_cells.h"
#include "route_cells.h"
#include "route_rules.h"

#include <algorithm>
#include <vector>

namespace {

// Below this many lanes any frontier is cheap enough.
constexpr std::int32_t NarrowLanes = 12;

// The most cells of one line that could carry a route on to the next line:
// open themselves, next to an open cell of that line. `open(lane, line)`.
template <class Open>
std::int32_t LiveWidth(std::int32_t lanes, std::int32_t lines, Open open, SearchBudget &budget)
{
    std::vector<char> here(static_cast<std::size_t>(lanes) + 2, 0);
    std::vector<char> next(here.size(), 0);
    auto read = [&](std::vector<char> &cells, std::int32_t line) {
        for (std::int32_t lane = 0; lane < lanes; ++lane)
            cells[static_cast<std::size_t>(lane) + 1] = open(lane, line);
    };
    std::int32_t widest = 0;
    std::uint64_t work = 0;
    read(next, 0);
    for (std::int32_t line = 0; line + 1 < lines; ++line) {
        here.swap(next);
        read(next, line + 1);
        std::int32_t live = 0;
        for (std::size_t i = 1; i <= static_cast<std::size_t>(lanes); ++i)
            live += here[i] && (next[i - 1] || next[i] || next[i + 1]);
        widest = std::max(widest, live);
        work += static_cast<std::uint64_t>(lanes);
        if (work >= (1u << 16)) {
            work = 0;
            budget.checkIn();
        }
    }
    return widest;
}

// The cells on some route from `from`, out of those it can reach at all;
// the flood's own marks are given back before the sweep.
RouteCells CellsOnRoutes(const RouteRules &rules, SearchBudget &budget)
{
    const ReachableCells reachable(rules, budget);
    return RouteCells(rules, reachable, budget);
}

// One sweep from `from` over the rectangle of the cells on some route:
// every other cell, another 'S' and the points before among them, is a
// wall. The sweep runs along the side across which fewer cells could carry
// a route, on open maps the longer one.
void SweepFrom(const RouteRules &rules, RouteCount &routes, SearchBudget &budget)
{
    const RouteCells onRoute = CellsOnRoutes(rules, budget);
    if (onRoute.empty())
        return;
    const TPoint corner{onRoute.left(), onRoute.top()};
    const std::int32_t width = onRoute.right() - onRoute.left() + 1;
    const std::int32_t height = onRoute.bottom() - onRoute.top() + 1;
    // Cell (x, y) of the rectangle.
    auto open = [&](std::int32_t x, std::int32_t y) {
        return onRoute.contains({corner.X + x, corner.Y + y});
    };
    bool alongRows = width <= height;
    SweepGrid grid;
    grid.liveWidth = std::min(width, height);
    if (grid.liveWidth > NarrowLanes) {
        const std::int32_t acrossRows = LiveWidth(width, height, open, budget);
        const std::int32_t acrossColumns = LiveWidth(
            height, width, [&](std::int32_t y, std::int32_t x) { return open(x, y); }, budget);
        if (acrossRows != acrossColumns)
            alongRows = acrossRows < acrossColumns;
        grid.liveWidth = alongRows ? acrossRows : acrossColumns;
    }
    grid.goals = onRoute.goals();
    grid.lanes = alongRows ? width : height;
    grid.lines = alongRows ? height : width;
    const TPoint from = rules.from();
    grid.readLine = [&](std::int32_t line, SweepCell *cells) {
        for (std::int32_t lane = 0; lane < grid.lanes; ++lane) {
            const TPoint p = alongRows ? TPoint{corner.X + lane, corner.Y + line}
                                       : TPoint{corner.X + line, corner.Y + lane};
            cells[lane] = p == from                           ? SweepCell::Source
                          : !onRoute.contains(p)              ? SweepCell::Blocked
                          : rules.kindAt(p) == CellKind::Goal ? SweepCell::Goal
                                                              : SweepCell::Open;
        }
    };
    SweepRoutes(grid, routes, budget);
}

} // namespace

void CountRoutes(const MapView &map, TPoint from, const THistorie &before, RouteCount &routes,
                 SearchBudget &budget)
{
    const RouteRules rules(map, from, before);
    if (!rules.fromAllowed())
        return;
    if (rules.kindAt(from) == CellKind::Goal) {
        routes += 1; // the route ends where it is
        return;
    }
    budget.countInto(routes);
    SweepFrom(rules, routes, budget);
    if (!rules.nextMayBeStart())
        return;
    // Routes whose second point is another 'S': from there on every 'S' is closed.
    for (const Step &step : Neighbours) {
        const TPoint next = from + step;
        if (map.contains(next) && rules.kindAt(next) == CellKind::Start)
            CountRoutes(map, next, THistorie{from}, routes, budget);
    }
}
