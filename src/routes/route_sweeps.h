#pragma once

#include "map_view.h"
#include "point.h"
#include "sweep_grid.h"

#include <functional>
#include <memory>

class ReachableCells;
class SearchBudget;

// What is done with each sweep a search of the routes from a cell makes:
// `sweep(grid)` for each, `routeHere()` when the cell is a goal itself (the
// one route that ends where it begins), and `planned(n)` first with how
// many sweeps there will be.
struct RouteSweeps {
    std::function<void(const SweepGrid &)> sweep;
    std::function<void()> routeHere;
    std::function<void(int sweeps)> planned;
};

// The sweeps whose routes together are those that go on from `from` after
// the points `before` (see RouteRules): one over the cells on some route
// from there, and one from each other 'S' next to it that may be its second
// point, all of them over the cells of one flood. Returns how many were made.
int ForEachRouteSweep(const MapView &map, TPoint from, const THistorie &before,
                      SearchBudget &budget, const RouteSweeps &sweeps);
// The same, with the cells a route from `from` can reach (flooded through the
// starts next to it or not) from a search that had them already: the sweeps
// take their cells from them instead of a flood of their own, and give them
// back before the last runs.
int ForEachRouteSweep(const MapView &map, TPoint from, const THistorie &before,
                      SearchBudget &budget, const RouteSweeps &sweeps,
                      std::unique_ptr<const ReachableCells> flooded);
