// The route engine against a plain recursive walk of the same rules: fixed
// examples, random small maps, routes that continue a path, the cells kept
// for the count, known counts of open maps, counts past any fixed width,
// depth and the memory budget.

#include "cell_marks.h"
#include "cell_rules.h"
#include "history_list.h"
#include "map_shapes.h"
#include "memory_meter.h"
#include "reachable_cells.h"
#include "route_cells.h"
#include "route_count.h"
#include "route_rules.h"
#include "shortest_route.h"
#include "support/random_maps.h"
#include "sweep_direction.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <gtest/gtest.h>
#include <new>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace reference_search;

struct Result {
    RouteCount count;
    std::optional<THistorie> shortest;
    SweepStats stats;
};

// How many threads a search keeps busy, and from which size on a layer of
// the sweep is shared among them (1: every layer, so that small maps take
// the shared way too).
struct Threads {
    unsigned count = 1;
    std::size_t sharedFrom = SearchOptions::DefaultSharedFrom;
};

Result Search(const Map &map, TPoint from, const THistorie &before = {},
              std::size_t memoryLimit = static_cast<std::size_t>(-1),
              std::optional<Threads> threads = std::nullopt)
{
    SearchBudget budget(memoryLimit);
    if (threads)
        budget.options().setThreads(threads->count, threads->sharedFrom);
    Result s;
    CountRoutes(ViewOf(map), from, before, s.count, budget);
    s.stats = budget.report().stats;
    s.shortest = FirstShortestRoute(ViewOf(map), from, before, budget);
    return s;
}

std::optional<THistorie> RefShortest(const Routes &routes)
{
    const std::optional<std::size_t> chosen = RefChoice(routes);
    return chosen ? std::optional<THistorie>(routes[*chosen]) : std::nullopt;
}

testing::AssertionResult SameAsReference(const Map &map, TPoint from, const THistorie &before,
                                         const Routes &expected)
{
    const Result s = Search(map, from, before);
    if (s.count != expected.size())
        return testing::AssertionFailure()
               << s.count.get_str() << " routes, expected " << expected.size();
    const std::optional<THistorie> shortest = RefShortest(expected);
    if (s.shortest != shortest)
        return testing::AssertionFailure()
               << "shortest " << (s.shortest ? Describe(*s.shortest) : "none") << ", expected "
               << (shortest ? Describe(*shortest) : "none");
    return testing::AssertionSuccess();
}

Map OpenMap(int width, int height)
{
    std::vector<std::string> rows(static_cast<std::size_t>(height),
                                  std::string(static_cast<std::size_t>(width), '.'));
    rows.front().front() = 'S';
    rows.back().back() = 'C';
    return Loaded(rows);
}

// ---- Fixed examples. ----

TEST(RouteEngine, ExamplesCountTheirRoutesAndChooseTheFirstShortest)
{
    const struct {
        std::vector<std::string> rows;
        std::size_t count;
        std::optional<THistorie> shortest;
    } examples[] = {
        {{"SC"}, 1, THistorie{{0, 0}, {1, 0}}},
        {{"S.", ".C"}, 5, THistorie{{0, 0}, {1, 1}}},
        {{"SX", "XC"}, 1, THistorie{{0, 0}, {1, 1}}},
        {{"SCC"}, 1, THistorie{{0, 0}, {1, 0}}},
        {{"SSC"}, 1, THistorie{{0, 0}, {1, 0}, {2, 0}}},
        {{"S.SC"}, 0, std::nullopt},
        {{"S"}, 0, std::nullopt},
        {{"S.X", "..X"}, 0, std::nullopt},
        {{"..S", "...", "C.."}, 235, THistorie{{2, 0}, {1, 1}, {0, 2}}},
        {{"..S", "S.C"}, 10, THistorie{{0, 1}, {1, 1}, {2, 1}}},
        {{"S.C", "..."}, 24, THistorie{{0, 0}, {1, 0}, {2, 0}}},
        {{"S.C", "C.."}, 17, THistorie{{0, 0}, {0, 1}}},
        {{"S...", "....", "...C"}, 2922, THistorie{{0, 0}, {1, 0}, {2, 1}, {3, 2}}},
        {{"S..C", "X."}, 0, std::nullopt}, // the width is 2: the goal lies outside
        {{"sxc", "SxC"}, 24, THistorie{{0, 1}, {1, 1}, {2, 1}}},
    };
    for (const auto &example : examples) {
        const Map map = Loaded(example.rows);
        SCOPED_TRACE(Describe(map));
        const std::optional<TPoint> start = RefStart(map);
        ASSERT_TRUE(start);
        const Result s = Search(map, *start);
        EXPECT_EQ(s.count, example.count);
        EXPECT_EQ(s.shortest, example.shortest);

        // The examples hold the reference to the same rules.
        RefSearch ref(map);
        ref.FindPos(start->X, start->Y, THistorie());
        EXPECT_EQ(ref.routes.size(), example.count);
        EXPECT_EQ(RefShortest(ref.routes), example.shortest);
    }
}

TEST(RouteEngine, EveryOtherCodeIsAPlainCell)
{
    const std::vector<std::string> maps[] = {
        {"S..", "...", "..C"},
        {"S.C", "C.."},
        {"S.X.", ".X.C"},
    };
    const char plainCodes[] = {':', 'O', 'x', 's', 'c', ' ', '#', '\0', '\xff'};
    for (const std::vector<std::string> &rows : maps) {
        const Map plain = Loaded(rows);
        const Result expected = Search(plain, {0, 0});
        ASSERT_GT(expected.count, 0);
        for (const char code : plainCodes) {
            Map other = plain;
            for (std::string &row : other.rows) {
                for (char &c : row)
                    c = c == '.' ? code : c;
            }
            SCOPED_TRACE(Describe(other));
            const Result s = Search(other, {0, 0});
            EXPECT_EQ(s.count, expected.count);
            EXPECT_EQ(s.shortest, expected.shortest);
        }
    }
}

// A long last line under short ones: the missing cells are plain, walled off here.
TEST(RouteEngine, AHugeRectangleFollowsTheSameRules)
{
    Map map = Loaded({"S.X", ".CX"});
    const Result expected = Search(map, {0, 0});
    ASSERT_EQ(expected.count, 5);
    for (const std::int32_t width : {std::int32_t{1} << 28, std::int32_t{0x7ffffffe}}) {
        map.width = width;
        const Result s = Search(map, {0, 0});
        EXPECT_EQ(s.count, expected.count);
        EXPECT_EQ(s.shortest, expected.shortest);
    }
}

