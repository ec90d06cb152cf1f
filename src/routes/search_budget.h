#pragma once

#include "memory_meter.h"
#include "pace.h"
#include "search_options.h"
#include "search_report.h"

#include <cstddef>
#include <functional>
#include <utility>

// What one search may take and how it lets its caller in, as one value that
// travels down the engine: the meter every table is charged to and the
// caller's turn, taken every few thousand steps of work; beside them the
// options the caller set and the report the engine writes.
//
// The turn may throw to end the search: std::bad_alloc as out of memory
// (the caller may also lower the meter's limit there), anything else as a
// stop. The engine releases its tables on the way out, and the routes
// counted until then stay counted. The turns taken while it does so cannot
// throw a second time.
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

    SearchOptions &options() { return options_; }
    const SearchOptions &options() const { return options_; }
    SearchReport &report() { return report_; }
    const SearchReport &report() const { return report_; }

    // `work` steps more of a loop on the calling thread (see pace.h), and
    // the caller's turn once they add up to a turn's since the last: the one
    // call through which the engine lets the caller in. A stretch of work
    // that is to be followed by a turn whatever came before weighs
    // StretchSteps.
    void tick(std::size_t work = 1)
    {
        pending_ += work;
        if (pending_ >= StepsPerTurn) {
            pending_ = 0;
            takeTurn();
        }
    }

private:
    void takeTurn()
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

    MemoryMeter memory_;
    Turn turn_;
    SearchOptions options_;
    SearchReport report_;
    bool ending_ = false;
    std::size_t pending_ = 0; // steps since the last turn
};
