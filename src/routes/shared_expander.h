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
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <system_error>
#include <vector>

// The tasks of one shared layer in the order the workers take them. A
// layer's stretches go in rounds; a round's stretches are expanded each
// into its own batch of frontiers sorted by part of the next layer, and then
// each part takes in the round's batches for it, the rounds in order. The
// tasks come as: every part of the next layer prepared; the first round
// expanded; then in each stage the next round expanded, and the parts of
// the round before taken in. A part's turn in that order takes in what is
// ready for it and is passed over otherwise: what is left goes to whoever
// would wait next.
class SharedTasks {
public:
    enum class Kind { Prepare, Expand, Take };
    struct Task {
        Kind kind;
        int round; // the round expanded or taken in
        int index; // the part prepared or taken in, the stretch of the round expanded
    };

    SharedTasks(std::size_t chunks, std::size_t chunksPerRound, int parts)
        : chunks_(chunks), perRound_(chunksPerRound), parts_(parts),
          rounds_(static_cast<int>((chunks + chunksPerRound - 1) / chunksPerRound))
    {
        // Stage s expands round s (if any) and takes in round s - 1 (if any).
        std::size_t at = static_cast<std::size_t>(parts);
        stageBegin_.push_back(at);
        for (int s = 0; s <= rounds_; ++s) {
            if (s < rounds_)
                at += chunksIn(s);
            if (s > 0)
                at += static_cast<std::size_t>(parts);
            stageBegin_.push_back(at);
        }
    }

    int rounds() const { return rounds_; }
    int parts() const { return parts_; }
    std::size_t size() const { return stageBegin_.back(); }
    std::size_t chunksIn(int round) const
    {
        const std::size_t begin = firstChunk(round);
        return std::min(chunks_, begin + perRound_) - begin;
    }
    std::size_t firstChunk(int round) const { return static_cast<std::size_t>(round) * perRound_; }

    // The `t`-th task, t < size().
    Task at(std::size_t t) const
    {
        if (t < stageBegin_[0])
            return {Kind::Prepare, 0, static_cast<int>(t)};
        const auto stage = static_cast<int>(
            std::upper_bound(stageBegin_.begin(), stageBegin_.end(), t) - stageBegin_.begin() - 1);
        std::size_t offset = t - stageBegin_[static_cast<std::size_t>(stage)];
        if (stage < rounds_) {
            if (offset < chunksIn(stage))
                return {Kind::Expand, stage, static_cast<int>(offset)};
            offset -= chunksIn(stage);
        }
        return {Kind::Take, stage - 1, static_cast<int>(offset)};
    }

private:
    std::size_t chunks_;
    std::size_t perRound_;
    int parts_;
    int rounds_;
    std::vector<std::size_t> stageBegin_; // the prepared parts first, then each stage's tasks
};

