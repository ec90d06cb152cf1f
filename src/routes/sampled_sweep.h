#pragma once

#include "frontier_sweep.h"
#include "memory_meter.h"
#include "wide_real.h"

#include <atomic>
#include <cstddef>
#include <cstdint>

// What one sampled sweep found: an unbiased estimate of the routes the
// exact sweep counts, and whether no layer had to be sampled (the estimate
// is then the count itself, to a double's precision).
struct SampledRoutes {
    WideReal routes;
    bool everyState = true;
    std::size_t widestLayer = 0; // before sampling
    std::uint64_t work = 0;      // frontiers taken on, all layers together
};

// Raised when `stop` is set during a sampled sweep.
struct SampleStopped {};

// The exact sweep's rules with at most `keep` frontiers a layer: a larger
// layer keeps a random subset, each frontier with a chance in proportion to
// the routes that lead to it (and for certain those that carry a share of at
// least 1/`keep`), its weight divided by that chance. Every layer's weights
// then sum to the true counts in expectation, and so do the routes.
// `seed` makes it repeatable. The tables are charged to `meter`.
SampledRoutes SampleSweep(const SweepGrid &grid, std::size_t keep, std::uint64_t seed,
                          MemoryMeter &meter, const std::atomic<bool> &stop);
