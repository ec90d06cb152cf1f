#pragma once

#include "frontier_codes.h"
#include "frontier_sweep.h"
#include "memory_meter.h"
#include "metered_vector.h"

#include <cstddef>
#include <cstdint>

// Where the ends of a sweep's frontier can still go. After each visit, the
// cells still to come fall into regions, the parts of them that touch one
// another; each frontier cell reaches into some of them. What is left of a
// route after a frontier is a set of paths among the cells to come, each
// from an end to another end or to the start or a goal still to come, each
// within one region, or across a free frontier cell that reaches into
// several: such a cell joins its regions into one, and so does an end that
// may go into either. So a region without a goal still to come takes an even
// count of ends and starts to come, or the frontier can never become a
// route. The regions with a goal are not judged: the route may end there.
// Nor can it when a region that no frontier cell joins to another has ends
// of pieces only whose other ends lead into it too, and no start to come:
// its ends can only pair up into loops.
//
// Worked out once per sweep, backwards from its last cell, for grids small
// enough that a mask per frontier cell and visit costs little. The tables
// are charged to the sweep's meter; where they would take more than it
// gives, or more than MaxBytes, nothing is judged.
class FutureRegions {
public:
    // Empty (nothing judged) when the grid is too large or too wide.
    FutureRegions(const SweepGrid &grid, int slots, MemoryMeter &meter);

    bool empty() const { return at_.empty(); }

    // After visit `i` (cells counted along the sweep): the frontier slots
    // that reach a region without a goal, each with the regions it reaches,
    // one bit each; the regions with a goal share the bit Goals.
    struct Reach {
        std::uint64_t regions;
        std::int32_t slot;
    };
    static constexpr std::uint64_t Goals = 1;
    // Those that reach one region come first, up to `joinBegin`; those that
    // reach several follow.
    const Reach *reachBegin(std::size_t i) const { return entries_.data() + first(i) + Heads; }
    const Reach *joinBegin(std::size_t i) const { return reachBegin(i) + entries_[first(i)].slot; }
    const Reach *reachEnd(std::size_t i) const { return entries_.data() + last(i); }
    // The region of the start still to come, or 0.
    std::uint64_t start(std::size_t i) const { return entries_[first(i)].regions; }
    // Whether any frontier of visit `i` could be dropped.
    bool judged(std::size_t i) const { return !empty() && first(i) != last(i); }

    // Grids of up to 64 slots are judged.
    static constexpr int MaxSlots = 64;
    static constexpr std::int64_t MaxCells = std::int64_t{1} << 20;
    static constexpr std::size_t MaxBytes = std::size_t{64} << 20;

private:
    // A judged visit's entries start with the start's region and the count
    // of those that reach one region.
    static constexpr std::size_t Heads = 1;
    // Visit i's entries run from at_[n - 1 - i] to at_[n - i], n visits in
    // all: they are worked out from the last visit back.
    std::size_t first(std::size_t i) const { return at_[at_.size() - 2 - i]; }
    std::size_t last(std::size_t i) const { return at_[at_.size() - 1 - i]; }

    MeteredVector<Reach> entries_;
    MeteredVector<std::uint32_t> at_;
};

namespace future_regions_detail {

// The lowest bit of `m`.
inline std::uint64_t Low(std::uint64_t m)
{
    return m & (~m + 1);
}

// Masks that share a bit, merged until no two do; `count` of them in `m`.
inline int Merge(std::uint64_t *m, int count)
{
    int out = 0;
    for (int i = 0; i < count; ++i) {
        std::uint64_t g = m[i];
        for (int j = 0; j < out;) {
            if ((m[j] & g) != 0) {
                g |= m[j];
                m[j] = m[--out];
                j = 0;
            } else {
                ++j;
            }
        }
        m[out++] = g;
    }
    return out;
}

} // namespace future_regions_detail

// Whether `f` after visit `i` can never become a route (see FutureRegions).
template <class Frontier>
bool CannotFinish(const FutureRegions &regions, std::size_t i, const Frontier &f)
{
    using namespace frontier;
    using namespace future_regions_detail;
    const FutureRegions::Reach *const begin = regions.reachBegin(i);
    const FutureRegions::Reach *const joinBegin = regions.joinBegin(i);
    const FutureRegions::Reach *const end = regions.reachEnd(i);
    const std::uint64_t start = regions.start(i);
    std::uint64_t odd = start;
    std::uint64_t used = 0;  // the regions that ends lead into
    std::uint64_t exits = 0; // and those with an end of the start's or a goal's piece
    for (const FutureRegions::Reach *r = begin; r != joinBegin; ++r) {
        const unsigned code = f.get(r->slot);
        const std::uint64_t ends = r->regions & -std::uint64_t{IsEnd(code)};
        odd ^= ends;
        used |= ends;
        exits |= ends & -std::uint64_t{code < FirstPartner};
    }
    std::uint64_t joins[FutureRegions::MaxSlots + 2]; // regions joined by one frontier cell
    int joined = 0;
    for (const FutureRegions::Reach *r = joinBegin; r != end; ++r) {
        const unsigned code = f.get(r->slot);
        if (code == Done)
            continue;
        joins[joined++] = r->regions;
        odd ^= Low(r->regions) & -std::uint64_t{IsEnd(code)};
    }
    constexpr std::uint64_t Goals = FutureRegions::Goals;
    if (joined > 0) {
        const int groups = Merge(joins, joined);
        for (int g = 0; g < groups; ++g) {
            // A joined region takes the count of the regions in it.
            if ((joins[g] & Goals) == 0 && __builtin_parityll(odd & joins[g]))
                return true;
            odd &= ~joins[g];
        }
    }
    if ((odd & ~Goals) != 0)
        return true;
    // A region whose pieces all stay within it, with no start or goal to
    // come: its ends can only pair up into loops.
    std::uint64_t closed = used & ~(exits | start | Goals);
    if (joined > 0 || closed == 0)
        return false;
    for (const FutureRegions::Reach *r = begin; r != joinBegin && closed != 0; ++r) {
        if ((r->regions & closed) == 0)
            continue;
        const unsigned code = f.get(r->slot);
        if (code < FirstPartner)
            continue;
        const int partner = f.partnerOf(r->slot, code);
        std::uint64_t other = Goals; // unless the partner leads into another region
        for (const FutureRegions::Reach *o = begin; o != joinBegin; ++o) {
            if (o->slot == partner) {
                other = o->regions;
                break;
            }
        }
        if (other != r->regions)
            closed &= ~(r->regions | other);
    }
    return closed != 0;
}
