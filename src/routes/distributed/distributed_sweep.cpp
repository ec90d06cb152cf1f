#include "distributed_sweep.h"

#include "cell_walk.h"
#include "frontier_choice.h"
#include "frontier_codes.h"
#include "future_regions.h"
#include "layer_expansion.h"
#include "layer_table.h"
#include "pace.h"
#include "rank_group.h"
#include "search_budget.h"
#include "sweep_geometry.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <vector>

// Each process runs the same walk over the cells; only the frontiers are
// divided. A frontier belongs to the process its hash names (the hash's
// top bits, as the table's parts take them), so that every frontier made
// by any process is added up in one place. One layer: each process expands
// its own frontiers, keeps those that are its own at once and adds up the
// others by owner, each key once with the sum of its counts; one all-to-all
// exchange of them; then each takes in what it received. Counts travel in words of one width for
// all: before each layer the processes agree on the widest.

namespace {

template <class Frontier> class RankSweep {
public:
    RankSweep(const SweepGrid &grid, RouteCount &routes, SearchBudget &budget,
              const RankGroup &ranks, SharedSweepStats &stats)
        : routes_(routes), budget_(budget), ranks_(ranks), stats_(stats),
          walk_(grid, budget.memory()), live_(walk_.slots()), table_(budget.memory(), 1)
    {
    }

    void run()
    {
        // The first frontier is the first process's.
        if (ranks_.rank() == 0)
            table_.startWith(Frontier::allDone(walk_.slots()));
        for (; !walk_.done(); walk_.advance()) {
            visitCell();
            if (layerStates_ == 0)
                return; // nothing left anywhere that could still become a route
        }
    }

private:
    using Table = LayerTable<Frontier>;
    static constexpr std::size_t KeyWords = LayerPart<Frontier>::KeyWords;

    void visitCell()
    {
        if (!wallAmongDone()) {
            const CellWalk::Visit visit = walk_.visit();
            if (visit.judge != nullptr)
                regionSets_.prepare(*visit.judge);
            expand(LayerVisit<Frontier>{visit.rules, visit.judge, &regionSets_});
            table_.finishNext(pace_);
            layerStates_ = ranks_.sum(table_.size());
            liveKnown_ = false;
            stats_.widestLayer = std::max<std::size_t>(stats_.widestLayer, layerStates_);
            stats_.totalStates += layerStates_;
        }
        budget_.tick((table_.size() + 1) * FrontierSteps);
    }

    // A wall changes no frontier when every slot it touches is done in
    // every frontier of every process.
    bool wallAmongDone()
    {
        if (walk_.kind() != SweepCell::Blocked)
            return false;
        if (!liveKnown_) {
            live_.clear();
            const auto layer = table_.entries(0);
            for (std::size_t i = 0; i < layer.size(); ++i)
                live_.add(layer.key(i));
            liveKnown_ = true;
        }
        return ranks_.all(walk_.amongDone([this](int slot) { return live_.notDone(slot); }));
    }

    void expand(const LayerVisit<Frontier> &visit)
    {
        const int limbs = static_cast<int>(ranks_.max(static_cast<std::uint64_t>(table_.limbs())));
        table_.widenTo(limbs, pace_);
        table_.beginNext(1);
        table_.prepare(0, pace_);
        std::vector<std::uint64_t> received;
        const int width = expandIntoOwners(visit, limbs, received);
        const std::size_t stride = KeyWords + static_cast<std::size_t>(width);
        if (received.size() % stride != 0)
            throw std::logic_error("frontiers received cut short");
        typename Table::Inserter in;
        if (width > limbs) {
            // Some count made for another process passed its words: this
            // process's part so far goes again into a layer as wide.
            table_.finishNext(pace_);
            table_.widenTo(width, pace_);
            table_.beginNext(1);
            table_.prepare(0, pace_);
            const auto own = table_.entries(0);
            for (std::size_t i = 0; i < own.size(); ++i) {
                const Frontier f = own.key(i);
                table_.add(in, 0, f, f.hash(), own.count(i), pace_);
                budget_.tick(FrontierSteps);
            }
        }
        // The senders admitted these already.
        for (std::size_t at = 0; at < received.size(); at += stride) {
            const Frontier f = LayerPart<Frontier>::KeyAt(received.data() + at);
            table_.add(in, 0, f, f.hash(), received.data() + at + KeyWords, pace_);
            budget_.tick(FrontierSteps);
        }
        // The received counts are read until the last key is in.
        table_.flush(in, pace_);
    }

    // The layer's frontiers on through the visit: those this process owns
    // into its next layer, the others added up by owner and exchanged, the
    // frontiers received for this one in `received`. Returns the words of
    // their counts, which all processes sent alike.
    int expandIntoOwners(const LayerVisit<Frontier> &visit, int limbs,
                         std::vector<std::uint64_t> &received)
    {
        const auto canFinish = [&visit](const Frontier &f) { return visit.canFinish(f); };
        const int ranks = ranks_.size();
        const auto own = static_cast<std::size_t>(ranks_.rank());
        // Like frontiers made for another process go as one: a layer's
        // frontiers come from several of the layer before.
        Table others(budget_.memory(), ranks);
        others.widenTo(limbs, pace_);
        others.beginNext(ranks);
        sentBefore_.resize(static_cast<std::size_t>(ranks));
        for (int p = 0; p < ranks; ++p) {
            // About as many as went there after the cell before: a table
            // grown from nothing would be rebuilt many times over.
            if (static_cast<std::size_t>(p) != own)
                others.prepare(p, pace_, sentBefore_[static_cast<std::size_t>(p)]);
        }
        CompletedRoutes completed;
        completed.reset(limbs);
        typename Table::Inserter mine;
        typename Table::Inserter theirs;
        const auto layer = table_.entries(0);
        for (std::size_t i = 0; i < layer.size(); ++i) {
            const std::uint64_t *count = layer.count(i);
            VisitFrontier(
                visit.rules, layer.key(i),
                [&](const Frontier &f) {
                    const std::uint64_t hash = f.hash();
                    const std::size_t owner =
                        Table::partOf(hash, static_cast<std::uint64_t>(ranks));
                    if (owner == own)
                        table_.add(mine, 0, f, hash, count, pace_, canFinish);
                    else
                        others.add(theirs, static_cast<int>(owner), f, hash, count, pace_,
                                   canFinish);
                },
                [&] { completed.add(count, limbs); });
            budget_.tick(FrontierSteps);
        }
        table_.flush(mine, pace_, canFinish);
        others.flush(theirs, pace_, canFinish);
        completed.addTo(routes_);
        others.finishNext(pace_);
        const int width = static_cast<int>(ranks_.max(static_cast<std::uint64_t>(others.limbs())));
        others.widenTo(width, pace_);
        std::vector<std::vector<std::uint64_t>> out(static_cast<std::size_t>(ranks));
        for (int p = 0; p < ranks; ++p) {
            if (static_cast<std::size_t>(p) == own)
                continue;
            const auto entries = others.entries(p);
            sentBefore_[static_cast<std::size_t>(p)] = entries.size();
            std::vector<std::uint64_t> &words = out[static_cast<std::size_t>(p)];
            words.resize(entries.size() * (KeyWords + static_cast<std::size_t>(width)), 0);
            std::uint64_t *at = words.data();
            for (std::size_t i = 0; i < entries.size(); ++i) {
                const Frontier f = entries.key(i);
                std::memcpy(static_cast<void *>(at), &f, sizeof(Frontier));
                at = std::copy(entries.count(i), entries.count(i) + width, at + KeyWords);
            }
            others.releasePart(p);
            stats_.exchangedWords += words.size();
        }
        others.releaseAll([](auto &table) { table.releaseGradually([] {}); });
        ranks_.exchange(out, received);
        return width;
    }

    RouteCount &routes_;
    SearchBudget &budget_;
    const RankGroup &ranks_;
    SharedSweepStats &stats_;
    const typename Table::Pace pace_ = [this] { budget_.checkIn(); };
    CellWalk walk_;
    RegionSlotSets<Frontier> regionSets_;
    frontier::NotDoneSlots<Frontier> live_; // slots not done in some frontier of this process
    bool liveKnown_ = false;
    std::uint64_t layerStates_ = 1;       // of all processes
    std::vector<std::size_t> sentBefore_; // frontiers sent to each process after the cell before
    Table table_;
};

} // namespace

