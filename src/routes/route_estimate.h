#pragma once

#include "map_view.h"
#include "point.h"
#include "wide_real.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

class SearchBudget;

// An estimate of the number of routes, with the interval that holds the
// count with the stated confidence: the mean of independent repetitions of
// a sampled sweep, each unbiased, and the interval Student's t gives for it.
struct RouteEstimate {
    WideReal value;
    WideReal low;
    WideReal high;
    double confidence = 0.95;
    int repetitions = 0;
    // No repetition had to sample: the value is the count itself, to a
    // double's precision.
    bool everyState = false;
    std::size_t keep = 0; // frontiers kept a layer
    double seconds = 0;
    static constexpr const char *Method = "sampled frontier sweep";
};

struct EstimateSettings {
    std::uint64_t seed = 1;
    // What the repetitions may take together: their number and the
    // frontiers each keeps are planned from a first small one.
    double seconds = 10;
    unsigned threads = 1;
    // Planned from the work of the probes at a fixed pace instead of their
    // time, and all of those planned made, however long they take (a slow
    // machine takes longer than `seconds`; the budget's turn may still
    // stop it): a seed then gives one estimate on any machine.
    bool repeatable = false;
    // Forced for tests; 0 plans them from the time.
    std::size_t keep = 0;
    int repetitions = 0;
    // Called on the caller's thread after each repetition, with the
    // estimate of those done so far.
    std::function<void(const RouteEstimate &)> refined;
    // Once set, every repetition stops at its next cell, and so does the
    // estimate at the budget's next turn (which must throw then).
    const std::atomic<bool> *stop = nullptr;
};

// Estimates the number of routes that go on from `from` after the points
// `before`, as CountRoutes would count them. The repetitions run on
// `settings.threads` threads; the caller's thread waits and takes the
// budget's turns, which may throw to stop them. Their tables are charged to
// the budget's meter.
RouteEstimate EstimateRoutes(const MapView &map, TPoint from, const THistorie &before,
                             const EstimateSettings &settings, SearchBudget &budget);

// The two-sided quantile of Student's t for `confidence` 0.95 and the given
// degrees of freedom.
double StudentT95(int degreesOfFreedom);