// Short rows read as open cells: 150 million of them, and no goal anywhere.
TEST(RouteEngine, AHugeAreaWithoutAGoalHasNoRouteAndTakesNoMemory)
{
    Map map = Loaded({"S"});
    map.rows.resize(256);
    map.rows[255] = std::string(600'000, 'X');
    map.width = 600'000;
    map.height = 256;
    THistoryList list;
    SearchBudget budget(1024);
    list.AddRoutesFrom(ViewOf(map), {0, 0}, {}, budget);
    EXPECT_EQ(list.Count(), 0);
    EXPECT_TRUE(list.Complete());
    EXPECT_FALSE(list.Shortest());
    EXPECT_EQ(budget.memory().peak(), 0u);
}

// ---- Random maps against the reference. ----

TEST(RouteEngine, RandomMapsGiveTheReferenceCountAndChoice)
{
    std::mt19937 rng(20240611);
    std::size_t withRoutes = 0;
    for (int n = 0; n < 4000; ++n) {
        const reference_search::Searched s = NextSearchedMap(rng, 20'000);
        SCOPED_TRACE(Describe(s.map));
        ASSERT_TRUE(SameAsReference(s.map, s.start, {}, s.routes));
        withRoutes += s.routes.empty() ? 0 : 1;
    }
    EXPECT_GT(withRoutes, 2000u) << "the maps should mostly have routes";
}

TEST(RouteEngine, RoutesThroughTightSpots)
{
    for (const std::vector<std::string> &rows : TightSpotMaps) {
        const Map map = Loaded(rows);
        SCOPED_TRACE(Describe(map));
        RefSearch ref(map);
        ref.FindPos(0, 0, THistorie());
        ASSERT_GT(ref.routes.size(), 0u);
        EXPECT_TRUE(SameAsReference(map, {0, 0}, {}, ref.routes));
    }
}

// A walk may start anywhere, after any path: the points before are closed,
// and another 'S' is passed only as the second point of the whole route.
TEST(RouteEngine, RoutesThatContinueAPathMatchTheReference)
{
    std::mt19937 rng(515);
    int compared = 0;
    while (compared < 1500) {
        const Map map = RandomMap(rng);
        const auto below = [&rng](std::int32_t n) { return static_cast<std::int32_t>(rng() % n); };
        THistorie before;
        TPoint at{below(map.width), below(map.height)};
        const int steps = below(4);
        for (int i = 0; i < steps; ++i) {
            before.push_back(at);
            const Step step = Neighbours[rng() % NeighbourCount];
            at = TPoint{at.X + step.dx, at.Y + step.dy};
        }
        if (at.X < 0 || at.Y < 0 || at.X >= map.width || at.Y >= map.height ||
            RefCell(map, at.X, at.Y) == 'X')
            continue;
        RefSearch ref(map, 150'000, 20'000);
        try {
            ref.FindPos(at.X, at.Y, before);
        } catch (const TooMuchWork &) {
            continue;
        }
        SCOPED_TRACE(Describe(map) + "\nfrom " + Describe({at}) + " after " + Describe(before));
        ASSERT_TRUE(SameAsReference(map, at, before, ref.routes));
        ++compared;
    }
}

// ---- Only the cells on some route are counted over. ----

// The cells one sweep keeps, '#' kept and '-' not, drawn over the map, and
// the count of the whole search against the reference.
TEST(RouteEngine, OnlyCellsOnSomeRouteAreKeptAndTheCountStays)
{
    const struct {
        const char *what;
        std::vector<std::string> rows;
        TPoint from;
        THistorie before;
        std::vector<std::string> kept;
    } cases[] = {
        {"a dead-end branch, its first cell a detour",
         {"S...C", "XX.XX", "XX.XX"},
         {0, 0},
         {},
         {"#####", "--#--", "-----"}},
        {"a pocket behind a cut cell",
         {"S...C", "XX.XX", "X...X", "X...X"},
         {0, 0},
         {},
         {"#####", "--#--", "-----", "-----"}},
        {"cells beyond the goal, one of them touching it",
         {"S.C....", "XX.XXXX"},
         {0, 0},
         {},
         {"####---", "--#----"}},
        {"a branch behind the start", {"..S.C"}, {2, 0}, {}, {"--###"}},
        {"two goals, a stub on each side",
         {"C..S..C", "XX.X.XX", "XX.X.XX"},
         {3, 0},
         {},
         {"#######", "--#-#--", "-------"}},
        {"a ring round a wall joins both sides",
         {"S.C", ".X.", "...", ".X.", "..."},
         {0, 0},
         {},
         {"###", "#-#", "###", "#-#", "###"}},
        {"diagonal joins: a loop of them and two dead ends",
         {"S.X.X.X", "XX.X.XX", "X.X.X.C"},
         {0, 0},
         {},
         {"##-#---", "--#-#--", "---#-##"}},
        {"a zigzag of diagonal joins past a dead end",
         {"SX.X.", "X.X.X", "XX.XC"},
         {0, 0},
         {},
         {"#-#--", "-#-#-", "--#-#"}},
        {"another start is a wall to the sweep",
         {"S.C", "S..", "XX."},
         {0, 0},
         {},
         {"###", "-##", "--#"}},
        {"from the start next to the start, a pocket behind it",
         {"S.C", "SXX", "..X"},
         {0, 1},
         {{0, 0}},
         {"-##", "#--", "---"}},
        {"from a start next to a plain first point, starts round both",
         {".S.", "S.C", "..S"},
         {1, 0},
         {{0, 0}},
         {"-##", "-##", "##-"}},
        {"short rows: missing cells form a pocket behind a cut",
         {"S.C", "X.X", "", "", "XXX"},
         {0, 0},
         {},
         {"###", "-#-", "---", "---", "---"}},
    };
    for (const auto &c : cases) {
        const Map map = Loaded(c.rows);
        SCOPED_TRACE(std::string(c.what) + "\n" + Describe(map));
        SearchBudget budget(static_cast<std::size_t>(-1));
        const MapView view = ViewOf(map);
        const RouteRules rules(view, c.from, c.before);
        const ReachableCells reachable(rules, budget);
        const RouteCells cells(rules, reachable, budget);
        ASSERT_FALSE(cells.empty());
        std::vector<std::string> kept;
        std::int32_t left = map.width, right = -1, top = map.height, bottom = -1;
        for (std::int32_t y = 0; y < map.height; ++y) {
            kept.emplace_back();
            for (std::int32_t x = 0; x < map.width; ++x) {
                const bool in = cells.contains({x, y});
                kept.back() += in ? '#' : '-';
                if (in) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                }
            }
        }
        EXPECT_EQ(kept, c.kept);
        EXPECT_EQ(cells.left(), left);
        EXPECT_EQ(cells.right(), right);
        EXPECT_EQ(cells.top(), top);
        EXPECT_EQ(cells.bottom(), bottom);
        // A sweep from a start next to the first point takes the cells
        // flooded from that point, through it and the starts beside it:
        // the same cells are kept.
        if (c.before.size() == 1) {
            const RouteRules first(view, c.before.front(), {});
            const ReachableCells wider(first, budget, true);
            const RouteCells same(rules, wider, budget);
            for (std::int32_t y = 0; y < map.height; ++y) {
                for (std::int32_t x = 0; x < map.width; ++x)
                    EXPECT_EQ(same.contains({x, y}), cells.contains({x, y})) << x << ", " << y;
            }
            EXPECT_EQ(same.goals(), cells.goals());
            EXPECT_EQ(same.left(), left);
            EXPECT_EQ(same.right(), right);
            EXPECT_EQ(same.top(), top);
            EXPECT_EQ(same.bottom(), bottom);
        }

        RefSearch ref(map);
        ref.FindPos(c.from.X, c.from.Y, c.before);
        ASSERT_GT(ref.routes.size(), 0u);
        EXPECT_TRUE(SameAsReference(map, c.from, c.before, ref.routes));
    }
}

// Larger maps than the random ones above, walled so that dead ends, pockets
// and cut cells abound, with more goals and starts strewn in.
TEST(RouteEngine, WalledMapsWithDeadEndsMatchTheReference)
{
    std::mt19937 rng(8080);
    int compared = 0;
    int withRoutes = 0;
    while (compared < 200) {
        const int width = 5 + static_cast<int>(rng() % 4);
        const int height = 5 + static_cast<int>(rng() % 4);
        std::vector<std::string> rows =
            RandomWalledRows(width, height, 30 + static_cast<int>(rng() % 25), rng());
        for (int extra = static_cast<int>(rng() % 4); extra > 0; --extra)
            rows[rng() % rows.size()][rng() % static_cast<std::size_t>(width)] =
                rng() % 3 == 0 ? 'S' : 'C';
        if (rng() % 4 == 0)
            rows[rng() % (rows.size() - 1)].resize(rng() % static_cast<std::size_t>(width));
        const Map map = Loaded(rows);
        RefSearch ref(map, 100'000, 20'000);
        try {
            ref.FindPos(0, 0, THistorie());
        } catch (const TooMuchWork &) {
            continue;
        }
        SCOPED_TRACE(Describe(map));
        ASSERT_TRUE(SameAsReference(map, {0, 0}, {}, ref.routes));
        ++compared;
        withRoutes += ref.routes.empty() ? 0 : 1;
    }
    EXPECT_GT(withRoutes, 100);
}

// Maps whose every state would be widened by cells on no route: counted
// whole within a small budget.
TEST(RouteEngine, CellsOnNoRouteCostNothingToTheCount)
{
    constexpr std::size_t Budget = std::size_t{256} << 20;
    auto count = [&](const std::vector<std::string> &rows, TPoint from) {
        SearchBudget budget(Budget);
        // One thread: the lists of shared layers take more memory the more
        // workers there are, and the budget here is the reduction's.
        budget.options().setThreads(1);
        RouteCount routes;
        CountRoutes(ViewOf(Loaded(rows)), from, {}, routes, budget);
        return routes;
    };
    // Dead-end corridors under the top row: the routes of its first two rows.
    const std::vector<std::string> diagonal = DiagonalDeadEndRows(64, 64);
    const RouteCount twoRows = count({diagonal[0], diagonal[1]}, {0, 0});
    EXPECT_GT(twoRows, RouteCount(1) << 32);
    EXPECT_EQ(count(diagonal, {0, 0}), twoRows);

    // A maze of 21 x 21 rooms, as counted over every cell it reaches.
    EXPECT_EQ(count(PerfectMazeRows(43, 1), {1, 1}).get_str(),
              "7017515652457192305841765085085696");
    // Mazes of 41 x 41 rooms, far past what a sweep over every reached cell
    // holds: the same count from either end.
    for (const std::uint32_t seed : {1u, 2u}) {
        SCOPED_TRACE(seed);
        std::vector<std::string> maze = PerfectMazeRows(83, seed);
        const RouteCount forward = count(maze, {1, 1});
        std::swap(maze[1][1], maze[81][81]);
        EXPECT_GT(forward, RouteCount(1) << 64);
        EXPECT_EQ(count(maze, {81, 81}), forward);
    }
}

// ---- Counts of any size. ----

// Simple paths from corner to corner of the n x n king graph (OEIS A140518).
TEST(RouteEngine, OpenSquaresGiveTheKnownCounts)
{
    const char *const known[] = {
        "1", "5", "235", "96371", "447544629", "22132498074021", "10621309947362277575",
    };
    for (int n = 1; n <= 7; ++n) {
        const Map map = n == 1 ? Loaded({"S"}) : OpenMap(n, n);
        const Result s = Search(map, {0, 0});
        if (n == 1) {
            EXPECT_EQ(s.count, 0) << "a start alone has no goal";
            continue;
        }
        EXPECT_EQ(s.count.get_str(), known[n - 1]) << n << " x " << n;
        ASSERT_TRUE(s.shortest);
        EXPECT_EQ(s.shortest->size(), static_cast<std::size_t>(n));
    }
}

// From eleven lanes on, the two ends of a piece share a label instead of
// naming each other's slot; the counts stay those of the slot form.
TEST(RouteEngine, FrontiersOfElevenToFourteenLanesGiveTheKnownCounts)
{
    const struct {
        int side;
        unsigned seed;
        const char *known;
    } cases[] = {
        {11, 4, "840377036711440174132554036"},
        {13, 3, "4219073334592794779456203486"},
        {14, 1, "854306228207548172471561265257706"},
    };
    for (const auto &c : cases) {
        const Map map = Loaded(RandomWalledRows(c.side, c.side, 33, c.seed));
        EXPECT_EQ(Search(map, {0, 0}).count.get_str(), c.known) << c.side << " x " << c.side;
    }
}

// Past fourteen lanes a code takes a byte: three words hold up to 22 lanes,
// four up to 30. The counts are those four words gave for all of them.
TEST(RouteEngine, FrontiersOfFifteenToThirtyLanesGiveTheKnownCounts)
{
    const struct {
        int side;
        int wallPercent;
        unsigned seed;
        const char *known;
    } cases[] = {
        {16, 45, 5, "378589490550791237883168"},
        {22, 45, 3, "1858431932652949233167415513064009947060735488"},
        {23, 50, 5, "38780060356869229736631631346400"},
    };
    for (const auto &c : cases) {
        const Map map = Loaded(RandomWalledRows(c.side, c.side, c.wallPercent, c.seed));
        EXPECT_EQ(Search(map, {0, 0}).count.get_str(), c.known) << c.side << " x " << c.side;
    }
}

// With one goal the ends of the source's piece and the goal's are written
// alike: a sweep that meets the goal first carries the states of one that
// meets the start first, and one that passed the goal unused carries none.
TEST(RouteEngine, OneGoalCostsTheSameWhicheverEndTheSweepMeetsFirst)
{
    const std::vector<std::string> startFirst = OpenRows(7, 7); // 'S' top left, 'C' bottom right
    std::vector<std::string> goalFirst = startFirst;
    goalFirst[0][0] = 'C';
    goalFirst[6][6] = 'S';
    const Result forth = Search(Loaded(startFirst), {0, 0});
    const Result back = Search(Loaded(goalFirst), {6, 6});
    EXPECT_EQ(forth.count.get_str(), "10621309947362277575");
    EXPECT_EQ(back.count, forth.count);
    EXPECT_EQ(back.stats.totalStates, forth.stats.totalStates);

    // The goal in the middle: the states after it are only those that used it.
    std::vector<std::string> middle = OpenRows(7, 7);
    middle[3][3] = 'C';
    const std::vector<std::string> twoGoals = middle;
    middle[6][6] = '.';
    const Result one = Search(Loaded(middle), {0, 0});
    const Result two = Search(Loaded(twoGoals), {0, 0});
    EXPECT_LT(one.stats.totalStates * 3, two.stats.totalStates * 2);
}

TEST(RouteEngine, WideAndTallMapsCountAlike)
{
    const Result wide = Search(OpenMap(7, 4), {0, 0});
    const Result tall = Search(OpenMap(4, 7), {0, 0});
    EXPECT_EQ(wide.count.get_str(), "5898799685");
    EXPECT_EQ(tall.count, wide.count);
}

// ---- The directions of the sweep. ----

// Every direction of the sweep counts the routes the plain walk finds, and
// so does the direction the count chooses: walls, several goals, another 'S'
// next to the start, maps wider or taller than long, a walk that continues a
// path, and a serpentine whose rows hold few cells that could take a route.
TEST(RouteEngine, EveryDirectionOfTheSweepCountsTheSameRoutes)
{
    const struct {
        std::vector<std::string> rows;
        TPoint from;
        THistorie before;
    } cases[] = {
        {{"S.X..", ".X..X", "...XC", "X...."}, {0, 0}, {}},
        {{"S...C", ".X.X.", "C...C"}, {0, 0}, {}},
        {{"SS..", "..X.", ".S.C"}, {0, 0}, {}},
        {{"S.S.", "SS..", "..CC", "C..S"}, {0, 0}, {}},
        {{"S......", "..XX.X.", ".X....C"}, {0, 0}, {}},
        {{"S.", "..", ".X", "..", "X.", ".C"}, {0, 0}, {}},
        {{"....", ".SC.", ".X..", "...."}, {1, 1}, {}},
        {{"S...", "....", "..X.", "...C"}, {1, 1}, {{0, 0}}},
        {SerpentineRows(80, 9), {0, 0}, {}},
    };
    for (const auto &c : cases) {
        const Map map = Loaded(c.rows);
        SCOPED_TRACE(Describe(map));
        RefSearch ref(map);
        ref.FindPos(c.from.X, c.from.Y, c.before);
        ASSERT_GT(ref.routes.size(), 0u);
        EXPECT_EQ(Search(map, c.from, c.before).count, ref.routes.size()) << "chosen";
        for (int d = 0; d < SweepDirection::Count; ++d) {
            SearchBudget budget(static_cast<std::size_t>(-1));
            budget.options().setDirection(SweepDirection::FromIndex(d));
            RouteCount routes;
            CountRoutes(ViewOf(map), c.from, c.before, routes, budget);
            EXPECT_EQ(routes, ref.routes.size()) << "direction " << d;
        }
    }
}

// Maps where states die in regions of the cells to come that frontier cells
// join, or in the region of a start the sweep meets late: every direction
// counts the plain walk's routes, and all directions together make fewer
// states than the sweep did while such regions went unjudged.
TEST(RouteEngine, StatesThatCanNeverPairTheirEndsAreDroppedAndTheCountStays)
{
    const struct {
        std::vector<std::string> rows;
        std::size_t statesUnjudged; // over the eight directions
    } cases[] = {
        {{"S....X", "XX.XX.", ".XC..X", "......", "X..X.X", "CXX..."}, 11203},
        {{"SX..X..", "..C.X..", "......X", "XX.CX..", ".XX.X..", "..X.XX.", "XX.XXX."}, 4121},
        {{"S..X.", "X.XX.", "...C.", "....X", ".XXX.", "..XX.", ".XX.X"}, 1634},
        {{"S......", "X.XXX..", "..X.X..", ".....XX", "..X.C.."}, 5147},
    };
    for (const auto &c : cases) {
        const Map map = Loaded(c.rows);
        SCOPED_TRACE(Describe(map));
        RefSearch ref(map);
        ref.FindPos(0, 0, THistorie());
        ASSERT_GT(ref.routes.size(), 0u);
        std::size_t states = 0;
        for (int d = 0; d < SweepDirection::Count; ++d) {
            SearchBudget budget(static_cast<std::size_t>(-1));
            budget.options().setThreads(1);
            budget.options().setDirection(SweepDirection::FromIndex(d));
            RouteCount routes;
            CountRoutes(ViewOf(map), {0, 0}, {}, routes, budget);
            EXPECT_EQ(routes, ref.routes.size()) << "direction " << d;
            states += budget.report().stats.totalStates;
        }
        EXPECT_LT(states, c.statesUnjudged);
    }
}

// A strip is swept across its short side, whichever way it lies, and an open
// map from its start's corner: the start met late costs half as much again.
TEST(RouteEngine, TheSweepRunsAcrossTheShortSideFromTheStart)
{
    const struct {
        int width;
        int height;
        bool flipped; // 'S' at the bottom right, 'C' at the top left
    } cases[] = {{8, 40, false}, {40, 8, false}, {8, 40, true}, {9, 9, false}, {9, 9, true}};
    for (const auto &c : cases) {
        std::vector<std::string> rows = OpenRows(c.width, c.height);
        if (c.flipped)
            std::swap(rows.front().front(), rows.back().back());
        const TPoint from = c.flipped ? TPoint{c.width - 1, c.height - 1} : TPoint{0, 0};
        SCOPED_TRACE(Describe(Loaded(rows)));
        SearchBudget budget(static_cast<std::size_t>(-1));
        const std::optional<SweepChoice> choice =
            ChooseSweepDirection(ViewOf(Loaded(rows)), from, {}, budget);
        ASSERT_TRUE(choice);
        const SweepDirection d = choice->chosen;
        EXPECT_EQ(d.alongColumns ? c.height : c.width, std::min(c.width, c.height));
        const int lines = d.alongColumns ? c.width : c.height;
        const int line = d.alongColumns ? from.X : from.Y;
        EXPECT_EQ(d.linesReversed ? lines - 1 - line : line, 0) << "the start's line comes first";
    }
}

// The choice the tools read, every guess made whole, is the direction the
// count itself takes: counted along it, the states are the count's own. The
// maps keep the first direction, cheap or not beaten, and take another.
TEST(RouteEngine, TheChoiceWithEveryGuessWholeIsTheOneTheCountTakes)
{
    std::vector<Map> maps;
    for (std::uint32_t seed = 1; seed <= 12; ++seed)
        maps.push_back(Loaded(RandomWalledRows(12, 12, 40, seed)));
    maps.push_back(Loaded(PerfectMazeRows(41, 1)));
    maps.push_back(Loaded(SerpentineRows(80, 9)));
    maps.push_back(OpenMap(9, 6));
    const auto statesAlong = [](const Map &map, std::optional<SweepDirection> direction) {
        SearchBudget budget(static_cast<std::size_t>(-1));
        budget.options().setThreads(1);
        budget.options().setDirection(direction);
        RouteCount routes;
        CountRoutes(ViewOf(map), {0, 0}, {}, routes, budget);
        return budget.report().stats.totalStates;
    };
    int kept = 0;
    int taken = 0;
    for (const Map &map : maps) {
        SCOPED_TRACE(Describe(map));
        SearchBudget budget(static_cast<std::size_t>(-1));
        const std::optional<SweepChoice> choice =
            ChooseSweepDirection(ViewOf(map), {0, 0}, {}, budget);
        if (!choice)
            continue;
        EXPECT_EQ(statesAlong(map, choice->chosen), statesAlong(map, std::nullopt))
            << "chosen " << choice->chosen.index();
        // None is given up, though the count stops most of them early.
        for (const double estimate : choice->estimates)
            EXPECT_TRUE(std::isfinite(estimate));
        (choice->chosen == choice->first ? kept : taken) += 1;
    }
    EXPECT_GT(kept, 0);
    EXPECT_GT(taken, 0);
}

// Each block of the chain is left only through its joint, so every block
// multiplies the routes by the same factor, far past 2^128.
TEST(RouteEngine, AChainOfBlocksGrowsByTheSameExactFactorPerBlock)
{
    std::vector<RouteCount> counts;
    for (int blocks = 1; blocks <= 40; ++blocks)
        counts.push_back(Search(Loaded(ChainOfBlocksRows(blocks)), {0, 1}).count);
    const RouteCount factor = counts[1] / counts[0];
    ASSERT_GT(factor, 1);
    for (std::size_t i = 1; i < counts.size(); ++i)
        ASSERT_EQ(counts[i], counts[i - 1] * factor) << "after " << i + 1 << " blocks";
    EXPECT_GT(counts.back(), RouteCount(1) << 128);
}

// The layers of a sweep shared among threads give the counts of one thread:
// counts that widen past two words, routes completed on many workers at
// once, several goals, walls.
TEST(RouteEngine, AnyNumberOfThreadsGivesTheSameCount)
{
    std::vector<std::string> goals = OpenRows(7, 7);
    goals[0][6] = goals[4][2] = goals[6][0] = 'C';
    const struct {
        const char *name;
        Map map;
        const char *known; // or null
    } cases[] = {
        {"open 7 x 7", OpenMap(7, 7), "10621309947362277575"},
        {"walled 12 x 12", Loaded(RandomWalledRows(12, 12, 35, 3)), "14943915079419148650138600"},
        {"strip 5 x 200", Loaded(OpenRows(5, 200)), nullptr},
        {"four goals", Loaded(goals), nullptr},
    };
    const Threads spreads[] = {{2}, {2, 1}, {5}, {5, 1}, {16, 1}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const RouteCount alone =
            Search(c.map, {0, 0}, {}, static_cast<std::size_t>(-1), Threads{1}).count;
        if (c.known != nullptr) {
            EXPECT_EQ(alone.get_str(), c.known);
        }
        EXPECT_GT(alone, 0);
        for (const Threads &threads : spreads) {
            SCOPED_TRACE(testing::Message()
                         << threads.count << " threads, shared from " << threads.sharedFrom);
            EXPECT_EQ(Search(c.map, {0, 0}, {}, static_cast<std::size_t>(-1), threads).count,
                      alone);
        }
    }
    EXPECT_GT(Search(Loaded(OpenRows(5, 200)), {0, 0}).count, RouteCount(1) << 128)
        << "the strip's counts widen past two words";
}

// Far more lanes than could carry a route: the sweep keeps only the live
// ones, and must count as it does on the open part alone.
TEST(RouteEngine, AFewOpenLanesAmongManyWallsCountAsThoseLanesAlone)
{
    std::mt19937 rng(4242);
    for (int n = 0; n < 40; ++n) {
        std::vector<std::string> band(14, std::string(6, '.'));
        for (std::string &row : band) {
            for (char &c : row)
                c = rng() % 4 == 0 ? 'X' : '.';
        }
        band[0][0] = 'S';
        band[13][5] = 'C';
        band[static_cast<std::size_t>(rng() % 14)][rng() % 6] = 'C';
        std::vector<std::string> wide;
        for (const std::string &row : band)
            wide.push_back(std::string(100, 'X') + row + std::string(200, 'X'));
        const Result alone = Search(Loaded(band), {0, 0});
        const Result among = Search(Loaded(wide), {100, 0});
        SCOPED_TRACE(Describe(Loaded(band)));
        ASSERT_EQ(among.count, alone.count);
        ASSERT_EQ(among.shortest.has_value(), alone.shortest.has_value());
    }
}

// ---- Depth and memory. ----

TEST(RouteEngine, AMillionPointRouteIsFoundWhole)
{
    constexpr std::int32_t W = 8000;
    constexpr std::int32_t H = 255; // corridors on the even rows 0..254
    const Map map = Loaded(SerpentineRows(W, H));
    THistorie expected;
    for (std::int32_t x = 0; x < W - 1; ++x)
        expected.push_back({x, 0});
    for (std::int32_t y = 2; y < H; y += 2) {
        const bool leftwards = y % 4 == 2;
        expected.push_back({leftwards ? W - 1 : 0, y - 1});
        for (std::int32_t i = 1; i < W - 1; ++i)
            expected.push_back({leftwards ? W - 1 - i : i, y});
    }
    ASSERT_GT(expected.size(), 1'000'000u);

    const Result s = Search(map, {0, 0});
    EXPECT_EQ(s.count, 1);
    EXPECT_TRUE(s.shortest == expected)
        << "expected the serpentine of " << expected.size() << " points";
}

// A limit reached on a worker thread ends the count as one reached on the
// calling thread does: out of memory, with every table given back.
TEST(RouteEngine, RunningOutOfMemoryOnSharedLayersGivesEverythingBack)
{
    const Map map = OpenMap(8, 8);
    for (const std::size_t limit :
         {std::size_t{64} << 10, std::size_t{1} << 20, std::size_t{4} << 20}) {
        for (const unsigned threads : {2u, 6u}) {
            SCOPED_TRACE(testing::Message() << threads << " threads, " << limit << " bytes");
            THistoryList list;
            SearchBudget budget(limit);
            budget.options().setThreads(threads, 1);
            EXPECT_THROW(list.AddRoutesFrom(ViewOf(map), {0, 0}, {}, budget), std::bad_alloc);
            EXPECT_LE(budget.memory().peak(), limit);
            EXPECT_EQ(budget.memory().used(), 0u) << "every table given back";
            EXPECT_FALSE(list.Complete());
        }
    }
}

TEST(RouteEngine, RunningOutOfMemoryKeepsTheRoutesCompletedAndTheShortestRoute)
{
    const Map map = OpenMap(6, 6);
    const Result whole = Search(map, {0, 0});
    THistoryList list;
    {
        SearchBudget budget(64 * 1024);
        EXPECT_THROW(list.AddRoutesFrom(ViewOf(map), {0, 0}, {}, budget), std::bad_alloc);
        EXPECT_LE(budget.memory().peak(), 64u * 1024);
        EXPECT_EQ(budget.memory().used(), 0u) << "every table given back";
    }
    EXPECT_FALSE(list.Complete());
    EXPECT_LT(list.Count(), RouteCount("22132498074021"));
    EXPECT_EQ(list.Shortest(), whole.shortest) << "the shortest route comes before the count";

    list.clear();
    EXPECT_TRUE(list.Complete());
    SearchBudget budget(static_cast<std::size_t>(-1));
    list.AddRoutesFrom(ViewOf(map), {0, 0}, {}, budget);
    EXPECT_TRUE(list.Complete());
    EXPECT_EQ(list.Count().get_str(), "22132498074021");
    EXPECT_GT(budget.memory().peak(), 64u * 1024);
}

// The budget's turn ends a search by throwing: a stop at a chosen turn, or a
// limit lowered there, as when the machine runs short. Either way the tables
// are given back and the routes counted until then stay.
TEST(RouteEngine, ATurnThatThrowsEndsTheCountWithWhatItFound)
{
    struct Stop {};
    // The goal on the first row, swept along the rows from the top: routes
    // are completed all along the sweep.
    const SweepDirection alongRows;
    Map map = OpenMap(7, 7);
    std::swap(map.rows[0][6], map.rows[6][6]);
    const Result whole = Search(map, {0, 0});
    for (const Threads threads : {Threads{1}, Threads{3, 1}, Threads{8, 1}}) {
        SCOPED_TRACE(testing::Message() << threads.count << " threads");
        int allTurns = 0;
        {
            THistoryList list;
            SearchBudget budget(static_cast<std::size_t>(-1), [&](SearchBudget &) { ++allTurns; });
            budget.options().setThreads(threads.count, threads.sharedFrom);
            budget.options().setDirection(alongRows);
            list.AddRoutesFrom(ViewOf(map), {0, 0}, {}, budget);
            EXPECT_EQ(list.Count(), whole.count);
        }
        ASSERT_GT(allTurns, 10);
        for (const bool lowerLimit : {false, true}) {
            SCOPED_TRACE(lowerLimit ? "limit lowered" : "stopped");
            THistoryList list;
            bool ended = false;
            double lastDone = 0;
            bool doneInOrder = true;
            // Ended halfway through the cells, not after half the turns: with
            // workers the turns come with the time the layers take, which a
            // loaded machine stretches.
            SearchBudget budget(static_cast<std::size_t>(-1), [&](SearchBudget &search) {
                doneInOrder = doneInOrder && search.report().done() >= lastDone &&
                              search.report().done() <= 1;
                lastDone = search.report().done();
                if (!ended && search.report().done() >= 0.5) {
                    ended = true;
                    if (!lowerLimit)
                        throw Stop();
                    search.memory().setLimit(search.memory().used());
                }
            });
            budget.options().setThreads(threads.count, threads.sharedFrom);
            budget.options().setDirection(alongRows);
            if (lowerLimit)
                EXPECT_THROW(list.AddRoutesFrom(ViewOf(map), {0, 0}, {}, budget), std::bad_alloc);
            else
                EXPECT_THROW(list.AddRoutesFrom(ViewOf(map), {0, 0}, {}, budget), Stop);
            EXPECT_TRUE(doneInOrder) << "the share done only grows";
            EXPECT_GT(lastDone, 0.0);
            EXPECT_LT(lastDone, 1.0);
            EXPECT_EQ(budget.memory().used(), 0u);
            EXPECT_FALSE(list.Complete());
            EXPECT_GT(list.Count(), 0) << "the routes completed until the stop stay counted";
            EXPECT_LT(list.Count(), whole.count);
            EXPECT_EQ(list.Shortest(), whole.shortest);
        }
    }
}

// With the goal on the first row, swept along the rows from the top, routes
// are completed all along the sweep.
TEST(RouteEngine, ProgressRisesToTheTotal)
{
    Map map = OpenMap(6, 6);
    std::swap(map.rows[0][5], map.rows[5][5]);
    THistoryList list;
    std::vector<RouteCount> seen;
    SearchBudget budget(static_cast<std::size_t>(-1), [&](SearchBudget &search) {
        if (search.report().routes() != nullptr)
            seen.push_back(*search.report().routes());
    });
    budget.options().setDirection(SweepDirection{});
    list.AddRoutesFrom(ViewOf(map), {0, 0}, {}, budget);
    ASSERT_GT(seen.size(), 2u);
    for (std::size_t i = 1; i < seen.size(); ++i)
        EXPECT_LE(seen[i - 1], seen[i]);
    EXPECT_GT(seen[seen.size() / 2], 0) << "routes are counted as the sweep completes them";
    EXPECT_LT(seen[seen.size() / 2], list.Count());
    EXPECT_LE(seen.back(), list.Count());
}

// The share of a sweep's work by its guessed states: a guess of 4 cells a
// point apart over 9 cells, states spread evenly between the points.
TEST(RouteEngine, GuessedWorkIsTakenBetweenItsPoints)
{
    const WorkGuess guess({0, 10, 10, 40}, 4, 9);
    ASSERT_TRUE(guess.known());
    struct Case {
        double cellsDone;
        double workDone;
    };
    for (const Case c : {Case{0, 0}, Case{1.0 / 9, 2.5 / 40}, Case{4.0 / 9, 10.0 / 40},
                         Case{6.0 / 9, 10.0 / 40}, Case{8.0 / 9, 10.0 / 40},
                         Case{8.5 / 9, 25.0 / 40}, Case{1, 1}, Case{-1, 0}, Case{2, 1}}) {
        SCOPED_TRACE(c.cellsDone);
        EXPECT_NEAR(guess.shareAt(c.cellsDone), c.workDone, 1e-12);
    }
    EXPECT_FALSE(WorkGuess().known());
    EXPECT_DOUBLE_EQ(WorkGuess({0, 0}, 1, 1).shareAt(0.25), 0.25)
        << "a sweep guessed to make no states goes by its cells";
}

// An open block and a long corridor from it to the goal: nearly all the
// work lies in the block's few cells, and the share of the work done says
// so where the share of cells visited does not.
TEST(RouteEngine, TheWorkDoneFollowsTheGuessedStatesOfTheCellsVisited)
{
    std::vector<std::string> rows(2007, std::string(7, 'X'));
    for (std::size_t y = 0; y < 7; ++y)
        rows[y] = std::string(7, '.');
    for (std::size_t y = 7; y < rows.size(); ++y)
        rows[y][6] = '.';
    rows.front().front() = 'S';
    rows.back().back() = 'C';
    const Map map = Loaded(rows);
    const struct {
        const char *what;
        std::optional<SweepDirection> direction;
    } cases[] = {{"along the rows from the block", SweepDirection{}},
                 {"the direction chosen", std::nullopt}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        struct Seen {
            double cells;
            std::optional<double> work;
        };
        std::vector<Seen> seen;
        THistoryList list;
        SearchBudget budget(static_cast<std::size_t>(-1), [&](SearchBudget &search) {
            seen.push_back({search.report().done(), search.report().workDone()});
        });
        budget.options().setThreads(1);
        budget.options().setDirection(c.direction);
        list.AddRoutesFrom(ViewOf(map), {0, 0}, {}, budget);
        ASSERT_TRUE(list.Complete());
        ASSERT_GT(seen.size(), 5u);
        EXPECT_FALSE(seen.front().work) << "no guess before the sweep";
        EXPECT_FALSE(budget.report().workDone()) << "nor after it";
        double last = 0;
        double widest = 0; // between the shares of work and of cells
        for (const Seen &at : seen) {
            if (!at.work)
                continue;
            EXPECT_GE(*at.work, last) << "the work done only grows";
            EXPECT_LE(*at.work, 1.0);
            last = *at.work;
            widest = std::max(widest, std::abs(*at.work - at.cells));
            if (c.direction && at.cells > 0.01) {
                EXPECT_GT(*at.work, 0.9) << "past the block at " << at.cells << " of the cells";
            }
        }
        EXPECT_GT(widest, 0.5);
    }
}

// A sweep whose guess gave up has no share of its work to tell.
TEST(RouteEngine, AHopelessGuessTellsNoWorkDone)
{
    const Map map = OpenMap(64, 64);
    struct Stop {};
    bool sweeping = false;
    SearchBudget budget(static_cast<std::size_t>(-1), [&](SearchBudget &search) {
        EXPECT_FALSE(search.report().workDone());
        if (search.report().done() > 0) {
            sweeping = true;
            throw Stop();
        }
    });
    THistoryList list;
    EXPECT_THROW(list.AddRoutesFrom(ViewOf(map), {0, 0}, {}, budget), Stop);
    EXPECT_TRUE(sweeping);
}

// A count cut short holds the routes it completed and at least the route
// found before it: on an open map swept from the start the goal is the last
// cell, so no route is completed before the end.
TEST(RouteEngine, ACountCutShortCountsAtLeastTheRouteFound)
{
    const Map map = OpenMap(6, 6);
    struct Stop {};
    enum class StopAt { Never, RouteFound, InTheSweep };
    const struct {
        const char *what;
        std::size_t memory;
        StopAt stop;
    } cases[] = {
        {"out of memory", 64 * 1024, StopAt::Never},
        {"stopped as the route is found", static_cast<std::size_t>(-1), StopAt::RouteFound},
        {"stopped in the sweep", static_cast<std::size_t>(-1), StopAt::InTheSweep}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        THistoryList list;
        SearchBudget budget(c.memory, [&](SearchBudget &search) {
            if ((c.stop == StopAt::RouteFound && list.Shortest()) ||
                (c.stop == StopAt::InTheSweep && search.report().done() > 0))
                throw Stop();
        });
        budget.options().setDirection(SweepDirection{});
        if (c.stop == StopAt::Never)
            EXPECT_THROW(list.AddRoutesFrom(ViewOf(map), {0, 0}, {}, budget), std::bad_alloc);
        else
            EXPECT_THROW(list.AddRoutesFrom(ViewOf(map), {0, 0}, {}, budget), Stop);
        EXPECT_FALSE(list.Complete());
        ASSERT_TRUE(list.Shortest());
        EXPECT_EQ(list.Count(), 1);
    }
}

// A second search adds to the first; its shortest route is kept only if shorter.
TEST(RouteEngine, AListAddsSearchesAndKeepsTheFirstShortest)
{
    const Map map = Loaded({"S.C", "C.."});
    THistoryList list;
    SearchBudget budget(static_cast<std::size_t>(-1));
    list.AddRoutesFrom(ViewOf(map), {1, 0}, {{0, 0}}, budget);
    const std::optional<THistorie> first = list.Shortest();
    ASSERT_TRUE(first);
    list.AddRoutesFrom(ViewOf(map), {1, 1}, {{0, 0}}, budget);
    EXPECT_EQ(list.Shortest(), first) << "a tie goes to the route found first";
    list.AddRoutesFrom(ViewOf(map), {0, 1}, {}, budget);
    EXPECT_EQ(list.Shortest(), (THistorie{{0, 1}}));
    EXPECT_GT(list.Count(), 2);
    list.clear();
    EXPECT_TRUE(list.empty());
    EXPECT_FALSE(list.Shortest());
}

// ---- Paths, cell marks and the start, as the search keeps them. ----

// A path keeps each step in three bits: every direction, across the words
// the steps fill, from any first point, comes back as it went in.
TEST(RouteEngine, APathGivesBackEveryPointItWasGiven)
{
    std::mt19937 rng(28);
    for (const std::size_t points : {0u, 1u, 2u, 21u, 22u, 23u, 43u, 1000u}) {
        SCOPED_TRACE(testing::Message() << points << " points");
        std::vector<TPoint> given;
        THistorie path;
        TPoint at{static_cast<std::int32_t>(rng() % 100) - 50, -7};
        for (std::size_t i = 0; i < points; ++i) {
            given.push_back(at);
            path.push_back(at);
            const Step step = Neighbours[i < NeighbourCount ? i : rng() % NeighbourCount];
            at = at + step;
        }
        ASSERT_EQ(path.size(), given.size());
        EXPECT_EQ(std::vector<TPoint>(path.begin(), path.end()), given);
        if (!given.empty()) {
            EXPECT_EQ(path.front(), given.front());
            EXPECT_EQ(path.back(), given.back());
        }
        const THistorie copy = path;
        EXPECT_EQ(copy, path);
        THistorie longer = path;
        longer.push_back(at);
        EXPECT_NE(longer, path);
        EXPECT_LE(THistorie::BytesFor(points), points / 2 + 8) << "three bits a step";
    }
}

TEST(RouteEngine, PathsDifferInAnyPointAndTakeOnlyNeighbours)
{
    const THistorie path{{0, 0}, {1, 1}, {2, 1}};
    EXPECT_NE(path, (THistorie{{0, 0}, {1, 1}, {2, 2}})) << "the last step";
    EXPECT_NE(path, (THistorie{{1, 0}, {2, 1}, {3, 1}})) << "the first point";
    EXPECT_NE((THistorie{{0, 0}}), (THistorie{{0, 1}})) << "the one point";
    EXPECT_EQ(THistorie(), THistorie());
    for (const TPoint next : {TPoint{2, 1}, TPoint{4, 1}, TPoint{2, 3}}) {
        THistorie p = path;
        EXPECT_THROW(p.push_back(next), std::invalid_argument);
        EXPECT_EQ(p, path) << "a refused point leaves the path as it was";
    }
    THistorie released = path;
    int turns = 0;
    released.releaseGradually([&] { ++turns; });
    EXPECT_TRUE(released.empty());
    released.push_back({5, 5});
    EXPECT_EQ(released, (THistorie{{5, 5}})) << "an emptied path starts anew";
}

// A run of marks set word by word reads as the same marks set cell by cell:
// runs within a word, across words and across pages, of one and of two bits.
template <int Bits> void ExpectRunsMarkTheirCells()
{
    const struct {
        std::int32_t left, right;
    } runs[] = {{0, 0},    {3, 9},    {5, 63},      {60, 70},     {64, 127},
                {1, 4094}, {0, 4095}, {4090, 4101}, {4000, 9000}, {17, 12345}};
    for (const auto &run : runs) {
        for (const unsigned marks : {1u, (1u << Bits) - 1}) {
            SCOPED_TRACE(testing::Message() << Bits << " bits, cells " << run.left << " .. "
                                            << run.right << ", marks " << marks);
            MemoryMeter meter(static_cast<std::size_t>(-1));
            CellMarks<Bits> byRun(meter);
            CellMarks<Bits> byCell(meter);
            byRun.add({run.left + 3, 1}, 1); // marks already there stay
            byCell.add({run.left + 3, 1}, 1);
            byRun.addRun(1, run.left, run.right, marks);
            for (std::int32_t x = run.left; x <= run.right; ++x)
                byCell.add({x, 1}, marks);
            for (std::int32_t x = 0; x < run.right + 200; ++x) {
                for (const std::int32_t y : {0, 1, 2}) {
                    ASSERT_EQ(byRun.get({x, y}), byCell.get({x, y})) << "cell " << x << ", " << y;
                }
            }
        }
    }
}

TEST(RouteEngine, ARunOfMarksReadsAsItsCellsMarkedOneByOne)
{
    ExpectRunsMarkTheirCells<1>();
    ExpectRunsMarkTheirCells<2>();
}

// The start is the first 'S' column by column, found from the rows' bytes:
// random maps with rows shorter and longer than the width, and rows longer
// than a stretch of the scan.
TEST(RouteEngine, TheStartIsTheFirstSColumnByColumn)
{
    std::mt19937 rng(2028);
    for (int i = 0; i < 3000; ++i) {
        const Map map = RandomMap(rng);
        SCOPED_TRACE(Describe(map));
        ASSERT_EQ(FirstStart(ViewOf(map)), RefStart(map));
    }
    const std::size_t wide = (std::size_t{1} << 22) + 5;
    const struct {
        const char *what;
        std::vector<std::string> rows;
        std::optional<TPoint> start;
    } cases[] = {
        {"none", {std::string(wide, '.'), std::string(wide, 'X')}, std::nullopt},
        {"past the first stretch, lower row further left",
         {std::string(wide - 1, '.') + "S", std::string(wide - 3, '.') + "S.."},
         TPoint{static_cast<std::int32_t>(wide - 3), 1}},
        {"the same column: the upper one",
         {"..", std::string(wide - 2, '.') + "S.", std::string(wide - 2, '.') + "S."},
         TPoint{static_cast<std::int32_t>(wide - 2), 1}},
        {"beyond the width only",
         {std::string(wide, '.') + "S", std::string(wide, '.')},
         std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const Map map = Loaded(c.rows);
        int turns = 0;
        EXPECT_EQ(FirstStart(ViewOf(map), [&] { ++turns; }), c.start);
        EXPECT_EQ(FirstStart(ViewOf(map)), RefStart(map));
        if (!c.start) {
            EXPECT_GE(turns, 2) << "a turn after each stretch of bytes";
        }
    }
}

// A route as long as a huge row takes a few bits a cell, within a budget far
// below the eight bytes a point would need; the count runs out of memory and
// the route stays, every point of it.
TEST(RouteEngine, ARouteAlongAHugeRowFitsASmallBudget)
{
    constexpr std::size_t Cells = 4'000'000;
    const Map map = Loaded({"S" + std::string(Cells - 2, '.') + "C"});
    THistoryList list;
    SearchBudget budget(Cells); // a byte a cell
    EXPECT_THROW(list.AddRoutesFrom(ViewOf(map), {0, 0}, {}, budget), std::bad_alloc);
    EXPECT_EQ(budget.memory().used(), 0u) << "every table given back";
    ASSERT_TRUE(list.Shortest());
    const THistorie &route = *list.Shortest();
    ASSERT_EQ(route.size(), Cells);
    std::int32_t x = 0;
    for (const TPoint &p : route)
        ASSERT_EQ(p, (TPoint{x++, 0}));
}

} // namespace
