#pragma once

#include "route_number.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <gmp.h>
#include <limits>
#include <stdexcept>
#include <vector>

// How the layer tables keep the count of a state: a few 64-bit words each,
// the same number for a whole layer. The arithmetic is the table's choice:
// the exact count in as many words as it takes (a layer widened by a word
// when a count carries), or residues modulo fixed primes, one word each and
// never widened, from which an exact count is joined afterwards (see
// modular_count.h). Each kind says in one place how its words start, how
// two counts add, and how the routes a layer completes are summed.

// Adds `limbs` words of `from` into `into`; true when a carry leaves the
// top. Long counts take GMP's own loop: a count's words pass through it for
// every state a state leads to, hundreds of them on long maps.
[[gnu::always_inline]] inline bool AddLimbs(std::uint64_t *into, const std::uint64_t *from,
                                            int limbs)
{
    static_assert(sizeof(mp_limb_t) == sizeof(std::uint64_t));
    if (limbs > 4)
        return mpn_add_n(reinterpret_cast<mp_limb_t *>(into), reinterpret_cast<mp_limb_t *>(into),
                         reinterpret_cast<const mp_limb_t *>(from), limbs) != 0;
    // A call costs more than the few words of most counts.
    bool carry = false;
    for (int i = 0; i < limbs; ++i) {
        std::uint64_t sum = 0;
        const bool first = __builtin_add_overflow(into[i], from[i], &sum);
        const bool second = __builtin_add_overflow(sum, std::uint64_t{carry}, &sum);
        into[i] = sum;
        carry = first || second;
    }
    return carry;
}

// Exact counts: an unsigned integer of `width` words, least significant
// first.
struct ExactCounts {
    using Total = RouteCount;
    // Whether a layer's counts may take a word more.
    static constexpr bool Widens = true;

    int firstWidth() const { return 1; }
    void setOne(std::uint64_t *count, int width) const
    {
        std::fill(count, count + width, std::uint64_t{0});
        count[0] = 1;
    }
    // True when the sum passed its words: the layer then gets one more.
    [[gnu::always_inline]] bool add(std::uint64_t *into, const std::uint64_t *from, int width) const
    {
        return AddLimbs(into, from, width);
    }

    // The routes completed within a layer, in words one wider than its
    // counts: the last takes the carries of a whole layer.
    class Completed {
    public:
        void reset(const ExactCounts &, int width)
        {
            words_.assign(static_cast<std::size_t>(width) + 1, 0);
        }
        [[gnu::always_inline]] void add(const std::uint64_t *count, int width)
        {
            if (AddLimbs(words_.data(), count, width))
                ++words_[static_cast<std::size_t>(width)];
        }
        void addTo(RouteCount &routes) const
        {
            if (std::all_of(words_.begin(), words_.end(), [](std::uint64_t w) { return w == 0; }))
                return;
            RouteCount more;
            mpz_import(more.get_mpz_t(), words_.size(), -1, sizeof(std::uint64_t), 0, 0,
                       words_.data());
            routes += more;
        }

    private:
        std::vector<std::uint64_t> words_;
    };
};

// A double that only rounds up: the sum of two of them, rounded as the
// machine rounds it, lies at one of the two doubles next to the true sum, so
// the double above it is never below the true sum, in any rounding mode and
// on any thread. Counts are positive, so a sum of them kept so can only
// overestimate (by a factor of about 1 + 2^-52 a sum); past the largest
// double it stays infinite.
struct UpperBoundWord {
    static std::uint64_t Of(double value) { return std::bit_cast<std::uint64_t>(value); }
    static double Value(std::uint64_t word) { return std::bit_cast<double>(word); }
    [[gnu::always_inline]] static double Add(double a, double b)
    {
        const double sum = a + b;
        if (sum == std::numeric_limits<double>::infinity())
            return sum;
        // A non-negative finite double's bits counted on by one: the next one up.
        return std::bit_cast<double>(std::bit_cast<std::uint64_t>(sum) + 1);
    }
};

class ModularTotal;

// Counts as residues modulo up to MaxModuli distinct primes, one word each,
// added modulo each prime: a count never widens, however large it grows.
// With `bounded`, a last word beside them holds an upper bound of the count
// (UpperBoundWord), so that the pass that makes the first residues also says
// how many primes the exact count needs; then there may be no prime at all.
class ModularCounts {
public:
    static constexpr int MaxModuli = 16;

