// A window's stored place fitted into a screen's available area, with and
// without a window manager's frame around its client area.

#include "platform/screen_fit.h"

#include <gtest/gtest.h>

namespace {

// Rectangles are given as x, y, width and height and mean the client area, while the frame's
// margins lie outside it. A default QRect as the area stands for a screen whose area is not known.
struct FitCase {
    const char *name;
    QRect wanted;
    QRect area;
    QRect fitted;
    // Left, top, right, bottom: openbox's stock frame is (1, 20, 1, 5).
    QMargins frame = {};
};

// Moving comes first: a bottom of 146 + 687 = 833 is 65 past 768, so the top goes from 146 to 81.
// With a frame its lower 5 pixels count too: 101 + 687 + 5 = 793 is 25 too many, and 101 becomes
// 76. Shrinking follows only when moving is not enough: of 668 pixels the frame takes 20 + 5 and
// leaves 643. A size never goes below 0, as in the last case, where 10 - 40 would be negative.
const FitCase FitCases[] = {
    {"fits: stays", {216, 146, 593, 687}, {0, 0, 1280, 1024}, {216, 146, 593, 687}},
    {"fits exactly", {0, 0, 800, 600}, {0, 0, 800, 600}, {0, 0, 800, 600}},
    {"past the bottom: up", {216, 146, 593, 687}, {0, 0, 1366, 768}, {216, 81, 593, 687}},
    {"past the right: left", {900, 10, 593, 300}, {0, 0, 1366, 768}, {773, 10, 593, 300}},
    {"taller than the area: to its top, shrunk",
     {216, 146, 593, 687},
     {0, 0, 1024, 600},
     {216, 0, 593, 600}},
    {"larger both ways", {216, 146, 593, 687}, {0, 0, 500, 400}, {0, 0, 500, 400}},
    {"before a panel on the left and top: right and down",
     {10, 5, 593, 687},
     {64, 32, 1302, 736},
     {64, 32, 593, 687}},
    {"on a second screen", {216, 146, 593, 687}, {1366, 0, 1024, 600}, {1366, 0, 593, 600}},
    {"no area known: as stored", {216, 146, 593, 687}, {}, {216, 146, 593, 687}},
    {"framed, fits: stays",
     {217, 166, 593, 687},
     {0, 0, 1280, 1024},
     {217, 166, 593, 687},
     {1, 20, 1, 5}},
    {"framed, past the bottom: up until the frame's bottom is the area's",
     {217, 101, 593, 687},
     {0, 0, 1366, 768},
     {217, 76, 593, 687},
     {1, 20, 1, 5}},
    {"framed, above a bottom panel",
     {217, 101, 593, 687},
     {0, 0, 1366, 728},
     {217, 36, 593, 687},
     {1, 20, 1, 5}},
    {"framed, client fits but frame does not: the title bar at the top, shrunk by the frame",
     {217, 101, 593, 660},
     {0, 0, 1366, 668},
     {217, 20, 593, 643},
     {1, 20, 1, 5}},
    {"framed, wider than the area: shrunk by the frame's sides",
     {10, 30, 800, 300},
     {0, 0, 640, 480},
     {1, 30, 638, 300},
     {1, 20, 1, 5}},
    {"framed, before panels on the left and top: the frame at their edges",
     {10, 5, 593, 687},
     {64, 32, 1302, 736},
     {65, 52, 593, 687},
     {1, 20, 1, 5}},
    {"a frame larger than the area leaves no client area",
     {0, 0, 100, 100},
     {0, 0, 10, 10},
     {20, 20, 0, 0},
     {20, 20, 20, 20}},
};

// The whole rectangle is compared, so a case also fails when a side that should stay put moves.
TEST(FitInside, MovesThenShrinksIntoTheArea)
{
    for (const FitCase &c : FitCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FitInside(c.wanted, c.area, c.frame), c.fitted);
    }
}

} // namespace
