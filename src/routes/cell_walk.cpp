#include "cell_walk.h"

#include <algorithm>

CellWalk::CellWalk(const SweepGrid &grid, MemoryMeter &meter)
    : grid_(grid), lanes_(grid.lanes), slots_(grid.lanes + 2), regions_(grid, slots_, meter)
{
    for (std::vector<SweepCell> &line : lines_)
        line.assign(static_cast<std::size_t>(lanes_), SweepCell::Blocked);
    for (int lane = 0; lane < lanes_; ++lane)
        slotOf_.push_back(lane);
    edgeSlot_ = lanes_;
    addedSlot_ = lanes_ + 1;
    if (grid_.lines > 0 && lanes_ > 0) {
        grid_.readLine(0, lines_[2].data());
        line_ = -1;
        lane_ = lanes_ - 1;
        advance();
    } else {
        line_ = grid_.lines;
    }
}

SweepCell CellWalk::cellAt(int lane, int line) const
{
    if (lane < 0 || lane >= lanes_ || line < line_ - 1 || line > line_ + 1 || line >= grid_.lines ||
        line < 0)
        return SweepCell::Blocked;
    return lines_[static_cast<std::size_t>(line - line_ + 1)][static_cast<std::size_t>(lane)];
}

// How many open neighbours of (lane, line) come after the cell visited now.
int CellWalk::neighboursLeft(int lane, int line) const
{
    int left = 0;
    for (int dy = 0; dy <= 1; ++dy) {
        const int y = line + dy;
        if (y < line_)
            continue;
        for (int dx = -1; dx <= 1; ++dx) {
            const int x = lane + dx;
            if ((dx == 0 && dy == 0) || (y == line_ && x <= lane_))
                continue;
            left += cellAt(x, y) != SweepCell::Blocked;
        }
    }
    return left;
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
    cell.edge = edgeSlot_;
    cell.oneGoal = grid_.goals == 1;
    cell.lastGoal = cell.kind == SweepCell::Goal && goalsSeen_ == grid_.goals;
    if (k > 0) {
        cell.touch(slotOf_[k - 1], neighboursLeft(k - 1, line_));
        cell.touch(edgeSlot_, 0);
    }
    cell.touch(slotOf_[k], neighboursLeft(k, line_ - 1));
    if (k + 1 < lanes_)
        cell.touch(slotOf_[k + 1], neighboursLeft(k + 1, line_ - 1));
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
        slotOf_[lane_] = addedSlot_;
        addedSlot_ = edgeSlot_;
        edgeSlot_ = up;
    }
    if (++lane_ >= lanes_) {
        lane_ = 0;
        ++line_;
        if (line_ >= grid_.lines)
            return;
        std::swap(lines_[0], lines_[1]);
        std::swap(lines_[1], lines_[2]);
        if (line_ + 1 < grid_.lines)
            grid_.readLine(line_ + 1, lines_[2].data());
        else
            std::fill(lines_[2].begin(), lines_[2].end(), SweepCell::Blocked);
    }
    goalsSeen_ += kind() == SweepCell::Goal;
}
