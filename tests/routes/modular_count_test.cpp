// Counts made of residues modulo primes, joined by the Chinese remainder
// theorem, against the exact count: the arithmetic of one word at its
// edges, the upper bound that says how many primes a count needs, and the
// whole passes over maps, on the calling thread and among workers.

#include "count_arithmetic.h"
#include "map_shapes.h"
#include "map_view.h"
#include "modular_count.h"
#include "route_count.h"
#include "search_budget.h"
#include "support/named_map.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <gtest/gtest.h>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

RouteCount Big(std::uint64_t value)
{
    return RouteCount(static_cast<unsigned long>(value));
}

// Primes are checked against GMP's own test, and a residue sum against
// GMP's arithmetic, near 2^64 where a sum of two residues overflows a word.
TEST(ModularArithmetic, PrimesAndSumsAgreeWithGmp)
{
    std::vector<std::uint64_t> numbers;
    for (std::uint64_t n = 0; n < 2000; ++n)
        numbers.push_back(n);
    for (std::uint64_t n = 0; n < 2000; ++n)
        numbers.push_back(std::numeric_limits<std::uint64_t>::max() - n);
    // Strong pseudoprimes to the first bases, and squares of primes.
    for (const std::uint64_t n :
         {std::uint64_t{3215031751}, std::uint64_t{2152302898747}, std::uint64_t{3474749660383},
          std::uint64_t{341550071728321}, std::uint64_t{3825123056546413051},
          std::uint64_t{4294967291} * 4294967291u})
        numbers.push_back(n);
    for (const std::uint64_t n : numbers) {
        SCOPED_TRACE(n);
        EXPECT_EQ(IsPrime64(n), mpz_probab_prime_p(Big(n).get_mpz_t(), 40) != 0);
    }

    const std::vector<std::uint64_t> primes = PrimesBelow(0, 0, 3);
    ASSERT_EQ(primes.size(), 3u);
    EXPECT_EQ(primes[0], std::numeric_limits<std::uint64_t>::max() - 58); // 2^64 - 59
    EXPECT_EQ(PrimesBelow(0, 1, 2), (std::vector<std::uint64_t>{primes[1], primes[2]}));
    EXPECT_EQ(PrimesBelow(12, 0, 10), (std::vector<std::uint64_t>{11, 7, 5, 3, 2}));

    std::mt19937_64 random(7);
    for (const std::uint64_t p : {primes[0], primes[2], std::uint64_t{3}}) {
        for (int i = 0; i < 1000; ++i) {
            // Residues at their edges as well as anywhere.
            const std::uint64_t a = i % 4 == 0 ? p - 1 - (random() % 3) % p : random() % p;
            const std::uint64_t b = i % 3 == 0 ? p - 1 : random() % p;
            EXPECT_EQ(Big(ModularCounts::AddModulo(a, b, p)), (Big(a) + Big(b)) % Big(p));
        }
    }
}

// The join is the one number below the primes' product with the residues
// given, for products of one to many primes and numbers just below them.
TEST(ModularArithmetic, TheJoinGivesBackTheNumber)
{
    std::mt19937_64 random(11);
    for (const std::uint64_t below : {std::uint64_t{0}, std::uint64_t{1000}}) {
        for (const std::size_t count : {std::size_t{1}, std::size_t{2}, std::size_t{5}}) {
            const std::vector<std::uint64_t> primes = PrimesBelow(below, 3, count);
            RouteCount product = 1;
            for (const std::uint64_t p : primes)
                product *= Big(p);
            for (int i = 0; i < 20; ++i) {
                RouteCount number = 0;
                for (std::size_t w = 0; w < count + 1; ++w)
                    number = (number << 64) + Big(random());
                number %= product;
                if (i == 0)
                    number = product - 1;
                std::vector<std::uint64_t> residues;
                for (const std::uint64_t p : primes)
                    residues.push_back(RouteCount(number % Big(p)).get_ui());
                EXPECT_EQ(JoinResidues(primes, residues), number)
                    << count << " primes below " << below;
            }
        }
    }
}

// A sum of doubles added upward is never below the true sum, which the
// rationals of GMP hold exactly, even over a long chain of sums.
TEST(ModularArithmetic, TheBoundNeverFallsBelowTheSum)
{
    std::mt19937_64 random(3);
    std::uniform_real_distribution<double> mantissa(1.0, 2.0);
    for (int chain = 0; chain < 50; ++chain) {
        double bound = 0;
        mpq_class exact = 0;
        for (int i = 0; i < 400; ++i) {
            const double term = i % 5 == 0
                                    ? std::ldexp(mantissa(random), static_cast<int>(random() % 200))
                                    : static_cast<double>(random() % 1000 + 1);
            bound = UpperBoundWord::Add(bound, term);
            exact += mpq_class(term);
            ASSERT_GE(mpq_class(bound), exact) << "chain " << chain << ", term " << i;
        }
        // And it stays close: a step a sum.
        EXPECT_LT(mpq_class(bound), exact * mpq_class(1 + 1e-12));
    }
    EXPECT_EQ(
        UpperBoundWord::Add(std::numeric_limits<double>::max(), std::numeric_limits<double>::max()),
        std::numeric_limits<double>::infinity());
}

