/*
 * Gets an exact count by running the caller's pass repeatedly with different primes, then joining
 * the residues into one big integer. Unless the plan brings a bound, the first pass also measures
 * one, and PrimesToExceed turns it into the number of primes to collect. PrimesBelow then hands
 * each pass the next primes down the same sequence, with primes and residues kept in matching
 * order for JoinResidues. Running out of primes or an infinite bound ends the work with a refusal
 * and no count.
 */
#include "modular_count.h"

#include "frontier_sweep.h"
#include "route_sweeps.h"
#include "search_budget.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

namespace {

std::uint64_t MultiplyModulo(std::uint64_t a, std::uint64_t b, std::uint64_t m)
{
    // The full product of two 64-bit factors fits in 128 bits, and the remainder is below m, so
    // narrowing it loses nothing.
    __extension__ using Wide = unsigned __int128;
    return static_cast<std::uint64_t>(static_cast<Wide>(a) * b % m);
}

std::uint64_t PowerModulo(std::uint64_t base, std::uint64_t exponent, std::uint64_t m)
{
    std::uint64_t result = 1 % m;
    base %= m;
    // Square and multiply: base runs through the powers 1, 2, 4, 8 and so on, and the set bits of
    // the exponent pick the factors. Exponent 13 multiplies powers 1, 4 and 8.
    for (; exponent > 0; exponent >>= 1) {
        if (exponent & 1)
            result = MultiplyModulo(result, base, m);
        base = MultiplyModulo(base, base, m);
    }
    return result;
}

// The primes below a number, the largest first.
class PrimesDown {
public:
    explicit PrimesDown(std::uint64_t below)
        : next_(below == 0 ? std::numeric_limits<std::uint64_t>::max() : below - 1)
    {
    }
    // The next prime, or 0 past the last.
    std::uint64_t next()
    {
        for (; next_ >= 2; --next_) {
            if (IsPrime64(next_))
                return next_--;
        }
        return 0;
    }

private:
    std::uint64_t next_;
};

// How many primes after the first `skip` below `below` it takes for their
// product to exceed `bound`; none when not so many are.
std::optional<std::size_t> PrimesToExceed(double bound, std::uint64_t below, std::size_t skip)
{
    RouteCount limit;
    mpz_set_d(limit.get_mpz_t(), std::ceil(std::max(bound, 0.0)));
    PrimesDown primes(below);
    for (std::size_t i = 0; i < skip; ++i) {
        if (primes.next() == 0)
            return std::nullopt;
    }
    RouteCount product = 1;
    std::size_t taken = 0;
    // Residues tell apart only the numbers below the product, so equality is not enough. For a
    // bound of 100 with primes below 12, 11 * 7 = 77 falls short and 5 makes 385: three primes. A
    // bound of 0 needs none.
    while (product <= limit) {
        const std::uint64_t p = primes.next();
        if (p == 0)
            return std::nullopt;
        product *= static_cast<unsigned long>(p);
        ++taken;
    }
    return taken;
}

} // namespace

bool IsPrime64(std::uint64_t n)
{
    static constexpr std::uint64_t Bases[] = {2, 3, 5, 7, 11, 13, 17, 19, 23, 29, 31, 37};
    if (n < 2)
        return false;
    // Beyond settling small numbers, this leaves n odd and larger than every base; a base equal to
    // n would give a power of 0 and make a prime look composite.
    for (const std::uint64_t p : Bases) {
        if (n % p == 0)
            return n == p;
    }
    std::uint64_t odd = n - 1;
    int twos = 0;
    for (; odd % 2 == 0; odd /= 2)
        ++twos;
    for (const std::uint64_t a : Bases) {
        std::uint64_t x = PowerModulo(a, odd, n);
        if (x == 1 || x == n - 1)
            continue;
        bool composite = true;
        // Modulo a prime, 1 has no square roots but 1 and n - 1, so the squarings must meet n - 1.
        // For n = 41, 40 = 5 * 2^3; 2^5 leaves 32, whose square leaves 40, so base 2 passes.
        for (int i = 1; i < twos && composite; ++i) {
            x = MultiplyModulo(x, x, n);
            composite = x != n - 1;
        }
        if (composite)
            return false;
    }
    return true;
}

std::vector<std::uint64_t> PrimesBelow(std::uint64_t below, std::size_t skip, std::size_t count)
{
    PrimesDown primes(below);
    std::vector<std::uint64_t> taken;
    for (std::size_t i = 0; i < skip + count; ++i) {
        const std::uint64_t p = primes.next();
        if (p == 0)
            break;
        if (i >= skip)
            taken.push_back(p);
    }
    return taken;
}

