#pragma once

#include "sweep_orientation.h"

#include <cstddef>
#include <optional>
#include <sched.h>
#include <thread>

// How a search is to run, as its caller sets it: the threads a count may
// keep busy, a direction for every sweep, and when a count is not begun.
class SearchOptions {
public:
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

    // The direction every sweep of the count takes, for measuring and
    // testing one; by default each sweep takes the one guessed cheapest.
    const std::optional<SweepDirection> &direction() const { return direction_; }
    void setDirection(std::optional<SweepDirection> direction) { direction_ = direction; }

    // With a factor, a sweep guessed to need more than that many times the
    // meter's limit is not begun (CountOutOfReach): an estimate serves there.
    double outOfReachAbove() const { return outOfReachAbove_; }
    void setOutOfReachAbove(double factor) { outOfReachAbove_ = factor; }

private:
    unsigned threads_ = DefaultThreads();
    std::size_t sharedFrom_ = DefaultSharedFrom;
    std::optional<SweepDirection> direction_;
    double outOfReachAbove_ = 0;
};
