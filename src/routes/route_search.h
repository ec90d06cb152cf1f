#pragma once

#include "map_view.h"
#include "point.h"
#include "route_count.h"
#include "search_budget.h"

#include <optional>

// The routes that go on from `from` after the points `before` (see
// RouteRules), as a depth-first walk that tries the neighbours in the order
// of the neighbour table would find them: how many there are, and the first
// found of those with the fewest points. The work's memory is charged to
// the budget's meter; std::bad_alloc when it would pass the limit. The
// budget's turn is taken now and then.

// Adds the number of routes to `routes`, which holds those completed so far
// at every turn and when the search ends early.
void CountRoutes(const MapView &map, TPoint from, const THistorie &before, RouteCount &routes,
                 SearchBudget &budget);

// The whole route, `before` included; none when there is no route.
std::optional<THistorie> FirstShortestRoute(const MapView &map, TPoint from,
                                            const THistorie &before, SearchBudget &budget);
