// The engine built with only the four orthogonal steps in its table of
// steps: every part of it must follow the table, the count, its pruning,
// its direction and the shortest route alike. Open n x n maps corner to
// corner then have the counts of self-avoiding rook paths (OEIS A007764).
#include "history_list.h"
#include "map_shapes.h"
#include "search_budget.h"

#include <gtest/gtest.h>
#include <optional>
#include <queue>
#include <random>
#include <string>
#include <vector>

namespace {

struct Searched {
    RouteCount count;
    std::size_t points = 0;
};

Searched Search(const std::vector<std::string> &rows, unsigned threads, std::size_t sharedFrom,
                std::optional<SweepDirection> direction = std::nullopt)
{
    const MapView map{rows.data(), static_cast<std::int32_t>(rows.back().size()),
                      static_cast<std::int32_t>(rows.size())};
    THistoryList list;
    SearchBudget budget(static_cast<std::size_t>(-1));
    budget.options().setThreads(threads, sharedFrom);
    budget.options().setDirection(direction);
    list.AddRoutesFrom(map, *FirstStart(map), THistorie(), budget);
    return {list.Count(), list.Shortest() ? list.Shortest()->size() : 0};
}

TEST(FourSteps, OpenSquaresCountTheRookPathsWithAShortestRouteAlongTheSides)
{
    const char *const expected[] = {"2", "12", "184", "8512", "1262816", "575780564"};
    for (int n = 2; n <= 7; ++n) {
        const std::vector<std::string> rows = OpenRows(n, n);
        for (const auto &[threads, sharedFrom] :
             {std::pair{1u, SearchOptions::DefaultSharedFrom}, {4u, std::size_t{1}}}) {
            const Searched s = Search(rows, threads, sharedFrom);
            EXPECT_EQ(s.count.get_str(), expected[n - 2]) << n << " x " << n << ", " << threads;
            EXPECT_EQ(s.points, static_cast<std::size_t>(2 * n - 1)) << n << " x " << n;
        }
    }
}

// A diagonal neighbour is no step: the goal past a corner of walls is out
// of reach, and a wall between two cells of a diagonal cuts it.
TEST(FourSteps, NoStepCutsACorner)
{
    EXPECT_EQ(Search({"SX", "XC"}, 1, SearchOptions::DefaultSharedFrom).count, 0);
    EXPECT_EQ(Search({"S.", ".C"}, 1, SearchOptions::DefaultSharedFrom).count, 2);
    EXPECT_EQ(Search({"S..", ".X.", "..C"}, 1, SearchOptions::DefaultSharedFrom).count, 2);
}

// The rook walk written out on its own, from the one 'S' to the first 'C'
// it steps on: the routes and the fewest points of one.
struct RookWalk {
    const std::vector<std::string> &rows;
    std::vector<std::string> seen = rows;
    long long routes = 0;

    bool open(int x, int y) const
    {
        return y >= 0 && y < static_cast<int>(rows.size()) && x >= 0 &&
               x < static_cast<int>(rows[0].size()) && rows[y][x] != 'X' && seen[y][x] != '#';
    }
    void walk(int x, int y)
    {
        static constexpr int Moves[4][2] = {{1, 0}, {0, 1}, {-1, 0}, {0, -1}};
        seen[y][x] = '#';
        for (const auto &[dx, dy] : Moves) {
            if (!open(x + dx, y + dy))
                continue;
            if (rows[y + dy][x + dx] == 'C')
                ++routes;
            else
                walk(x + dx, y + dy);
        }
        seen[y][x] = rows[y][x];
    }
    std::size_t fewestPoints() const
    {
        std::vector<std::vector<int>> distance(rows.size(), std::vector<int>(rows[0].size(), -1));
        std::queue<std::pair<int, int>> next;
        distance[0][0] = 1;
        next.push({0, 0});
        while (!next.empty()) {
            const auto [x, y] = next.front();
            next.pop();
            if (rows[y][x] == 'C')
                return static_cast<std::size_t>(distance[y][x]);
            static constexpr int Moves[4][2] = {{1, 0}, {0, 1}, {-1, 0}, {0, -1}};
            for (const auto &[dx, dy] : Moves) {
                if (open(x + dx, y + dy) && distance[y + dy][x + dx] < 0) {
                    distance[y + dy][x + dx] = distance[y][x] + 1;
                    next.push({x + dx, y + dy});
                }
            }
        }
        return 0;
    }
};

// Walled maps, where the pruning, the flood, the cells on some route and
// the direction guess all have walls to go wrong at: every direction, and
// the workers' shared layers, count as the walk does.
TEST(FourSteps, WalledMapsCountAsTheRookWalkInEveryDirection)
{
    std::mt19937 random(7);
    for (int m = 0; m < 24; ++m) {
        const int width = 5 + m % 4;
        const int height = 5 + (m / 4) % 3;
        std::vector<std::string> rows(static_cast<std::size_t>(height),
                                      std::string(static_cast<std::size_t>(width), '.'));
        for (std::string &row : rows) {
            for (char &cell : row)
                cell = random() % 100 < 28 ? 'X' : '.';
        }
        rows[0][0] = 'S';
        rows.back().back() = 'C';
        if (m % 3 == 0)
            rows[0].back() = 'C'; // two goals
        RookWalk walk{rows};
        walk.walk(0, 0);
        const std::string expected = std::to_string(walk.routes);
        std::string map;
        for (const std::string &row : rows)
            map += row + "\n";
        for (int d = 0; d < SweepDirection::Count; ++d) {
            const Searched s =
                Search(rows, 1, SearchOptions::DefaultSharedFrom, SweepDirection::FromIndex(d));
            EXPECT_EQ(s.count.get_str(), expected) << map << "direction " << d;
        }
        const Searched chosen = Search(rows, 1, SearchOptions::DefaultSharedFrom);
        EXPECT_EQ(chosen.count.get_str(), expected) << map;
        EXPECT_EQ(chosen.points, walk.fewestPoints()) << map;
        EXPECT_EQ(Search(rows, 4, 1).count.get_str(), expected) << map << "shared";
    }
}

} // namespace
