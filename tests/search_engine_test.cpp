// The route engine checked against a plain recursive walk of the same rules:
// fixed examples, random small maps (directly and through the main window), a
// path a million cells deep, and the memory budget of the route list.

#include "dialog_answerer.h"
#include "main.h"
#include "map_shapes.h"
#include "search.h"
#include "support/random_maps.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <new>
#include <optional>
#include <ostream>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace reference_search;

// ---- Fixed examples. ----

struct Example {
    std::vector<std::string> rows;
    TPoint start;
    std::size_t count;
    // Only some positions are written out: of the 235 routes of one map, just the last is given,
    // as it is the chosen one.
    std::vector<std::pair<std::size_t, THistorie>> known; // routes at these positions
    // The position of the first route with the fewest points, or nothing where no route exists.
    std::optional<std::size_t> chosen;
};

// In the second map the diagonal step comes last, so route 4 is the only one of two points and is
// chosen over the four longer ones. In "S.C" over "..." routes 0 and 23 both have three points,
// and the first wins. "SSC" has a route but "S.SC" has none: a second 'S' is entered from the
// start beside it, not from the '.' before it.
const Example Examples[] = {
    {{"SC"}, {0, 0}, 1, {{0, {{0, 0}, {1, 0}}}}, 0},
    {{"S.", ".C"},
     {0, 0},
     5,
     {{0, {{0, 0}, {1, 0}, {1, 1}}},
      {1, {{0, 0}, {1, 0}, {0, 1}, {1, 1}}},
      {2, {{0, 0}, {0, 1}, {1, 1}}},
      {3, {{0, 0}, {0, 1}, {1, 0}, {1, 1}}},
      {4, {{0, 0}, {1, 1}}}},
     4},
    {{"SX", "XC"}, {0, 0}, 1, {{0, {{0, 0}, {1, 1}}}}, 0},
    {{"SCC"}, {0, 0}, 1, {{0, {{0, 0}, {1, 0}}}}, 0},
    {{"SSC"}, {0, 0}, 1, {{0, {{0, 0}, {1, 0}, {2, 0}}}}, 0},
    {{"S.SC"}, {0, 0}, 0, {}, std::nullopt},
    {{"..S", "...", "C.."}, {2, 0}, 235, {{234, {{2, 0}, {1, 1}, {0, 2}}}}, 234},
    {{"..S", "S.C"}, {0, 1}, 10, {{0, {{0, 1}, {1, 1}, {2, 1}}}}, 0},
    {{"S.C", "..."},
     {0, 0},
     24,
     {{0, {{0, 0}, {1, 0}, {2, 0}}}, {23, {{0, 0}, {1, 1}, {2, 0}}}},
     0},
    {{"S.C", "C.."}, {0, 0}, 17, {{8, {{0, 0}, {0, 1}}}}, 8},
    {{"S...", "....", "...C"}, {0, 0}, 2922, {}, 478},
    {{"S..C", "X."}, {0, 0}, 0, {}, std::nullopt}, // the width is 2: the goal lies outside
    {{"sxc", "SxC"}, {0, 1}, 24, {{0, {{0, 1}, {1, 1}, {2, 1}}}}, 0},
};

TEST(SearchExamples, RoutesInOrderAndTheShortest)
{
    for (const Example &example : Examples) {
        const Map map = Loaded(example.rows);
        SCOPED_TRACE(Describe(map));
        // Holds the start written in the table to the reference's. For "..S" over "S.C" it is (0,
        // 1), so the leftmost column counts before the topmost row.
        ASSERT_EQ(RefStart(map), example.start);

        const Routes routes = EngineRoutes(map, example.start);
        EXPECT_EQ(routes.size(), example.count);
        for (const auto &[index, route] : example.known) {
            // ASSERT, because the next line would read past the end if routes were lost.
            ASSERT_LT(index, routes.size());
            EXPECT_EQ(routes[index], route) << "route " << index;
        }
        const std::optional<std::size_t> chosen = ShortestRoute(ListOf(routes));
        EXPECT_EQ(chosen, example.chosen);

        // The examples hold the reference to the same rules.
        RefSearch ref(map);
        ref.FindPos(example.start.X, example.start.Y, THistorie());
        EXPECT_TRUE(SameRoutes(routes, ref.routes));
        EXPECT_EQ(chosen, RefChoice(ref.routes));
    }
}

