// The search that keeps the routes of small maps as a graph of shared
// subtrees, held to the plain recursive walk on small maps and to the
// route-by-route walk on larger ones, and its memory budget.

#include "map_shapes.h"
#include "route_graph_search.h"
#include "search.h"
#include "support/random_maps.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <gtest/gtest.h>
#include <new>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace reference_search;

// The routes as a load searches them: into an empty list, as a graph.
THistoryList GraphRoutes(const Map &map, TPoint start)
{
    // A map the graph search does not fit must not be compared silently, since the result would
    // say nothing about the graph. EXPECT is used because ASSERT returns from the function without
    // a value and so cannot stand in one that returns a list.
    EXPECT_TRUE(GraphSearchFits(ViewOf(map), start));
    THistoryList list;
    CollectRoutes(ViewOf(map), start, THistorie(), list, [] {});
    return list;
}

// An open map without walls, 'S' top left and 'C' bottom right. Both sizes must be at least 1, as
// front() and back() need a row and a cell; at 1 by 1 the 'C' would overwrite the 'S'.
Map Open(std::int32_t width, std::int32_t height)
{
    Map map;
    map.width = width;
    map.height = height;
    map.rows.assign(static_cast<std::size_t>(height),
                    std::string(static_cast<std::size_t>(width), '.'));
    map.rows.front().front() = 'S';
    map.rows.back().back() = 'C';
    return map;
}

