#pragma once

#include <cstdint>
#include <functional>

// What a cell is to one sweep: a source, a goal, a cell a route may pass, or
// one it never enters.
enum class SweepCell : std::uint8_t { Blocked, Open, Goal, Source };

// The cells of a sweep: `lines` lines of `lanes` cells each, every cell next
// to the eight around it. The sweep goes lane by lane along each line, so its
// cost grows with the lanes exponentially and with the lines linearly.
struct SweepGrid {
    std::int32_t lanes = 0;
    std::int32_t lines = 0;
    // At most this many cells of a line that are not blocked have a
    // neighbour on the next line that is not blocked either.
    std::int32_t liveWidth = 0;
    // How many cells are goals, or 0 when that is not known. With one goal
    // the ends of the source's piece and of the goal's need not be told
    // apart, and past the last goal a frontier without a goal's piece can no
    // longer become a route.
    std::int64_t goals = 0;
    // Fills `cells[0 .. lanes)` with the cells of line `line`.
    std::function<void(std::int32_t line, SweepCell *cells)> readLine;
};
