/*
 * Runs one exact-count sweep, with the frontier type chosen from the grid.
 */
#include "frontier_sweep.h"

#include "frontier_sweep_run.h"

void SweepRoutes(const SweepGrid &grid, RouteCount &routes, SearchBudget &budget)
{
    // A grid without cells leaves `routes` as it was.
    if (grid.lanes <= 0 || grid.lines <= 0)
        return;
    WithFrontierFor(grid, [&]<class Frontier>() {
        Sweep<Frontier, ExactCounts>(grid, routes, budget, ExactCounts()).run();
    });
}
