// The regions of the cells still to come, as a sweep keeps them: their
// tables are the sweep's too, charged to its meter.

#include "future_regions.h"
#include "memory_meter.h"
#include "support/open_sweep_grid.h"

#include <cstddef>
#include <cstdint>
#include <gtest/gtest.h>

namespace {

// A label a cell, and a word of goals, a word of goal cells and a start
// label a line: the most the regions hold at once, from a few cells to the
// largest grid judged, long or wide.
TEST(FutureRegions, TheirTablesAreChargedToTheSweepsMeterAndGivenBack)
{
    const struct {
        std::int32_t lanes;
        std::int32_t lines;
    } grids[] = {{3, 3}, {16, 16}, {1, 1 << 20}, {62, (1 << 20) / 62}};
    for (const auto &g : grids) {
        SCOPED_TRACE(testing::Message() << g.lanes << " lanes, " << g.lines << " lines");
        const SweepGrid grid = OpenSweepGrid(g.lanes, g.lines);
        const std::size_t tables = static_cast<std::size_t>(g.lanes) * g.lines +
                                   (8 + 8 + 1) * static_cast<std::size_t>(g.lines);
        MemoryMeter meter(static_cast<std::size_t>(-1));
        {
            const FutureRegions regions(grid, g.lanes + 2, meter);
            ASSERT_FALSE(regions.empty());
            EXPECT_GE(meter.used(), tables);
            EXPECT_LT(meter.used(), tables + 4096);
        }
        EXPECT_EQ(meter.used(), 0u);

        // A meter without room for them all: nothing judged, nothing held.
        for (const std::size_t limit : {tables / 2, tables - 1}) {
            MemoryMeter small(limit);
            const FutureRegions regions(grid, g.lanes + 2, small);
            EXPECT_TRUE(regions.empty()) << "limit " << limit;
            EXPECT_EQ(small.used(), 0u) << "limit " << limit;
        }
    }
}

} // namespace