RouteCount JoinResidues(const std::vector<std::uint64_t> &primes,
                        const std::vector<std::uint64_t> &residues)
{
    // Garner's way: the join so far, x modulo the product M of the primes
    // so far, is corrected by a multiple of M to fit each next prime.
    RouteCount joined = 0;
    RouteCount product = 1;
    // Before each turn joined is below product and fits all earlier primes. Primes 7 and 5 with
    // residues 3 and 4: joined becomes 3, then the step is (4 - 3) * 3 % 5 = 3, giving 3 + 7 * 3 =
    // 24.
    for (std::size_t i = 0; i < primes.size(); ++i) {
        const RouteCount p = static_cast<unsigned long>(primes[i]);
        RouteCount inverse;
        RouteCount productModP = product % p;
        if (mpz_invert(inverse.get_mpz_t(), productModP.get_mpz_t(), p.get_mpz_t()) == 0)
            throw std::invalid_argument("primes to join must differ");
        RouteCount step =
            (RouteCount(static_cast<unsigned long>(residues[i])) - joined % p) * inverse % p;
        // GMP's remainder takes the sign of the dividend, so a negative step is lifted into 0 to p
        // - 1.
        if (step < 0)
            step += p;
        joined += product * step;
        product *= p;
    }
    return joined;
}

ModularOutcome CountModulo(const ModularPlan &plan, const ResiduePass &pass)
{
    const int perPass = std::clamp(plan.primesPerPass, 1, ModularCounts::MaxModuli);
    ModularOutcome outcome;
    std::vector<std::uint64_t> residues;
    std::optional<double> bound = plan.knownBound;
    std::optional<std::size_t> needed;
    const auto neededFor = [&](double upper) {
        needed = PrimesToExceed(upper, plan.primesBelow, plan.skipPrimes);
        if (!needed) {
            char count[32];
            std::snprintf(count, sizeof count, "%.6g", upper);
            outcome.refusal = "too few primes below " + std::to_string(plan.primesBelow) +
                              " for a count of up to " + count;
        }
        return needed.has_value();
    };
    if (bound && !neededFor(*bound))
        return outcome;
    for (;;) {
        const bool bounding = !bound;
        // The inner min keeps the unsigned subtraction from wrapping when the bounding pass
        // already took more primes than needed. With four words and six primes needed, the passes
        // take 3 and 3.
        const std::size_t take = bounding
                                     ? static_cast<std::size_t>(perPass - 1)
                                     : std::min(static_cast<std::size_t>(perPass),
                                                *needed - std::min(*needed, outcome.primes.size()));
        if (!bounding && take == 0)
            break;
        // Skipping the primes already used keeps them distinct, without which the join finds no
        // inverse.
        const std::vector<std::uint64_t> primes =
            PrimesBelow(plan.primesBelow, plan.skipPrimes + outcome.primes.size(), take);
        if (primes.size() < take) {
            outcome.refusal = "too few primes below " + std::to_string(plan.primesBelow);
            return outcome;
        }
        ModularTotal total{ModularCounts(primes, bounding)};
        pass(total);
        ++outcome.passes;
        outcome.primes.insert(outcome.primes.end(), primes.begin(), primes.end());
        residues.insert(residues.end(), total.residues().begin(), total.residues().end());
        if (bounding) {
            bound = total.bound();
            outcome.bound = *bound;
            // Checked before neededFor, since an infinite double has no integer for mpz_set_d to
            // make.
            if (!std::isfinite(*bound)) {
                outcome.boundOverflowed = true;
                outcome.refusal = "the count's bound passed the largest double";
                return outcome;
            }
            if (!neededFor(*bound))
                return outcome;
        }
    }
    outcome.bound = *bound;
    outcome.routes = JoinResidues(outcome.primes, residues);
    return outcome;
}

ModularOutcome CountRoutesModulo(const MapView &map, TPoint from, SearchBudget &budget,
                                 const ModularPlan &plan)
{
    // Each pass sweeps the same map from the same start, so all residues belong to one count, as
    // the join requires.
    return CountModulo(plan, [&](ModularTotal &total) {
        ForEachRouteSweep(
            map, from, THistorie(), budget,
            RouteSweeps{[&](const SweepGrid &grid) { SweepRoutes(grid, total, budget); },
                        [&] { total += 1; },
                        {}});
    });
}
