#pragma once

#include "map_view.h"
#include "point.h"

#include <gmpxx.h>

class SearchBudget;

// A number of routes: exact at any size.
using RouteCount = mpz_class;

// Adds to `routes` the number of routes that go on from `from` after the
// points `before` (see RouteRules); `routes` holds those completed so far at
// every turn of the budget and when the count ends early. The work's memory
// is charged to the budget's meter: std::bad_alloc when it would pass the
// limit.
void CountRoutes(const MapView &map, TPoint from, const THistorie &before, RouteCount &routes,
                 SearchBudget &budget);
