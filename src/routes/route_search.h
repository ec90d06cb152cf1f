#pragma once

#include "map_view.h"
#include "point.h"
#include "route_count.h"

#include <functional>

class SearchBudget;

// The search of the routes that go on from `from` after `path`, in its
// order. A map without a goal has no route, found by a scan without a
// search. Otherwise the first of the shortest routes comes first, handed to
// `found` at once, since it costs little whatever the count costs; then the
// count, added to `routes` as it goes. When the budget's turn or its memory
// ends the count early, `routes` holds the routes completed until then and
// the failure passes on. Between the route and the count the budget gives
// its caller a turn, in which the route found may be shown. With
// RouteOnly no count is made (an estimate of it may be all that is
// wanted). Returns whether `routes` is then the whole count.
enum class SearchPart { RouteAndCount, RouteOnly };
bool SearchRoutes(const MapView &map, TPoint from, const THistorie &path, RouteCount &routes,
                  const std::function<void(THistorie)> &found, SearchPart part,
                  SearchBudget &budget);
