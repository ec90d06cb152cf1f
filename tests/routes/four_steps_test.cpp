// The engine built with only the four orthogonal steps in its table of
// steps: every part of it must follow the table, the count, its pruning,
// its direction and the shortest route alike. Open n x n maps corner to
// corner then have the counts of self-avoiding rook paths (OEIS A007764).
#include "history_list.h"
#include "map_shapes.h"
#include "search_budget.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

struct Searched {
    RouteCount count;
    std::size_t points = 0;
};

Searched Search(const std::vector<std::string> &rows, unsigned threads, std::size_t sharedFrom)
{
    const MapView map{rows.data(), static_cast<std::int32_t>(rows.back().size()),
                      static_cast<std::int32_t>(rows.size())};
    THistoryList list;
    SearchBudget budget(static_cast<std::size_t>(-1));
    budget.setThreads(threads, sharedFrom);
    list.AddRoutesFrom(map, *FirstStart(map), THistorie(), budget);
    return {list.Count(), list.Shortest() ? list.Shortest()->size() : 0};
}

TEST(FourSteps, OpenSquaresCountTheRookPathsWithAShortestRouteAlongTheSides)
{
    const char *const expected[] = {"2", "12", "184", "8512", "1262816", "575780564"};
    for (int n = 2; n <= 7; ++n) {
        const std::vector<std::string> rows = OpenRows(n, n);
        for (const auto &[threads, sharedFrom] :
             {std::pair{1u, SearchBudget::DefaultSharedFrom}, {4u, std::size_t{1}}}) {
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
    EXPECT_EQ(Search({"SX", "XC"}, 1, SearchBudget::DefaultSharedFrom).count, 0);
    EXPECT_EQ(Search({"S.", ".C"}, 1, SearchBudget::DefaultSharedFrom).count, 2);
    EXPECT_EQ(Search({"S..", ".X.", "..C"}, 1, SearchBudget::DefaultSharedFrom).count, 2);
}

} // namespace
