#pragma once

#include "sweep_grid.h"

#include <cstdint>

// An open grid of `lanes` × `lines` as a sweep reads it, the source in its
// first corner and the goal in the last.
inline SweepGrid OpenSweepGrid(std::int32_t lanes, std::int32_t lines)
{
    SweepGrid grid;
    grid.lanes = lanes;
    grid.lines = lines;
    grid.liveWidth = lanes;
    grid.goals = 1;
    grid.readLine = [lanes, lines](std::int32_t line, SweepCell *cells) {
        for (std::int32_t lane = 0; lane < lanes; ++lane)
            cells[lane] = SweepCell::Open;
        if (line == 0)
            cells[0] = SweepCell::Source;
        if (line == lines - 1)
            cells[lanes - 1] = SweepCell::Goal;
    };
    return grid;
}
