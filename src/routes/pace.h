#pragma once

#include <cstddef>

// How often the engine's long loops let their caller in, in steps of work:
// a step is a cell of a pass over the map, and a frontier of a sweep, or a
// key its tables move, weighs as many steps as this. A turn comes every
// StepsPerTurn steps, some tens of microseconds of work, far below the
// window's 16 ms; the calling thread counts them with SearchBudget::tick.
inline constexpr std::size_t FrontierSteps = 16;
inline constexpr std::size_t StepsPerTurn = std::size_t{1} << 16;
static_assert(StepsPerTurn % FrontierSteps == 0);
// A stretch of work with a turn after it, whatever came before: a stretch of
// memory given back, a piece of a long run marked, a layer finished.
inline constexpr std::size_t StretchSteps = StepsPerTurn;

// For loops without a budget (the layer tables, the worker threads, whose
// pace looks for a stop): whether the `frontier`-th frontier or key, counted
// from 1, is due for a turn.
constexpr bool TurnDue(std::size_t frontier)
{
    constexpr std::size_t Every = StepsPerTurn / FrontierSteps;
    static_assert((Every & (Every - 1)) == 0);
    return (frontier & (Every - 1)) == 0;
}