std::vector<NamedMap> CountedMaps()
{
    std::vector<NamedMap> maps;
    for (int side = 3; side <= 8; ++side)
        maps.push_back({"open " + std::to_string(side), OpenRows(side, side)});
    maps.push_back({"walled 12x12, 30 %, seed 2", RandomWalledRows(12, 12, 30, 2)});
    maps.push_back({"walled 14x14, 40 %, seed 2", RandomWalledRows(14, 14, 40, 2)});
    maps.push_back({"walled 16x16, 40 %, seed 3", RandomWalledRows(16, 16, 40, 3)});
    maps.push_back(
        {"walled 12x12, 30 %, seed 1, the goal walled off", RandomWalledRows(12, 12, 30, 1)});
    std::vector<std::string> goals = OpenRows(7, 7);
    goals[0][6] = goals[4][2] = goals[6][0] = 'C';
    maps.push_back({"four goals", goals});
    maps.push_back({"starts beside the start, goals about", {"SS..C", ".S...", "C...S", "S..CC"}});
    maps.push_back({"the goal next to the start", {"SC..", "....", "...C"}});
    return maps;
}

struct Counted {
    std::vector<std::string> rows;
    RouteCount exact;
};

MapView ViewOf(const std::vector<std::string> &rows)
{
    return MapView{rows.data(), static_cast<std::int32_t>(rows.back().size()),
                   static_cast<std::int32_t>(rows.size())};
}

RouteCount ExactCount(const std::vector<std::string> &rows)
{
    const MapView map = ViewOf(rows);
    RouteCount routes = 0;
    SearchBudget budget(static_cast<std::size_t>(-1));
    budget.options().setThreads(1);
    CountRoutes(map, *FirstStart(map), THistorie(), routes, budget);
    return routes;
}

// Primes per pass and where they come from, and the threads that share
// each layer (every layer shared: they reach the workers' arithmetic too).
struct Passes {
    int primesPerPass;
    std::uint64_t primesBelow;
    unsigned threads;
};

void PrintTo(const Passes &passes, std::ostream *out)
{
    *out << passes.primesPerPass << " primes a pass below "
         << (passes.primesBelow == 0 ? std::string("2^64") : std::to_string(passes.primesBelow))
         << ", " << passes.threads << " threads";
}

class ModularCountOfMaps : public testing::TestWithParam<Passes> {};

TEST_P(ModularCountOfMaps, JoinsToTheExactCount)
{
    const Passes passes = GetParam();
    for (const NamedMap &named : CountedMaps()) {
        SCOPED_TRACE(named.name);
        const RouteCount exact = ExactCount(named.rows);
        const MapView map = ViewOf(named.rows);
        SearchBudget budget(static_cast<std::size_t>(-1));
        budget.options().setThreads(passes.threads, 1);
        const ModularOutcome outcome =
            CountRoutesModulo(map, *FirstStart(map), budget,
                              ModularPlan{passes.primesPerPass, passes.primesBelow, 0, {}});
        ASSERT_TRUE(outcome.routes) << outcome.refusal;
        EXPECT_EQ(*outcome.routes, exact);
        EXPECT_GE(mpq_class(outcome.bound), mpq_class(exact));
        EXPECT_LT(mpq_class(outcome.bound), mpq_class(exact) * mpq_class(1.0001) + 1);
        // No more primes than the bound asks for, past those of the first
        // pass, which keeps the bound beside one prime fewer than the others.
        const auto perPass = static_cast<std::size_t>(passes.primesPerPass);
        RouteCount product = 1;
        for (const std::uint64_t p : outcome.primes)
            product *= Big(p);
        EXPECT_GT(product, exact);
        if (outcome.primes.size() >= perPass) {
            product /= Big(outcome.primes.back());
            EXPECT_LE(product, RouteCount(std::ceil(outcome.bound)));
        }
        EXPECT_EQ(static_cast<std::size_t>(outcome.passes),
                  (outcome.primes.size() + perPass) / perPass);
        // A second join from primes of its own agrees.
        const ModularOutcome again =
            CountRoutesModulo(map, *FirstStart(map), budget,
                              ModularPlan{passes.primesPerPass, passes.primesBelow,
                                          outcome.primes.size(), outcome.bound});
        ASSERT_TRUE(again.routes) << again.refusal;
        EXPECT_EQ(*again.routes, exact);
        EXPECT_EQ(static_cast<std::size_t>(again.passes),
                  (again.primes.size() + perPass - 1) / perPass);
        for (const std::uint64_t p : again.primes)
            EXPECT_EQ(std::count(outcome.primes.begin(), outcome.primes.end(), p), 0);
    }
}

// One prime a pass (the first pass the bound alone), two, and all at once;
// small primes for many passes; on one thread and shared among four.
INSTANTIATE_TEST_SUITE_P(Passes, ModularCountOfMaps,
                         testing::Values(Passes{1, 0, 1}, Passes{2, 0, 1},
                                         Passes{ModularCounts::MaxModuli, 0, 1}, Passes{2, 0, 4},
                                         Passes{3, 600, 4}, Passes{2, 1000, 1}));

// Too few primes for the count, or a bound past the doubles: no join.
TEST(ModularCount, RefusesWhatItCannotJoin)
{
    const std::vector<std::string> rows = OpenRows(8, 8);
    const MapView map = ViewOf(rows);
    SearchBudget budget(static_cast<std::size_t>(-1));
    const ModularOutcome fewPrimes =
        CountRoutesModulo(map, *FirstStart(map), budget, ModularPlan{2, 50, 0, {}});
    EXPECT_FALSE(fewPrimes.routes);
    EXPECT_FALSE(fewPrimes.boundOverflowed);
    EXPECT_NE(fewPrimes.refusal.find("too few primes"), std::string::npos);

    int passes = 0;
    const ModularOutcome overflowed =
        CountModulo(ModularPlan{2, 0, 0, {}}, [&](ModularTotal &total) {
            ++passes;
            total.setBound(std::numeric_limits<double>::infinity());
        });
    EXPECT_FALSE(overflowed.routes);
    EXPECT_TRUE(overflowed.boundOverflowed);
    EXPECT_EQ(passes, 1);
}

} // namespace
