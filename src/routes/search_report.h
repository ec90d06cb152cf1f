#pragma once

#include "route_number.h"

#include <algorithm>
#include <cstddef>
#include <optional>
#include <utility>
#include <vector>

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

// What a search tells while it runs and once it ends: the routes counted so
// far, how far the count has come, the memory its sweeps were guessed to
// need and what they did. The engine writes it, the caller reads it in its
// turns and after.
class SearchReport {
public:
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

    SweepStats stats;

private:
    const RouteCount *routes_ = nullptr;
    double done_ = 0;
    WorkGuess work_;
    double guessedNeed_ = 0;
};
