/*
 * Runs EstimateRoutes on a separate thread and publishes each refined result for the owner to
 * read. The result passes under the mutex, while the stop request, memory figure and finished flag
 * are atomics.
 */
#include "background_estimate.h"

#include "search_budget.h"

#include <new>
#include <utility>

namespace {

// Raised in the estimate's turn once it is told to stop.
struct EstimateStopped {};

} // namespace

// The thread gets its own copies of the arguments, so `before` need not outlive this call.
BackgroundEstimate::BackgroundEstimate(const MapView &map, TPoint from, const THistorie &before,
                                       EstimateSettings settings, std::size_t memoryLimit)
    : thread_(&BackgroundEstimate::run, this, map, from, before, std::move(settings), memoryLimit)
{
}

BackgroundEstimate::~BackgroundEstimate()
{
    // Asked first, or the join would wait for the whole estimate.
    stop();
    thread_.join();
}

std::optional<RouteEstimate> BackgroundEstimate::latest() const
{
    const std::lock_guard lock(mutex_);
    return latest_;
}

void BackgroundEstimate::run(MapView map, TPoint from, THistorie before, EstimateSettings settings,
                             std::size_t memoryLimit)
{
    // Throwing here unwinds EstimateRoutes into the catch below, since an exception leaving the
    // thread's function would terminate the program.
    SearchBudget budget(memoryLimit, [this](SearchBudget &own) {
        memoryUsed_.store(own.memory().used(), std::memory_order_relaxed);
        if (stop_.load())
            throw EstimateStopped();
    });
    settings.stop = &stop_;
    settings.refined = [this](const RouteEstimate &estimate) {
        const std::lock_guard lock(mutex_);
        latest_ = estimate;
    };
    try {
        const RouteEstimate estimate = EstimateRoutes(map, from, before, settings, budget);
        const std::lock_guard lock(mutex_);
        latest_ = estimate;
    } catch (...) {
        // Stopped, or out of its memory: what it had stays the latest.
    }
    // Cleared before finished_ is set, so whoever sees the end also reads zero.
    memoryUsed_.store(0, std::memory_order_relaxed);
    finished_.store(true);
}
