#pragma once

#include "cell_visit.h"
#include "future_regions.h"
#include "memory_meter.h"
#include "rolling_lines.h"
#include "sweep_geometry.h"
#include "sweep_grid.h"

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

// The walk of a sweep over its cells, lane by lane along each line, and what
// each visit is to every frontier: the slots a step may touch, the
// neighbours each still has to come, and the regions the frontier's ends can
// still reach. It knows the grid, not the frontiers' tables or counts, so
// that the exact count and the sampled estimate walk alike.
//
// The frontier holds the `lanes` cells last visited in each lane, plus the
// up-left neighbour of the cell being visited, which leaves the frontier
// with that visit. The slots change roles instead of their contents moving.
class CellWalk {
public:
    // One visit, handed down as a value.
    struct Visit {
        CellVisit rules;
        std::int32_t line = 0;
        std::int32_t lane = 0;
        std::size_t index = 0; // the cell's place along the sweep
        // The regions after this visit, when frontiers are judged by them.
        const FutureRegions *judge = nullptr;
    };

    CellWalk(const SweepGrid &grid, MemoryMeter &meter);

    int slots() const { return slots_; }
    bool done() const { return line_ >= grid_.lines; }
    SweepCell kind() const { return cellAt(lane_, line_); }
    int lane() const { return lane_; }
    int lanes() const { return lanes_; }
    // The share of the cells visited, from 0 to 1.
    double share() const
    {
        return (static_cast<double>(line_) * lanes_ + lane_) /
               (static_cast<double>(grid_.lines) * lanes_);
    }

    // Whether every slot the cell now touches is done in every frontier, by
    // `live(slot)`, true for a slot not done in some frontier: a wall there
    // changes no frontier.
    template <class Live> bool amongDone(Live live) const
    {
        for (const LaneStep &step : ChangedByVisit) {
            const int slot = earlierSlot(step.dlane, step.dline);
            if (slot >= 0 && live(slot))
                return false;
        }
        return true;
    }

    // The visit of the cell now, its regions prepared.
    Visit visit();
    // On to the next cell, the slots renamed for it.
    void advance();

private:
    SweepCell cellAt(int lane, int line) const;
    int neighboursLeft(int lane, int line) const;
    // The slot of the cell `dlane` lanes on and `dline` lines on from the one
    // visited now (one of those before it), or -1 past the lanes.
    int earlierSlot(int dlane, int dline) const;
    void arrive();

    const SweepGrid &grid_;
    const int lanes_;
    const int slots_;         // the lanes, the up-left cell and the cell being visited
    std::vector<int> slotOf_; // each lane's slot
    int upLeftSlot_ = 0;      // the up-left cell's
    int addedSlot_ = 0;       // the visited cell's
    RollingLines<1> lines_;   // the line before, this one, the next
    std::int32_t line_ = 0;
    std::int32_t lane_ = 0;
    std::int64_t goalsSeen_ = 0;
    FutureRegions regions_;
    std::vector<int> regionSlots_;
};
