#pragma once

#include "count_arithmetic.h"
#include "route_number.h"
#include "sweep_grid.h"

#include <cstddef>
#include <cstdint>
#include <functional>

class RankGroup;
class SearchBudget;
class SpillFolder;

// How a process works its share of each layer: with `threads` threads on
// the layers of the budget's shared size or more, in rounds of
// `roundStates` states of the layer (0: 64 stretches of 1,024 a thread, or
// fewer where their lists would take more than a sixteenth of the memory
// budget), so that what they made and have not yet added up stays within a
// round's.
// With a folder, a layer read that leaves the next too little of the
// memory budget is read from files there, and the next layer has the room.
// `layerDone`, where given, hears after each layer of every process the
// share of the sweep's cells visited and the layer's states, all
// processes' together: what a count of hours shows its user.
struct RankWork {
    using LayerDone = std::function<void(double share, std::uint64_t states)>;
    int threads = 1;
    std::size_t roundStates = 0;
    SpillFolder *spill = nullptr;
    LayerDone layerDone;
};

// The states of a sweep made by all processes together.
struct SharedSweepStats {
    std::size_t widestLayer = 0; // the most states of one layer, all processes' together
    std::size_t totalStates = 0;
    std::size_t exchangedWords = 0; // words this process sent to the others
    int mostGroups = 1;             // the most groups a layer was built in, one after another
};

// The frontier sweep of SweepRoutes run by every process of `ranks` at once
// over the same grid: each process keeps the frontiers whose hash falls to
// it, expands them through each visit, and the frontiers made for others
// go to them in one exchange a layer. Adds to `routes` the routes this
// process completed: their sum over the processes is the grid's count.
// Collective: every process calls it with the same grid.
void SweepRoutesAcrossRanks(const SweepGrid &grid, RouteCount &routes, SearchBudget &budget,
                            const RankGroup &ranks, const RankWork &work, SharedSweepStats &stats);
// The same sweep with counts modulo the primes of `routes.counts()`: adds
// to `routes` this process's residues (and upper bound, where kept).
void SweepRoutesAcrossRanks(const SweepGrid &grid, ModularCounts::Total &routes,
                            SearchBudget &budget, const RankGroup &ranks, const RankWork &work,
                            SharedSweepStats &stats);

// The same grid taken the other way round, its last line first and each
// line from its far end: a sweep of it meets the cells in the opposite
// order, from the corner the first grid ends in, and counts the same routes.
SweepGrid TurnedAround(const SweepGrid &grid);
