#pragma once

#include "frontier_codes.h"
#include "frontier_sweep.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// Where the ends of a sweep's frontier can still go. After each visit, the
// cells still to come fall into regions, the parts of them that touch one
// another; each frontier cell reaches into some of them. A route's steps
// among the cells to come stay in one region, so in a region without a
// start or goal still to come the ends that lead only into it pair up, or
// the frontier can never become a route: an odd count there is a dead
// frontier. A free frontier cell may link two regions, and an end that
// reaches into two may take either: such regions are not judged.
//
// Worked out once per sweep, backwards from its last cell, for grids small
// enough that a mask per frontier cell and visit costs little.
class FutureRegions {
public:
    // Empty (nothing judged) when the grid is too large or too wide.
    FutureRegions(const SweepGrid &grid, int slots);

    bool empty() const { return visits_ == 0; }

    // After visit `i` (cells counted along the sweep): the slots that reach
    // into one region only, one without a start or goal that no slot
    // reaching into several regions touches. Only ends on them can be left
    // without a partner.
    struct Lone {
        int slot;
        std::uint64_t region; // one bit
    };
    const Lone *lonesBegin(std::size_t i) const { return lones_.data() + lonesAt_[i]; }
    const Lone *lonesEnd(std::size_t i) const { return lones_.data() + lonesAt_[i + 1]; }
    bool judged(std::size_t i) const { return lonesAt_[i] != lonesAt_[i + 1]; }

    // Grids of up to 64 slots are judged.
    static constexpr int MaxSlots = 64;
    static constexpr std::int64_t MaxCells = std::int64_t{1} << 20;

private:
    std::size_t visits_ = 0;
    std::vector<Lone> lones_;
    std::vector<std::size_t> lonesAt_; // visit i's from lonesAt_[i] to lonesAt_[i + 1]
};

// Whether `f` after visit `i` can never become a route: a region it leads
// into only through an odd count of ends.
template <class Frontier>
bool CannotFinish(const FutureRegions &regions, std::size_t i, const Frontier &f)
{
    std::uint64_t odd = 0;
    for (const FutureRegions::Lone *lone = regions.lonesBegin(i); lone != regions.lonesEnd(i);
         ++lone) {
        if (frontier::IsEnd(f.get(lone->slot)))
            odd ^= lone->region;
    }
    return odd != 0;
}
