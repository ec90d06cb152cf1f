// A window's stored place fitted into a screen's available area.

#include "platform/screen_fit.h"

#include <gtest/gtest.h>

namespace {

struct FitCase {
    const char *name;
    QRect wanted;
    QRect area;
    QRect fitted;
};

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
};

TEST(FitInside, MovesThenShrinksIntoTheArea)
{
    for (const FitCase &c : FitCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FitInside(c.wanted, c.area), c.fitted);
    }
}

} // namespace
