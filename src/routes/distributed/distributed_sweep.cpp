#include "distributed_sweep.h"

#include "cell_walk.h"
#include "frontier_choice.h"
#include "frontier_codes.h"
#include "future_regions.h"
#include "layer_expansion.h"
#include "layer_table.h"
#include "metered_vector.h"
#include "pace.h"
#include "rank_group.h"
#include "search_budget.h"
#include "sweep_geometry.h"
#include "worker_crew.h"

#include <algorithm>
#include <atomic>
#include <barrier>
#include <cstring>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <vector>

// Each process runs the same walk over the cells; only the frontiers are
// divided. A frontier belongs to the process its hash names (the hash's
// top bits, as the table's parts take them), so that every frontier made
// by any process is added up in one place. One layer: each process expands
// its own frontiers, keeps those that are its own at once and adds up the
// others by owner, each key once with the sum of its counts, a bounded
// stretch of the layer at a time; one all-to-all exchange of them; then each
// takes in what it received. Counts travel in words of one width for all:
// before each layer the processes agree on the widest.

namespace {

// Runs `job(t)` for t = 0 .. threads - 1 at once, the calling thread taking
// 0; the first failure passes on once all have ended.
template <class Job> void OnThreads(int threads, Job job)
{
    FirstFailure failure;
    const auto guarded = [&](int t) {
        try {
            job(t);
        } catch (...) {
            failure.keep(std::current_exception());
        }
    };
    {
        std::vector<std::jthread> others;
        for (int t = 1; t < threads; ++t)
            others.emplace_back(guarded, t);
        guarded(0);
    }
    failure.rethrowIfAny();
}

template <class Frontier, class Counts> class RankSweep {
public:
    using Total = typename Counts::Total;

    RankSweep(const SweepGrid &grid, Total &routes, SearchBudget &budget, const RankGroup &ranks,
              const RankWork &work, SharedSweepStats &stats, const Counts &counts)
        : routes_(routes), budget_(budget), ranks_(ranks), threads_(std::max(1, work.threads)),
          parts_(threads_ > 1 ? threads_ * PartsPerThread : 1), buckets_(ranks.size() * parts_),
          roundStates_(work.roundStates > 0 ? work.roundStates : RoundStatesFor(budget, threads_)),
          spill_(work.spill), layerDone_(work.layerDone), stats_(stats),
          walk_(grid, budget.memory()), live_(walk_.slots()),
          lineBefore_(static_cast<std::size_t>(std::max(1, walk_.lanes())), 0),
          table_(budget.memory(),
                 spill_ != nullptr && !Counts::Widens ? parts_ * MaxGroups : parts_, counts)
    {
        for (int t = 0; t < threads_; ++t)
            hands_.emplace_back(budget.memory(), buckets_);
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
    using Table = LayerTable<Frontier, Counts>;
    static constexpr std::size_t KeyWords = LayerPart<Frontier>::KeyWords;

    // A frontier made, on its way to its bucket's table; its count stays in
    // the layer read until the round is through.
    struct Made {
        Frontier key;
        const std::uint64_t *count;
    };
    // One thread's frontiers made, by bucket, and routes completed.
    struct Hand {
        Hand(MemoryMeter &meter, int buckets)
        {
            for (int b = 0; b < buckets; ++b)
                made.push_back(std::make_unique<MeteredVector<Made>>(meter));
        }
        std::vector<std::unique_ptr<MeteredVector<Made>>> made;
        typename Counts::Completed completed;
    };

    // A stretch of the layer read, handed out whole.
    struct Stretch {
        int part;
        std::size_t begin;
        std::size_t end;
    };
    // One layer's rounds as the workers share them. The plain members
    // change only at a phase's end, when no worker runs.
    struct Rounds {
        enum class Phase { Prepare, Expand, Drain };

        Rounds(const LayerVisit<Frontier> &visited, Table &summed, int countLimbs)
            : visit(visited), others(summed), limbs(countLimbs)
        {
        }

        bool halting() const { return stop.load(std::memory_order_relaxed); }

        // Run by the last worker to reach a phase's end, before any goes on.
        void endPhase()
        {
            halt = halting();
            if (phase == Phase::Expand) {
                phase = Phase::Drain;
                nextBucket.store(0);
                return;
            }
            if (phase == Phase::Drain) {
                roundBegin = std::min(nextStretch.load(), roundEnd); // as far as was taken
                // The parts before the next stretch's are through: nothing
                // made from them waits any longer.
                releaseEnd = (releaseThrough || dropThrough) && roundBegin < stretches.size()
                                 ? stretches[roundBegin].part
                                 : 0;
            }
            phase = Phase::Expand;
            roundEnd = std::min(stretches.size(), roundBegin + roundStretches);
            nextStretch.store(roundBegin);
            allDone = roundBegin >= stretches.size();
        }

        const LayerVisit<Frontier> &visit;
        Table &others; // adds up the frontiers made for other processes
        const int limbs;
        std::vector<Stretch> stretches;
        std::size_t roundStretches = 1;
        std::size_t madePerRound = 1; // by one worker, about
        bool releaseThrough = false;
        bool dropThrough = false; // parts on disk read again later: their pages go
        Phase phase = Phase::Prepare;
        std::size_t roundBegin = 0;
        std::size_t roundEnd = 0;
        int releaseEnd = 0;
        bool halt = false;
        bool allDone = false;
        std::atomic<std::size_t> nextStretch{0};
        std::atomic<int> nextBucket{0};
        std::atomic<int> nextRelease{0};
        std::atomic<bool> stop{false};
        FirstFailure failure;
    };
    struct PhaseEnd {
        RankSweep *sweep;
        void operator()() noexcept { sweep->rounds_->endPhase(); }
    };

    // A frontier's bucket: the process that owns it is the bucket over the
    // threads, its part of that process's layer the rest. Where the next
    // layer is built in groups, each bucket is split by the next bits of
    // the hash into one share a group, and a frontier belongs to the pass
    // of its group: `now` says whether that is this one.
    struct Destination {
        std::size_t bucket;
        bool now;
    };
    Destination destinationOf(std::uint64_t hash) const
    {
        if (groups_ == 1)
            return {Table::partOf(hash, static_cast<std::uint64_t>(buckets_)), true};
        const std::size_t share =
            Table::partOf(hash, static_cast<std::uint64_t>(buckets_) * groups_);
        return {share / static_cast<std::size_t>(groups_),
                static_cast<int>(share % static_cast<std::size_t>(groups_)) == group_};
    }
    int ownerOf(std::size_t bucket) const { return static_cast<int>(bucket) / parts_; }
    // A bucket's part of this process's next layer, the group's own.
    int partOf(std::size_t bucket) const
    {
        return group_ * parts_ + static_cast<int>(bucket) % parts_;
    }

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
            if (layerDone_)
                layerDone_(walk_.share(), layerStates_);
        }
        lineBefore_[static_cast<std::size_t>(walk_.lane())] = table_.size();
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
            for (int p = 0; p < table_.parts(); ++p) {
                const auto layer = table_.entries(p);
                for (std::size_t i = 0; i < layer.size(); ++i)
                    live_.add(layer.key(i));
                table_.readThrough(p, layer.size());
            }
            liveKnown_ = true;
        }
        return ranks_.all(walk_.amongDone([this](int slot) { return live_.notDone(slot); }));
    }

    // Threads for a layer of `states` frontiers: small layers take longer
    // to hand out than to expand.
    int threadsFor(std::size_t states) const
    {
        return states >= budget_.options().sharedFrom() ? threads_ : 1;
    }

    void expand(const LayerVisit<Frontier> &visit)
    {
        const int limbs = static_cast<int>(ranks_.max(static_cast<std::uint64_t>(table_.limbs())));
        table_.widenTo(limbs, pace_);
        if (spill_ != nullptr && spillDue())
            table_.spillLayer(*spill_, pace_);
        groups_ = static_cast<int>(ranks_.max(static_cast<std::uint64_t>(groupsDue())));
        stats_.mostGroups = std::max(stats_.mostGroups, groups_);
        table_.beginNext(parts_ * groups_);
        for (group_ = 0; group_ < groups_; ++group_) {
            expandGroup(visit, limbs);
            if constexpr (!Counts::Widens) {
                // The group's parts go to disk, and the next group has
                // their room.
                if (groups_ > 1) {
                    for (int p = 0; p < parts_; ++p)
                        table_.spillNextPart(group_ * parts_ + p, *spill_, pace_);
                }
            }
        }
        group_ = 0;
        groups_ = 1;
    }

    // The groups the next layer is built in, one after another, each pass
    // expanding the whole layer read and keeping only its group's
    // frontiers: as many as leave each group half as much room again, for
    // a group may hold more than its share. One where the next layer fits,
    // or where a part on disk could not widen its counts.
    int groupsDue() const
    {
        if (Counts::Widens || spill_ == nullptr || !table_.spilled())
            return 1;
        const std::size_t room = memoryLeft();
        const std::size_t next = nextBytes();
        if (room == 0)
            return MaxGroups;
        return static_cast<int>(std::clamp<std::size_t>((next / 2 * 3 + room - 1) / room, 1,
                                                        static_cast<std::size_t>(MaxGroups)));
    }

    // The frontiers of the layer read on through the visit into this
    // group's parts of the next layer.
    void expandGroup(const LayerVisit<Frontier> &visit, int limbs)
    {
        for (int p = 0; p < parts_; ++p)
            table_.prepare(partOf(static_cast<std::size_t>(p)), pace_);
        std::vector<std::uint64_t> received;
        const int width = expandIntoOwners(visit, limbs, received);
        const std::size_t stride = KeyWords + static_cast<std::size_t>(width);
        if (received.size() % stride != 0)
            throw std::logic_error("frontiers received cut short");
        if (width > limbs) {
            // Some count made for another process passed its words: this
            // process's parts so far go again into a layer as wide, each
            // into its own part.
            table_.finishNext(pace_);
            table_.widenTo(width, pace_);
            table_.beginNext(parts_);
            for (int p = 0; p < table_.parts(); ++p) {
                table_.prepare(p, pace_);
                typename Table::Inserter in;
                const auto own = table_.entries(p); // one group: the part is its bucket's
                for (std::size_t i = 0; i < own.size(); ++i) {
                    const Frontier f = own.key(i);
                    table_.add(in, p, f, f.hash(), own.count(i), pace_);
                }
                table_.flush(in, pace_);
            }
        }
        // The received frontiers by the part they go to; the senders
        // admitted them already.
        std::vector<std::vector<std::size_t>> places(static_cast<std::size_t>(parts_));
        for (std::size_t at = 0; at < received.size(); at += stride) {
            const Frontier f = LayerPart<Frontier>::KeyAt(received.data() + at);
            const std::size_t bucket = destinationOf(f.hash()).bucket;
            places[bucket % static_cast<std::size_t>(parts_)].push_back(at);
        }
        const int threads = threadsFor(received.size() / stride);
        OnThreads(threads, [&](int t) {
            for (int p = t; p < parts_; p += threads) {
                typename Table::Inserter in;
                const int part = partOf(static_cast<std::size_t>(p));
                for (const std::size_t at : places[static_cast<std::size_t>(p)]) {
                    const Frontier f = LayerPart<Frontier>::KeyAt(received.data() + at);
                    table_.add(in, part, f, f.hash(), received.data() + at + KeyWords, quiet_);
                }
                // The received counts are read until the last key is in.
                table_.flush(in, quiet_);
            }
        });
    }

    // The layer's frontiers on through the visit: those this process owns
    // into its next layer, the others added up by owner and exchanged, the
    // frontiers received for this one in `received`. Returns the words of
    // their counts, which all processes sent alike.
    int expandIntoOwners(const LayerVisit<Frontier> &visit, int limbs,
                         std::vector<std::uint64_t> &received)
    {
        const int own = ranks_.rank();
        // Like frontiers made for another process go as one: a layer's
        // frontiers come from several of the layer before.
        Table others(budget_.memory(), buckets_, table_.counts());
        others.widenTo(limbs, pace_);
        others.beginNext(buckets_);
        sentBefore_.resize(static_cast<std::size_t>(buckets_));
        for (int b = 0; b < buckets_; ++b) {
            // About as many as went there after the cell before: a table
            // grown from nothing would be rebuilt many times over.
            if (ownerOf(static_cast<std::size_t>(b)) != own)
                others.prepare(b, pace_, sentBefore_[static_cast<std::size_t>(b)]);
        }
        const int threads = threadsFor(table_.size());
        if (threads == 1 || !crewReady()) {
            // Alone, each frontier goes into its table as it is made.
            expandHere(visit, limbs, others);
        } else {
            expandShared(visit, limbs, others);
        }
        others.finishNext(pace_);
        const int width = static_cast<int>(ranks_.max(static_cast<std::uint64_t>(others.limbs())));
        others.widenTo(width, pace_);
        std::vector<std::vector<std::uint64_t>> out(static_cast<std::size_t>(ranks_.size()));
        for (int b = 0; b < buckets_; ++b) {
            const int owner = ownerOf(static_cast<std::size_t>(b));
            if (owner == own)
                continue;
            const auto entries = others.entries(b);
            sentBefore_[static_cast<std::size_t>(b)] = entries.size();
            std::vector<std::uint64_t> &words = out[static_cast<std::size_t>(owner)];
            std::size_t at = words.size();
            words.resize(at + entries.size() * (KeyWords + static_cast<std::size_t>(width)), 0);
            for (std::size_t i = 0; i < entries.size(); ++i) {
                const Frontier f = entries.key(i);
                std::memcpy(static_cast<void *>(words.data() + at), &f, sizeof(Frontier));
                std::copy(entries.count(i), entries.count(i) + width, words.data() + at + KeyWords);
                at += KeyWords + static_cast<std::size_t>(width);
            }
            others.releasePart(b);
        }
        for (const std::vector<std::uint64_t> &words : out)
            stats_.exchangedWords += words.size();
        others.releaseAll([](auto &table) { table.releaseGradually([] {}); });
        ranks_.exchange(out, received);
        return width;
    }

    void expandHere(const LayerVisit<Frontier> &visit, int limbs, Table &others)
    {
        const auto canFinish = [&visit](const Frontier &f) { return visit.canFinish(f); };
        const int own = ranks_.rank();
        typename Counts::Completed completed;
        completed.reset(table_.counts(), limbs);
        typename Table::Inserter mine;
        typename Table::Inserter theirs;
        const bool release = releaseThrough();
        for (int p = 0; p < table_.parts(); ++p) {
            const auto layer = table_.entries(p);
            for (std::size_t i = 0; i < layer.size(); ++i) {
                const std::uint64_t *count = layer.count(i);
                VisitFrontier(
                    visit.rules, layer.key(i),
                    [&](const Frontier &f) {
                        const std::uint64_t hash = f.hash();
                        const auto [bucket, now] = destinationOf(hash);
                        if (!now)
                            return; // another group's, in its own pass
                        if (ownerOf(bucket) == own)
                            table_.add(mine, partOf(bucket), f, hash, count, pace_, canFinish);
                        else
                            others.add(theirs, static_cast<int>(bucket), f, hash, count, pace_,
                                       canFinish);
                    },
                    [&] {
                        if (group_ == 0) // once, not once a group
                            completed.add(count, limbs);
                    });
                budget_.tick(FrontierSteps);
                // The inserters hold counts of the last few frontiers only.
                if (i % ReadThroughEvery == 0 && i >= InsertersHold)
                    table_.readThrough(p, i - InsertersHold);
            }
            if (release) {
                // Nothing waits on the part's counts once the inserters are
                // through.
                table_.flush(mine, pace_, canFinish);
                others.flush(theirs, pace_, canFinish);
                table_.releasePart(p);
            } else {
                table_.readThrough(p, layer.size()); // read again in the next group's pass
            }
        }
        table_.flush(mine, pace_, canFinish);
        others.flush(theirs, pace_, canFinish);
        completed.addTo(routes_);
    }

    // Whether the parts of the layer read go back as soon as they are
    // through: mapped and faulted in again for the next layer, they cost
    // small layers a good share of their time, so only for large layers or
    // where memory is short. (On open 11 x 11 they kept a quarter of the
    // peak for a few per cent of the time.) Parts on disk always go: their
    // files take the disk's room.
    bool releaseThrough() const
    {
        if (group_ + 1 < groups_)
            return false; // the next group's pass reads the layer again
        const MemoryMeter &meter = budget_.memory();
        return table_.spilled() || meter.used() > std::min(meter.limit() / 2, ReleaseThroughFrom);
    }

    // What the next layer may take: twice the widest of the layer read and
    // the line of layers before it, and the frontiers added up for other
    // processes after the cell before; for its table and its room to grow,
    // and for layers that grow by a third and more from one cell to the
    // next. A line's first cell may make three times a line's last: the
    // layers grow back to about the line before's.
    std::size_t nextBytes() const
    {
        std::size_t sent = 0;
        for (const std::size_t frontiers : sentBefore_)
            sent += frontiers;
        const std::size_t states = std::max<std::size_t>(table_.size(), 1);
        const std::size_t entry = table_.bytes() / states;
        const std::size_t read =
            std::max(states, *std::max_element(lineBefore_.begin(), lineBefore_.end()));
        return 2 * (read + sent) * entry;
    }

    // What the budget has left beside what is held.
    std::size_t memoryLeft() const
    {
        const MemoryMeter &meter = budget_.memory();
        return meter.used() < meter.limit() ? meter.limit() - meter.used() : 0;
    }

    // Whether the next layer would not fit beside the layer read and what
    // else is held.
    bool spillDue() const
    {
        const MemoryMeter &meter = budget_.memory();
        return meter.used() > meter.limit() || nextBytes() > memoryLeft();
    }

    // Whether the workers run: they start with the first layer worth
    // sharing and stay until the sweep ends; a machine that cannot start
    // them counts on the calling thread alone.
    bool crewReady()
    {
        if (crew_)
            return true;
        if (crewFailed_)
            return false;
        barrier_.emplace(threads_, PhaseEnd{this});
        try {
            crew_ = std::make_unique<WorkerCrew>(threads_, [this](int w) { work(w); });
        } catch (const std::system_error &) {
            crewFailed_ = true;
            barrier_.reset();
            return false;
        }
        return true;
    }

    // The layer on through the visit by the workers, in rounds: each round
    // they expand a bounded stretch of the layer into their lists by
    // bucket, then each bucket's lists go into its table, this process's
    // next layer or the one that adds up the others'. The lists stay as
    // short as a round.
    void expandShared(const LayerVisit<Frontier> &visit, int limbs, Table &others)
    {
        Rounds rounds(visit, others, limbs);
        const std::size_t stretchStates = std::clamp<std::size_t>(
            roundStates_ / (static_cast<std::size_t>(threads_) * StretchesPerThread), 1,
            StretchStates);
        for (int p = 0; p < table_.parts(); ++p) {
            const std::size_t size = table_.partSize(p);
            for (std::size_t begin = 0; begin < size; begin += stretchStates)
                rounds.stretches.push_back({p, begin, std::min(size, begin + stretchStates)});
        }
        rounds.roundStretches = std::max<std::size_t>(1, roundStates_ / stretchStates);
        rounds.madePerRound = std::max<std::size_t>(1, MadePerState * roundStates_ /
                                                           static_cast<std::size_t>(threads_));
        rounds.releaseThrough = releaseThrough();
        rounds.dropThrough = !rounds.releaseThrough && table_.spilled();
        rounds_ = &rounds;
        const struct Done {
            RankSweep &sweep;
            ~Done() { sweep.rounds_ = nullptr; }
        } done{*this};
        crew_->start();
        try {
            crew_->wait(pace_);
        } catch (...) {
            rounds.stop.store(true);
            crew_->wait([this] {
                try {
                    pace_();
                } catch (...) {
                }
            });
            throw;
        }
        rounds.failure.rethrowIfAny();
        if (rounds.releaseThrough || rounds.dropThrough) {
            // The whole layer is through: the exchange needs the room.
            for (int p = rounds.nextRelease.load(); p < table_.parts(); ++p)
                passPart(rounds, p);
        }
        if (group_ == 0) { // once, not once a group
            for (int t = 0; t < threads_; ++t)
                hands_[static_cast<std::size_t>(t)].completed.addTo(routes_);
        }
    }

    // Part `p` of the layer read is through this pass: given back, or on
    // disk for another group's pass, its pages let go.
    void passPart(const Rounds &rounds, int p)
    {
        if (rounds.releaseThrough)
            table_.releasePart(p);
        else
            table_.readThrough(p, table_.partSize(p));
    }

    // Raised inside a worker when the layer is being stopped: it unwinds
    // the worker's share of the phase.
    struct Stopped {};

    // One worker's part in a layer. It reaches every phase's end, stopped or
    // not, so that no other worker waits for it in vain.
    void work(int w)
    {
        Rounds &rounds = *rounds_;
        Hand &hand = hands_[static_cast<std::size_t>(w)];
        const typename Table::Tick tick = [&rounds] {
            if (rounds.halting())
                throw Stopped();
        };
        guarded(rounds, [&] {
            hand.completed.reset(table_.counts(), rounds.limbs);
            for (const std::unique_ptr<MeteredVector<Made>> &made : hand.made)
                made->clear();
        });
        barrier_->arrive_and_wait();
        while (!rounds.halt && !rounds.allDone) {
            guarded(rounds, [&] { expandRound(rounds, hand); });
            barrier_->arrive_and_wait();
            if (rounds.halt)
                break;
            guarded(rounds, [&] { drainRound(rounds, tick); });
            barrier_->arrive_and_wait();
        }
    }

    // Runs a worker's share of a phase; a failure stops every worker, and
    // the first is the one the caller sees.
    template <class Share> static void guarded(Rounds &rounds, Share share)
    {
        try {
            share();
        } catch (const Stopped &) {
        } catch (...) {
            rounds.failure.keep(std::current_exception());
            rounds.stop.store(true);
        }
    }

    // A worker takes stretches until the round's are gone or its lists are
    // full: one that runs ahead takes more than its share, but its lists
    // stay short.
    void expandRound(Rounds &rounds, Hand &hand)
    {
        // The parts of the layer read that are through give their memory
        // back while the next layer grows.
        for (int p = rounds.nextRelease.load(); p < rounds.releaseEnd;) {
            if (rounds.nextRelease.compare_exchange_weak(p, p + 1)) {
                passPart(rounds, p);
                p = rounds.nextRelease.load();
            }
        }
        const int limbs = rounds.limbs;
        std::size_t made = 0;
        while (made < rounds.madePerRound && !rounds.halting()) {
            const std::size_t s = rounds.nextStretch.fetch_add(1);
            if (s >= rounds.roundEnd)
                return;
            const Stretch &stretch = rounds.stretches[s];
            const auto layer = table_.entries(stretch.part);
            for (std::size_t i = stretch.begin; i < stretch.end; ++i) {
                const std::uint64_t *count = layer.count(i);
                VisitFrontier(
                    rounds.visit.rules, layer.key(i),
                    [&](const Frontier &f) {
                        const auto [bucket, now] = destinationOf(f.hash());
                        if (!now)
                            return;
                        hand.made[bucket]->push_back(Made{f, count});
                        ++made;
                    },
                    [&] { hand.completed.add(count, limbs); });
            }
        }
    }

    // Each bucket's lists of the round into its table, a bucket at a time
    // by one worker: no two write the same table part.
    void drainRound(Rounds &rounds, const typename Table::Tick &tick)
    {
        const LayerVisit<Frontier> &visit = rounds.visit;
        const auto canFinish = [&visit](const Frontier &f) { return visit.canFinish(f); };
        const int own = ranks_.rank();
        for (int b; (b = rounds.nextBucket.fetch_add(1)) < buckets_;) {
            const auto bucket = static_cast<std::size_t>(b);
            const bool mine = ownerOf(bucket) == own;
            Table &into = mine ? table_ : rounds.others;
            const int part = mine ? partOf(bucket) : b;
            typename Table::Inserter in;
            std::size_t seen = 0;
            for (int t = 0; t < threads_; ++t) {
                MeteredVector<Made> &made = *hands_[static_cast<std::size_t>(t)].made[bucket];
                for (std::size_t i = 0; i < made.size(); ++i) {
                    into.add(in, part, made[i].key, made[i].key.hash(), made[i].count, tick,
                             canFinish);
                    if (TurnDue(++seen))
                        tick();
                }
                made.clear(); // the inserter keeps its own copies of the keys
            }
            into.flush(in, tick, canFinish);
        }
    }

    // The states of a round: as many as the workers' lists of a round
    // keep to a sixteenth of the memory budget.
    static std::size_t RoundStatesFor(const SearchBudget &budget, int threads)
    {
        const std::size_t most =
            static_cast<std::size_t>(threads) * StretchesPerThread * StretchStates;
        const std::size_t listed = budget.memory().limit() / 16 / (MadePerState * sizeof(Made));
        return std::clamp<std::size_t>(listed, static_cast<std::size_t>(threads), most);
    }

    // More parts than threads, so that one thread held up (another program
    // on its core) holds up a round little. One thread keeps one part: a
    // layer read in the order it was made finds the frontiers its
    // neighbours made still in the cache, and one split by hash into parts
    // read one after another took open 10 x 10 twice as long.
    static constexpr int PartsPerThread = 4;
    static constexpr std::size_t StretchStates = 1024;
    // A round's: each round ends in two waits for the slowest thread, which
    // on a busy machine may be a scheduler's slice behind. In rounds of 16
    // stretches a thread open 11 x 11 took 60 % longer than in one round a
    // layer beside another count, in rounds of 64 a quarter, of 256 a tenth
    // for 30 % more memory.
    static constexpr std::size_t StretchesPerThread = 64;
    // A worker's lists of a round hold about so many frontiers a state of
    // its share, most made by the longer frontiers.
    static constexpr std::size_t MadePerState = 4;
    static constexpr std::size_t ReleaseThroughFrom = std::size_t{256} << 20;
    static constexpr std::size_t ReadThroughEvery = 4096;
    // The most groups a layer is built in: a process's parts of the next
    // layer, that many times over, take each a group's share.
    static constexpr int MaxGroups = 64;
    static constexpr std::size_t InsertersHold = 1024; // frontiers back, and more

    Total &routes_;
    SearchBudget &budget_;
    const RankGroup &ranks_;
    const int threads_;
    const int parts_;               // of a process's layer
    const int buckets_;             // the processes times the parts of each
    const std::size_t roundStates_; // the states of the layer read a round takes
    SpillFolder *const spill_;      // none: every layer in memory
    const RankWork::LayerDone layerDone_;
    int groups_ = 1; // the next layer's, built one after another
    int group_ = 0;  // the one being built
    SharedSweepStats &stats_;
    const typename Table::Tick pace_ = [this] { budget_.tick(StretchSteps); };
    const typename Table::Tick quiet_ = [] {}; // the workers' ticks: the turn is the caller's
    CellWalk walk_;
    RegionSlotSets<Frontier> regionSets_;
    frontier::NotDoneSlots<Frontier> live_; // slots not done in some frontier of this process
    bool liveKnown_ = false;
    std::uint64_t layerStates_ = 1;       // of all processes
    std::vector<std::size_t> sentBefore_; // frontiers sent from each bucket after the cell before
    std::vector<std::size_t> lineBefore_; // this process's layers made at each lane, the last
    std::deque<Hand> hands_;
    Table table_;
    Rounds *rounds_ = nullptr; // the layer the workers expand, while one runs
    bool crewFailed_ = false;
    std::optional<std::barrier<PhaseEnd>> barrier_;
    std::unique_ptr<WorkerCrew> crew_; // last: its threads end before the rest goes
};

