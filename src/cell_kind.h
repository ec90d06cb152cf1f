#pragma once

#include <cstdint>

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
