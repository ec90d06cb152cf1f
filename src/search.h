#pragma once

#include "route.h"
#include "route_engine.h"
#include "route_list.h"

#include <cstddef>
#include <functional>
#include <optional>

// The first found of the routes with the fewest points; none when there are
// no routes.
std::optional<std::size_t> ShortestRoute(const THistoryList &routes);

// Adds to `routes` every route from `from` onwards that continues `path`, in
// the order found, running `afterRoutes` each time routes have been added
// (and now and then during longer work between two). An empty list searched
// from the start of a small map keeps its routes as a graph of shared
// subtrees; any other search appends route by route.
void CollectRoutes(const MapView &map, TPoint from, const THistorie &path, THistoryList &routes,
                   const std::function<void()> &afterRoutes);
