#include "sampled_sweep.h"

#include "cell_walk.h"
#include "frontier_choice.h"
#include "frontier_codes.h"
#include "future_regions.h"
#include "metered_vector.h"

#include <algorithm>
#include <functional>
#include <random>
#include <vector>

namespace {

// Kinds of frontiers a layer's sampling tells apart.
constexpr unsigned MostStrata = 256;

// The bits set in `x`, in a few instructions inline: the machines the
// program is built for need not have one for it, and the library's call
// took a sixth of a sampled sweep's time on 60 lanes.
constexpr unsigned BitsSet(std::uint64_t x)
{
    x = x - ((x >> 1) & 0x5555555555555555ULL);
    x = (x & 0x3333333333333333ULL) + ((x >> 2) & 0x3333333333333333ULL);
    x = (x + (x >> 4)) & 0x0f0f0f0f0f0f0f0fULL;
    return static_cast<unsigned>((x * 0x0101010101010101ULL) >> 56);
}
static_assert(BitsSet(0) == 0 && BitsSet(~0ULL) == 64 && BitsSet(0x8000000000000001ULL) == 2);

// One layer of frontiers with their weights, each frontier once.
template <class Frontier> class WeightedLayer {
public:
    struct Entry {
        Frontier key;
        WideReal weight;
    };

    explicit WeightedLayer(MemoryMeter &meter) : entries_(meter), index_(meter) {}

    void swap(WeightedLayer &other) noexcept
    {
        entries_.swap(other.entries_);
        index_.swap(other.index_);
    }
    std::size_t size() const { return entries_.size(); }
    Entry &operator[](std::size_t i) { return entries_[i]; }
    const Entry &operator[](std::size_t i) const { return entries_[i]; }

    void clear()
    {
        entries_.clear();
        std::fill(index_.data(), index_.data() + index_.size(), 0u);
    }
    // Adds `weight` to the frontier's; a frontier new to the layer only if
    // `admit` lets it in.
    template <class Admit> void add(const Frontier &key, const WideReal &weight, Admit &&admit)
    {
        if (2 * (entries_.size() + 1) > index_.size())
            rehash();
        const std::size_t mask = index_.size() - 1;
        for (std::size_t at = key.hash() & mask;; at = (at + 1) & mask) {
            const std::uint32_t slot = index_[at];
            if (slot == 0) {
                if (!admit(key))
                    return;
                entries_.push_back(Entry{key, weight});
                index_[at] = static_cast<std::uint32_t>(entries_.size());
                return;
            }
            Entry &entry = entries_[slot - 1];
            if (entry.key == key) {
                entry.weight += weight;
                return;
            }
        }
    }
    // Keeps the entries `keep(i)` names, in their order; the index is made
    // again when the layer is next filled.
    template <class Keep> void keepOnly(Keep &&keep)
    {
        std::size_t out = 0;
        for (std::size_t i = 0; i < entries_.size(); ++i) {
            if (keep(i))
                entries_[out++] = entries_[i];
        }
        while (entries_.size() > out)
            entries_.pop_back();
    }

private:
    void rehash()
    {
        const std::size_t size = std::max<std::size_t>(1024, index_.size() * 2);
        index_.clear();
        index_.append(size, 0u);
        const std::size_t mask = size - 1;
        for (std::size_t i = 0; i < entries_.size(); ++i) {
            std::size_t at = entries_[i].key.hash() & mask;
            while (index_[at] != 0)
                at = (at + 1) & mask;
            index_[at] = static_cast<std::uint32_t>(i + 1);
        }
    }

    MeteredVector<Entry> entries_;
    MeteredVector<std::uint32_t> index_; // entry + 1, or 0 for an empty slot
};

// The t at which the chances min(1, w / t) of `weights` sum to `keep`
// (fewer weights than that: all are kept), by selection around medians in
// a time linear in the weights: the sum only falls as t grows, so each
// median tells which side of it t lies on.
inline double Threshold(const std::vector<double> &weights, std::size_t keep,
                        std::vector<double> &candidates)
{
    candidates.assign(weights.begin(), weights.end());
    std::size_t certain = 0; // weights known to lie at t or above
    double below = 0;        // the sum of those known to lie under t
    auto begin = candidates.begin();
    auto end = candidates.end();
    while (begin != end) {
        const auto middle = begin + (end - begin) / 2;
        std::nth_element(begin, middle, end);
        const double pivot = *middle;
        double low = 0;
        for (auto it = begin; it != middle; ++it)
            low += *it;
        const auto high = static_cast<std::size_t>(end - middle);
        const double chances =
            static_cast<double>(certain + high) + (pivot > 0 ? (below + low) / pivot : INFINITY);
        if (chances >= static_cast<double>(keep)) {
            // t is at the pivot or above: the weights under it stay under t.
            below += low;
            if (chances == static_cast<double>(keep) || middle + 1 == end) {
                if (chances == static_cast<double>(keep))
                    return pivot;
                begin = end; // only the pivot is left, and t lies above it
                below += pivot;
                break;
            }
            begin = middle;
        } else {
            // t is under the pivot: it and the weights above it are kept for certain.
            certain += high;
            end = middle;
        }
    }
    return certain >= keep ? 0 : below / static_cast<double>(keep - certain);
}

// Threshold sampling of a layer down to about `keep` entries: the chance of
// an entry is min(1, w / t), t chosen so that the chances sum to `keep`, and
// a kept entry's weight becomes max(w, t). The entries below t are taken
// systematically (one random offset) in the order of `strata(key)`, so
// that exactly the expected number is kept, and of each kind about as many
// as its weight asks.
// What the sampling of a layer works in, kept from layer to layer: a cell's
// layer is sampled on every visit.
struct SamplingScratch {
    std::vector<double> shares; // each entry's weight relative to the largest
    std::vector<double> candidates;
    std::vector<std::uint8_t> strata;
    std::vector<std::uint32_t> starts;
    std::vector<std::uint32_t> order;
    std::vector<char> keep;
};

template <class Frontier, class Strata>
void SampleLayer(WeightedLayer<Frontier> &layer, std::size_t keep, std::mt19937_64 &random,
                 SamplingScratch &work, Strata &&strata)
{
    std::vector<double> &scratch = work.shares;
    const std::size_t n = layer.size();
    WideReal top;
    for (std::size_t i = 0; i < n; ++i)
        top = std::max(top, layer[i].weight);
    // The weights as doubles relative to the largest: one below 2^-1000 of
    // it would never be kept anyway.
    scratch.resize(n);
    for (std::size_t i = 0; i < n; ++i)
        scratch[i] = Ratio(layer[i].weight, top);
    const double threshold = Threshold(scratch, keep, work.candidates);
    const WideReal kept = top * threshold;
    // Systematic along the order of `strata`: frontiers alike in it are
    // taken in turn, so that each kind keeps its share.
    std::vector<std::uint32_t> &order = work.order;
    std::vector<std::uint32_t> &starts = work.starts;
    work.strata.resize(n);
    for (std::size_t e = 0; e < n; ++e)
        work.strata[e] = static_cast<std::uint8_t>(strata(layer[e].key));
    starts.assign(MostStrata + 1, 0);
    for (std::size_t e = 0; e < n; ++e)
        ++starts[work.strata[e] + 1u];
    for (std::size_t k = 1; k < starts.size(); ++k)
        starts[k] += starts[k - 1];
    order.resize(n);
    for (std::size_t e = 0; e < n; ++e)
        order[starts[work.strata[e]]++] = static_cast<std::uint32_t>(e);
    std::vector<char> &keepIt = work.keep;
    keepIt.assign(n, 0);
    double position = std::uniform_real_distribution<double>(0, 1)(random);
    for (const std::uint32_t e : order) {
        const double w = scratch[e];
        if (w >= threshold) {
            keepIt[e] = 1;
            continue;
        }
        const double before = position;
        position += w / threshold;
        keepIt[e] = static_cast<std::int64_t>(position) != static_cast<std::int64_t>(before);
    }
    layer.keepOnly([&](std::size_t e) { return keepIt[e] != 0; });
    for (std::size_t e = 0; e < layer.size(); ++e) {
        if (layer[e].weight < kept)
            layer[e].weight = kept;
    }
}

template <class Frontier> class SampledSweep {
public:
    SampledSweep(const SweepGrid &grid, std::size_t keep, std::uint64_t seed, MemoryMeter &meter,
                 const std::atomic<bool> &stop)
        : walk_(grid, meter), keep_(std::max<std::size_t>(keep, 1)), random_(seed), stop_(stop),
          layer_(meter), next_(meter), live_(walk_.slots())
    {
    }

    SampledRoutes run()
    {
        layer_.add(Frontier::allDone(walk_.slots()), WideReal(1),
                   [](const Frontier &) { return true; });
        for (; !walk_.done() && layer_.size() > 0; walk_.advance()) {
            if (stop_.load(std::memory_order_relaxed))
                throw SampleStopped();
            if (wallAmongDone())
                continue;
            visit(walk_.visit());
        }
        return found_;
    }

private:
    bool wallAmongDone()
    {
        if (walk_.kind() != SweepCell::Blocked)
            return false;
        live_.clear();
        for (std::size_t i = 0; i < layer_.size(); ++i)
            live_.add(layer_[i].key);
        return walk_.amongDone([this](int slot) { return live_.notDone(slot); });
    }

    void visit(const CellWalk::Visit &visit)
    {
        if (visit.judge != nullptr)
            sets_.prepare(*visit.judge);
        const auto admit = [&](const Frontier &f) {
            return visit.judge == nullptr || !CannotFinish(*visit.judge, sets_, f);
        };
        next_.clear();
        for (std::size_t i = 0; i < layer_.size(); ++i) {
            const WideReal &weight = layer_[i].weight;
            VisitFrontier(
                visit.rules, layer_[i].key, [&](const Frontier &f) { next_.add(f, weight, admit); },
                [&] { found_.routes += weight; });
        }
        found_.widestLayer = std::max(found_.widestLayer, next_.size());
        found_.work += layer_.size();
        if (next_.size() > keep_) {
            found_.everyState = false;
            SampleLayer(next_, keep_, random_, sampling_,
                        [this](const Frontier &f) { return stratum(f); });
        }
        layer_.swap(next_);
    }

    // The kind of a frontier the sampling keeps its share of: how many ends
    // of pieces it has. Frontiers of many ends are many and most never
    // pair them all up, those of few are fewer and finish more often;
    // taken in turn by kind, a layer keeps as many of each as their weight
    // asks, not more or fewer by chance (on a 30 x 30 map of 30 % walls
    // this made the interval of the same work a third as wide).
    unsigned stratum(const Frontier &f) const
    {
        unsigned ends = 0;
        if constexpr (requires { f.words; }) {
            for (const std::uint64_t word : f.endSlots().words)
                ends += BitsSet(word);
        } else {
            f.forEachNotDone(walk_.slots(),
                             [&](int slot) { ends += frontier::IsEnd(f.get(slot)); });
        }
        return std::min(ends, MostStrata - 1);
    }

    CellWalk walk_;
    const std::size_t keep_;
    std::mt19937_64 random_;
    const std::atomic<bool> &stop_;
    WeightedLayer<Frontier> layer_;
    WeightedLayer<Frontier> next_;
    RegionSlotSets<Frontier> sets_;
    frontier::NotDoneSlots<Frontier> live_;
    SamplingScratch sampling_;
    SampledRoutes found_;
};

} // namespace

SampledRoutes SampleSweep(const SweepGrid &grid, std::size_t keep, std::uint64_t seed,
                          MemoryMeter &meter, const std::atomic<bool> &stop)
{
    SampledRoutes found;
    if (grid.lanes <= 0 || grid.lines <= 0)
        return found;
    WithFrontierFor(grid, [&]<class Frontier>() {
        found = SampledSweep<Frontier>(grid, keep, seed, meter, stop).run();
    });
    return found;
}
