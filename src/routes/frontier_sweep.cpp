#include "frontier_sweep.h"

#include "cache_line.h"
#include "cell_visit.h"
#include "cell_walk.h"
#include "frontier_choice.h"
#include "frontier_codes.h"
#include "future_regions.h"
#include "layer_table.h"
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
#include <new>
#include <optional>
#include <system_error>
#include <vector>

// The sweep visits the cells lane by lane along each line and keeps, for
// every way the cells on its frontier can be taken by pieces of routes so
// far (frontier_codes.h), the number of partial routes that leave them so.
// A route is complete when the piece from the source meets the piece from a
// goal and no other piece is left; the cells still to come stay unused then,
// which is one way each. The rules of one visit are in cell_visit.h, the
// layers and their counts in layer_table.h, the walk over the cells in
// cell_walk.h; this file expands the layers, shares large ones among worker
// threads and lets the caller in.

namespace {

using frontier::Done;

// Raised inside a worker when the count is being stopped: it unwinds the
// worker's share of the layer.
struct Stopped {};

template <class Frontier> class Sweep {
public:
    Sweep(const SweepGrid &grid, RouteCount &routes, SearchBudget &budget)
        : grid_(grid), routes_(routes), budget_(budget), walk_(grid, budget.memory()),
          live_(walk_.slots()),
          workers_(budget.threads() > 1 ? static_cast<int>(budget.threads()) : 0),
          parts_(std::max(1, workers_ * PartsPerWorker)), table_(budget.memory(), parts_)
    {
    }

    void run()
    {
        try {
            sweepAll();
        } catch (...) {
            crew_.reset();
            releaseTables();
            throw;
        }
        crew_.reset();
        releaseTables();
    }

private:
    using Table = LayerTable<Frontier>;
    using Pace = typename Table::Pace;

    // Each worker writes the headers of its own lists on every frontier.
    // A frontier a worker made, waiting for its part's owner; its count is
    // that of the frontier it came from, which stays in place all layer.
    // Its hash is made again there: kept here, it saved under 1 % of the
    // instructions, and the lists of 15 workers took 40 MB more.
    struct Made {
        Frontier key;
        const std::uint64_t *count;
    };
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
        // One word more than the counts: it takes the carries of a whole layer.
        std::vector<std::uint64_t> completed;
        // By part. A list is looked up for every frontier made: a deque's
        // index took 5 % of the shared path's instructions.
        std::vector<std::unique_ptr<MadeList>> made;
    };
    // A stretch of a part of the layer, handed out whole.
    struct Chunk {
        int part;
        std::size_t begin;
        std::size_t end;
    };
    enum class Phase { Prepare, Expand, Drain };
    struct PhaseEnd {
        Sweep *sweep;
        void operator()() noexcept { sweep->phaseEnded(); }
    };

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
        const auto between = [this] { budget_.checkIn(); };
        // A turn after every few MiB given back across tables too: a
        // thousand tables of a few MiB each take as long to give back as one
        // large one.
        constexpr std::size_t TurnEvery = std::size_t{4} << 20;
        std::size_t given = 0;
        auto release = [&](auto &table) {
            given += table.capacity() * sizeof(*table.data());
            table.releaseGradually(between);
            if (given >= TurnEvery) {
                given = 0;
                between();
            }
        };
        table_.releaseAll(release);
        for (Hand &hand : hands_) {
            for (const std::unique_ptr<MadeList> &made : hand.made)
                release(*made);
        }
    }

    void visitCell()
    {
        budget_.setDone(walk_.share());
        if (!wallAmongDone(walk_.kind())) {
            const CellWalk::Visit visit = walk_.visit();
            if (visit.judge != nullptr)
                regionSets_.prepare(*visit.judge);
            visitAll(visit);
            const std::size_t size = table_.finishNext([this] { budget_.checkIn(); });
            liveKnown_ = false;
            budget_.stats().addLayer(size);
        }
        work_ += table_.size() + 1;
        if (work_ >= StepsPerTurn) {
            work_ = 0;
            budget_.checkIn();
        }
    }

    // A wall whose neighbours are done in every frontier changes none of
    // them: so it is with walls before the first open cell, and far from any.
    bool wallAmongDone(SweepCell kind)
    {
        if (kind != SweepCell::Blocked)
            return false;
        if (!liveKnown_) {
            live_.clear();
            std::size_t seen = 0;
            for (int p = 0; p < table_.parts(); ++p) {
                const auto layer = table_.entries(p);
                for (std::size_t i = 0; i < layer.size(); ++i) {
                    live_.add(layer.key(i));
                    if (TurnDue(++seen))
                        budget_.checkIn();
                }
            }
            liveKnown_ = true;
        }
        return walk_.amongDone([this](int slot) { return live_.notDone(slot); });
    }

    // Adds the routes of one count of `limbs` words into `completed`, one
    // word wider.
    static void addRoutes(std::uint64_t *completed, const std::uint64_t *count, int limbs)
    {
        if (AddLimbs(completed, count, limbs))
            ++completed[limbs];
    }
    void addCompleted(const std::vector<std::uint64_t> &completed)
    {
        if (std::all_of(completed.begin(), completed.end(), [](std::uint64_t w) { return w == 0; }))
            return;
        RouteCount more;
        mpz_import(more.get_mpz_t(), completed.size(), -1, sizeof(std::uint64_t), 0, 0,
                   completed.data());
        routes_ += more;
    }

    // Every frontier of the layer on through the visited cell. Layers too
    // small to share stay on this thread.
    void visitAll(const CellWalk::Visit &visit)
    {
        if (workers_ > 0 && table_.size() >= budget_.sharedFrom() && startCrew())
            visitAllShared(visit);
        else
            visitAllHere(visit);
    }

    // Whether a frontier's ends can still pair up among the cells to come.
    // The table asks it of a frontier new to the next layer only: one met
    // again has passed already.
    auto canFinish(const CellWalk::Visit &visit) const
    {
        return [this, judge = visit.judge](const Frontier &f) {
            return judge == nullptr || !CannotFinish(*judge, regionSets_, f);
        };
    }

    void visitAllHere(const CellWalk::Visit &visit)
    {
        table_.beginNext(1);
        const Pace pace = [this] { budget_.checkIn(); };
        table_.prepare(0, pace);
        const int limbs = table_.limbs();
        const auto canFinish = this->canFinish(visit);
        completed_.assign(static_cast<std::size_t>(limbs) + 1, 0);
        typename Table::Inserter in;
        std::size_t seen = 0;
        for (int p = 0; p < table_.parts(); ++p) {
            const auto layer = table_.entries(p);
            for (std::size_t i = 0; i < layer.size(); ++i) {
                const std::uint64_t *count = layer.count(i);
                VisitFrontier(
                    visit.rules, layer.key(i),
                    [&](const Frontier &f) {
                        table_.add(in, 0, f, f.hash(), count, pace, canFinish);
                    },
                    [&] { addRoutes(completed_.data(), count, limbs); });
                if (TurnDue(++seen))
                    budget_.checkIn();
            }
        }
        table_.flush(in, pace, canFinish);
        addCompleted(completed_);
    }

    // The workers start with the first layer worth sharing; a machine that
    // cannot start them counts on this thread alone.
    bool startCrew()
    {
        if (crew_)
            return true;
        if (crewFailed_)
            return false;
        MemoryMeter &meter = budget_.memory();
        while (static_cast<int>(hands_.size()) < workers_)
            hands_.emplace_back(meter, parts_);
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

    // The layer in rounds, all workers through each phase before the next:
    // each expands stretches of the layer into one list per part of the next
    // layer, then each part's owner takes every worker's list for it into
    // its table. No two workers write the same memory within a phase, and
    // a round's lists stay short. This thread only waits and takes its turns.
    void visitAllShared(const CellWalk::Visit &visit)
    {
        shared_ = &visit;
        table_.beginNext(parts_);
        chunks_.clear();
        for (int p = 0; p < table_.parts(); ++p) {
            const std::size_t size = table_.partSize(p);
            for (std::size_t begin = 0; begin < size; begin += ChunkStates)
                chunks_.push_back(Chunk{p, begin, std::min(size, begin + ChunkStates)});
        }
        roundChunks_ = static_cast<std::size_t>(workers_) * ChunksPerRound;
        phase_ = Phase::Prepare;
        roundBegin_ = roundEnd_ = 0;
        partCursor_.store(0);
        halt_ = allDone_ = false;
        stop_.store(false);
        releaseCursor_.store(0);
        releaseEnd_ = 0;
        // Freed parts are mapped and faulted in again for the next layer,
        // which costs small layers a third of their time: only for large
        // layers, or when memory is short.
        const MemoryMeter &meter = budget_.memory();
        freeAsConsumed_ = meter.used() > std::min(meter.limit() / 2, FreeAsConsumedFrom);
        error_ = nullptr;
        crew_->start();
        try {
            crew_->wait([this] { budget_.checkIn(); });
        } catch (...) {
            stop_.store(true);
            crew_->wait([this] {
                try {
                    budget_.checkIn();
                } catch (...) {
                }
            });
            throw;
        }
        if (error_)
            std::rethrow_exception(error_);
        for (const Hand &hand : hands_)
            addCompleted(hand.completed);
    }

    // One worker's part in a layer. It reaches every phase's end, stopped or
    // not, so that no other worker waits for it in vain.
    void work(int w)
    {
        Hand &hand = hands_[static_cast<std::size_t>(w)];
        const Pace pace = [this] {
            if (stop_.load(std::memory_order_relaxed))
                throw Stopped();
        };
        guarded([&] {
            hand.completed.assign(static_cast<std::size_t>(table_.limbs()) + 1, 0);
            for (const std::unique_ptr<MadeList> &made : hand.made)
                made->clear();
            for (int p; (p = partCursor_.fetch_add(1)) < table_.nextParts();)
                table_.prepare(p, pace);
        });
        barrier_->arrive_and_wait();
        while (!halt_ && !allDone_) {
            guarded([&] { expand(hand); });
            barrier_->arrive_and_wait();
            if (halt_)
                break;
            guarded([&] { drain(pace); });
            barrier_->arrive_and_wait();
        }
    }

    // Runs a worker's share of a phase; a failure stops every worker, and
    // the first is the one the caller sees.
    template <class Share> void guarded(Share share)
    {
        try {
            share();
        } catch (const Stopped &) {
        } catch (...) {
            {
                const std::lock_guard lock(errorMutex_);
                if (!error_)
                    error_ = std::current_exception();
            }
            stop_.store(true);
        }
    }

    bool halting() const { return stop_.load(std::memory_order_relaxed); }

    // Run by the last worker to reach a phase's end, before any goes on.
    void phaseEnded()
    {
        halt_ = halting();
        if (phase_ == Phase::Expand) {
            phase_ = Phase::Drain;
            partCursor_.store(0);
            return;
        }
        if (phase_ == Phase::Drain) {
            roundBegin_ = std::min(chunkCursor_.load(), roundEnd_); // as far as was taken
            // The parts before the next stretch's are through: nothing made
            // from them waits any longer.
            releaseEnd_ =
                freeAsConsumed_ && roundBegin_ < chunks_.size() ? chunks_[roundBegin_].part : 0;
        }
        phase_ = Phase::Expand;
        roundEnd_ = std::min(chunks_.size(), roundBegin_ + roundChunks_);
        chunkCursor_.store(roundBegin_);
        allDone_ = roundBegin_ >= chunks_.size();
    }

    // A worker takes stretches until the round's are gone or its lists are
    // full: a worker that runs ahead takes more than its share, but not so
    // much that its lists stay large.
    void expand(Hand &hand)
    {
        // The layer's parts that are through may give their memory back
        // while the next layer grows: the two together stay well below two
        // layers.
        for (int p = releaseCursor_.load(); p < releaseEnd_;) {
            if (releaseCursor_.compare_exchange_weak(p, p + 1)) {
                table_.releasePart(p);
                p = releaseCursor_.load();
            }
        }
        const auto parts = static_cast<std::uint64_t>(table_.nextParts());
        const int limbs = table_.limbs();
        std::size_t made = 0;
        while (made < MadePerRound && !halting()) {
            const std::size_t c = chunkCursor_.fetch_add(1);
            if (c >= roundEnd_)
                return;
            const Chunk &chunk = chunks_[c];
            const auto layer = table_.entries(chunk.part);
            for (std::size_t i = chunk.begin; i < chunk.end; ++i) {
                const std::uint64_t *count = layer.count(i);
                VisitFrontier(
                    shared_->rules, layer.key(i),
                    [&](const Frontier &f) {
                        hand.made[Table::partOf(f.hash(), parts)]->push_back(Made{f, count});
                        ++made;
                    },
                    [&] { addRoutes(hand.completed.data(), count, limbs); });
            }
        }
    }

    void drain(const Pace &pace)
    {
        const auto canFinish = this->canFinish(*shared_);
        for (int p; (p = partCursor_.fetch_add(1)) < table_.nextParts();) {
            typename Table::Inserter in;
            std::size_t seen = 0;
            for (Hand &hand : hands_) {
                MeteredVector<Made> &made = *hand.made[static_cast<std::size_t>(p)];
                for (std::size_t i = 0; i < made.size(); ++i) {
                    table_.add(in, p, made[i].key, made[i].key.hash(), made[i].count, pace,
                               canFinish);
                    if (TurnDue(++seen))
                        pace();
                }
                made.clear();
            }
            table_.flush(in, pace, canFinish);
        }
    }

    static constexpr std::size_t FreeAsConsumedFrom = std::size_t{256} << 20;
    // Enough parts per worker that a slow one (another program on its core)
    // holds up the others little.
    static constexpr int PartsPerWorker = 4;
    // A worker checks for a stop between chunks.
    static constexpr std::size_t ChunkStates = 1024;
    static constexpr std::size_t ChunksPerRound = 16;
    static constexpr std::size_t MadePerRound = 2 * ChunksPerRound * ChunkStates * 2;

    const SweepGrid &grid_;
    RouteCount &routes_;
    SearchBudget &budget_;
    CellWalk walk_;
    RegionSlotSets<Frontier> regionSets_;   // of the visit now, in the frontiers' layout
    frontier::NotDoneSlots<Frontier> live_; // slots not done in some frontier of the layer
    bool liveKnown_ = false;

    const int workers_; // none: the calling thread works alone
    const int parts_;   // of a shared layer
    Table table_;
    std::vector<std::uint64_t> completed_;
    std::size_t work_ = 0;

    // What the workers share while a layer runs; the plain members change
    // only before the layer or at a phase's end, when no worker runs.
    const CellWalk::Visit *shared_ = nullptr; // the visit whose layer the workers expand
    std::deque<Hand> hands_;
    std::vector<Chunk> chunks_;
    std::size_t roundChunks_ = 0;
    Phase phase_ = Phase::Prepare;
    std::size_t roundBegin_ = 0;
    std::size_t roundEnd_ = 0;
    bool halt_ = false;
    bool allDone_ = false;
    std::atomic<std::size_t> chunkCursor_{0};
    std::atomic<int> partCursor_{0};
    std::atomic<bool> stop_{false};
    std::atomic<int> releaseCursor_{0};
    int releaseEnd_ = 0;
    bool freeAsConsumed_ = false;
    std::mutex errorMutex_;
    std::exception_ptr error_;
    bool crewFailed_ = false;
    std::optional<std::barrier<PhaseEnd>> barrier_;
    std::unique_ptr<WorkerCrew> crew_; // last: its threads end before the rest goes
};

} // namespace

void SweepRoutes(const SweepGrid &grid, RouteCount &routes, SearchBudget &budget)
{
    if (grid.lanes <= 0 || grid.lines <= 0)
        return;
    WithFrontierFor(grid, [&]<class Frontier>() { Sweep<Frontier>(grid, routes, budget).run(); });
}
