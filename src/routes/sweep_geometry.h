#pragma once

#include "cell_rules.h"

#include <array>
#include <cstddef>

// The steps of `Neighbours` as the engine's passes over the cells use them:
// a sweep's neighbours by lanes and lines, the frontier's extra cell, and
// how far a row's neighbours reach along the rows beside it. Everything here
// is worked out from the table at compile time, so that a pass reads its
// neighbours from here and spells out none of its own.

// A step as a sweep reads it: `dlane` lanes on along its line, `dline` lines
// on. A sweep reads the map turned or mirrored in any of eight ways, and a
// route may be walked either way; with steps alike in each (checked below)
// the steps in lanes and lines are the table's own.
struct LaneStep {
    int dlane;
    int dline;
    friend constexpr bool operator==(const LaneStep &, const LaneStep &) = default;
};

// Up to the table's size of steps, `count` of them used.
struct LaneSteps {
    std::array<LaneStep, NeighbourCount + 1> steps{}; // room for the up-left cell too
    int count = 0;

    constexpr const LaneStep *begin() const { return steps.data(); }
    constexpr const LaneStep *end() const { return steps.data() + count; }
    constexpr bool has(LaneStep step) const
    {
        for (const LaneStep &s : *this) {
            if (s == step)
                return true;
        }
        return false;
    }
};

namespace sweep_geometry_detail {

constexpr bool IsStep(int dx, int dy)
{
    for (const Step &step : Neighbours) {
        if (step.dx == dx && step.dy == dy)
            return true;
    }
    return false;
}

constexpr bool AlikeInEveryDirection()
{
    for (const Step &step : Neighbours) {
        if (!IsStep(-step.dx, step.dy) || !IsStep(step.dx, -step.dy) || !IsStep(step.dy, step.dx))
            return false;
    }
    return true;
}

constexpr bool WithinOneLine()
{
    for (const Step &step : Neighbours) {
        if (step.dx < -1 || step.dx > 1 || step.dy < -1 || step.dy > 1)
            return false;
    }
    return true;
}

// `steps` in the order a visit meets their cells: by line, and along each
// line by lane, except that a step along the cell's own line comes first.
constexpr LaneSteps Sorted(LaneSteps steps)
{
    const auto before = [](LaneStep a, LaneStep b) {
        const bool aAlong = a.dline == 0;
        const bool bAlong = b.dline == 0;
        if (aAlong != bAlong)
            return aAlong;
        if (a.dline != b.dline)
            return a.dline < b.dline;
        return a.dlane < b.dlane;
    };
    for (int i = 1; i < steps.count; ++i) {
        for (int j = i; j > 0 && before(steps.steps[static_cast<std::size_t>(j)],
                                        steps.steps[static_cast<std::size_t>(j - 1)]);
             --j) {
            const LaneStep kept = steps.steps[static_cast<std::size_t>(j)];
            steps.steps[static_cast<std::size_t>(j)] = steps.steps[static_cast<std::size_t>(j - 1)];
            steps.steps[static_cast<std::size_t>(j - 1)] = kept;
        }
    }
    return steps;
}

// The steps of the table that `keep` takes, sorted.
template <class Keep> constexpr LaneSteps StepsWhere(Keep keep)
{
    LaneSteps out;
    for (const Step &step : Neighbours) {
        if (keep(step.dx, step.dy))
            out.steps[static_cast<std::size_t>(out.count++)] = LaneStep{step.dx, step.dy};
    }
    return Sorted(out);
}

} // namespace sweep_geometry_detail

static_assert(sweep_geometry_detail::AlikeInEveryDirection(),
              "a sweep needs steps alike in every direction");
static_assert(sweep_geometry_detail::WithinOneLine(),
              "the frontier holds one line: a step reaches the cells around its own");
static_assert(!sweep_geometry_detail::IsStep(0, 0));

// The steps to a cell's earlier neighbours, those a sweep visits before it:
// the one before it on its line, then those of the line before, by lane.
// This is the order in which a visit touches them.
inline constexpr LaneSteps EarlierSteps = sweep_geometry_detail::StepsWhere(
    [](int dlane, int dline) { return dline < 0 || (dline == 0 && dlane < 0); });
// The steps to its later neighbours: the one after it on its line, then
// those of the next line, by lane.
inline constexpr LaneSteps LaterSteps = sweep_geometry_detail::StepsWhere(
    [](int dlane, int dline) { return dline > 0 || (dline == 0 && dlane > 0); });
// The steps to the next line's neighbours, by lane.
inline constexpr LaneSteps NextLineSteps =
    sweep_geometry_detail::StepsWhere([](int, int dline) { return dline == 1; });
// Whether a step goes on along the line, to the next lane.
inline constexpr bool StepsAlongLine = sweep_geometry_detail::IsStep(1, 0);

// Besides the last cell visited in each lane, the frontier holds the one up
// and before the cell being visited, which leaves it with that visit: it may
// be the far end of a step of the visited cell.
inline constexpr LaneStep UpLeft{-1, -1};

// The cells whose slots a visit may change: its earlier neighbours, and the
// up-left cell, which leaves.
inline constexpr LaneSteps ChangedByVisit = [] {
    LaneSteps changed = EarlierSteps;
    if (!changed.has(UpLeft))
        changed.steps[static_cast<std::size_t>(changed.count++)] = UpLeft;
    return sweep_geometry_detail::Sorted(changed);
}();

// The most lanes (or, on the map, columns) a step to the line beside a
// cell's goes along it: a run of cells of a line touches the lanes of the
// next from its first lane less this to its last plus this.
inline constexpr int LineReach = [] {
    int reach = 0;
    for (const Step &step : Neighbours) {
        if (step.dy != 0)
            reach = step.dx > reach ? step.dx : reach;
    }
    return reach;
}();