void SweepRoutesAcrossRanks(const SweepGrid &grid, RouteCount &routes, SearchBudget &budget,
                            const RankGroup &ranks, SharedSweepStats &stats)
{
    // Every process must walk the same cells: a grid made otherwise on one
    // of them would leave the others waiting for good.
    const std::uint64_t shape[] = {
        static_cast<std::uint64_t>(grid.lanes), static_cast<std::uint64_t>(grid.lines),
        static_cast<std::uint64_t>(grid.liveWidth), static_cast<std::uint64_t>(grid.goals)};
    for (const std::uint64_t value : shape) {
        if (ranks.min(value) != ranks.max(value))
            throw std::logic_error("the processes made different grids of the same map");
    }
    if (grid.lanes <= 0 || grid.lines <= 0)
        return;
    WithFrontierFor(grid, [&]<class Frontier>() {
        RankSweep<Frontier>(grid, routes, budget, ranks, stats).run();
    });
}

SweepGrid TurnedAround(const SweepGrid &grid)
{
    SweepGrid turned = grid;
    const std::int32_t lanes = grid.lanes;
    const std::int32_t lines = grid.lines;
    turned.readLine = [read = grid.readLine, lanes, lines](std::int32_t line, SweepCell *cells) {
        read(lines - 1 - line, cells);
        std::reverse(cells, cells + lanes);
    };
    // The bound of live cells is one of each line towards the next: turned
    // around, the next line is the one before.
    if (lanes > 0 && lines > 1) {
        constexpr auto Pad = static_cast<std::size_t>(LineReach);
        std::vector<SweepCell> here(static_cast<std::size_t>(lanes) + 2 * Pad, SweepCell::Blocked);
        std::vector<SweepCell> next = here;
        std::int32_t widest = 0;
        turned.readLine(0, next.data() + Pad);
        for (std::int32_t line = 0; line + 1 < lines; ++line) {
            here.swap(next);
            turned.readLine(line + 1, next.data() + Pad);
            std::int32_t live = 0;
            for (std::size_t i = Pad; i < static_cast<std::size_t>(lanes) + Pad; ++i) {
                bool carries = false;
                for (const LaneStep &step : NextLineSteps)
                    carries = carries ||
                              next[i + static_cast<std::size_t>(step.dlane)] != SweepCell::Blocked;
                live += here[i] != SweepCell::Blocked && carries;
            }
            widest = std::max(widest, live);
        }
        turned.liveWidth = std::max(grid.liveWidth == grid.lanes ? lanes : 0, widest);
    }
    return turned;
}
