#pragma once

#include "count_arithmetic.h"
#include "map_view.h"
#include "point.h"
#include "route_number.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class SearchBudget;

// An exact count made of counts modulo primes: each pass over the map keeps
// the counts modulo a few fixed primes below 2^64, one word a state each,
// and the residues of all passes are joined by the Chinese remainder
// theorem. The join is the count once the primes' product exceeds it, and
// the first pass keeps, in one of its words, an upper bound of the count
// (UpperBoundWord) that says how many primes that takes. So every pass holds
// the same words a state, and the passes take as many words in all as the
// primes needed and one more.

// Whether `n` is prime: Miller-Rabin with the bases that decide every
// number below 2^64.
bool IsPrime64(std::uint64_t n);
// The `count` largest primes below `below` after the first `skip` of them,
// the largest first; fewer where no more are.
std::vector<std::uint64_t> PrimesBelow(std::uint64_t below, std::size_t skip, std::size_t count);
// The one number from 0 to the product of `primes` less one that leaves
// `residues[i]` modulo `primes[i]`.
RouteCount JoinResidues(const std::vector<std::uint64_t> &primes,
                        const std::vector<std::uint64_t> &residues);

struct ModularPlan {
    // The words a state holds in every pass: the first pass keeps the bound
    // and one prime fewer.
    int primesPerPass = 2;
    // Primes are taken below this, the largest first (0: below 2^64);
    // smaller ones make more passes, as tests want.
    std::uint64_t primesBelow = 0;
    // The first so many primes are left out, for a second join to check
    // the first by primes of its own.
    std::size_t skipPrimes = 0;
    // The bound a count made earlier found: then no pass keeps one.
    std::optional<double> knownBound;
};

struct ModularOutcome {
    // Empty when no exact count could be joined, `refusal` saying why.
    std::optional<RouteCount> routes;
    std::string refusal;
    bool boundOverflowed = false; // past the largest double: only the exact count can tell
    double bound = 0;
    int passes = 0;
    std::vector<std::uint64_t> primes; // those joined, in order
};

// One pass: every sweep of the map with the counts of `total.counts()`,
// adding their routes, residues and bound, to `total`.
using ResiduePass = std::function<void(ModularTotal &total)>;

// The passes `plan` takes, each run by `pass`, and their join.
ModularOutcome CountModulo(const ModularPlan &plan, const ResiduePass &pass);

// The routes of RouteRules from `from` on `map` so counted, by the sweeps
// of this process (its threads as the budget says).
ModularOutcome CountRoutesModulo(const MapView &map, TPoint from, SearchBudget &budget,
                                 const ModularPlan &plan);
