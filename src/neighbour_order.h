#pragma once

#include <cstdint>
#include <iterator>

// The eight neighbours of a cell in the order the search tries them; a
// step's index in this table is its direction code wherever one is stored.
struct Step {
    std::int32_t dx;
    std::int32_t dy;
};
inline constexpr Step Neighbours[] = {
    {1, 0},   // right
    {0, 1},   // down
    {-1, 0},  // left
    {0, -1},  // up
    {1, 1},   // down-right
    {-1, -1}, // up-left
    {-1, 1},  // down-left
    {1, -1},  // up-right
};
inline constexpr int NeighbourCount = static_cast<int>(std::size(Neighbours));
