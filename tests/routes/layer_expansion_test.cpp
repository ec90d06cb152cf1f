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

// The peak bytes the crew's side took while it made every layer of open
// 8 x 8 with `workers`, its tables and lists charged to a meter of `limit`
// bytes: each layer, made in rounds of stretches split among the workers
// and parts by hash, must hold the frontiers and counts that the calling
// thread alone makes of the layer before, and complete the same routes. A
// frontier lost or taken twice at a stretch's, a round's or a part's edge
// shows at the layer it happens in, and so does a count read from a part
// already given back.
template <class Frontier>
std::size_t CompareEveryLayer(const SweepGrid &grid, int workers, std::size_t limit)
{
    SearchBudget budget(static_cast<std::size_t>(-1));
    MemoryMeter meter(limit);
    {
        CellWalk walk(grid, budget.memory());
        LayerTable<Frontier> alone(budget.memory(), 1);
        LayerTable<Frontier> shared(meter, SharedExpander<Frontier>::PartsFor(workers));
        SharedExpander<Frontier> crew(shared, meter, workers);
        EXPECT_TRUE(crew.ready());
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
            EXPECT_EQ(alone.limbs(), shared.limbs()) << "cell " << cell;
            EXPECT_TRUE(Contents(alone) == Contents(shared)) << "cell " << cell;
            EXPECT_EQ(routesAlone, routesShared) << "cell " << cell;
            if (testing::Test::HasFailure())
                break;
        }
        EXPECT_EQ(routesShared.get_str(), "50819542770311581606906543");
        EXPECT_GT(widest, std::size_t{40000});
        crew.stop();
        const auto release = [](auto &table) { table.releaseGradually([] {}); };
        alone.releaseAll(release);
        shared.releaseAll(release);
        crew.releaseAll(release);
    }
    EXPECT_EQ(budget.memory().used(), 0u) << "every table charged is given back";
    EXPECT_EQ(meter.used(), 0u) << "every table and list charged is given back";
    return meter.peak();
}

// Layers of open 8 x 8 reach 50 thousand frontiers: one worker takes them in
// several rounds, two and three in two, seven in one, a round of which some
// parts get nothing. With little memory to spare, each part of the layer
// read goes back once the rounds are through with it: the layers must come
// out the same, and one worker's peak, whose layers take several rounds,
// lower.
TEST(LayerExpansion, TheCrewMakesEachLayerAsTheCallingThreadDoes)
{
    const SweepGrid grid = OpenSweepGrid(8, 8);
    // With little memory to spare, the layers again, and for one worker a
    // lower peak too: with several, the peak hangs on how far expansions
    // run ahead of the take-ins, which the scheduler decides (3 workers on a
    // busy machine peaked 0.2 % above their roomy run now and then).
    enum class Tight { No, SameLayers, LowerPeak };
    const struct {
        int workers;
        Tight tight;
    } cases[] = {{1, Tight::LowerPeak}, {2, Tight::No}, {3, Tight::SameLayers}, {7, Tight::No}};
    WithFrontierFor(grid, [&]<class Frontier>() {
        for (const auto &c : cases) {
            SCOPED_TRACE(testing::Message() << c.workers << " workers");
            const std::size_t roomy =
                CompareEveryLayer<Frontier>(grid, c.workers, static_cast<std::size_t>(-1));
            if (c.tight == Tight::No)
                continue;
            SCOPED_TRACE("little memory to spare");
            const std::size_t tight = CompareEveryLayer<Frontier>(grid, c.workers, roomy * 3 / 2);
            if (c.tight == Tight::LowerPeak) {
                EXPECT_LT(tight, roomy) << "parts read are given back as the layer goes";
            }
        }
    });
}

} // namespace
