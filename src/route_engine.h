#pragma once

#include "route.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

// The map as the search reads it: `height` rows, `width` cells each; cells
// beyond the end of a short row are plain cells.
struct MapView {
    static constexpr char MissingCell = ' ';

    const std::string *rows = nullptr;
    std::int32_t width = 0;
    std::int32_t height = 0;

    char cell(std::int32_t x, std::int32_t y) const
    {
        const std::string &row = rows[y];
        const auto column = static_cast<std::size_t>(x);
        return column < row.size() ? row[column] : MissingCell;
    }
};

// Called at each route with the whole path and how many of its first points
// it shares with the route before it. The path is only valid during the call.
using RouteSink = std::function<void(const THistorie &route, std::size_t sharedWithPrevious)>;

// Walks every route from (x, y) onwards, continuing `path` (the points before
// it), depth first, trying the neighbours right, down, left, up, down-right,
// up-left, down-left, up-right. A route ends at the first goal 'C' it enters;
// it never enters 'X' or a cell already on it, and passes another 'S' only as
// its second point. No recursion: any depth fits. A start outside the map or
// on 'X' has no routes.
//
// On small maps the walk skips every branch from which no goal can be reached
// any more; that changes nothing but the time it takes.
void WalkRoutes(const MapView &map, TPoint from, const THistorie &path, const RouteSink &onRoute);

// The same, for callers that need only the routes.
void EnumerateRoutes(const MapView &map, TPoint from, const THistorie &path,
                     const std::function<void(const THistorie &route)> &onRoute);