TEST(SearchExamples, EveryOtherCodeIsAPlainCell)
{
    const std::vector<std::string> maps[] = {
        {"S..", "...", "..C"},
        {"S.C", "C.."},
        {"S.X.", ".X.C"},
    };
    // Lower case letters are not the codes in upper case, and 'O' is also the mark of a found
    // route. '\0' must not end a row, and '\xff' is negative where char is signed.
    const char plainCodes[] = {':', 'O', 'x', 's', 'c', ' ', '#', '\0', '\xff'};
    for (const std::vector<std::string> &rows : maps) {
        const Map plain = Loaded(rows);
        // The expected routes come from the engine itself on the '.' map; what is tested is that
        // changing the plain code changes nothing.
        const Routes expected = EngineRoutes(plain, {0, 0});
        ASSERT_FALSE(expected.empty());
        for (const char code : plainCodes) {
            // A fresh copy for each code, since after the first replacement no '.' would be left
            // to replace.
            Map other = plain;
            for (std::string &row : other.rows) {
                for (char &c : row)
                    c = c == '.' ? code : c;
            }
            SCOPED_TRACE(Describe(other));
            EXPECT_TRUE(SameRoutes(EngineRoutes(other, {0, 0}), expected));
        }
    }
}

// A long last line under short ones makes a rectangle too large for a bit per cell.
TEST(SearchExamples, AHugeRectangleFollowsTheSameRules)
{
    Map map = Loaded({"S.X", ".CX"});
    const Routes expected = EngineRoutes(map, {0, 0});
    ASSERT_EQ(expected.size(), 5u);
    // Only the width grows, to 2^29 cells over two rows; the strings keep their three characters.
    // The column of 'X' closes off the rest, so the five routes of the open 2 by 2 corner must
    // remain.
    map.width = std::int32_t{1} << 28; // walled off after the third column
    EXPECT_TRUE(SameRoutes(EngineRoutes(map, {0, 0}), expected));
}

TEST(SearchExamples, ShortestRouteTakesTheFirstOfTheFewestPoints)
{
    // The lengths lie on both sides of 65535. Kept in 16 bits, 65536 would become 0 and wrongly
    // win at position 0 in the case that expects 2.
    const struct {
        std::vector<std::size_t> lengths;
        std::optional<std::size_t> chosen;
    } cases[] = {
        {{}, std::nullopt},
        {{4, 2, 3, 2}, 1},
        {{65534}, 0},
        {{65535}, 0}, // a long route is still the only one, so it is marked
        {{65536, 65535, 65534, 65534}, 2},
        {{70000, 65536, 65536}, 1},
    };
    for (const auto &c : cases) {
        THistoryList list;
        // The parentheses ask for that many points; their values do not matter, as only the length
        // decides.
        for (const std::size_t length : c.lengths)
            list.push_back(THistorie(length));
        EXPECT_EQ(ShortestRoute(list), c.chosen) << "case with " << c.lengths.size() << " routes";
    }
}

// ---- Random maps against the reference. ----