// What the workers of a SharedExpander share while one layer runs: the
// visit, the stretches and tasks of the layer, how far each has come, the
// stop and the first failure. The plain members are set before the layer.
// Nothing waits for all the workers: a worker that would wait takes in what
// a part has ready instead, and one that falls behind (another program on
// its core) holds up only what needs its own task.
template <class Frontier> struct SharedLayer {
    // A stretch of a part of the layer, expanded whole.
    struct Chunk {
        int part;
        std::size_t begin;
        std::size_t end;
    };

    SharedLayer(const LayerVisit<Frontier> &visited, std::vector<Chunk> stretches,
                std::size_t chunksPerRound, int parts)
        : visit(visited), chunks(std::move(stretches)), tasks(chunks.size(), chunksPerRound, parts),
          expanded(static_cast<std::size_t>(tasks.rounds())),
          takenIn(static_cast<std::size_t>(tasks.rounds())),
          nextParts(static_cast<std::size_t>(parts))
    {
    }

    bool halting() const { return stop.load(std::memory_order_relaxed); }
    // Every worker leaves its task, waiting or not.
    void halt()
    {
        stop.store(true);
        progressed();
    }
    // Something a worker may wait for came: a round expanded whole, a
    // round taken in by every part, a part prepared, a stop. The workers
    // waiting look again; nothing else wakes them.
    void progressed()
    {
        progress.fetch_add(1, std::memory_order_release);
        progress.notify_all();
    }
    // Until `ready` holds, with `help` taken meanwhile as long as it finds
    // something to do; false when the layer is stopped first.
    template <class Ready, class Help> bool await(Ready ready, Help help)
    {
        for (;;) {
            if (ready())
                return true;
            const std::uint32_t seen = progress.load(std::memory_order_acquire);
            if (halting())
                return false;
            if (help())
                continue;
            if (ready())
                return true;
            progress.wait(seen, std::memory_order_acquire);
        }
    }
    // The rounds expanded whole one after another from the first, once a
    // stretch of `round` is through.
    void expandedOne(int round)
    {
        const auto r = static_cast<std::size_t>(round);
        if (expanded[r].fetch_add(1, std::memory_order_acq_rel) + 1 < tasks.chunksIn(round))
            return;
        for (int whole = roundsExpanded.load();
             whole < tasks.rounds() && expanded[static_cast<std::size_t>(whole)].load(
                                           std::memory_order_acquire) == tasks.chunksIn(whole);) {
            if (roundsExpanded.compare_exchange_weak(whole, whole + 1))
                ++whole;
        }
        progressed();
    }
    bool allTakenIn() const
    {
        return tasks.rounds() == 0 ||
               takenIn.back().load(std::memory_order_acquire) == tasks.parts();
    }

    const LayerVisit<Frontier> &visit;
    const std::vector<Chunk> chunks;
    const SharedTasks tasks;
    bool freeAsConsumed = false;
    // Counts of what is through; each apart from the others, as every
    // worker looks at them.
    alignas(CacheLine) std::atomic<std::size_t> nextTask{0};
    alignas(CacheLine) std::atomic<std::uint32_t> progress{0};
    alignas(CacheLine) std::atomic<int> releaseCursor{0};
    alignas(CacheLine) std::atomic<int> roundsExpanded{0}; // whole, from the first
    std::vector<std::atomic<std::size_t>> expanded;        // stretches, by round
    std::vector<std::atomic<int>> takenIn;                 // parts, by round
    // Each part of the next layer: prepared, the rounds taken in, and
    // whether a worker is taking one in.
    struct alignas(CacheLine) PartProgress {
        std::atomic<bool> prepared{false};
        std::atomic<int> rounds{0};
        std::atomic<bool> busy{false};
    };
    std::vector<PartProgress> nextParts;
    std::atomic<bool> stop{false};
    FirstFailure failure;
};

// Every frontier of a large layer on through one visit, shared among the
// threads of a worker crew, started with the first layer worth sharing and
// kept until the sweep ends. The layer goes in rounds of stretches; each
// stretch is expanded into a batch of frontiers by part of the next layer,
// and each part then takes every batch of the round for it into its table
// (SharedTasks tells the order and what waits for what). No two workers
// write the same memory at once: a batch is written by the worker that
// expands its stretch, a part by the one taking it in, and a few rounds'
// batches are kept, so that a round is expanded while the ones before are
// taken in. The calling thread only waits and takes its turns.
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
        for (auto &round : batches_) {
            while (round.size() < chunksPerRound())
                round.emplace_back(std::make_unique<Batch>(meter_));
        }
        try {
            crew_ = std::make_unique<WorkerCrew>(workers_, [this](int w) { work(w); });
        } catch (const std::system_error &) {
            crewFailed_ = true;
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
        table_.beginNext(parts());
        std::vector<typename Layer::Chunk> chunks;
        for (int p = 0; p < table_.parts(); ++p) {
            const std::size_t size = table_.partSize(p);
            for (std::size_t begin = 0; begin < size; begin += ChunkStates)
                chunks.push_back(
                    typename Layer::Chunk{p, begin, std::min(size, begin + ChunkStates)});
        }
        Layer layer(visit, std::move(chunks), chunksPerRound(), table_.nextParts());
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
            layer.halt();
            crew_->wait([&] {
                try {
                    tick();
                } catch (...) {
                }
            });
            throw;
        }
        layer.failure.rethrowIfAny();
        for (const Hand &hand : hands_)
            hand.completed.addTo(routes);
    }

    // Every worker's lists and batches given back through `release`.
    template <class Release> void releaseAll(Release release)
    {
        for (Hand &hand : hands_) {
            for (const std::unique_ptr<MadeList> &made : hand.made)
                release(*made);
        }
        for (auto &round : batches_) {
            for (const std::unique_ptr<Batch> &batch : round) {
                release(batch->made);
                release(batch->partEnds);
            }
        }
    }

