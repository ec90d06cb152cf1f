#pragma once

#include "map_view.h"
#include "point.h"
#include "route_estimate.h"

#include <atomic>
#include <cstddef>
#include <exception>
#include <mutex>
#include <optional>
#include <thread>

// An estimate of the routes made on a thread of its own while the caller's
// thread goes on with the exact count: the caller reads the latest estimate
// whenever it likes and may stop it at any time. The map must stay as it is
// until the estimate is destroyed, which stops and joins it.
class BackgroundEstimate {
public:
    BackgroundEstimate(const MapView &map, TPoint from, const THistorie &before,
                       EstimateSettings settings, std::size_t memoryLimit);
    ~BackgroundEstimate();
    BackgroundEstimate(const BackgroundEstimate &) = delete;
    BackgroundEstimate &operator=(const BackgroundEstimate &) = delete;

    // The estimate of the repetitions done so far; none before the first.
    std::optional<RouteEstimate> latest() const;
    // Whether it has ended: all repetitions done, stopped, or failed.
    bool finished() const { return finished_.load(); }
    // The bytes its tables hold now.
    std::size_t memoryUsed() const { return memoryUsed_.load(std::memory_order_relaxed); }
    void stop() { stop_.store(true); }

private:
    void run(MapView map, TPoint from, THistorie before, EstimateSettings settings,
             std::size_t memoryLimit);

    mutable std::mutex mutex_;
    std::optional<RouteEstimate> latest_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> finished_{false};
    std::atomic<std::size_t> memoryUsed_{0};
    std::thread thread_; // last: it ends before the rest goes
};
