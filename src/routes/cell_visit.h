#pragma once

#include "frontier_codes.h"
#include "sweep_geometry.h"
#include "sweep_grid.h"

#include <array>
#include <cstddef>

// The rules of a route at one visited cell, as a frontier sweep applies
// them to every frontier of a layer: which steps the cell may take to its
// earlier neighbours, what each does to the pieces of routes, and which
// frontiers come of it. The rules know the cell and its neighbours, not the
// tables, the threads or the counts.

// What one visited cell is to every frontier of the layer, worked out once
// for the cell.
struct CellVisit {
    SweepCell kind = SweepCell::Blocked;
    int slots = 0;  // of every frontier
    int added = 0;  // the visited cell's slot
    int upLeft = 0; // the up-left cell's, which leaves the frontier with this visit
    // With one goal its piece's end is written as the source's: two such ends
    // are always one of each, and frontiers that differ only in which is
    // which are one.
    bool oneGoal = false;
    // The cell is the last goal: a frontier without a goal's piece that
    // leaves it unused can no longer become a route.
    bool lastGoal = false;
    // The earlier neighbours a step may reach, then the visited cell's own
    // slot, each with how many open neighbours it still has to come.
    static constexpr std::size_t MostTouched = EarlierSteps.count + 1;
    int touched = 0;
    std::array<int, MostTouched> touchedSlots{};
    std::array<int, MostTouched> touchedLeft{};
    // The touched cells with fewer than two neighbours to come: still free
    // after this visit, no route can pass through them any more.
    int passedBy = 0;
    std::array<int, MostTouched> passedBySlots{};

    // Adds a touched slot, in the order above.
    void touch(int slot, int left)
    {
        touchedSlots[static_cast<std::size_t>(touched)] = slot;
        touchedLeft[static_cast<std::size_t>(touched)] = left;
        ++touched;
        if (left < 2 && slot != upLeft)
            passedBySlots[static_cast<std::size_t>(passedBy++)] = slot;
    }
};

namespace frontier {

enum class Join { Invalid, Joined, Completed };

// The far end of the piece that ends at `slot`: a slot, or -1 for the
// source, -2 for a goal.
template <class Frontier>
[[gnu::always_inline]] inline int FarEnd(const Frontier &f, int slot, unsigned code)
{
    return code == Free        ? slot
           : code == SourceEnd ? -1
           : code == GoalEnd   ? -2
                               : f.partnerOf(slot, code);
}
inline unsigned TagOf(int end)
{
    return end == -1 ? SourceEnd : GoalEnd;
}

// A step between the ends `x` and `y`, whose codes are `cx` and `cy`: the
// two pieces become one. With `oneGoal`, two ends written as the source's
// are the source's and the goal's.
template <class Frontier>
[[gnu::always_inline]] inline Join JoinEnds(Frontier &f, int x, unsigned cx, int y, unsigned cy,
                                            bool oneGoal)
{
    const int a = FarEnd(f, x, cx);
    if (cx >= FirstPartner && a == y)
        return Join::Invalid; // the two ends of one piece: a loop
    const int b = FarEnd(f, y, cy);
    if (cx != Free)
        f.set(x, Done);
    if (cy != Free)
        f.set(y, Done);
    if (a < 0 && b < 0)
        return a != b || oneGoal ? Join::Completed : Join::Invalid;
    if (a < 0) {
        f.set(b, TagOf(a));
    } else if (b < 0) {
        f.set(a, TagOf(b));
    } else {
        f.link(a, b);
    }
    return Join::Joined;
}

// `f` as it goes into the next layer. The steps were chosen so that no end
// is left without a cell to go on to; a free cell that can no longer be
// passed through is done, and so is the up-left cell, which leaves.
template <class Frontier>
[[gnu::always_inline]] inline const Frontier &Finished(const CellVisit &cell, Frontier &f)
{
    for (int t = 0; t < cell.passedBy; ++t) {
        const int slot = cell.passedBySlots[static_cast<std::size_t>(t)];
        if (f.get(slot) == Free)
            f.set(slot, Done);
    }
    f.set(cell.upLeft, Done);
    return f;
}

} // namespace frontier

