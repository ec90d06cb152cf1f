#pragma once

#include "memory_meter.h"
#include "route_count.h"
#include "sweep_direction.h"

#include <algorithm>
#include <cstddef>
#include <functional>
#include <optional>
#include <sched.h>
#include <thread>
#include <utility>

// What one search may take and how it lets its caller in, as one value that
// travels down the engine: the meter every table is charged to, how far the
// count has come, and the caller's turn, taken every few thousand steps of
// work, and how many threads the count may keep busy.
//
// The turn may throw to end the search: std::bad_alloc as out of memory
// (the caller may also lower the meter's limit there), anything else as a
// stop. The engine releases its tables on the way out, and the routes
// counted until then stay counted. The turns taken while it does so cannot
// throw a second time.
// What the count's sweeps did, for measuring them: the states of their
// largest layer and of all their layers together (the work).
struct SweepStats {
    std::size_t widestLayer = 0;
    std::size_t totalStates = 0;
    void addLayer(std::size_t states)
    {
        widestLayer = std::max(widestLayer, states);
        totalStates += states;
    }
};

class SearchBudget {
public:
    using Turn = std::function<void(SearchBudget &)>;

    explicit SearchBudget(std::size_t memoryLimit, Turn turn = {})
        : memory_(memoryLimit), turn_(std::move(turn))
    {
    }
    SearchBudget(const SearchBudget &) = delete;
    SearchBudget &operator=(const SearchBudget &) = delete;

    MemoryMeter &memory() { return memory_; }
    const MemoryMeter &memory() const { return memory_; }

    // The routes counted so far: none before the count starts.
    const RouteCount *routes() const { return routes_; }
    void countInto(const RouteCount &routes) { routes_ = &routes; }
    // The share of the count's cells visited, from 0 to 1.
    double done() const { return done_; }
    void setDone(double share) { done_ = share; }

    SweepStats &stats() { return stats_; }
    const SweepStats &stats() const { return stats_; }

    // The direction every sweep of the count takes, for measuring and
    // testing one; by default each sweep takes the one guessed cheapest.
    const std::optional<SweepDirection> &direction() const { return direction_; }
    void setDirection(std::optional<SweepDirection> direction) { direction_ = direction; }

    // The threads a count may keep busy, the calling one among them; the
    // turn is still taken on the calling thread alone. Layers of a sweep
    // smaller than `sharedFrom` states stay on the calling thread: they take
    // a few milliseconds alone, and handing them out would cost more time
    // and memory than it saves.
    static constexpr std::size_t DefaultSharedFrom = 32768;
    unsigned threads() const { return threads_; }
    std::size_t sharedFrom() const { return sharedFrom_; }
    void setThreads(unsigned count, std::size_t sharedFrom = DefaultSharedFrom)
    {
        threads_ = count == 0 ? 1 : count;
        sharedFrom_ = sharedFrom;
    }
    // The cores this process may run on: fewer than the machine's under
    // taskset or a container's CPU set, where more threads would only take
    // turns on the same cores.
    static unsigned DefaultThreads()
    {
        cpu_set_t set;
        if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0)
            return static_cast<unsigned>(CPU_COUNT(&set));
        const unsigned cores = std::thread::hardware_concurrency();
        return cores == 0 ? 1 : cores;
    }

    // The caller's turn.
    void checkIn()
    {
        if (!turn_)
            return;
        if (ending_) {
            // Already on the way out: the window still gets its turns.
            try {
                turn_(*this);
            } catch (...) {
            }
            return;
        }
        try {
            turn_(*this);
        } catch (...) {
            ending_ = true;
            throw;
        }
    }

private:
    MemoryMeter memory_;
    Turn turn_;
    const RouteCount *routes_ = nullptr;
    double done_ = 0;
    SweepStats stats_;
    std::optional<SweepDirection> direction_;
    unsigned threads_ = DefaultThreads();
    std::size_t sharedFrom_ = DefaultSharedFrom;
    bool ending_ = false;
};
