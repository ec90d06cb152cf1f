#pragma once

#include "frontier_codes.h"
#include "memory_meter.h"
#include "metered_vector.h"
#include "sweep_grid.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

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
// The regions of the lines still to come are worked out once per sweep,
// backwards from its last line, as a label per cell of each line (a byte per
// cell, and 17 bytes per line beside, up to about 18 MB, all charged to the
// sweep's meter); those of one visit from them as the sweep reaches it.
class FutureRegions {
public:
    // Empty (nothing judged) when the grid is too large or too wide, or its
    // tables would pass the meter's limit.
    FutureRegions(const SweepGrid &grid, int slots, MemoryMeter &meter);

    bool empty() const { return labels_.empty(); }

    // The regions after visit `i` (cells counted along the sweep), with the
    // frontier's slots as the sweep names them after it: `laneSlot[lane]`
    // for each lane's last visited cell, `aboveSlot` for the cell above the
    // visited one.
    void prepare(std::size_t i, const int *laneSlot, int aboveSlot);
    // Whether any frontier of the visit prepared could be dropped.
    bool judged() const { return judged_; }

    // The frontier slots that reach a region without a goal, each with the
    // regions it reaches, one bit each; the regions with a goal share the
    // bit Goals. Those that reach one region come first, up to
    // `joinBegin`; those that reach several follow.
    struct Reach {
        std::uint64_t regions;
        std::int32_t slot;
    };
    static constexpr std::uint64_t Goals = 1;
    const Reach *reachBegin() const { return reaches_; }
    const Reach *joinBegin() const { return reaches_ + singles_; }
    const Reach *reachEnd() const { return reaches_ + count_; }
    // The region of the start still to come, or 0.
    std::uint64_t start() const { return start_; }

    // Grids of up to 62 lanes (64 slots) are judged.
    static constexpr int MaxSlots = 64;
    static constexpr std::int64_t MaxCells = std::int64_t{1} << 20;

private:
    static constexpr std::uint8_t None = 0xff; // a wall's label

    std::int32_t lanes_ = 0;
    std::int32_t lines_ = 0;
    std::int64_t startCell_ = -1;
    // By line: each cell's region among the cells of that line and those
    // after it; which of those regions hold a goal, and the start's.
    MeteredVector<std::uint8_t> labels_;
    MeteredVector<std::uint64_t> goalLabels_;
    MeteredVector<std::uint8_t> startLabel_;
    MeteredVector<std::uint64_t> goalCells_; // by line, a bit per lane

    bool judged_ = false;
    std::uint64_t start_ = 0;
    int singles_ = 0;
    int count_ = 0;
    Reach reaches_[2 * MaxSlots];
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

// The slots that reach one region each, grouped by region, as sets in the
// layout of `Frontier`'s codes where it has one: a frontier's ends are then
// counted region by region a word at a time, not slot by slot.
template <class Frontier> class RegionSlotSets {
public:
    static constexpr bool Packed = requires(const Frontier &f) { f.words; };
    struct Group {
        std::uint64_t region;
        Frontier slots;
    };

    void prepare(const FutureRegions &regions)
    {
        groups_.clear();
        if constexpr (Packed) {
            for (const FutureRegions::Reach *r = regions.reachBegin(); r != regions.joinBegin();
                 ++r) {
                auto group = std::find_if(groups_.begin(), groups_.end(),
                                          [&](const Group &g) { return g.region == r->regions; });
                if (group == groups_.end())
                    group = groups_.insert(group, Group{r->regions, Frontier{}});
                group->slots.add(Frontier::SlotBit(r->slot));
            }
        }
    }
    const std::vector<Group> &groups() const { return groups_; }

private:
    std::vector<Group> groups_;
};

// Whether `f` after the visit prepared can never become a route (see
// FutureRegions); `sets` prepared for the same visit.
template <class Frontier>
bool CannotFinish(const FutureRegions &regions, const RegionSlotSets<Frontier> &sets,
                  const Frontier &f)
{
    using namespace frontier;
    using namespace future_regions_detail;
    const FutureRegions::Reach *const begin = regions.reachBegin();
    const FutureRegions::Reach *const joinBegin = regions.joinBegin();
    const FutureRegions::Reach *const end = regions.reachEnd();
    const std::uint64_t start = regions.start();
    std::uint64_t odd = start;
    // The regions that ends lead into, and those with an end of the start's
    // or a goal's piece: only for the closing check below.
    const auto usedAndExits = [&] {
        std::uint64_t used = 0;
        std::uint64_t exits = 0;
        if constexpr (RegionSlotSets<Frontier>::Packed) {
            const Frontier ends = f.endSlots();
            const Frontier outer = f.outerEndSlots();
            for (const auto &group : sets.groups()) {
                used |= group.region & -std::uint64_t{Frontier::AnyShared(ends, group.slots)};
                exits |= group.region & -std::uint64_t{Frontier::AnyShared(outer, group.slots)};
            }
        } else {
            for (const FutureRegions::Reach *r = begin; r != joinBegin; ++r) {
                const unsigned code = f.get(r->slot);
                const std::uint64_t ends = r->regions & -std::uint64_t{IsEnd(code)};
                used |= ends;
                exits |= ends & -std::uint64_t{code < FirstPartner};
            }
        }
        return std::pair{used, exits};
    };
    if constexpr (RegionSlotSets<Frontier>::Packed) {
        const Frontier ends = f.endSlots();
        for (const auto &group : sets.groups())
            odd ^= group.region & -std::uint64_t{Frontier::OddShared(ends, group.slots)};
    } else {
        for (const FutureRegions::Reach *r = begin; r != joinBegin; ++r)
            odd ^= r->regions & -std::uint64_t{IsEnd(f.get(r->slot))};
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
    if (joined > 0)
        return false;
    // A region whose pieces all stay within it, with no start or goal to
    // come: its ends can only pair up into loops.
    const auto [used, exits] = usedAndExits();
    std::uint64_t closed = used & ~(exits | start | Goals);
    if (closed == 0)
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