// Every frontier that `from` leads to through the visited cell, each passed
// to `keep`, and `complete()` once for each route the cell completes.
template <class Frontier, class Keep, class Complete>
void VisitFrontier(const CellVisit &cell, const Frontier &from, Keep &&keep, Complete &&complete)
{
    using namespace frontier;
    // The neighbours a step may join, and those it must: an end with no cell
    // left after this one. A free cell with none left would become such an
    // end.
    int near[CellVisit::MostTouched - 1];
    unsigned nearCode[CellVisit::MostTouched - 1];
    int nears = 0;
    unsigned must = 0;
    for (int t = 0; t + 1 < cell.touched; ++t) {
        const int slot = cell.touchedSlots[static_cast<std::size_t>(t)];
        const int left = cell.touchedLeft[static_cast<std::size_t>(t)];
        const unsigned code = from.get(slot);
        if (code == Done || (code == Free && left == 0))
            continue;
        if (IsEnd(code) && left == 0)
            must |= 1u << nears;
        nearCode[nears] = code;
        near[nears++] = slot;
    }
    // The visited cell may stay an end only with a cell left after it.
    const bool mayWait = cell.touchedLeft[static_cast<std::size_t>(cell.touched - 1)] > 0;
    const auto takes = [must](unsigned steps) { return (steps & must) == must; };
    const auto out = [&](Frontier f) { keep(Finished(cell, f)); };
    // After a join the labels of the pieces are numbered afresh.
    const auto outJoined = [&](Frontier f) {
        f.renumber();
        keep(Finished(cell, f));
    };
    const auto settle = [&](const Frontier &f, Join joined) {
        if (joined == Join::Joined)
            outJoined(f);
        else if (joined == Join::Completed && !f.any(cell.slots, IsEnd))
            complete(); // no other piece is left over
    };
    const auto startWith = [&](unsigned code) {
        Frontier f = from;
        f.set(cell.added, code);
        return f;
    };
    // A source or goal: it waits for its one step, or takes it now.
    const auto oneStepFrom = [&](unsigned code) {
        const Frontier waiting = startWith(code);
        if (must == 0 && mayWait)
            out(waiting);
        for (int i = 0; i < nears; ++i) {
            if (takes(1u << i)) {
                Frontier one = waiting;
                const Join joined =
                    JoinEnds(one, cell.added, code, near[i], nearCode[i], cell.oneGoal);
                settle(one, joined);
            }
        }
    };
    switch (cell.kind) {
    case SweepCell::Blocked:
        if (must == 0)
            out(startWith(Done));
        break;
    case SweepCell::Open:
        if (must == 0)
            out(startWith(Free));
        for (int i = 0; i < nears; ++i) {
            Frontier one = startWith(Free);
            JoinEnds(one, cell.added, Free, near[i], nearCode[i], cell.oneGoal);
            if (mayWait && takes(1u << i))
                outJoined(one);
            for (int j = i + 1; j < nears; ++j) {
                if (takes(1u << i | 1u << j)) {
                    Frontier two = one;
                    const Join joined = JoinEnds(two, cell.added, two.get(cell.added), near[j],
                                                 two.get(near[j]), cell.oneGoal);
                    settle(two, joined);
                }
            }
        }
        break;
    case SweepCell::Source:
        oneStepFrom(SourceEnd);
        break;
    case SweepCell::Goal: {
        const bool goalPiece = from.any(cell.slots, [](unsigned code) { return code == GoalEnd; });
        if (must == 0 && (goalPiece || !cell.lastGoal))
            out(startWith(Done)); // the goal unused
        if (cell.oneGoal)
            oneStepFrom(SourceEnd);
        else if (!goalPiece)
            oneStepFrom(GoalEnd);
        break;
    }
    }
}
