// The two ways a sweep expands a layer, side by side on the same visits:
// the calling thread alone, and the worker crew in rounds and parts.
#include "cell_walk.h"
#include "frontier_choice.h"
#include "layer_expansion.h"
#include "layer_table.h"
#include "search_budget.h"
#include "shared_expander.h"
#include "support/open_sweep_grid.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// A layer's frontiers, each as its bytes followed by its count's words, in
// order.
template <class Frontier> std::vector<std::string> Contents(const LayerTable<Frontier> &table)
{
    std::vector<std::string> contents;
    const std::size_t countBytes = sizeof(std::uint64_t) * static_cast<std::size_t>(table.limbs());
    for (int p = 0; p < table.parts(); ++p) {
        const auto entries = table.entries(p);
        for (std::size_t i = 0; i < entries.size(); ++i) {
            const Frontier key = entries.key(i);
            std::string &entry = contents.emplace_back(sizeof key + countBytes, '\0');
            std::memcpy(entry.data(), static_cast<const void *>(&key), sizeof key);
            std::memcpy(entry.data() + sizeof key, entries.count(i), countBytes);
        }
    }
    std::sort(contents.begin(), contents.end());
    return contents;
}

// Every layer of a sweep that the crew makes, in rounds of stretches split
// among its workers and parts by hash, holds the frontiers and counts that
// the calling thread alone makes of the layer before, and completes the same
// routes: a frontier lost or taken twice at a stretch's, a round's or a
// part's edge shows at the layer it happens in. Layers of open 8 x 8 reach
// 50 thousand frontiers, more than two workers take in one round.
TEST(LayerExpansion, TheCrewMakesEachLayerAsTheCallingThreadDoes)
{
    const SweepGrid grid = OpenSweepGrid(8, 8);
    WithFrontierFor(grid, [&]<class Frontier>() {
        SearchBudget budget(static_cast<std::size_t>(-1));
        MemoryMeter &meter = budget.memory();
        constexpr int Workers = 2;
        {
            CellWalk walk(grid, meter);
            LayerTable<Frontier> alone(meter, 1);
            LayerTable<Frontier> shared(meter, SharedExpander<Frontier>::PartsFor(Workers));
            SharedExpander<Frontier> crew(shared, meter, Workers);
            ASSERT_TRUE(crew.ready());
            alone.startWith(Frontier::allDone(walk.slots()));
            shared.startWith(Frontier::allDone(walk.slots()));
            RegionSlotSets<Frontier> regionSets;
            RouteCount routesAlone;
            RouteCount routesShared;
            std::size_t widest = 0;
            for (int cell = 0; !walk.done(); walk.advance(), ++cell) {
                const CellWalk::Visit visit = walk.visit();
                if (visit.judge != nullptr)
                    regionSets.prepare(*visit.judge);
                const LayerVisit<Frontier> layer{visit.rules, visit.judge, &regionSets};
                CompletedRoutes completed;
                ExpandHere(alone, layer, completed, budget);
                completed.addTo(routesAlone);
                crew.expand(layer, routesShared, [] {});
                widest = std::max(widest, alone.finishNext([] {}));
                shared.finishNext([] {});
                ASSERT_EQ(alone.limbs(), shared.limbs()) << "cell " << cell;
                ASSERT_TRUE(Contents(alone) == Contents(shared)) << "cell " << cell;
                ASSERT_EQ(routesAlone, routesShared) << "cell " << cell;
            }
            EXPECT_EQ(routesShared.get_str(), "50819542770311581606906543");
            EXPECT_GT(widest, std::size_t{40000});
            crew.stop();
            const auto release = [](auto &table) { table.releaseGradually([] {}); };
            alone.releaseAll(release);
            shared.releaseAll(release);
            crew.releaseAll(release);
        }
        EXPECT_EQ(meter.used(), 0u) << "every table charged is given back";
    });
}

} // namespace
