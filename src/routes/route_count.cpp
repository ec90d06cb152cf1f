#include "route_count.h"

#include "frontier_sweep.h"
#include "reachable_cells.h"
#include "route_cells.h"
#include "route_rules.h"
#include "route_sweeps.h"
#include "search_budget.h"
#include "sweep_direction.h"
#include "sweep_frame.h"
#include "sweep_work.h"

#include <cmath>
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

// One sweep from `from` over the rectangle of the cells on some route, along
// the budget's direction or the one chosen for these cells.
void SweepFrom(const RouteRules &rules, SearchBudget &budget, const RouteSweeps &sweeps,
               std::unique_ptr<const ReachableCells> flooded)
{
    const RouteCells onRoute =
        flooded ? RouteCells(rules, *flooded, budget) : CellsOnRoutes(rules, budget);
    flooded.reset();
    if (onRoute.empty())
        return;
    WorkGuess work;
    double log2States = 0;
    SweepDirection direction;
    if (budget.options().direction()) {
        direction = *budget.options().direction();
    } else {
        const SweepChoice choice = ChooseDirection(rules, onRoute, false, budget, &work);
        direction = choice.chosen;
        log2States = choice.estimates[static_cast<std::size_t>(direction.index())];
    }
    const SweepFrame frame(onRoute, direction);
    SweepGrid grid = GridOf(rules, onRoute, frame);
    // A direction named by the budget has not been guessed yet.
    if (budget.options().direction()) {
        const SweepWorkEstimator estimator(grid.lanes);
        log2States = estimator.estimate(grid, budget, HopelessLog2States, &work);
    }
    const double need = !std::isfinite(log2States) ? INFINITY
                        : work.known()             ? work.widestLayer() * GuessedBytesPerState
                                                   : 0;
    budget.report().guessNeed(need);
    if (budget.options().outOfReachAbove() > 0 &&
        need > budget.options().outOfReachAbove() * static_cast<double>(budget.memory().limit()))
        throw CountOutOfReach();
    // The sparse frontiers need a bound in the sweep's own order; few lanes
    // are their own bound.
    if (grid.lanes > NarrowLanes)
        grid.liveWidth = LiveWidthOf(onRoute, frame, budget);
    const GuessedWork guessed(budget, std::move(work));
    sweeps.sweep(grid);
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
    SweepFrom(rules, budget, sweeps, std::move(flooded));
    RouteSweeps further = sweeps;
    further.planned = {};
    int made = 1;
    for (const TPoint next : starts)
        made += ForEachRouteSweep(map, next, THistorie{from}, budget, further);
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
