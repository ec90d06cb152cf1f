#pragma once

#include "count_arithmetic.h"
#include "route_number.h"
#include "sweep_grid.h"

class SearchBudget;

// Adds to `routes` the number of paths from the one Source cell to one Goal
// cell, through Open cells only, that visit no cell twice. The sweep's
// tables are charged to the budget's meter; std::bad_alloc when they pass
// its limit, with `routes` holding what was completed until then. The
// budget is told the share of cells visited.
void SweepRoutes(const SweepGrid &grid, RouteCount &routes, SearchBudget &budget);

// The same count as residues modulo the primes of `routes.counts()` (and
// its upper bound, where those counts keep one), added to `routes`.
void SweepRoutes(const SweepGrid &grid, ModularCounts::Total &routes, SearchBudget &budget);
