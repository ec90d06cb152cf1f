#pragma once

#include "cell_visit.h"
#include "count_arithmetic.h"
#include "future_regions.h"
#include "layer_table.h"
#include "pace.h"
#include "route_count.h"
#include "search_budget.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <gmpxx.h>
#include <vector>

// What the two layer expanders of the exact sweep share: what one visit is
// to every frontier of a layer, and the sum of the routes a layer completes.

// One visit as the expanders apply it to a layer: its rules, and whether a
// frontier new to the next layer can still become a route. The table asks
// that of a new frontier only: one met again has passed already.
template <class Frontier> struct LayerVisit {
    const CellVisit &rules;
    // The regions after the visit with the slots in the frontiers' layout,
    // or none when no frontier is judged by them.
    const FutureRegions *judge = nullptr;
    const RegionSlotSets<Frontier> *regionSets = nullptr;

    bool canFinish(const Frontier &f) const
    {
        return judge == nullptr || !CannotFinish(*judge, *regionSets, f);
    }
};

// The routes completed within a layer by exact counts.
using CompletedRoutes = ExactCounts::Completed;

// Every frontier of the layer on through one visit, on the calling thread:
// small layers, and every layer where no worker threads are.
template <class Frontier, class Counts>
void ExpandHere(LayerTable<Frontier, Counts> &table, const LayerVisit<Frontier> &visit,
                typename Counts::Completed &completed, SearchBudget &budget)
{
    const typename LayerTable<Frontier, Counts>::Tick tick = [&budget] {
        budget.tick(StretchSteps);
    };
    table.beginNext(1);
    table.prepare(0, tick);
    const int limbs = table.limbs();
    const auto canFinish = [&visit](const Frontier &f) { return visit.canFinish(f); };
    completed.reset(table.counts(), limbs);
    typename LayerTable<Frontier, Counts>::Inserter in;
    for (int p = 0; p < table.parts(); ++p) {
        const auto layer = table.entries(p);
        for (std::size_t i = 0; i < layer.size(); ++i) {
            const std::uint64_t *count = layer.count(i);
            VisitFrontier(
                visit.rules, layer.key(i),
                [&](const Frontier &f) { table.add(in, 0, f, f.hash(), count, tick, canFinish); },
                [&] { completed.add(count, limbs); });
            budget.tick(FrontierSteps);
        }
    }
    table.flush(in, tick, canFinish);
}
