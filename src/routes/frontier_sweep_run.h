#pragma once

#include "cell_walk.h"
#include "frontier_choice.h"
#include "frontier_codes.h"
#include "frontier_sweep.h"
#include "future_regions.h"
#include "layer_expansion.h"
#include "layer_table.h"
#include "pace.h"
#include "search_budget.h"
#include "shared_expander.h"

#include <cstddef>

// The sweep visits the cells lane by lane along each line and keeps, for
// every way the cells on its frontier can be taken by pieces of routes so
// far (frontier_codes.h), the number of partial routes that leave them so.
// A route is complete when the piece from the source meets the piece from a
// goal and no other piece is left; the cells still to come stay unused then,
// which is one way each. The rules of one visit are in cell_visit.h, the
// layers and their counts in layer_table.h, the walk over the cells in
// cell_walk.h, a layer's expansion on this thread in layer_expansion.h and
// among worker threads in shared_expander.h; this file walks the layers
// through the visits and lets the caller in.

// The sweep is a template of its frontiers and of the arithmetic of their
// counts. Each arithmetic's sweeps are made in a file of their own, each
// with its own copy of the sweep, as one in that file alone: the compiler
// then inlines the exact count's sweep as it did before the modular one
// came beside it.

namespace {

template <class Frontier, class Counts> class Sweep {
public:
    using Total = typename Counts::Total;

    Sweep(const SweepGrid &grid, Total &routes, SearchBudget &budget, const Counts &counts)
        : routes_(routes), budget_(budget), walk_(grid, budget.memory()), live_(walk_.slots()),
          table_(budget.memory(), Shared::PartsFor(Workers(budget)), counts),
          shared_(table_, budget.memory(), Workers(budget))
    {
    }

    void run()
    {
        try {
            sweepAll();
        } catch (...) {
            shared_.stop();
            releaseTables();
            throw;
        }
        shared_.stop();
        releaseTables();
    }

private:
    using Table = LayerTable<Frontier, Counts>;
    using Shared = SharedExpander<Frontier, Counts>;

    // None: the calling thread works alone.
    static int Workers(const SearchBudget &budget)
    {
        return budget.options().threads() > 1 ? static_cast<int>(budget.options().threads()) : 0;
    }

    void sweepAll()
    {
        table_.startWith(Frontier::allDone(walk_.slots()));
        for (; !walk_.done(); walk_.advance()) {
            visitCell();
            if (table_.size() == 0)
                return; // nothing left that could still become a route
        }
    }

    // Tables of gigabytes take the kernel a while to take back: the window
    // gets its turns meanwhile.
    void releaseTables()
    {
        const auto tick = [this] { budget_.tick(StretchSteps); };
        // A turn after every few MiB given back across tables too: a
        // thousand tables of a few MiB each take as long to give back as one
        // large one.
        constexpr std::size_t TurnEvery = std::size_t{4} << 20;
        std::size_t given = 0;
        auto release = [&](auto &table) {
            given += table.capacity() * sizeof(*table.data());
            table.releaseGradually(tick);
            if (given >= TurnEvery) {
                given = 0;
                tick();
            }
        };
        table_.releaseAll(release);
        shared_.releaseAll(release);
    }

    void visitCell()
    {
        budget_.report().setDone(walk_.share());
        if (!wallAmongDone(walk_.kind())) {
            const CellWalk::Visit visit = walk_.visit();
            if (visit.judge != nullptr)
                regionSets_.prepare(*visit.judge);
            visitAll(LayerVisit<Frontier>{visit.rules, visit.judge, &regionSets_});
            const std::size_t size = table_.finishNext([this] { budget_.tick(StretchSteps); });
            liveKnown_ = false;
            budget_.report().stats.addLayer(size);
        }
        budget_.tick((table_.size() + 1) * FrontierSteps);
    }

    // A wall whose neighbours are done in every frontier changes none of
    // them: so it is with walls before the first open cell, and far from any.
    bool wallAmongDone(SweepCell kind)
    {
        if (kind != SweepCell::Blocked)
            return false;
        if (!liveKnown_) {
            live_.clear();
            for (int p = 0; p < table_.parts(); ++p) {
                const auto layer = table_.entries(p);
                for (std::size_t i = 0; i < layer.size(); ++i) {
                    live_.add(layer.key(i));
                    budget_.tick(FrontierSteps);
                }
            }
            liveKnown_ = true;
        }
        return walk_.amongDone([this](int slot) { return live_.notDone(slot); });
    }

    // Every frontier of the layer on through the visited cell. Layers too
    // small to share stay on this thread.
    void visitAll(const LayerVisit<Frontier> &visit)
    {
        const auto tick = [this] { budget_.tick(StretchSteps); };
        if (table_.size() >= budget_.options().sharedFrom() && shared_.ready()) {
            shared_.expand(visit, routes_, tick);
            return;
        }
        typename Counts::Completed completed;
        ExpandHere(table_, visit, completed, budget_);
        completed.addTo(routes_);
    }

    Total &routes_;
    SearchBudget &budget_;
    CellWalk walk_;
    RegionSlotSets<Frontier> regionSets_;   // of the visit now, in the frontiers' layout
    frontier::NotDoneSlots<Frontier> live_; // slots not done in some frontier of the layer
    bool liveKnown_ = false;
    Table table_;
    Shared shared_; // last: its workers end before the rest goes
};

} // namespace
