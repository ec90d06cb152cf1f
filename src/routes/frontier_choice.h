#pragma once

#include "frontier_codes.h"
#include "sweep_grid.h"

#include <cstdint>
#include <new>

// The frontier form a sweep of `grid` takes, handed to
// `run.template operator()<Frontier>()`: lanes packed side by side while
// they are few, or while most of them could still take part in a route;
// otherwise only the live slots. std::bad_alloc when no form holds them.
template <class Run> void WithFrontierFor(const SweepGrid &grid, Run &&run)
{
    using namespace frontier;
    const std::int64_t liveSlots = 2 * std::int64_t{grid.liveWidth} + 4;
    // Besides the cell being visited, a slot that is not done has an open
    // neighbour on the line after its own, and lies on one of the two lines
    // the frontier spans, or is one of the two cells beside the visited one.
    const auto sparse = [&]<int Entries>() {
        if (liveSlots > Entries)
            return false;
        run.template operator()<SparseFrontier<Entries>>();
        return true;
    };
    const auto packed = [&]<class Frontier>() {
        if (grid.lanes > Frontier::MaxLanes)
            return false;
        run.template operator()<Frontier>();
        return true;
    };
    const bool mostlyDead = grid.lanes > 64 && liveSlots * 4 < grid.lanes;
    if (mostlyDead && (sparse.template operator()<16>() || sparse.template operator()<64>() ||
                       sparse.template operator()<256>()))
        return;
    packed.template operator()<PackedFrontier<4, 1>>() ||
        packed.template operator()<PackedFrontier<4, 1, Pairing::ByLabel>>() ||
        packed.template operator()<PackedFrontier<8, 3>>() ||
        packed.template operator()<PackedFrontier<8, 4>>() ||
        packed.template operator()<PackedFrontier<8, 8>>() ||
        packed.template operator()<PackedFrontier<8, 16>>() ||
        packed.template operator()<PackedFrontier<8, 32>>() ||
        packed.template operator()<PackedFrontier<16, 65>>() || sparse.template operator()<256>() ||
        (throw std::bad_alloc(), false); // more live lanes than any budget holds
}
