#include "route_count.h"

#include "frontier_sweep.h"
#include "reachable_cells.h"
#include "route_cells.h"
#include "route_rules.h"
#include "route_sweeps.h"
#include "search_budget.h"
#include "sweep_direction.h"

#include <utility>
#include <vector>

namespace {

// Tells the budget how the work of the sweep about to run is guessed to
// spread over its cells, for as long as that sweep runs.
class GuessedWork {
public:
    GuessedWork(SearchBudget &budget, WorkGuess guess) : budget_(budget)
    {
        budget_.report().guessWork(std::move(guess));
    }
    GuessedWork(const GuessedWork &) = delete;
    GuessedWork &operator=(const GuessedWork &) = delete;
    ~GuessedWork() { budget_.report().guessWork(WorkGuess()); }

private:
    SearchBudget &budget_;
};

// One sweep over the rectangle of the cells on some route, as planned for
// these cells.
void SweepOver(const RouteRules &rules, const RouteCells &onRoute, SearchBudget &budget,
               const RouteSweeps &sweeps)
{
    if (onRoute.empty())
        return;
    SweepPlan plan = PlanSweep(rules, onRoute, budget);
    const GuessedWork guessed(budget, std::move(plan.work));
    sweeps.sweep(plan.grid);
}

} // namespace

int ForEachRouteSweep(const MapView &map, TPoint from, const THistorie &before,
                      SearchBudget &budget, const RouteSweeps &sweeps,
                      std::unique_ptr<const ReachableCells> flooded)
{
    const RouteRules rules(map, from, before);
    if (!rules.fromAllowed())
        return 0;
    if (rules.kindAt(from) == CellKind::Goal) {
        sweeps.routeHere(); // the route ends where it is
        return 0;
    }
    // Routes whose second point is another 'S': from there on every 'S' is closed.
    std::vector<TPoint> starts;
    if (rules.nextMayBeStart()) {
        for (const Step &step : Neighbours) {
            const TPoint next = from + step;
            if (map.contains(next) && rules.kindAt(next) == CellKind::Start)
                starts.push_back(next);
        }
    }
    if (sweeps.planned)
        sweeps.planned(1 + static_cast<int>(starts.size()));
    // One flood for every sweep: flooded through the starts next to `from`,
    // it holds the cells of the sweeps from there too, and the cells on
    // their routes are the same as from floods of their own.
    if (!flooded)
        flooded = std::make_unique<const ReachableCells>(rules, budget, true);
    {
        const RouteCells onRoute(rules, *flooded, budget);
        if (starts.empty())
            flooded.reset(); // given back before the sweep takes its memory
        SweepOver(rules, onRoute, budget, sweeps);
    }
    int made = 1;
    for (const TPoint next : starts) {
        const RouteRules further(map, next, THistorie{from});
        if (!further.fromAllowed())
            continue;
        const RouteCells onRoute(further, *flooded, budget);
        SweepOver(further, onRoute, budget, sweeps);
        ++made;
    }
    return made;
}

int ForEachRouteSweep(const MapView &map, TPoint from, const THistorie &before,
                      SearchBudget &budget, const RouteSweeps &sweeps)
{
    return ForEachRouteSweep(map, from, before, budget, sweeps, nullptr);
}

void CountRoutes(const MapView &map, TPoint from, const THistorie &before, RouteCount &routes,
                 SearchBudget &budget)
{
    CountRoutes(map, from, before, routes, budget, nullptr);
}

void CountRoutes(const MapView &map, TPoint from, const THistorie &before, RouteCount &routes,
                 SearchBudget &budget, std::unique_ptr<const ReachableCells> flooded)
{
    budget.report().countInto(routes);
    ForEachRouteSweep(map, from, before, budget,
                      RouteSweeps{[&](const SweepGrid &grid) { SweepRoutes(grid, routes, budget); },
                                  [&] { routes += 1; },
                                  {}},
                      std::move(flooded));
}
