#pragma once

#include "point.h"

#include <cstdint>
#include <vector>

// The cells of one route, for drawing it without writing it into the map
// store: the grid shows the route found while the count still runs. A row's
// cells are kept as bits over the columns the route spans in it, so that a
// route of a million points is taken in and looked up at once.
class RouteView {
public:
    RouteView() = default;
    explicit RouteView(const THistorie &route);

    bool empty() const { return rows_.empty(); }
    bool contains(std::int32_t x, std::int32_t y) const;

private:
    struct Row {
        std::int32_t first = 0; // the column of on[0]
        std::vector<bool> on;
    };
    std::vector<Row> rows_; // by row, from 0
};