// Every process must walk the same cells: a grid made otherwise on one of
// them would leave the others waiting for good.
void CheckSameGrid(const SweepGrid &grid, const RankGroup &ranks)
{
    const std::uint64_t shape[] = {
        static_cast<std::uint64_t>(grid.lanes), static_cast<std::uint64_t>(grid.lines),
        static_cast<std::uint64_t>(grid.liveWidth), static_cast<std::uint64_t>(grid.goals)};
    for (const std::uint64_t value : shape) {
        if (ranks.min(value) != ranks.max(value))
            throw std::logic_error("the processes made different grids of the same map");
    }
}

template <class Counts>
void SweepAcrossRanks(const SweepGrid &grid, typename Counts::Total &routes, SearchBudget &budget,
                      const RankGroup &ranks, const RankWork &work, SharedSweepStats &stats,
                      const Counts &counts)
{
    CheckSameGrid(grid, ranks);
    if (grid.lanes <= 0 || grid.lines <= 0)
        return;
    WithFrontierFor(grid, [&]<class Frontier>() {
        RankSweep<Frontier, Counts>(grid, routes, budget, ranks, work, stats, counts).run();
    });
}

} // namespace

void SweepRoutesAcrossRanks(const SweepGrid &grid, RouteCount &routes, SearchBudget &budget,
                            const RankGroup &ranks, const RankWork &work, SharedSweepStats &stats)
{
    SweepAcrossRanks(grid, routes, budget, ranks, work, stats, ExactCounts());
}

void SweepRoutesAcrossRanks(const SweepGrid &grid, ModularCounts::Total &routes,
                            SearchBudget &budget, const RankGroup &ranks, const RankWork &work,
                            SharedSweepStats &stats)
{
    SweepAcrossRanks(grid, routes, budget, ranks, work, stats, routes.counts());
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
