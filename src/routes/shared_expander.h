#pragma once

#include "cache_line.h"
#include "frontier_codes.h"
#include "layer_expansion.h"
#include "layer_table.h"
#include "memory_meter.h"
#include "metered_vector.h"
#include "pace.h"
#include "worker_crew.h"

#include <algorithm>
#include <atomic>
#include <barrier>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <vector>

// What the workers of a SharedExpander share while one layer runs: the
// visit, the stretches of the layer, the rounds and phases, the stop and the
// first failure. The plain members change only before the layer or at a
// phase's end, when no worker runs.
template <class Frontier> struct SharedLayer {
    // A stretch of a part of the layer, handed out whole.
    struct Chunk {
        int part;
        std::size_t begin;
        std::size_t end;
    };
    enum class Phase { Prepare, Expand, Drain };

    explicit SharedLayer(const LayerVisit<Frontier> &visited) : visit(visited) {}

    bool halting() const { return stop.load(std::memory_order_relaxed); }

    // Run by the last worker to reach a phase's end, before any goes on.
    void endPhase()
    {
        halt = halting();
        if (phase == Phase::Expand) {
            phase = Phase::Drain;
            partCursor.store(0);
            return;
        }
        if (phase == Phase::Drain) {
            roundBegin = std::min(chunkCursor.load(), roundEnd); // as far as was taken
            // The parts before the next stretch's are through: nothing made
            // from them waits any longer.
            releaseEnd = freeAsConsumed && roundBegin < chunks.size() ? chunks[roundBegin].part : 0;
        }
        phase = Phase::Expand;
        roundEnd = std::min(chunks.size(), roundBegin + roundChunks);
        chunkCursor.store(roundBegin);
        allDone = roundBegin >= chunks.size();
    }

    const LayerVisit<Frontier> &visit;
    std::vector<Chunk> chunks;
    std::size_t roundChunks = 0;
    Phase phase = Phase::Prepare;
    std::size_t roundBegin = 0;
    std::size_t roundEnd = 0;
    bool halt = false;
    bool allDone = false;
    bool freeAsConsumed = false;
    int releaseEnd = 0;
    std::atomic<std::size_t> chunkCursor{0};
    std::atomic<int> partCursor{0};
    std::atomic<bool> stop{false};
    std::atomic<int> releaseCursor{0};
    std::mutex errorMutex;
    std::exception_ptr error;
};

