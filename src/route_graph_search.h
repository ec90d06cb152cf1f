#pragma once

#include "route_engine.h"
#include "route_graph.h"

#include <functional>

// Whether the graph search takes a walk from `from` with no points before it:
// maps of up to 256 cells, from a cell that is neither a wall nor a goal.
bool GraphSearchFits(const MapView &map, TPoint from);

// Walks every route from `from` (a cell GraphSearchFits takes) as WalkRoutes
// does, into `graph`: the same routes in the same order. A state met before
// (the same cell with the same free cells ahead) is not walked again; its
// routes are shared. `keepResponsive` runs each time routes have been added,
// and now and then during longer work between two routes. Throws
// std::bad_alloc when the graph's limit is reached; the graph then holds the
// routes found until then.
void BuildRouteGraph(const MapView &map, TPoint from, RouteGraph &graph,
                     const std::function<void()> &keepResponsive);
