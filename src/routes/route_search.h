#pragma once

#include "map_view.h"
#include "memory_meter.h"
#include "point.h"
#include "route_count.h"

#include <functional>
#include <optional>

// The routes that go on from `from` after the points `before` (see
// RouteRules), as a depth-first walk that tries the neighbours in the order
// of the neighbour table would find them: how many there are, and the first
// found of those with the fewest points. The work's memory is charged to
// `memory`; std::bad_alloc when it would pass the limit. `keepResponsive` is
// called now and then with the routes counted so far.

// Adds the number of routes to `routes`, which holds those completed so far
// whenever `keepResponsive` is called and when memory runs out.
void CountRoutes(const MapView &map, TPoint from, const THistorie &before, RouteCount &routes,
                 MemoryMeter &memory, const RouteProgress &keepResponsive);

// The whole route, `before` included; none when there is no route.
std::optional<THistorie> FirstShortestRoute(const MapView &map, TPoint from,
                                            const THistorie &before, MemoryMeter &memory,
                                            const std::function<void()> &keepResponsive);