// Every frontier of a large layer on through one visit, shared among the
// threads of a worker crew, started with the first layer worth sharing and
// kept until the sweep ends. The layer goes in rounds, all workers through
// each phase before the next: each expands stretches of the layer into one
// list per part of the next layer, then each part's owner takes every
// worker's list for it into its table. No two workers write the same memory
// within a phase, and a round's lists stay short. The calling thread only
// waits and takes its turns.
template <class Frontier, class Counts = ExactCounts> class SharedExpander {
public:
    using Table = LayerTable<Frontier, Counts>;
    using Tick = typename Table::Tick;

    // Enough parts per worker that a slow one (another program on its core)
    // holds up the others little.
    static constexpr int PartsPerWorker = 4;

    SharedExpander(Table &table, MemoryMeter &meter, int workers)
        : table_(table), meter_(meter), workers_(workers)
    {
    }
    ~SharedExpander() { stop(); }
    SharedExpander(const SharedExpander &) = delete;
    SharedExpander &operator=(const SharedExpander &) = delete;

    // The workers' threads ended, as the sweep ends.
    void stop() { crew_.reset(); }

    // The parts of a shared layer.
    static int PartsFor(int workers) { return std::max(1, workers * PartsPerWorker); }
    int parts() const { return PartsFor(workers_); }

    // Whether the workers run: they start with the first layer worth
    // sharing, and a machine that cannot start them counts on the calling
    // thread alone.
    bool ready()
    {
        if (crew_)
            return true;
        if (crewFailed_ || workers_ <= 0)
            return false;
        while (static_cast<int>(hands_.size()) < workers_)
            hands_.emplace_back(meter_, parts());
        barrier_.emplace(workers_, PhaseEnd{this});
        try {
            crew_ = std::make_unique<WorkerCrew>(workers_, [this](int w) { work(w); });
        } catch (const std::system_error &) {
            crewFailed_ = true;
            barrier_.reset();
            return false;
        }
        return true;
    }

    // The layer on through `visit` by the workers, once ready(); the routes
    // it completes added to `routes`. `tick` lets the caller in while the
    // workers run; what it throws stops them and passes on.
    template <class CallerTick>
    void expand(const LayerVisit<Frontier> &visit, typename Counts::Total &routes, CallerTick tick)
    {
        Layer layer(visit);
        table_.beginNext(parts());
        for (int p = 0; p < table_.parts(); ++p) {
            const std::size_t size = table_.partSize(p);
            for (std::size_t begin = 0; begin < size; begin += ChunkStates)
                layer.chunks.push_back(
                    typename Layer::Chunk{p, begin, std::min(size, begin + ChunkStates)});
        }
        layer.roundChunks = static_cast<std::size_t>(workers_) * ChunksPerRound;
        // Freed parts are mapped and faulted in again for the next layer,
        // which costs small layers a third of their time: only for large
        // layers, or when memory is short.
        layer.freeAsConsumed = meter_.used() > std::min(meter_.limit() / 2, FreeAsConsumedFrom);
        layer_ = &layer;
        const struct Done {
            SharedExpander &expander;
            ~Done() { expander.layer_ = nullptr; }
        } done{*this};
        crew_->start();
        try {
            crew_->wait(tick);
        } catch (...) {
            layer.stop.store(true);
            crew_->wait([&] {
                try {
                    tick();
                } catch (...) {
                }
            });
            throw;
        }
        if (layer.error)
            std::rethrow_exception(layer.error);
        for (const Hand &hand : hands_)
            hand.completed.addTo(routes);
    }

    // Every worker's lists given back through `release`.
    template <class Release> void releaseAll(Release release)
    {
        for (Hand &hand : hands_) {
            for (const std::unique_ptr<MadeList> &made : hand.made)
                release(*made);
        }
    }

private:
    // Raised inside a worker when the layer is being stopped: it unwinds
    // the worker's share of the layer.
    struct Stopped {};

    // A frontier a worker made, waiting for its part's owner; its count is
    // that of the frontier it came from, which stays in place all layer.
    // Its hash is made again there: kept here, it saved under 1 % of the
    // instructions, and the lists of 15 workers took 40 MB more.
    struct Made {
        Frontier key;
        const std::uint64_t *count;
    };
    // Each worker writes the headers of its own lists on every frontier.
    struct alignas(CacheLine) MadeList : MeteredVector<Made> {
        using MeteredVector<Made>::MeteredVector;
    };
    // One worker's share of a layer.
    struct alignas(CacheLine) Hand {
        Hand(MemoryMeter &meter, int parts)
        {
            for (int p = 0; p < parts; ++p)
                made.push_back(std::make_unique<MadeList>(meter));
        }
        typename Counts::Completed completed;
        // By part. A list is looked up for every frontier made: a deque's
        // index took 5 % of the shared path's instructions.
        std::vector<std::unique_ptr<MadeList>> made;
    };
    using Layer = SharedLayer<Frontier>;
    struct PhaseEnd {
        SharedExpander *expander;
        void operator()() noexcept { expander->layer_->endPhase(); }
    };

    // One worker's part in a layer. It reaches every phase's end, stopped or
    // not, so that no other worker waits for it in vain.
    void work(int w)
    {
        Layer &layer = *layer_;
        Hand &hand = hands_[static_cast<std::size_t>(w)];
        const Tick tick = [&layer] {
            if (layer.halting())
                throw Stopped();
        };
        guarded(layer, [&] {
            hand.completed.reset(table_.counts(), table_.limbs());
            for (const std::unique_ptr<MadeList> &made : hand.made)
                made->clear();
            for (int p; (p = layer.partCursor.fetch_add(1)) < table_.nextParts();)
                table_.prepare(p, tick);
        });
        barrier_->arrive_and_wait();
        while (!layer.halt && !layer.allDone) {
            guarded(layer, [&] { expandRound(layer, hand); });
            barrier_->arrive_and_wait();
            if (layer.halt)
                break;
            guarded(layer, [&] { drain(layer, tick); });
            barrier_->arrive_and_wait();
        }
    }

    // Runs a worker's share of a phase; a failure stops every worker, and
    // the first is the one the caller sees.
    template <class Share> static void guarded(Layer &layer, Share share)
    {
        try {
            share();
        } catch (const Stopped &) {
        } catch (...) {
            {
                const std::lock_guard lock(layer.errorMutex);
                if (!layer.error)
                    layer.error = std::current_exception();
            }
            layer.stop.store(true);
        }
    }

    // A worker takes stretches until the round's are gone or its lists are
    // full: a worker that runs ahead takes more than its share, but not so
    // much that its lists stay large.
    void expandRound(Layer &layer, Hand &hand)
    {
        // The layer's parts that are through may give their memory back
        // while the next layer grows: the two together stay well below two
        // layers.
        for (int p = layer.releaseCursor.load(); p < layer.releaseEnd;) {
            if (layer.releaseCursor.compare_exchange_weak(p, p + 1)) {
                table_.releasePart(p);
                p = layer.releaseCursor.load();
            }
        }
        const auto parts = static_cast<std::uint64_t>(table_.nextParts());
        const int limbs = table_.limbs();
        std::size_t made = 0;
        while (made < MadePerRound && !layer.halting()) {
            const std::size_t c = layer.chunkCursor.fetch_add(1);
            if (c >= layer.roundEnd)
                return;
            const auto &chunk = layer.chunks[c];
            const auto entries = table_.entries(chunk.part);
            for (std::size_t i = chunk.begin; i < chunk.end; ++i) {
                const std::uint64_t *count = entries.count(i);
                VisitFrontier(
                    layer.visit.rules, entries.key(i),
                    [&](const Frontier &f) {
                        hand.made[Table::partOf(f.hash(), parts)]->push_back(Made{f, count});
                        ++made;
                    },
                    [&] { hand.completed.add(count, limbs); });
            }
        }
    }

    void drain(Layer &layer, const Tick &tick)
    {
        const LayerVisit<Frontier> &visit = layer.visit;
        const auto canFinish = [&visit](const Frontier &f) { return visit.canFinish(f); };
        for (int p; (p = layer.partCursor.fetch_add(1)) < table_.nextParts();) {
            typename Table::Inserter in;
            std::size_t seen = 0;
            for (Hand &hand : hands_) {
                MeteredVector<Made> &made = *hand.made[static_cast<std::size_t>(p)];
                for (std::size_t i = 0; i < made.size(); ++i) {
                    table_.add(in, p, made[i].key, made[i].key.hash(), made[i].count, tick,
                               canFinish);
                    if (TurnDue(++seen))
                        tick();
                }
                made.clear();
            }
            table_.flush(in, tick, canFinish);
        }
    }

    static constexpr std::size_t FreeAsConsumedFrom = std::size_t{256} << 20;
    // A worker checks for a stop between chunks.
    static constexpr std::size_t ChunkStates = 1024;
    static constexpr std::size_t ChunksPerRound = 16;
    static constexpr std::size_t MadePerRound = 2 * ChunksPerRound * ChunkStates * 2;

    Table &table_;
    MemoryMeter &meter_;
    const int workers_;
    std::deque<Hand> hands_;
    Layer *layer_ = nullptr; // the layer the workers expand, while one runs
    bool crewFailed_ = false;
    std::optional<std::barrier<PhaseEnd>> barrier_;
    std::unique_ptr<WorkerCrew> crew_; // last: its threads end before the rest goes
};