TEST(RouteGraph, RandomSmallMapsGiveTheReferenceRoutesAndChoice)
{
    // The fixed seed gives the same sequence on each run, so a failing map comes up again.
    std::mt19937 rng(5150);
    std::size_t withRoutes = 0;
    for (int n = 0; n < 3000; ++n) {
        const Searched s = NextSearchedMap(rng, 20'000);
        SCOPED_TRACE(Describe(s.map));
        const THistoryList list = GraphRoutes(s.map, s.start);
        ASSERT_TRUE(SameRoutes(RoutesOf(list), s.routes));
        ASSERT_EQ(list.FirstShortest(), RefChoice(s.routes));
        withRoutes += list.empty() ? 0 : 1;
    }
    // Guards against an empty success: two empty route lists compare equal, so at least half of
    // the 3000 maps must really have routes.
    EXPECT_GT(withRoutes, 1500u) << "the maps should mostly have routes";
}

TEST(RouteGraph, TightSpotsAndSecondStartsAreKept)
{
    for (const std::vector<std::string> &rows : TightSpotMaps) {
        const Map map = Loaded(rows);
        SCOPED_TRACE(Describe(map));
        RefSearch ref(map);
        ref.FindPos(0, 0, THistorie());
        // Needed before the comparison, which would also pass if both sides found nothing.
        ASSERT_FALSE(ref.routes.empty());
        const THistoryList list = GraphRoutes(map, {0, 0});
        EXPECT_TRUE(SameRoutes(RoutesOf(list), ref.routes));
        EXPECT_EQ(list.FirstShortest(), RefChoice(ref.routes));
    }
}

// Maps of each size the graph search handles (a word, two and four words of
// cells), walls at random, compared route for route with the plain walk.
TEST(RouteGraph, LargerMapsMatchTheRouteByRouteWalk)
{
    struct Size {
        std::int32_t width, height;
        unsigned wallsInHundred;
    };
    // The cells come to 64, 63, 121, 128, 256 and 247, so 64, 128 and 256 are each met exactly
    // full and also with some bits to spare.
    const Size sizes[] = {{8, 8, 50},  {7, 9, 55},   {11, 11, 55},
                          {16, 8, 55}, {16, 16, 55}, {13, 19, 55}};
    std::mt19937 rng(99);
    std::size_t compared = 0;
    for (const Size &size : sizes) {
        for (int n = 0; n < 60; ++n) {
            Map map;
            map.width = size.width;
            map.height = size.height;
            for (std::int32_t y = 0; y < size.height; ++y) {
                std::string &row = map.rows.emplace_back();
                // The first draw decides on a wall; only a cell that is not one takes a second
                // draw, which makes about one in forty a goal. The number of draws thus depends on
                // the map, and changing one size changes the maps after it.
                for (std::int32_t x = 0; x < size.width; ++x)
                    row += rng() % 100 < size.wallsInHundred ? 'X' : rng() % 40 == 0 ? 'C' : '.';
            }
            // The start lies in the top left 3 by 3 cells, inside even the smallest map here, and
            // so never falls on the goal set at the bottom right below.
            const TPoint start{static_cast<std::int32_t>(rng() % 3),
                               static_cast<std::int32_t>(rng() % 3)};
            map.rows[static_cast<std::size_t>(start.Y)][static_cast<std::size_t>(start.X)] = 'S';
            map.rows.back()[static_cast<std::size_t>(size.width - 1)] = 'C';
            // Keep the walk short: count first, compare only maps of few routes.
            std::size_t count = 0;
            // Throwing from the callback is the way to stop the walk early, at route 50,001. Only
            // std::length_error is caught, so a std::bad_alloc from the walk itself would still
            // fail the test.
            try {
                EnumerateRoutes(ViewOf(map), start, THistorie(), [&](const THistorie &) {
                    if (++count > 50'000)
                        throw std::length_error("too many routes to compare");
                });
            } catch (const std::length_error &) {
                continue;
            }

            SCOPED_TRACE(Describe(map));
            const Routes walked = EngineRoutes(map, start);
            const THistoryList list = GraphRoutes(map, start);
            ASSERT_TRUE(SameRoutes(RoutesOf(list), walked));
            // The list's own choice is held against ShortestRoute over the routes of the walk, so
            // two separate ways of choosing must agree, also on ties.
            ASSERT_EQ(list.FirstShortest(), ShortestRoute(ListOf(walked)));
            compared += walked.empty() ? 0 : 1;
        }
    }
    EXPECT_GT(compared, 60u) << "enough maps should have routes";

    // The 4 by 4 map is compared route for route; of the 5 by 4 map only the count is asked, which
    // spares writing out over three million routes.
    const Map open = Open(4, 4);
    EXPECT_TRUE(SameRoutes(RoutesOf(GraphRoutes(open, {0, 0})), EngineRoutes(open, {0, 0})));
    EXPECT_EQ(GraphRoutes(Open(5, 4), {0, 0}).size(), 3'764'367u);
}

TEST(RouteGraph, RunningOutOfMemoryKeepsExactlyTheRoutesFoundSoFar)
{
    const Map map = Open(4, 4);
    const Routes all = EngineRoutes(map, {0, 0});
    for (const std::size_t cap : {1'500u, 4'096u, 20'000u, 100'000u}) {
        SCOPED_TRACE(testing::Message() << "cap " << cap);
        THistoryList list;
        // The budget set next is far larger than the cap, so it is the cap that has to stop the
        // search.
        list.SetBudgetCap(cap);
        list.SetBudget(std::size_t{1} << 40);
        EXPECT_THROW(CollectRoutes(ViewOf(map), {0, 0}, THistorie(), list, [] {}), std::bad_alloc);
        EXPECT_LE(list.BytesHeld(), cap);
        ASSERT_GT(list.size(), 0u);
        // Besides proving that the search was cut short, this keeps the end of the prefix taken
        // below inside `all`.
        ASSERT_LT(list.size(), all.size());
        // The routes kept must be the first ones in the order of the walk, without a gap, and the
        // choice is made among these alone.
        const Routes found(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(list.size()));
        EXPECT_TRUE(SameRoutes(RoutesOf(list), found));
        EXPECT_EQ(list.FirstShortest(), RefChoice(found));

        list.clear();
        // The largest std::size_t takes the cap away, so the same list must now hold the whole
        // search that failed before.
        list.SetBudgetCap(static_cast<std::size_t>(-1));
        CollectRoutes(ViewOf(map), {0, 0}, THistorie(), list, [] {});
        EXPECT_EQ(list.size(), all.size()) << "the list works again once cleared";
    }
}

Map ChainOfBlocks(int blocks)
{
    return Loaded(ChainOfBlocksRows(blocks));
}

// A path from `start` to a goal by the rules: neighbours, no cell twice,
// no wall, the goal only at the end.
testing::AssertionResult IsRoute(const Map &map, TPoint start, const THistorie &route)
{
    // The size is tested first, as front() needs a point. Start and goal are different cells, so a
    // route has at least two.
    if (route.size() < 2 || route.front() != start)
        return testing::AssertionFailure() << "does not leave the start: " << Describe(route);
    for (std::size_t i = 1; i < route.size(); ++i) {
        const TPoint a = route[i - 1], b = route[i];
        const char code = RefCell(map, b.X, b.Y);
        // The goal test works both ways: in a route of three points, point 2 must be a 'C' and
        // point 1 must not. The search for `b` looks only at the points before it.
        if (std::abs(a.X - b.X) > 1 || std::abs(a.Y - b.Y) > 1 || a == b || code == 'X' ||
            (code == 'C') != (i + 1 == route.size()) ||
            std::find(route.begin(), route.begin() + static_cast<std::ptrdiff_t>(i), b) !=
                route.begin() + static_cast<std::ptrdiff_t>(i))
            return testing::AssertionFailure()
                   << "step " << i << " breaks a rule: " << Describe(route);
    }
    return testing::AssertionSuccess();
}

TEST(RouteGraph, MoreRoutesThanA64BitCountFailsAsAFullListWithItsRoutesKept)
{
    // A block is left only through its one exit, so the counts multiply: the
    // routes into the first exit, times those across each further block.
    const std::uint64_t intoFirstExit = GraphRoutes(ChainOfBlocks(1), {0, 1}).size();
    ASSERT_EQ(intoFirstExit, EngineRoutes(ChainOfBlocks(1), {0, 1}).size());
    const std::uint64_t twoBlocks = GraphRoutes(ChainOfBlocks(2), {0, 1}).size();
    ASSERT_EQ(twoBlocks, EngineRoutes(ChainOfBlocks(2), {0, 1}).size());
    // The division below must leave no remainder, or the factor would not be the number of ways
    // across one block.
    ASSERT_EQ(twoBlocks % intoFirstExit, 0u);
    const std::uint64_t across = twoBlocks / intoFirstExit;
    EXPECT_EQ(GraphRoutes(ChainOfBlocks(4), {0, 1}).size(),
              intoFirstExit * across * across * across);

    const Map map = ChainOfBlocks(16);
    THistoryList list;
    EXPECT_THROW(CollectRoutes(ViewOf(map), {0, 1}, THistorie(), list, [] {}), std::bad_alloc);
    // The list got past half the range of 64 bits before it failed. This also keeps size() - 1
    // below from wrapping round on an empty list.
    ASSERT_GT(list.size(), std::uint64_t{1} << 63);
    // So many routes cannot be compared one by one, so the first, one a third of the way in and
    // the last are built and held to the rules.
    for (const std::size_t i : {std::size_t{0}, list.size() / 3, list.size() - 1})
        EXPECT_TRUE(IsRoute(map, {0, 1}, list[i])) << "route " << i;
    ASSERT_TRUE(list.FirstShortest().has_value());
    EXPECT_TRUE(IsRoute(map, {0, 1}, list[*list.FirstShortest()]));
}

} // namespace
