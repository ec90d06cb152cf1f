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
#include <vector>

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

// The work of one sweep as guessed before it starts: the states guessed for
// the cells before evenly spaced points along the sweep. Most of a count's
// work lies in a few of its cells, where the share of cells visited stands
// still; the share of the states guessed moves with the work.
class WorkGuess {
public:
    // No guess: the work cannot be told.
    WorkGuess() = default;
    // `statesBefore[k]`: the states guessed for the cells before cell
    // k * `cellsApart` of `cells`, the last entry for all of them.
    WorkGuess(std::vector<double> statesBefore, double cellsApart, double cells)
        : statesBefore_(std::move(statesBefore)), cellsApart_(cellsApart), cells_(cells)
    {
    }

    bool known() const { return statesBefore_.size() >= 2 && cells_ > 0; }
    // The states of the widest layer, as guessed: the most a cell between
    // two points makes.
    double widestLayer() const
    {
        double widest = 0;
        for (std::size_t k = 0; k + 1 < statesBefore_.size(); ++k) {
            const double from = static_cast<double>(k) * cellsApart_;
            const double to = k + 2 == statesBefore_.size() ? cells_ : from + cellsApart_;
            if (to > from)
                widest = std::max(widest, (statesBefore_[k + 1] - statesBefore_[k]) / (to - from));
        }
        return widest;
    }
    // The share of the guessed states done once `cellsDone` of the cells
    // (a share, from 0 to 1) are visited; between two points the states
    // are taken as spread evenly over the cells.
    double shareAt(double cellsDone) const
    {
        const double total = statesBefore_.back();
        if (!(total > 0))
            return cellsDone;
        const double cell = std::clamp(cellsDone, 0.0, 1.0) * cells_;
        const std::size_t last = statesBefore_.size() - 1;
        const auto point = std::min(static_cast<std::size_t>(cell / cellsApart_), last - 1);
        const double from = static_cast<double>(point) * cellsApart_;
        const double to = point + 1 == last ? cells_ : from + cellsApart_;
        const double within = to > from ? std::clamp((cell - from) / (to - from), 0.0, 1.0) : 1.0;
        const double before = statesBefore_[point];
        return std::clamp((before + within * (statesBefore_[point + 1] - before)) / total, 0.0,
                          1.0);
    }

private:
    std::vector<double> statesBefore_;
    double cellsApart_ = 1;
    double cells_ = 0;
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
    // The share of the sweep's cells visited, from 0 to 1.
    double done() const { return done_; }
    void setDone(double share) { done_ = share; }
    // The share of the sweep's work done, from 0 to 1, by the states guessed
    // for the cells visited; none where no guess holds, as before the sweep
    // and when its guess gave up.
    std::optional<double> workDone() const
    {
        if (!work_.known())
            return std::nullopt;
        return work_.shareAt(done_);
    }
    // The guess of the sweep about to run, or none once it has ended.
    void guessWork(WorkGuess guess) { work_ = std::move(guess); }

    // The most memory a sweep of the count was guessed to need, in bytes:
    // +infinity where its guess gave up, 0 before any guess.
    double guessedNeed() const { return guessedNeed_; }
    void guessNeed(double bytes) { guessedNeed_ = std::max(guessedNeed_, bytes); }
    // With a factor, a sweep guessed to need more than that many times the
    // meter's limit is not begun (CountOutOfReach): an estimate serves there.
    double outOfReachAbove() const { return outOfReachAbove_; }
    void setOutOfReachAbove(double factor) { outOfReachAbove_ = factor; }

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
    WorkGuess work_;
    double guessedNeed_ = 0;
    double outOfReachAbove_ = 0;
    SweepStats stats_;
    std::optional<SweepDirection> direction_;
    unsigned threads_ = DefaultThreads();
    std::size_t sharedFrom_ = DefaultSharedFrom;
    bool ending_ = false;
};
