#pragma once

#include "route.h"
#include "route_engine.h"
#include "route_list.h"

#include <cstddef>
#include <optional>

// The first found of the routes with the fewest points; none when there are
// no routes.
std::optional<std::size_t> ShortestRoute(const THistoryList &routes);
