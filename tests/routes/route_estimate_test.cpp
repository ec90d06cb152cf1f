// The estimate of a map's routes: unbiased, with an interval that holds the
// exact count as often as it claims, and exact where no layer is sampled.
#include "history_list.h"
#include "map_shapes.h"
#include "route_estimate.h"
#include "search_budget.h"
#include "wide_real.h"

#include <cmath>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

MapView ViewOf(const std::vector<std::string> &rows)
{
    return MapView{rows.data(), static_cast<std::int32_t>(rows.back().size()),
                   static_cast<std::int32_t>(rows.size())};
}

RouteCount ExactCount(const std::vector<std::string> &rows)
{
    THistoryList list;
    SearchBudget budget(static_cast<std::size_t>(-1));
    list.AddRoutesFrom(ViewOf(rows), *FirstStart(ViewOf(rows)), THistorie(), budget);
    return list.Count();
}

RouteEstimate Estimate(const std::vector<std::string> &rows, std::size_t keep, int repetitions,
                       std::uint64_t seed, unsigned threads = 1)
{
    EstimateSettings settings;
    settings.seed = seed;
    settings.keep = keep;
    settings.repetitions = repetitions;
    settings.threads = threads;
    SearchBudget budget(static_cast<std::size_t>(-1));
    return EstimateRoutes(ViewOf(rows), *FirstStart(ViewOf(rows)), THistorie(), settings, budget);
}

double RelativeTo(const RouteEstimate &estimate, const RouteCount &exact)
{
    return Ratio(estimate.value, WideReal::Of(exact));
}

TEST(WideReal, AddsScalesAndRoundsBeyondADoublesRange)
{
    const mpz_class big = mpz_class(3) << 5000; // far past a double
    WideReal x = WideReal::Of(big);
    EXPECT_EQ(x.rounded(), big);
    x += WideReal::Of(big);
    EXPECT_EQ(x.rounded(), big * 2);
    EXPECT_DOUBLE_EQ(Ratio(x * 0.25, WideReal::Of(big)), 0.5);
    EXPECT_NEAR(x.log2(), 5001 + std::log2(3.0), 1e-9);
    // A term 2^-200 of the other leaves it as it is.
    EXPECT_EQ((x + WideReal::Of(mpz_class(1) << 4800)).rounded(), big * 2);
    EXPECT_EQ(WideReal(12345).rounded(), 12345);
    EXPECT_TRUE(WideReal().isZero());
    EXPECT_LT(WideReal(), WideReal(1e-300));
    EXPECT_LT(WideReal(2), WideReal::Of(big));
}

// Layers within what is kept give the count itself, one repetition enough.
TEST(RouteEstimate, MapsWhoseLayersAllFitGiveTheExactCount)
{
    const std::vector<std::vector<std::string>> maps = {
        {"SC"}, {"S.", ".C"}, OpenRows(5, 5), PerfectMazeRows(21, 3), {"SXXX", "XXXC"}};
    for (const auto &rows : maps) {
        const RouteEstimate estimate = Estimate(rows, 1 << 16, 4, 1);
        EXPECT_TRUE(estimate.everyState) << MapFileText(rows);
        EXPECT_EQ(estimate.value.rounded(), ExactCount(rows)) << MapFileText(rows);
        // The interval is a double's rounding about it, and holds the count.
        const WideReal exact = WideReal::Of(ExactCount(rows));
        EXPECT_FALSE(exact < estimate.low);
        EXPECT_FALSE(estimate.high < exact);
        if (!exact.isZero()) {
            EXPECT_NEAR(Ratio(estimate.high, estimate.low), 1.0, 1e-9);
        }
    }
}

// Sampled down to a few frontiers a layer, each repetition is far off, but
// their mean is the count: within four standard errors over many seeds.
TEST(RouteEstimate, TheMeanOfManySampledSweepsIsTheExactCount)
{
    const std::vector<std::vector<std::string>> maps = {OpenRows(5, 5), OpenRows(6, 4),
                                                        RandomWalledRows(9, 9, 30, 7),
                                                        RandomWalledRows(10, 8, 25, 3)};
    for (const auto &rows : maps) {
        const RouteCount exact = ExactCount(rows);
        const RouteEstimate estimate = Estimate(rows, 8, 400, 11);
        ASSERT_FALSE(estimate.everyState) << MapFileText(rows);
        ASSERT_EQ(estimate.repetitions, 400);
        // The interval is 2 standard errors a side near 400 repetitions.
        const double standardError =
            (Ratio(estimate.high, WideReal::Of(exact)) - Ratio(estimate.low, WideReal::Of(exact))) /
            (2 * StudentT95(399));
        EXPECT_NEAR(RelativeTo(estimate, exact), 1.0, 4 * standardError) << MapFileText(rows);
    }
}

// The 95 % interval holds the exact count in most runs, over a table of
// known maps and fixed seeds, with few frontiers kept so that it is wide.
TEST(RouteEstimate, TheIntervalHoldsTheExactCountAsOftenAsItClaims)
{
    const std::vector<std::vector<std::string>> maps = {
        OpenRows(6, 6),
        OpenRows(7, 5),
        RandomWalledRows(10, 10, 30, 1),
        RandomWalledRows(12, 12, 35, 4),
        PerfectMazeRows(21, 5),
    };
    int runs = 0;
    int held = 0;
    for (const auto &rows : maps) {
        const WideReal exact = WideReal::Of(ExactCount(rows));
        for (std::uint64_t seed = 1; seed <= 8; ++seed) {
            const RouteEstimate estimate = Estimate(rows, 64, 20, seed, 2);
            ++runs;
            held += !(exact < estimate.low) && !(estimate.high < exact);
        }
    }
    EXPECT_GE(held, runs * 85 / 100) << held << " of " << runs;
}

// Kept down to 8 frontiers a layer, the repetitions on open 8 x 8 are
// mostly far under the count and seldom far over it, and a few of them
// hardly show how far: the interval must still hold as often as it says.
TEST(RouteEstimate, TheIntervalHoldsWhereTheRepetitionsAreFarApart)
{
    const std::vector<std::string> rows = OpenRows(8, 8);
    const WideReal exact = WideReal::Of(ExactCount(rows));
    int held = 0;
    constexpr int Runs = 40;
    for (std::uint64_t seed = 1; seed <= Runs; ++seed) {
        const RouteEstimate estimate = Estimate(rows, 8, 12, seed);
        held += !(exact < estimate.low) && !(estimate.high < exact);
    }
    EXPECT_GE(held, Runs * 88 / 100) << held << " of " << Runs;
}

// The same seed gives the same estimate, on one thread or several.
TEST(RouteEstimate, ASeedGivesOneEstimateOnAnyThreads)
{
    const std::vector<std::string> rows = RandomWalledRows(12, 12, 30, 2);
    const RouteEstimate one = Estimate(rows, 32, 12, 5, 1);
    const RouteEstimate three = Estimate(rows, 32, 12, 5, 3);
    EXPECT_EQ(one.value.rounded(), three.value.rounded());
    EXPECT_EQ(one.high.rounded(), three.high.rounded());
    EXPECT_NE(one.value.rounded(), Estimate(rows, 32, 12, 6, 1).value.rounded());
}

} // namespace