private:
    // Raised inside a worker when the layer is being stopped: it unwinds
    // the worker's task.
    struct Stopped {};

    // A frontier a worker made, waiting for its part's turn; its count is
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
        // What the stretch being expanded makes, by part, until it goes into
        // the stretch's batch. A list is looked up for every frontier made:
        // a deque's index took 5 % of the shared path's instructions.
        std::vector<std::unique_ptr<MadeList>> made;
    };
    // What one stretch made, by part: part p's frontiers are those from
    // partEnds[p - 1] (0 for the first) to partEnds[p].
    struct alignas(CacheLine) Batch {
        explicit Batch(MemoryMeter &meter) : made(meter), partEnds(meter) {}
        MeteredVector<Made> made;
        MeteredVector<std::size_t> partEnds;
    };
    using Layer = SharedLayer<Frontier>;
    using Task = SharedTasks::Task;

    std::size_t chunksPerRound() const
    {
        return static_cast<std::size_t>(workers_) * ChunksPerWorker;
    }

    // One worker's part in a layer: the next task in order until none is
    // left, then what the parts have still to take in, until the layer is
    // through or stops.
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
                made->clear(); // what a stop left
        });
        // Each worker looks at the parts from its own on, so that helpers
        // meet seldom.
        const int firstPart = w * layer.tasks.parts() / workers_;
        const auto help = [&](int throughRound) {
            return helpTakeIn(layer, firstPart, throughRound, tick);
        };
        while (!layer.halting()) {
            const std::size_t t = layer.nextTask.fetch_add(1);
            if (t >= layer.tasks.size())
                break;
            const Task task = layer.tasks.at(t);
            guarded(layer, [&] {
                if (task.kind == SharedTasks::Kind::Prepare)
                    prepare(layer, task, tick);
                else if (task.kind == SharedTasks::Kind::Expand)
                    expandChunk(layer, task, hand, help);
                else
                    takeIn(layer, task.index, task.round, tick);
            });
        }
        guarded(layer, [&] {
            layer.await([&] { return layer.allTakenIn(); },
                        [&] { return help(layer.tasks.rounds()); });
        });
    }

    // Runs a worker's task; a failure stops every worker, and the first is
    // the one the caller sees.
    template <class Share> static void guarded(Layer &layer, Share share)
    {
        try {
            share();
        } catch (const Stopped &) {
        } catch (...) {
            layer.failure.keep(std::current_exception());
            layer.halt();
        }
    }

    std::vector<std::unique_ptr<Batch>> &batchesOf(int round)
    {
        return batches_[static_cast<std::size_t>(round) % RoundsKept];
    }

    void prepare(Layer &layer, const Task &task, const Tick &tick)
    {
        table_.prepare(task.index, tick);
        layer.nextParts[static_cast<std::size_t>(task.index)].prepared.store(true);
        layer.progressed();
    }

    // A stretch expanded into its batch, once the round that held the batch
    // before is taken in; `help` takes in a part's rounds through the one
    // given meanwhile.
    template <class Help>
    void expandChunk(Layer &layer, const Task &task, Hand &hand, const Help &help)
    {
        const int parts = layer.tasks.parts();
        if (task.round >= static_cast<int>(RoundsKept)) {
            const int before = task.round - static_cast<int>(RoundsKept);
            const std::atomic<int> &in = layer.takenIn[static_cast<std::size_t>(before)];
            if (!layer.await([&] { return in.load(std::memory_order_acquire) == parts; },
                             [&] { return help(before); }))
                return;
        }
        const auto &chunk =
            layer.chunks[layer.tasks.firstChunk(task.round) + static_cast<std::size_t>(task.index)];
        const auto entries = table_.entries(chunk.part);
        const int limbs = table_.limbs();
        const auto partCount = static_cast<std::uint64_t>(parts);
        for (std::size_t i = chunk.begin; i < chunk.end; ++i) {
            const std::uint64_t *count = entries.count(i);
            VisitFrontier(
                layer.visit.rules, entries.key(i),
                [&](const Frontier &f) {
                    hand.made[Table::partOf(f.hash(), partCount)]->push_back(Made{f, count});
                },
                [&] { hand.completed.add(count, limbs); });
        }
        // Sorted by part into the batch: the part taking it in reads its
        // frontiers in one run.
        Batch &batch = *batchesOf(task.round)[static_cast<std::size_t>(task.index)];
        batch.made.clear();
        batch.partEnds.clear();
        std::size_t total = 0;
        for (const std::unique_ptr<MadeList> &made : hand.made)
            total += made->size();
        batch.made.reserve(total); // no more than the largest stretch so far
        batch.partEnds.reserve(static_cast<std::size_t>(parts));
        for (int p = 0; p < parts; ++p) {
            MadeList &made = *hand.made[static_cast<std::size_t>(p)];
            batch.made.append(made.data(), made.size());
            batch.partEnds.push_back(batch.made.size());
            made.clear();
        }
        layer.expandedOne(task.round);
    }

    // Some part's rounds through `throughRound` taken in where they are
    // ready and no other worker is at that part; whether any was.
    bool helpTakeIn(Layer &layer, int firstPart, int throughRound, const Tick &tick)
    {
        const int parts = layer.tasks.parts();
        for (int i = 0; i < parts; ++i) {
            const int p = (firstPart + i) % parts;
            if (takeIn(layer, p, throughRound, tick))
                return true;
        }
        return false;
    }

    // Part `p` takes in its rounds through `throughRound` that are expanded
    // whole, in order, unless another worker is at it; whether it took in
    // any. One that comes while another worker is at the part, or before
    // its round is expanded, is left to the next that would wait.
    bool takeIn(Layer &layer, int p, int throughRound, const Tick &tick)
    {
        auto &part = layer.nextParts[static_cast<std::size_t>(p)];
        // In one order with the rounds expanded and the parts prepared: a
        // round expanded while the part was busy is seen either by the
        // worker leaving the part or by the one that finds it free.
        const auto due = [&] {
            const int round = part.rounds.load(std::memory_order_acquire);
            return round <= throughRound && round < layer.roundsExpanded.load() &&
                   part.prepared.load();
        };
        bool any = false;
        while (due() && !part.busy.exchange(true)) {
            while (due()) {
                const int round = part.rounds.load(std::memory_order_relaxed);
                takeInRound(layer, p, round, tick);
                part.rounds.store(round + 1, std::memory_order_release);
                any = true;
                if (layer.takenIn[static_cast<std::size_t>(round)].fetch_add(
                        1, std::memory_order_acq_rel) +
                        1 ==
                    layer.tasks.parts()) {
                    releaseConsumed(layer, round);
                    layer.progressed();
                }
            }
            part.busy.store(false);
        }
        // Rounds past `throughRound` left ready here: for those waiting.
        if (any && part.rounds.load() < layer.roundsExpanded.load())
            layer.progressed();
        return any;
    }

    void takeInRound(Layer &layer, int p, int round, const Tick &tick)
    {
        const auto at = static_cast<std::size_t>(p);
        const LayerVisit<Frontier> &visit = layer.visit;
        const auto canFinish = [&visit](const Frontier &f) { return visit.canFinish(f); };
        typename Table::Inserter in;
        std::size_t seen = 0;
        const std::vector<std::unique_ptr<Batch>> &batches = batchesOf(round);
        const std::size_t chunks = layer.tasks.chunksIn(round);
        for (std::size_t c = 0; c < chunks; ++c) {
            const Batch &batch = *batches[c];
            const std::size_t end = batch.partEnds[at];
            for (std::size_t i = at == 0 ? 0 : batch.partEnds[at - 1]; i < end; ++i) {
                const Made &made = batch.made[i];
                table_.add(in, p, made.key, made.key.hash(), made.count, tick, canFinish);
                if (TurnDue(++seen))
                    tick();
            }
        }
        table_.flush(in, tick, canFinish);
    }

    // Once a round is taken in, the layer's parts before the next round's
    // stretches are through: nothing made from them waits any longer, and
    // their memory may go back while the next layer grows. The two together
    // stay well below two layers.
    void releaseConsumed(Layer &layer, int round)
    {
        if (!layer.freeAsConsumed || round + 1 >= layer.tasks.rounds())
            return;
        const int end = layer.chunks[layer.tasks.firstChunk(round + 1)].part;
        for (int p = layer.releaseCursor.load(); p < end;) {
            if (layer.releaseCursor.compare_exchange_weak(p, p + 1)) {
                table_.releasePart(p);
                p = layer.releaseCursor.load();
            }
        }
    }

    static constexpr std::size_t FreeAsConsumedFrom = std::size_t{256} << 20;
    // A worker looks for a stop between stretches.
    static constexpr std::size_t ChunkStates = 4096;
    static constexpr std::size_t ChunksPerWorker = 2;
    // Rounds whose batches are kept: a round is expanded while the one
    // before is taken in, and two more may lag behind it.
    static constexpr std::size_t RoundsKept = 4;

    Table &table_;
    MemoryMeter &meter_;
    const int workers_;
    std::deque<Hand> hands_;
    std::array<std::vector<std::unique_ptr<Batch>>, RoundsKept> batches_;
    Layer *layer_ = nullptr; // the layer the workers expand, while one runs
    bool crewFailed_ = false;
    std::unique_ptr<WorkerCrew> crew_; // last: its threads end before the rest goes
};
