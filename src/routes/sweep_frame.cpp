/*
 * Turns the cells on some route into what a sweep reads, line by line, in the frame's own
 * direction. GridOf hands out a grid whose cells are worked out only when a line is read, while
 * LiveWidthOf goes through the lines at once and returns one number. PlanSweep puts that number in
 * the grid's liveWidth when there are more than NarrowLanes lanes.
 */
#include "sweep_frame.h"

#include "sweep_geometry.h"

#include <algorithm>
#include <cstddef>
#include <vector>

SweepGrid GridOf(const RouteRules &rules, const RouteCells &onRoute, const SweepFrame &frame)
{
    SweepGrid grid;
    grid.lanes = frame.lanes();
    grid.lines = frame.lines();
    grid.liveWidth = grid.lanes;
    grid.goals = onRoute.goals();
    // The frame is copied because the caller's may be a temporary, as in ChooseDirection; the
    // other two are held by reference.
    grid.readLine = [&rules, &onRoute, frame](std::int32_t line, SweepCell *cells) {
        const TPoint from = rules.from();
        for (std::int32_t lane = 0; lane < frame.lanes(); ++lane) {
            const TPoint p = frame.at(lane, line);
            // The order matters: `from` is the source whatever the later tests would say, and a
            // goal on no route is a wall.
            cells[lane] = p == from                           ? SweepCell::Source
                          : !onRoute.contains(p)              ? SweepCell::Blocked
                          : rules.kindAt(p) == CellKind::Goal ? SweepCell::Goal
                                                              : SweepCell::Open;
        }
    };
    return grid;
}

std::int32_t LiveWidthOf(const RouteCells &onRoute, const SweepFrame &frame, SearchBudget &budget)
{
    const std::int32_t lanes = frame.lanes();
    // Each line with `LineReach` walls beside either end.
    constexpr auto Pad = static_cast<std::size_t>(LineReach);
    std::vector<char> here(static_cast<std::size_t>(lanes) + 2 * Pad, 0);
    std::vector<char> next(here.size(), 0);
    auto read = [&](std::vector<char> &cells, std::int32_t line) {
        for (std::int32_t lane = 0; lane < lanes; ++lane)
            cells[static_cast<std::size_t>(lane) + Pad] = onRoute.contains(frame.at(lane, line));
    };
    std::int32_t widest = 0;
    read(next, 0);
    // The last line has no next one and is not counted, so a frame of one line gives 0.
    for (std::int32_t line = 0; line + 1 < frame.lines(); ++line) {
        // Each line is read once: the old `next` becomes `here`, and the read overwrites every
        // lane but leaves the walls at the ends 0.
        here.swap(next);
        read(next, line + 1);
        std::int32_t live = 0;
        for (std::size_t i = Pad; i < static_cast<std::size_t>(lanes) + Pad; ++i) {
            bool carries = false;
            // A negative dlane wraps as size_t and the sum wraps back, to a lane further left or
            // the wall there.
            for (const LaneStep &step : NextLineSteps)
                carries = carries || next[i + static_cast<std::size_t>(step.dlane)];
            live += here[i] && carries;
        }
        widest = std::max(widest, live);
        budget.tick(static_cast<std::size_t>(lanes));
    }
    return widest;
}
