#pragma once

#include <cstddef>

// The engine's long loops let their caller in (or look for a stop) once
// every this many steps of work, a step being a frontier, a key or a cell:
// a few microseconds of work, far below the window's 16 ms.
inline constexpr std::size_t StepsPerTurn = 4096;

// Whether the `step`-th step, counted from 1, is due for a turn.
constexpr bool TurnDue(std::size_t step)
{
    return (step & (StepsPerTurn - 1)) == 0;
}
