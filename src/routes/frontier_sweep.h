#pragma once

#include "route_number.h"
#include "sweep_grid.h"

class SearchBudget;

// Adds to `routes` the number of paths from the one Source cell to one Goal
// cell, through Open cells only, that visit no cell twice. The sweep's
// tables are charged to the budget's meter; std::bad_alloc when they pass
// its limit, with `routes` holding what was completed until then. The
// budget is told the share of cells visited.
void SweepRoutes(const SweepGrid &grid, RouteCount &routes, SearchBudget &budget);