TEST(SearchAgainstReference, RandomMapsGiveTheSameRoutesChoiceAndMarks)
{
    std::mt19937 rng(20240611);
    std::size_t withRoutes = 0;
    for (int n = 0; n < 3000; ++n) {
        const Searched s = NextSearchedMap(rng, 20'000);
        SCOPED_TRACE(Describe(s.map));
        const Routes routes = EngineRoutes(s.map, s.start);
        ASSERT_TRUE(SameRoutes(routes, s.routes));
        const std::optional<std::size_t> chosen = ShortestRoute(ListOf(routes));
        ASSERT_EQ(chosen, RefChoice(s.routes));
        // The same marking runs on both sides, so a difference can come only from the routes or
        // the choice.
        ASSERT_EQ(RefMarked(s.map, routes, chosen),
                  RefMarked(s.map, s.routes, RefChoice(s.routes)));
        withRoutes += routes.empty() ? 0 : 1;
    }
    EXPECT_GT(withRoutes, 1500u) << "the maps should mostly have routes";
}

TEST(SearchAgainstReference, RoutesThroughTightSpotsAreKept)
{
    for (const std::vector<std::string> &rows : TightSpotMaps) {
        const Map map = Loaded(rows);
        SCOPED_TRACE(Describe(map));
        RefSearch ref(map);
        ref.FindPos(0, 0, THistorie());
        ASSERT_FALSE(ref.routes.empty());
        EXPECT_TRUE(SameRoutes(EngineRoutes(map, {0, 0}), ref.routes));
    }
    // An expectation written by hand, independent of the reference: the walls leave only the
    // second 'S' beside the start, and from there only the diagonal step to the goal.
    EXPECT_EQ(EngineRoutes(Loaded({"SSX", "XXC"}), {0, 0}), (Routes{{{0, 0}, {1, 0}, {2, 1}}}));
}

TEST(SearchAgainstReference, TheMainWindowFindsAndMarksTheSameRoutes)
{
    DialogAnswerer answerer; // answers the box a map without a start would open; none should
    TfrmMain form;
    std::mt19937 rng(77);
    for (int n = 0; n < 300; ++n) {
        const Searched s = NextSearchedMap(rng, 2'000);
        SCOPED_TRACE(Describe(s.map));
        // The search reads and marks the global map store, so each map is copied in. Rows of a
        // taller map before it are not cleared; the height set below goes with the new map.
        for (std::size_t y = 0; y < s.map.rows.size(); ++y)
            MapRows[y] = s.map.rows[y];
        MapWidth = s.map.width;
        MapHeight = s.map.height;

        form.FindPath();

        // FoundPaths is not cleared between the maps here, so this also shows that each search
        // starts from an empty list.
        ASSERT_TRUE(SameRoutes(RoutesOf(FoundPaths), s.routes));
        // The expected marks are made from s.map, as the store has been written over by the
        // search.
        const std::vector<std::string> marked = RefMarked(s.map, s.routes, RefChoice(s.routes));
        for (std::size_t y = 0; y < marked.size(); ++y)
            ASSERT_EQ(MapRows[y], marked[y]) << "row " << y;
    }
    EXPECT_TRUE(answerer.Boxes().empty());

    // The store and the routes are global and would otherwise be left for the tests that follow.
    MapRows.fill(std::string());
    MapWidth = 0;
    MapHeight = 0;
    FoundPaths.clear();
}

// ---- Depth. ----

TEST(SearchDepth, AMillionPointRouteIsWalkedWithoutRecursion)
{
    constexpr std::int32_t W = 8000;
    constexpr std::int32_t H = 255; // corridors on the even rows 0..254
    Map map;
    map.width = W;
    map.height = H;
    map.rows = SerpentineRows(W, H);
    THistorie expected;

    // Stops at x = 7998: the step into the gap at (7999, 1) is diagonal, so the corner cell is no
    // part of the route.
    for (std::int32_t x = 0; x < W - 1; ++x)
        expected.push_back({x, 0});
    // Each turn adds the gap cell and 7998 cells of the next corridor. Row 2 runs from x = 7998
    // down to 1, row 4 from 1 up to 7998. With the first row this makes 128 times 7999, or
    // 1,023,872 points.
    for (std::int32_t y = 2; y < H; y += 2) {
        const bool leftwards = y % 4 == 2;
        expected.push_back({leftwards ? W - 1 : 0, y - 1});
        for (std::int32_t i = 1; i < W - 1; ++i)
            expected.push_back({leftwards ? W - 1 - i : i, y});
    }
    ASSERT_EQ(expected.back(), (TPoint{1, H - 1}));
    ASSERT_GT(expected.size(), 1'000'000u);

    std::size_t found = 0;
    bool sameRoute = false;
    // The route is compared inside the callback, without a copy. `sameRoute` holds the result of
    // the last call, so it means something only together with the count of one.
    EnumerateRoutes(ViewOf(map), {0, 0}, THistorie(), [&](const THistorie &route) {
        ++found;
        sameRoute = route == expected;
    });
    EXPECT_EQ(found, 1u);
    EXPECT_TRUE(sameRoute) << "expected the serpentine of " << expected.size() << " points";
}

// ---- The route list's memory budget. ----

// Routes of three points pushed until one is refused; the routes accepted.
Routes FillUntilRefused(THistoryList &list)
{
    // Each route carries its number in two points, so a lost or swapped one shows when the lists
    // are compared. The bound ends the loop with a failure if the budget never refuses.
    Routes accepted;
    for (std::int32_t i = 0; i < 100'000; ++i) {
        const THistorie route{{0, 0}, {1, i}, {2, i}};
        const std::size_t held = list.BytesHeld();
        try {
            list.push_back(route);
        } catch (const std::bad_alloc &) {
            // A refused route must leave the memory held as it was before the call.
            EXPECT_EQ(list.BytesHeld(), held);
            return accepted;
        }
        accepted.push_back(route);
        // Also right after the list has moved to a larger block.
        EXPECT_LE(list.BytesHeld(), list.BudgetCap()) << "after route " << i;
    }
    ADD_FAILURE() << "no route was refused";
    return accepted;
}

TEST(RouteList, ARouteBeyondTheBudgetIsRefusedAndTheListKeepsItsRoutes)
{
    constexpr std::size_t Large = std::size_t{1} << 40;
    for (const std::size_t cap : {1'000u, 2'100u, 4'096u, 9'000u}) {
        // The cap must hold whichever is set first: a large budget given later must not lift it.
        for (const bool capFirst : {false, true}) {
            SCOPED_TRACE(testing::Message()
                         << "cap " << cap << (capFirst ? " before" : " after") << " the budget");
            THistoryList list;
            if (capFirst) {
                list.SetBudgetCap(cap);
                list.SetBudget(Large);
            } else {
                list.SetBudget(Large);
                list.SetBudgetCap(cap);
            }

            const Routes accepted = FillUntilRefused(list);
            EXPECT_GT(accepted.size(), 1u);
            EXPECT_TRUE(SameRoutes(RoutesOf(list), accepted));

            // A single route of as many points as the budget has bytes must be refused as well,
            // again without touching the routes held.
            EXPECT_THROW(list.push_back(THistorie(cap)), std::bad_alloc);
            EXPECT_TRUE(SameRoutes(RoutesOf(list), accepted));

            list.clear();
            EXPECT_TRUE(list.empty());
            EXPECT_EQ(list.BytesHeld(), 0u);
            // The same number of routes fits again only if clear() gave back all the memory and
            // kept the limit.
            EXPECT_EQ(FillUntilRefused(list).size(), accepted.size())
                << "the cap stays after clear()";
        }
    }
}

TEST(RouteList, HoldsItsOwnCopyOfARoute)
{
    THistoryList list;
    THistorie route{{0, 0}, {1, 1}};
    list.push_back(route);
    // One change overwrites a point and the next adds one, so a list sharing either the points or
    // the length with the caller would show it.
    route[0] = {5, 5};
    route.push_back({2, 2});
    EXPECT_EQ(list[0], (THistorie{{0, 0}, {1, 1}}));
}

} // namespace
