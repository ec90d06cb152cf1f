#pragma once

#include "point.h"

#include <cstdint>
#include <iterator>

// What a cell code means to the search; only the capital letters count.
enum class CellKind : std::uint8_t { Open, Goal, Start, Blocked };

constexpr CellKind CellKindOf(char code)
{
    switch (code) {
    case 'X':
        return CellKind::Blocked;
    case 'C':
        return CellKind::Goal;
    case 'S':
        return CellKind::Start;
    default:
        return CellKind::Open;
    }
}

// The eight neighbours of a cell in the order a route's steps are ranked:
// of two routes, the one whose first different step comes earlier here is
// the one a depth-first walk finds first.
struct Step {
    std::int32_t dx;
    std::int32_t dy;
};
// Every part of the engine takes its steps from this table alone; a test
// builds it with the four orthogonal steps to keep it so.
#ifdef CESTOMER_FOUR_STEPS
inline constexpr Step Neighbours[] = {{1, 0}, {0, 1}, {-1, 0}, {0, -1}};
#else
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
#endif
inline constexpr int NeighbourCount = static_cast<int>(std::size(Neighbours));

// The neighbour one step from `p`.
constexpr TPoint operator+(TPoint p, Step step)
{
    return {p.X + step.dx, p.Y + step.dy};
}
