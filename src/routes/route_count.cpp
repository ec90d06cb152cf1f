#include "route_count.h"

#include "frontier_sweep.h"
#include "route_cells.h"
#include "route_rules.h"
#include "sweep_direction.h"
#include "sweep_frame.h"

namespace {

// One sweep from `from` over the rectangle of the cells on some route, along
// the budget's direction or the one chosen for these cells.
void SweepFrom(const RouteRules &rules, RouteCount &routes, SearchBudget &budget)
{
    const RouteCells onRoute = CellsOnRoutes(rules, budget);
    if (onRoute.empty())
        return;
    const SweepFrame frame(onRoute, budget.direction()
                                        ? *budget.direction()
                                        : ChooseDirection(rules, onRoute, false, budget).chosen);
    SweepGrid grid = GridOf(rules, onRoute, frame);
    // The sparse frontiers need a bound in the sweep's own order; few lanes
    // are their own bound.
    if (grid.lanes > NarrowLanes)
        grid.liveWidth = LiveWidthOf(onRoute, frame, budget);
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
