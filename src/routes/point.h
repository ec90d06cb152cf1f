#pragma once

#include <cstdint>
#include <vector>

// A cell of the map: X the column, Y the row, both from 0.
struct TPoint {
    std::int32_t X = 0;
    std::int32_t Y = 0;

    friend bool operator==(const TPoint &, const TPoint &) = default;
};

// A path: each point a neighbour of the one before, no point twice.
using THistorie = std::vector<TPoint>;