    ModularCounts(const std::vector<std::uint64_t> &primes, bool bounded) : bounded_(bounded)
    {
        if ((primes.empty() && !bounded) || primes.size() > static_cast<std::size_t>(MaxModuli))
            throw std::invalid_argument("a modular count takes 1 to 16 primes at once");
        moduli_ = static_cast<int>(primes.size());
        std::copy(primes.begin(), primes.end(), primes_.begin());
    }

    int moduli() const { return moduli_; }
    bool bounded() const { return bounded_; }
    std::uint64_t prime(int i) const { return primes_[static_cast<std::size_t>(i)]; }

    // The results of a pass of such counts.
    using Total = ModularTotal;
    static constexpr bool Widens = false;

    int firstWidth() const { return moduli_ + (bounded_ ? 1 : 0); }
    void setOne(std::uint64_t *count, int width) const
    {
        std::fill(count, count + width, std::uint64_t{1});
        if (bounded_)
            count[moduli_] = UpperBoundWord::Of(1.0);
    }
    // Never a carry: the width stays. `width` is always firstWidth().
    [[gnu::always_inline]] bool add(std::uint64_t *into, const std::uint64_t *from, int) const
    {
        addResidues(into, from);
        if (bounded_)
            into[moduli_] = UpperBoundWord::Of(UpperBoundWord::Add(
                UpperBoundWord::Value(into[moduli_]), UpperBoundWord::Value(from[moduli_])));
        return false;
    }

    // The routes completed within a layer, as one more count of the table's
    // width.
    class Completed {
    public:
        void reset(const ModularCounts &counts, int width)
        {
            counts_ = &counts;
            words_.assign(static_cast<std::size_t>(width), 0);
            if (counts.bounded())
                words_.back() = UpperBoundWord::Of(0.0);
        }
        [[gnu::always_inline]] void add(const std::uint64_t *count, int width)
        {
            counts_->add(words_.data(), count, width);
        }
        void addTo(Total &routes) const;

    private:
        const ModularCounts *counts_ = nullptr;
        std::vector<std::uint64_t> words_;
    };

    // The residues alone, without the bound.
    [[gnu::always_inline]] void addResidues(std::uint64_t *into, const std::uint64_t *from) const
    {
        for (int i = 0; i < moduli_; ++i)
            into[i] = AddModulo(into[i], from[i], primes_[static_cast<std::size_t>(i)]);
    }

    // (a + b) mod p for a and b below p.
    [[gnu::always_inline]] static std::uint64_t AddModulo(std::uint64_t a, std::uint64_t b,
                                                          std::uint64_t p)
    {
        std::uint64_t sum = 0;
        const bool over = __builtin_add_overflow(a, b, &sum);
        return over || sum >= p ? sum - p : sum;
    }

private:
    std::array<std::uint64_t, MaxModuli> primes_{};
    int moduli_ = 0;
    bool bounded_ = false;
};

// The results of a pass of modular counts: the residues of the routes
// modulo each prime, and their upper bound when one is kept.
class ModularTotal {
public:
    explicit ModularTotal(const ModularCounts &counts)
        : counts_(counts), residues_(static_cast<std::size_t>(counts.moduli()), 0)
    {
    }
    const ModularCounts &counts() const { return counts_; }
    const std::vector<std::uint64_t> &residues() const { return residues_; }
    std::vector<std::uint64_t> &residues() { return residues_; }
    double bound() const { return bound_; }
    void setBound(double bound) { bound_ = bound; }
    // One route more, as a goal where the route begins is.
    ModularTotal &operator+=(int one)
    {
        const std::uint64_t word = static_cast<std::uint64_t>(one);
        for (int i = 0; i < counts_.moduli(); ++i)
            residues_[static_cast<std::size_t>(i)] = ModularCounts::AddModulo(
                residues_[static_cast<std::size_t>(i)], word % counts_.prime(i), counts_.prime(i));
        bound_ = UpperBoundWord::Add(bound_, static_cast<double>(one));
        return *this;
    }
    // A count of the table's width more.
    void add(const std::uint64_t *count)
    {
        counts_.addResidues(residues_.data(), count);
        if (counts_.bounded())
            bound_ = UpperBoundWord::Add(
                bound_, UpperBoundWord::Value(count[static_cast<std::size_t>(counts_.moduli())]));
    }

private:
    ModularCounts counts_;
    std::vector<std::uint64_t> residues_;
    double bound_ = 0;
};

inline void ModularCounts::Completed::addTo(ModularTotal &routes) const
{
    if (!words_.empty())
        routes.add(words_.data());
}
