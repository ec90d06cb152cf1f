/*
 * Steps through the grid cell by cell, naming the frontier slots that each visit touches. visit()
 * describes the current cell and advance() moves on, so each visit must come before the advance
 * that renames its slots. Frontiers stay valid between cells because only the slot numbers rotate.
 */
#include "cell_walk.h"

#include "sweep_geometry.h"

#include <algorithm>

CellWalk::CellWalk(const SweepGrid &grid, MemoryMeter &meter)
    : grid_(grid), lanes_(grid.lanes), slots_(grid.lanes + 2), lines_(grid, meter),
      regions_(grid, slots_, meter)
{
    for (int lane = 0; lane < lanes_; ++lane)
        slotOf_.push_back(lane);
    upLeftSlot_ = lanes_;
    addedSlot_ = lanes_ + 1;
    if (grid_.lines > 0 && lanes_ > 0) {
        // Starting just before the first cell lets advance() do the arrival at (0, 0), rolling the
        // lines and counting a goal there, without rotating slots.
        line_ = -1;
        lane_ = lanes_ - 1;
        advance();
    } else {
        // An empty grid is done at once.
        line_ = grid_.lines;
    }
}

SweepCell CellWalk::cellAt(int lane, int line) const
{
    return lines_.at(lane, line);
}

// How many open neighbours of (lane, line) come after the cell visited now.
int CellWalk::neighboursLeft(int lane, int line) const
{
    int left = 0;
    for (const Step &step : Neighbours) {
        const int x = lane + step.dx;
        const int y = line + step.dy;
        if (y > line_ || (y == line_ && x > lane_))
            left += cellAt(x, y) != SweepCell::Blocked;
    }
    return left;
}

int CellWalk::earlierSlot(int dlane, int dline) const
{
    const int lane = lane_ + dlane;
    if (lane < 0 || lane >= lanes_)
        return -1;
    if (dline == 0)
        return slotOf_[static_cast<std::size_t>(lane)];
    // The lane to the left already holds this line's cell, so the one above it survives only in
    // the up-left slot.
    return dlane < 0 ? upLeftSlot_ : slotOf_[static_cast<std::size_t>(lane)];
}

CellWalk::Visit CellWalk::visit()
{
    const int k = lane_;
    Visit visit;
    visit.line = line_;
    visit.lane = lane_;
    visit.index = static_cast<std::size_t>(line_) * static_cast<std::size_t>(lanes_) +
                  static_cast<std::size_t>(lane_);
    CellVisit &cell = visit.rules;
    cell.kind = kind();
    cell.slots = slots_;
    cell.added = addedSlot_;
    cell.upLeft = upLeftSlot_;
    cell.oneGoal = grid_.goals == 1;
    // advance() counted this goal on arrival, so equality means none follow.
    cell.lastGoal = cell.kind == SweepCell::Goal && goalsSeen_ == grid_.goals;
    for (const LaneStep &step : EarlierSteps) {
        const int slot = earlierSlot(step.dlane, step.dline);
        if (slot >= 0)
            cell.touch(slot, neighboursLeft(k + step.dlane, line_ + step.dline));
    }
    // Must be touched last: VisitFrontier takes the final entry as the visited cell's own.
    cell.touch(addedSlot_, neighboursLeft(k, line_));
    if (!regions_.empty()) {
        // The slots as they are named after this visit.
        regionSlots_ = slotOf_;
        regionSlots_[static_cast<std::size_t>(lane_)] = addedSlot_;
        regions_.prepare(visit.index, regionSlots_.data(), slotOf_[lane_]);
        if (regions_.judged())
            visit.judge = &regions_;
    }
    return visit;
}

void CellWalk::advance()
{
    if (line_ >= 0) {
        // The visited cell's slot becomes its lane's, the cell above becomes
        // the up-left one, and the slot of the up-left cell, done in every
        // frontier now, takes the next cell.
        const int up = slotOf_[lane_];
        // With 3 lanes the first visit has up-left 3 and added 4; afterwards lane 0 has slot 4,
        // up-left is 0 and added is 3.
        slotOf_[lane_] = addedSlot_;
        addedSlot_ = upLeftSlot_;
        upLeftSlot_ = up;
    }
    if (++lane_ >= lanes_) {
        lane_ = 0;
        ++line_;
        if (line_ >= grid_.lines)
            return;
        lines_.roll();
    }
    goalsSeen_ += kind() == SweepCell::Goal;
}
