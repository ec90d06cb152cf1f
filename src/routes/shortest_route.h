#pragma once

#include "map_view.h"
#include "point.h"

#include <optional>

class ReachableCells;
class RouteRules;
class SearchBudget;

// Of the routes that go on from `from` after the points `before` (see
// RouteRules), the first with the fewest points that a depth-first walk
// trying the neighbours in the order of the neighbour table would find: the
// whole route, `before` included; none when there is no route. Its memory is
// charged to the budget's meter: std::bad_alloc when it would pass the limit.
std::optional<THistorie> FirstShortestRoute(const MapView &map, TPoint from,
                                            const THistorie &before, SearchBudget &budget);

// The same, from `rules.from()` after `before` (the points `rules` was made
// with), over the cells flooded from there through another 'S' next to it
// (ReachableCells with `throughStarts`), which the caller may use again.
std::optional<THistorie> FirstShortestRoute(const RouteRules &rules, const THistorie &before,
                                            const ReachableCells &flooded, SearchBudget &budget);
