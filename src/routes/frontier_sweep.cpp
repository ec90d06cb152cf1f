#include "frontier_sweep.h"

#include "metered_vector.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <barrier>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <deque>
#include <exception>
#include <functional>
#include <malloc.h>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

// The sweep visits the cells lane by lane along each line and keeps, for
// every way the cells on its frontier can be taken by pieces of routes so
// far, the number of partial routes that leave them so. A frontier cell is
// free (no step through it yet), done (no further step may touch it), or the
// end of a piece: a piece whose other end is the source, one whose other end
// is a goal, or one whose other end is another frontier cell (its partner).
// A route is complete when the piece from the source meets the piece from a
// goal and no other piece is left; the cells still to come stay unused then,
// which is one way each.
//
// The frontier holds the `lanes` cells last visited in each lane, plus the
// up-left neighbour of the cell being visited, which leaves the frontier
// with that visit.

namespace {

enum : unsigned { Free = 0, Done = 1, SourceEnd = 2, GoalEnd = 3, FirstPartner = 4 };

constexpr bool IsEnd(unsigned code)
{
    return code >= SourceEnd;
}

// How the two frontier ends of one piece name each other: each by the
// other's slot, or both by one label, numbered by first appearance along
// the slots. Labels take fewer bits (a piece has two ends, so there are
// half as many labels as slots) at the price of a search for the partner
// and a renumbering per frontier made.
enum class Pairing { BySlot, ByLabel };

// The frontier's codes packed `Bits` to a slot into `Words` words: for
// frontiers of up to a few hundred lanes.
template <int Bits, int Words, Pairing Pairs = Pairing::BySlot> struct PackedFrontier {
    static constexpr int PerWord = 64 / Bits;
    static constexpr int Capacity = PerWord * Words;
    static constexpr std::uint64_t Mask = (std::uint64_t{1} << Bits) - 1;
    // A piece made within one visit takes the top label until the
    // renumbering; the others run up from FirstPartner.
    static constexpr unsigned NewLabel = static_cast<unsigned>(Mask);
    static_assert(Pairs == Pairing::BySlot || Bits == 4);
    // Slots for the lanes, the up-left cell and the cell being visited, and
    // a partner code for each: a slot's or, for as many pieces as half the
    // slots, a label below the new one.
    static constexpr std::int64_t MaxLanes =
        std::min<std::int64_t>(Capacity, Pairs == Pairing::ByLabel
                                             ? 2 * (std::int64_t{NewLabel} - FirstPartner)
                                             : std::int64_t{Mask} - FirstPartner + 1) -
        2;

    std::array<std::uint64_t, Words> words{};

    static PackedFrontier allDone(int slots)
    {
        PackedFrontier f;
        for (int slot = 0; slot < slots; ++slot)
            f.set(slot, Done);
        return f;
    }
    unsigned get(int slot) const
    {
        const auto at = static_cast<unsigned>(slot);
        return static_cast<unsigned>(word(at) >> (Bits * (at % PerWord)) & Mask);
    }
    void set(int slot, unsigned code)
    {
        const auto at = static_cast<unsigned>(slot);
        std::uint64_t &w = word(at);
        const unsigned shift = Bits * (at % PerWord);
        w = (w & ~(Mask << shift)) | (std::uint64_t{code} << shift);
    }
    std::uint64_t &word(unsigned at)
    {
        if constexpr (Words == 1)
            return words[0];
        else
            return words[at / PerWord];
    }
    std::uint64_t word(unsigned at) const
    {
        if constexpr (Words == 1)
            return words[0];
        else
            return words[at / PerWord];
    }
    // The other end of the piece whose end at `slot` has partner code `code`.
    int partnerOf(int slot, unsigned code) const
    {
        if constexpr (Pairs == Pairing::BySlot) {
            return static_cast<int>(code - FirstPartner);
        } else {
            // The nibble equal to `code`, other than the one at `slot`: the
            // lowest zero nibble of the difference is exact.
            constexpr std::uint64_t Ones = 0x1111111111111111u;
            const auto at = static_cast<unsigned>(slot);
            for (int i = 0; i < Words; ++i) {
                std::uint64_t other = words[static_cast<std::size_t>(i)] ^ (Ones * code);
                if (at / PerWord == static_cast<unsigned>(i))
                    other |= Mask << (Bits * (at % PerWord));
                const std::uint64_t zero = (other - Ones) & ~other & (Ones << 3);
                if (zero != 0)
                    return i * PerWord + __builtin_ctzll(zero) / Bits;
            }
            return -1; // not reached: every label is on two slots
        }
    }
    // Makes the frontier cells `a` and `b` the two ends of one piece: one of
    // them may still carry the label of the piece it ended before.
    void link(int a, int b)
    {
        if constexpr (Pairs == Pairing::BySlot) {
            set(a, FirstPartner + static_cast<unsigned>(b));
            set(b, FirstPartner + static_cast<unsigned>(a));
        } else {
            const unsigned ca = get(a);
            const unsigned cb = get(b);
            const unsigned label = ca >= FirstPartner ? ca : cb >= FirstPartner ? cb : NewLabel;
            set(a, label);
            set(b, label);
        }
    }
    // Labels numbered by first appearance, so that one frontier has one
    // form; needed only after a step joined pieces.
    void renumber()
    {
        if constexpr (Pairs == Pairing::ByLabel) {
            // The nibbles holding labels (4 and up), lowest first.
            constexpr std::uint64_t Ones = 0x1111111111111111u;
            std::array<std::uint8_t, Mask + 1> to{};
            std::uint64_t next = FirstPartner;
            for (std::uint64_t &w : words) {
                std::uint64_t labels = ((w >> 2) | (w >> 3)) & Ones;
                std::uint64_t out = w & ~(labels * Mask);
                for (; labels != 0; labels &= labels - 1) {
                    const int shift = __builtin_ctzll(labels);
                    const auto code = static_cast<unsigned>(w >> shift & Mask);
                    if (to[code] == 0)
                        to[code] = static_cast<std::uint8_t>(next++);
                    out |= std::uint64_t{to[code]} << shift;
                }
                w = out;
            }
        }
    }
    template <class Test> bool any(int slots, Test test) const
    {
        for (int slot = 0; slot < slots; ++slot) {
            if (test(get(slot)))
                return true;
        }
        return false;
    }
    template <class Visit> void forEachNotDone(int slots, Visit visit) const
    {
        for (int slot = 0; slot < slots; ++slot) {
            if (get(slot) != Done)
                visit(slot);
        }
    }
    std::uint64_t hash() const
    {
        std::uint64_t h = 0x9e3779b97f4a7c15u;
        for (const std::uint64_t w : words) {
            h = (h ^ w) * 0xff51afd7ed558ccdu;
            h ^= h >> 32;
        }
        return h;
    }
    friend bool operator==(const PackedFrontier &a, const PackedFrontier &b)
    {
        for (int i = 0; i < Words; ++i) {
            if (a.words[i] != b.words[i])
                return false;
        }
        return true;
    }
};

// Only the slots that are not done, in slot order: for frontiers across
// many lanes of which few can still be part of a route. A frontier with
// more such slots than `Entries` is more than the budget allows.
template <int Entries> struct SparseFrontier {
    static constexpr std::int64_t MaxLanes = 0x7ffffff0;

    std::uint32_t count = 0;
    std::array<std::uint32_t, Entries> slots{};
    std::array<std::uint32_t, Entries> codes{};

    static SparseFrontier allDone(int) { return SparseFrontier{}; }
    int partnerOf(int, unsigned code) const { return static_cast<int>(code - FirstPartner); }
    void link(int a, int b)
    {
        set(a, FirstPartner + static_cast<unsigned>(b));
        set(b, FirstPartner + static_cast<unsigned>(a));
    }
    void renumber() {}
    unsigned get(int slot) const
    {
        const auto wanted = static_cast<std::uint32_t>(slot);
        for (std::uint32_t i = 0; i < count && slots[i] <= wanted; ++i) {
            if (slots[i] == wanted)
                return codes[i];
        }
        return Done;
    }
    void set(int slot, unsigned code)
    {
        const auto wanted = static_cast<std::uint32_t>(slot);
        std::uint32_t at = 0;
        while (at < count && slots[at] < wanted)
            ++at;
        const bool present = at < count && slots[at] == wanted;
        if (code == Done) {
            if (present) {
                std::copy(slots.begin() + at + 1, slots.begin() + count, slots.begin() + at);
                std::copy(codes.begin() + at + 1, codes.begin() + count, codes.begin() + at);
                --count;
                slots[count] = codes[count] = 0;
            }
            return;
        }
        if (!present) {
            if (count == Entries)
                throw std::bad_alloc();
            std::copy_backward(slots.begin() + at, slots.begin() + count,
                               slots.begin() + count + 1);
            std::copy_backward(codes.begin() + at, codes.begin() + count,
                               codes.begin() + count + 1);
            ++count;
            slots[at] = wanted;
        }
        codes[at] = code;
    }
    template <class Test> bool any(int, Test test) const
    {
        for (std::uint32_t i = 0; i < count; ++i) {
            if (test(codes[i]))
                return true;
        }
        return false;
    }
    template <class Visit> void forEachNotDone(int, Visit visit) const
    {
        for (std::uint32_t i = 0; i < count; ++i)
            visit(static_cast<int>(slots[i]));
    }
    std::uint64_t hash() const
    {
        std::uint64_t h = 0x9e3779b97f4a7c15u ^ count;
        for (std::uint32_t i = 0; i < count; ++i) {
            h = (h ^ (std::uint64_t{slots[i]} << 32 | codes[i])) * 0xff51afd7ed558ccdu;
            h ^= h >> 32;
        }
        return h;
    }
    friend bool operator==(const SparseFrontier &a, const SparseFrontier &b)
    {
        return a.count == b.count &&
               std::equal(a.slots.begin(), a.slots.begin() + a.count, b.slots.begin()) &&
               std::equal(a.codes.begin(), a.codes.begin() + a.count, b.codes.begin());
    }
};

// Adds `limbs` words of `from` into `into`; true when a carry leaves the
// top. Long counts take GMP's own loop: a count's words pass through it for
// every state a state leads to, hundreds of them on long maps.
inline bool AddLimbs(std::uint64_t *into, const std::uint64_t *from, int limbs)
{
    static_assert(sizeof(mp_limb_t) == sizeof(std::uint64_t));
    if (limbs > 4)
        return mpn_add_n(reinterpret_cast<mp_limb_t *>(into), reinterpret_cast<mp_limb_t *>(into),
                         reinterpret_cast<const mp_limb_t *>(from), limbs) != 0;
    // A call costs more than the few words of most counts.
    bool carry = false;
    for (int i = 0; i < limbs; ++i) {
        std::uint64_t sum = 0;
        const bool first = __builtin_add_overflow(into[i], from[i], &sum);
        const bool second = __builtin_add_overflow(sum, std::uint64_t{carry}, &sum);
        into[i] = sum;
        carry = first || second;
    }
    return carry;
}

enum class Join { Invalid, Joined, Completed };

// Raised inside a worker when the count is being stopped: it unwinds the
// worker's share of the layer.
struct Stopped {};

// The threads of one sweep, started when its first large layer comes and
// kept until its end; each run of the job is one layer.
class Crew {
public:
    // Joins the threads it started when one cannot be started.
    Crew(int size, std::function<void(int)> job) : job_(std::move(job))
    {
        // Each thread would otherwise get a heap of its own from the C
        // library, 64 MiB of address space that stays after the thread ends:
        // an address-space limit counts it, and no meter sees it. The
        // workers allocate seldom (a table or a list that grows), so one
        // shared heap costs them nothing.
        static std::once_flag oneHeap;
        std::call_once(oneHeap, [] { mallopt(M_ARENA_MAX, 1); });
        try {
            for (int w = 0; w < size; ++w)
                threads_.emplace_back([this, w] { serve(w); });
        } catch (...) {
            stopThreads();
            throw;
        }
    }
    ~Crew() { stopThreads(); }
    Crew(const Crew &) = delete;
    Crew &operator=(const Crew &) = delete;

    int size() const { return static_cast<int>(threads_.size()); }

    void start()
    {
        {
            const std::lock_guard lock(mutex_);
            ++round_;
            finished_ = 0;
        }
        wake_.notify_all();
    }
    // Until every thread is through the job, with `turn` called each tick
    // meanwhile: the caller's window stays answered.
    template <class Turn> void wait(Turn turn)
    {
        constexpr std::chrono::milliseconds Tick{10};
        for (;;) {
            {
                std::unique_lock lock(mutex_);
                if (done_.wait_for(lock, Tick, [this] { return finished_ == size(); }))
                    return;
            }
            turn();
        }
    }

private:
    void serve(int w)
    {
        std::uint64_t seen = 0;
        for (;;) {
            {
                std::unique_lock lock(mutex_);
                wake_.wait(lock, [&] { return quit_ || round_ != seen; });
                if (quit_)
                    return;
                seen = round_;
            }
            job_(w);
            bool last = false;
            {
                const std::lock_guard lock(mutex_);
                last = ++finished_ == size();
            }
            if (last)
                done_.notify_one();
        }
    }
    void stopThreads()
    {
        {
            const std::lock_guard lock(mutex_);
            quit_ = true;
        }
        wake_.notify_all();
        for (std::thread &t : threads_)
            t.join();
        threads_.clear();
    }

    std::function<void(int)> job_;
    std::vector<std::thread> threads_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable done_;
    std::uint64_t round_ = 0;
    int finished_ = 0;
    bool quit_ = false;
};

template <class Frontier> class Sweep {
public:
    Sweep(const SweepGrid &grid, RouteCount &routes, SearchBudget &budget)
        : grid_(grid), routes_(routes), budget_(budget), lanes_(grid.lanes), slots_(grid.lanes + 2),
          workers_(budget.threads() > 1 ? static_cast<int>(budget.threads()) : 0),
          parts_(std::max(1, workers_ * PartsPerWorker))
    {
        for (std::vector<SweepCell> &line : lines_)
            line.assign(static_cast<std::size_t>(lanes_), SweepCell::Blocked);
        for (int lane = 0; lane < lanes_; ++lane)
            slotOf_.push_back(lane);
        live_.assign(static_cast<std::size_t>(slots_), 0);
        edgeSlot_ = lanes_;
        addedSlot_ = lanes_ + 1;
        MemoryMeter &meter = budget.memory();
        for (int p = 0; p < parts_; ++p) {
            layer_.emplace_back(meter);
            next_.emplace_back(meter);
            tables_.emplace_back(meter);
            carries_.emplace_back(meter);
        }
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
    // Each worker writes the headers of its own parts and lists on every
    // frontier: a cache line each, or the workers would keep taking the
    // lines from one another.
    static constexpr std::size_t Line = 64;
    // One part of a layer: its frontiers and, `limbs_` words each, their counts.
    struct alignas(Line) Part {
        explicit Part(MemoryMeter &meter) : keys(meter), counts(meter) {}
        void swap(Part &other) noexcept
        {
            keys.swap(other.keys);
            counts.swap(other.counts);
        }
        MeteredVector<Frontier> keys;
        MeteredVector<std::uint64_t> counts;
    };
    static constexpr std::uint32_t EmptySlot = 0xffffffffu;
    // A part's frontiers by hash, as their places in the part and the hash's
    // upper half, so that most probes need not read a frontier.
    struct TableSlot {
        std::uint32_t index = EmptySlot;
        std::uint32_t tag = 0;
    };
    // A frontier on its way into a part's table: its slot is fetched from
    // memory while those before it go in, and halfway the frontier and the
    // count that slot names.
    struct Pending {
        Frontier key;
        std::uint64_t hash = 0;
        const std::uint64_t *count = nullptr;
        int part = 0;
    };
    static constexpr int Lookahead = 16;
    struct Ring {
        std::array<Pending, Lookahead> items;
        int first = 0;
        int size = 0;
    };
    // A frontier a worker made, waiting for its part's owner; its count is
    // that of the frontier it came from, which stays in place all layer.
    struct Made {
        Frontier key;
        const std::uint64_t *count;
    };
    struct alignas(Line) MadeList : MeteredVector<Made> {
        using MeteredVector<Made>::MeteredVector;
    };
    struct alignas(Line) Table : MeteredVector<TableSlot> {
        using MeteredVector<TableSlot>::MeteredVector;
    };
    // The places in a part of the frontiers whose count passed its words,
    // once each time: one word more then takes them all.
    struct alignas(Line) Carries : MeteredVector<std::uint32_t> {
        using MeteredVector<std::uint32_t>::MeteredVector;
    };
    // One worker's share of a layer.
    struct alignas(Line) Hand {
        Hand(MemoryMeter &meter, int parts)
        {
            for (int p = 0; p < parts; ++p)
                made.emplace_back(meter);
        }
        // One word more than the counts: it takes the carries of a whole layer.
        std::vector<std::uint64_t> completed;
        std::deque<MadeList> made; // by part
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

    using Pace = std::function<void()>;

    void sweepAll()
    {
        layer_[0].keys.push_back(Frontier::allDone(slots_));
        layer_[0].counts.push_back(1);
        layerParts_ = 1;
        layerSize_ = 1;
        if (grid_.lines > 0)
            grid_.readLine(0, lines_[2].data());
        for (line_ = 0; line_ < grid_.lines; ++line_) {
            std::swap(lines_[0], lines_[1]);
            std::swap(lines_[1], lines_[2]);
            if (line_ + 1 < grid_.lines)
                grid_.readLine(line_ + 1, lines_[2].data());
            else
                std::fill(lines_[2].begin(), lines_[2].end(), SweepCell::Blocked);
            for (lane_ = 0; lane_ < lanes_; ++lane_) {
                visitCell();
                if (layerSize_ == 0)
                    return; // nothing left that could still become a route
            }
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
        for (MeteredVector<TableSlot> &table : tables_)
            release(table);
        for (MeteredVector<std::uint32_t> &carries : carries_)
            release(carries);
        for (Hand &hand : hands_) {
            for (MeteredVector<Made> &made : hand.made)
                release(made);
        }
        for (std::deque<Part> *parts : {&next_, &layer_}) {
            for (Part &part : *parts) {
                release(part.keys);
                release(part.counts);
            }
        }
    }

    // The cell of the given lane on the line before, this one or the next.
    SweepCell cellAt(int lane, int line) const
    {
        if (lane < 0 || lane >= lanes_ || line < line_ - 1 || line > line_ + 1 ||
            line >= grid_.lines || line < 0)
            return SweepCell::Blocked;
        return lines_[static_cast<std::size_t>(line - line_ + 1)][static_cast<std::size_t>(lane)];
    }
    // How many open neighbours of (lane, line) come after the cell visited now.
    int neighboursLeft(int lane, int line) const
    {
        int left = 0;
        for (int dy = 0; dy <= 1; ++dy) {
            const int y = line + dy;
            if (y < line_)
                continue;
            for (int dx = -1; dx <= 1; ++dx) {
                const int x = lane + dx;
                if ((dx == 0 && dy == 0) || (y == line_ && x <= lane_))
                    continue;
                left += cellAt(x, y) != SweepCell::Blocked;
            }
        }
        return left;
    }

    void visitCell()
    {
        budget_.setDone((static_cast<double>(line_) * lanes_ + lane_) /
                        (static_cast<double>(grid_.lines) * lanes_));
        kind_ = cellAt(lane_, line_);
        const int k = lane_;
        if (!wallAmongDone()) {
            touched_ = 0;
            passedBy_ = 0;
            auto touch = [this](int slot, int left) {
                touchedSlots_[touched_] = slot;
                touchedLeft_[touched_] = left;
                ++touched_;
                if (left < 2 && slot != edgeSlot_)
                    passedBySlots_[passedBy_++] = slot;
            };
            if (k > 0) {
                touch(slotOf_[k - 1], neighboursLeft(k - 1, line_));
                touch(edgeSlot_, 0);
            }
            touch(slotOf_[k], neighboursLeft(k, line_ - 1));
            if (k + 1 < lanes_)
                touch(slotOf_[k + 1], neighboursLeft(k + 1, line_ - 1));
            touch(addedSlot_, neighboursLeft(k, line_));

            visitAll();
            widenIfCarried();
            std::size_t size = 0;
            for (int p = 0; p < nextParts_; ++p) {
                layer_[static_cast<std::size_t>(p)].swap(next_[static_cast<std::size_t>(p)]);
                size += layer_[static_cast<std::size_t>(p)].keys.size();
            }
            layerParts_ = nextParts_;
            layerSize_ = lastLayer_ = size;
            liveKnown_ = false;
            budget_.stats().addLayer(size);
        }
        // The slots change roles instead of their contents moving: the
        // visited cell's slot becomes its lane's, the cell above becomes the
        // up-left one, and the slot of the up-left cell, done in every
        // frontier now, takes the next cell.
        const int up = slotOf_[k];
        slotOf_[k] = addedSlot_;
        addedSlot_ = edgeSlot_;
        edgeSlot_ = up;
        work_ += layerSize_ + 1;
        if (work_ >= ReportEvery) {
            work_ = 0;
            budget_.checkIn();
        }
    }

    // A wall whose neighbours are done in every frontier changes none of
    // them: so it is with walls before the first open cell, and far from any.
    bool wallAmongDone()
    {
        if (kind_ != SweepCell::Blocked)
            return false;
        if (!liveKnown_) {
            std::fill(live_.begin(), live_.end(), 0);
            std::size_t seen = 0;
            for (int p = 0; p < layerParts_; ++p) {
                const MeteredVector<Frontier> &keys = layer_[static_cast<std::size_t>(p)].keys;
                for (std::size_t i = 0; i < keys.size(); ++i) {
                    keys[i].forEachNotDone(slots_,
                                           [this](int slot) { live_[std::size_t(slot)] = 1; });
                    if ((++seen & (ReportEvery - 1)) == 0)
                        budget_.checkIn();
                }
            }
            liveKnown_ = true;
        }
        const int k = lane_;
        auto live = [this](int slot) { return live_[static_cast<std::size_t>(slot)] != 0; };
        return !(k > 0 && (live(slotOf_[k - 1]) || live(edgeSlot_))) && !live(slotOf_[k]) &&
               !(k + 1 < lanes_ && live(slotOf_[k + 1]));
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
    void visitAll()
    {
        if (workers_ > 0 && layerSize_ >= budget_.sharedFrom() && startCrew())
            visitAllShared();
        else
            visitAllHere();
    }

    // The frontiers each part of the next layer may expect, its share of a
    // layer as large as this one or the last.
    std::size_t expectedPerPart() const
    {
        return std::max(layerSize_, lastLayer_) / static_cast<std::size_t>(nextParts_) + 1;
    }

    // Empties a part of the next layer and makes room in it, so that it
    // seldom grows halfway: grown while empty, its storage need not be
    // copied on the way, which would keep the window waiting.
    void preparePart(int p, const Pace &pace)
    {
        Part &part = next_[static_cast<std::size_t>(p)];
        part.keys.clear();
        part.counts.clear();
        carries_[static_cast<std::size_t>(p)].clear();
        // Less than a part may come to hold: it grows in place past that, and
        // the meter need not hold room that stays unused.
        const std::size_t expected = expectedPerPart();
        part.keys.reserve(expected / 4 * 3 + 16);
        part.counts.reserve((expected / 4 * 3 + 16) * static_cast<std::size_t>(limbs_));
        sizeTable(p, std::max<std::size_t>(16, expected * 2), pace);
    }

    void visitAllHere()
    {
        nextParts_ = 1;
        const Pace pace = [this] { budget_.checkIn(); };
        preparePart(0, pace);
        completed_.assign(static_cast<std::size_t>(limbs_) + 1, 0);
        Ring ring;
        std::size_t seen = 0;
        for (int p = 0; p < layerParts_; ++p) {
            const Part &part = layer_[static_cast<std::size_t>(p)];
            for (std::size_t i = 0; i < part.keys.size(); ++i) {
                visit(part.keys[i], part.counts.data() + i * static_cast<std::size_t>(limbs_),
                      completed_.data(), [&](const Frontier &f, const std::uint64_t *count) {
                          queue(ring, 0, f, f.hash(), count, pace);
                      });
                if ((++seen & (ReportEvery - 1)) == 0)
                    budget_.checkIn();
            }
        }
        flush(ring, pace);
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
            crew_ = std::make_unique<Crew>(workers_, [this](int w) { work(w); });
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
    void visitAllShared()
    {
        nextParts_ = parts_;
        chunks_.clear();
        for (int p = 0; p < layerParts_; ++p) {
            const std::size_t size = layer_[static_cast<std::size_t>(p)].keys.size();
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
        // which costs a third of the time: only when memory is short.
        const MemoryMeter &meter = budget_.memory();
        freeAsConsumed_ = meter.used() > meter.limit() / 2;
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
            hand.completed.assign(static_cast<std::size_t>(limbs_) + 1, 0);
            for (MeteredVector<Made> &made : hand.made)
                made.clear();
            for (int p; (p = partCursor_.fetch_add(1)) < nextParts_;)
                preparePart(p, pace);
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
        // When memory is short, the layer's parts that are through give their
        // memory back while the next layer grows: the two together stay well
        // below two layers.
        for (int p = releaseCursor_.load(); p < releaseEnd_;) {
            if (releaseCursor_.compare_exchange_weak(p, p + 1)) {
                Part &done = layer_[static_cast<std::size_t>(p)];
                done.keys.releaseGradually([] {});
                done.counts.releaseGradually([] {});
                p = releaseCursor_.load();
            }
        }
        const auto parts = static_cast<std::uint64_t>(nextParts_);
        std::size_t made = 0;
        const auto out = [&](const Frontier &f, const std::uint64_t *count) {
            hand.made[partOf(f.hash(), parts)].push_back(Made{f, count});
            ++made;
        };
        while (made < MadePerRound && !halting()) {
            const std::size_t c = chunkCursor_.fetch_add(1);
            if (c >= roundEnd_)
                return;
            const Chunk &chunk = chunks_[c];
            const Part &part = layer_[static_cast<std::size_t>(chunk.part)];
            for (std::size_t i = chunk.begin; i < chunk.end; ++i)
                visit(part.keys[i], part.counts.data() + i * static_cast<std::size_t>(limbs_),
                      hand.completed.data(), out);
        }
    }

    void drain(const Pace &pace)
    {
        for (int p; (p = partCursor_.fetch_add(1)) < nextParts_;) {
            Ring ring;
            std::size_t seen = 0;
            for (Hand &hand : hands_) {
                MeteredVector<Made> &made = hand.made[static_cast<std::size_t>(p)];
                for (std::size_t i = 0; i < made.size(); ++i) {
                    queue(ring, p, made[i].key, made[i].key.hash(), made[i].count, pace);
                    if ((++seen & (ReportEvery - 1)) == 0)
                        pace();
                }
                made.clear();
            }
            flush(ring, pace);
        }
    }

    // The part of the next layer a frontier goes to, by the hash's top bits:
    // the table's slot comes from its lower half.
    static std::size_t partOf(std::uint64_t hash, std::uint64_t parts)
    {
        return static_cast<std::size_t>(((hash >> 32) * parts) >> 32);
    }
    static std::size_t slotOf(std::uint64_t hash, std::size_t slots)
    {
        return static_cast<std::size_t>(((hash & 0xffffffffu) * slots) >> 32);
    }

    template <class Out>
    void visit(const Frontier &from, const std::uint64_t *count, std::uint64_t *completed,
               Out &&out)
    {
        // The neighbours a step may join, and those it must: an end with no
        // cell left after this one. A free cell with none left would become
        // such an end.
        int near[4];
        unsigned nearCode[4];
        int nears = 0;
        unsigned must = 0;
        for (int t = 0; t + 1 < touched_; ++t) {
            const int slot = touchedSlots_[t];
            const unsigned code = from.get(slot);
            if (code == Done || (code == Free && touchedLeft_[t] == 0))
                continue;
            if (IsEnd(code) && touchedLeft_[t] == 0)
                must |= 1u << nears;
            nearCode[nears] = code;
            near[nears++] = slot;
        }
        // The visited cell may stay an end only with a cell left after it.
        const bool mayWait = touchedLeft_[touched_ - 1] > 0;
        const auto takes = [must](unsigned steps) { return (steps & must) == must; };
        const auto keep = [&](Frontier f) { out(finished(f), count); };
        const auto keepJoined = [&](Frontier f) {
            f.renumber();
            out(finished(f), count);
        };
        const auto settle = [&](Frontier &f, Join joined) {
            if (joined == Join::Joined) {
                keepJoined(f);
            } else if (joined == Join::Completed) {
                if (f.any(slots_, IsEnd))
                    return; // another piece would be left over
                if (AddLimbs(completed, count, limbs_))
                    ++completed[limbs_];
            }
        };

        auto startWith = [&](unsigned code) {
            Frontier f = from;
            f.set(addedSlot_, code);
            return f;
        };
        // A source or goal: it waits for its one step, or takes it now.
        auto oneStepFrom = [&](unsigned code) {
            const Frontier waiting = startWith(code);
            if (must == 0 && mayWait)
                keep(waiting);
            for (int i = 0; i < nears; ++i) {
                if (takes(1u << i)) {
                    Frontier one = waiting;
                    settle(one, firstStep(one, code, near[i], nearCode[i]));
                }
            }
        };
        switch (kind_) {
        case SweepCell::Blocked:
            if (must == 0)
                keep(startWith(Done));
            break;
        case SweepCell::Open:
            if (must == 0)
                keep(startWith(Free));
            for (int i = 0; i < nears; ++i) {
                Frontier one = startWith(Free);
                firstStep(one, Free, near[i], nearCode[i]);
                if (mayWait && takes(1u << i))
                    keepJoined(one);
                for (int j = i + 1; j < nears; ++j) {
                    if (takes(1u << i | 1u << j)) {
                        Frontier two = one;
                        settle(two, join(two, addedSlot_, near[j]));
                    }
                }
            }
            break;
        case SweepCell::Source:
            oneStepFrom(SourceEnd);
            break;
        case SweepCell::Goal:
            if (must == 0)
                keep(startWith(Done));
            if (!from.any(slots_, [](unsigned code) { return code == GoalEnd; }))
                oneStepFrom(GoalEnd);
            break;
        }
    }

    // The far end of the piece that ends at `slot`: a slot, or -1 for the
    // source, -2 for a goal.
    static int farEnd(const Frontier &f, int slot, unsigned code)
    {
        return code == Free        ? slot
               : code == SourceEnd ? -1
               : code == GoalEnd   ? -2
                                   : f.partnerOf(slot, code);
    }
    static unsigned tagOf(int end) { return end == -1 ? SourceEnd : GoalEnd; }

    // A step between the ends `x` and `y`, whose codes are `cx` and `cy`:
    // the two pieces become one.
    static Join join(Frontier &f, int x, unsigned cx, int y, unsigned cy)
    {
        const int a = farEnd(f, x, cx);
        if (cx >= FirstPartner && a == y)
            return Join::Invalid; // the two ends of one piece: a loop
        const int b = farEnd(f, y, cy);
        if (cx != Free)
            f.set(x, Done);
        if (cy != Free)
            f.set(y, Done);
        if (a < 0 && b < 0)
            return a != b ? Join::Completed : Join::Invalid;
        if (a < 0) {
            f.set(b, tagOf(a));
        } else if (b < 0) {
            f.set(a, tagOf(b));
        } else {
            f.link(a, b);
        }
        return Join::Joined;
    }
    static Join join(Frontier &f, int x, int y) { return join(f, x, f.get(x), y, f.get(y)); }

    // The first step of the visited cell, whose code is `added`, to `y`.
    Join firstStep(Frontier &f, unsigned added, int y, unsigned cy) const
    {
        return join(f, addedSlot_, added, y, cy);
    }

    // `f` as it goes into the next layer. The steps were chosen so that no
    // end is left without a cell to go on to; a free cell that can no
    // longer be passed through is done, and so is the up-left cell, which
    // leaves.
    const Frontier &finished(Frontier &f) const
    {
        for (int t = 0; t < passedBy_; ++t) {
            if (f.get(passedBySlots_[t]) == Free)
                f.set(passedBySlots_[t], Done);
        }
        f.set(edgeSlot_, Done);
        return f;
    }

    void queue(Ring &ring, int part, const Frontier &f, std::uint64_t hash,
               const std::uint64_t *count, const Pace &pace)
    {
        const MeteredVector<TableSlot> &table = tables_[static_cast<std::size_t>(part)];
        __builtin_prefetch(table.data() + slotOf(hash, table.size()));
        if (ring.size == Lookahead) {
            insert(ring.items[static_cast<std::size_t>(ring.first)], pace);
            ring.first = (ring.first + 1) % Lookahead;
            --ring.size;
        }
        ring.items[static_cast<std::size_t>((ring.first + ring.size) % Lookahead)] =
            Pending{f, hash, count, part};
        ++ring.size;
        constexpr int Half = Lookahead / 2;
        if (ring.size > Half)
            fetchEntry(ring.items[static_cast<std::size_t>((ring.first + ring.size - 1 - Half) %
                                                           Lookahead)]);
    }
    // The frontier already in the table where `p` would look first: most
    // often the one `p` adds to.
    void fetchEntry(const Pending &p) const
    {
        const MeteredVector<TableSlot> &table = tables_[static_cast<std::size_t>(p.part)];
        const TableSlot slot = table[slotOf(p.hash, table.size())];
        if (slot.index == EmptySlot)
            return;
        const Part &into = next_[static_cast<std::size_t>(p.part)];
        __builtin_prefetch(into.keys.data() + slot.index);
        __builtin_prefetch(
            into.counts.data() + std::size_t{slot.index} * static_cast<std::size_t>(limbs_), 1);
    }
    void flush(Ring &ring, const Pace &pace)
    {
        for (; ring.size > 0; --ring.size) {
            insert(ring.items[static_cast<std::size_t>(ring.first)], pace);
            ring.first = (ring.first + 1) % Lookahead;
        }
    }

    void insert(const Pending &p, const Pace &pace)
    {
        MeteredVector<TableSlot> &table = tables_[static_cast<std::size_t>(p.part)];
        Part &into = next_[static_cast<std::size_t>(p.part)];
        const auto limbs = static_cast<std::size_t>(limbs_);
        const auto tag = static_cast<std::uint32_t>(p.hash >> 32);
        const std::size_t slots = table.size();
        std::size_t at = slotOf(p.hash, slots);
        for (;;) {
            TableSlot &slot = table[at];
            if (slot.index == EmptySlot)
                break;
            if (slot.tag == tag && into.keys[slot.index] == p.key) {
                if (AddLimbs(into.counts.data() + std::size_t{slot.index} * limbs, p.count, limbs_))
                    carries_[static_cast<std::size_t>(p.part)].push_back(slot.index);
                return;
            }
            if (++at == slots)
                at = 0;
        }
        const std::size_t index = into.keys.size();
        if (index >= MaxStates)
            throw std::bad_alloc();
        // Past the room made for it, a part grows by a quarter: large
        // buffers grow in place, and a doubling would charge far more than
        // the layer needs.
        if (index == into.keys.capacity()) {
            const std::size_t room = index + index / 4 + 64;
            into.keys.reserve(room);
            into.counts.reserve(room * limbs);
        }
        table[at] = TableSlot{static_cast<std::uint32_t>(index), tag};
        into.keys.push_back(p.key);
        into.counts.append(p.count, limbs);
        if ((index + 1) * 4 > slots * 3)
            sizeTable(p.part, slots * 2, pace);
    }

    // Empties part `p`'s table to `slots` slots and puts back the
    // frontiers already in the part.
    void sizeTable(int p, std::size_t slots, const Pace &pace)
    {
        if (slots > (std::size_t{1} << 32))
            throw std::bad_alloc();
        MeteredVector<TableSlot> &table = tables_[static_cast<std::size_t>(p)];
        const MeteredVector<Frontier> &keys = next_[static_cast<std::size_t>(p)].keys;
        // Emptied a stretch at a time, so that the window gets its turns.
        constexpr std::size_t Stretch = std::size_t{1} << 16;
        table.clear();
        table.reserve(slots);
        for (std::size_t done = 0; done < slots; done += Stretch) {
            table.append(std::min(Stretch, slots - done), TableSlot{});
            if (slots > Stretch)
                pace();
        }
        for (std::size_t i = 0; i < keys.size(); ++i) {
            const std::uint64_t hash = keys[i].hash();
            std::size_t at = slotOf(hash, slots);
            while (table[at].index != EmptySlot) {
                if (++at == slots)
                    at = 0;
            }
            table[at] =
                TableSlot{static_cast<std::uint32_t>(i), static_cast<std::uint32_t>(hash >> 32)};
            if ((i & (ReportEvery - 1)) == ReportEvery - 1)
                pace();
        }
    }

    // One word more for every count of the layer just made when any passed
    // its words, the carries in it.
    void widenIfCarried()
    {
        if (std::all_of(carries_.begin(), carries_.begin() + nextParts_,
                        [](const Carries &c) { return c.empty(); }))
            return;
        const auto narrow = static_cast<std::size_t>(limbs_);
        const std::size_t wider = narrow + 1;
        std::size_t seen = 0;
        for (int p = 0; p < nextParts_; ++p) {
            Part &part = next_[static_cast<std::size_t>(p)];
            MeteredVector<std::uint64_t> wide(budget_.memory());
            wide.reserve(part.keys.size() * wider);
            for (std::size_t i = 0; i < part.keys.size(); ++i) {
                wide.append(part.counts.data() + i * narrow, narrow);
                wide.push_back(0);
                if ((++seen & (ReportEvery - 1)) == 0)
                    budget_.checkIn();
            }
            const Carries &carries = carries_[static_cast<std::size_t>(p)];
            for (std::size_t c = 0; c < carries.size(); ++c)
                ++wide[std::size_t{carries[c]} * wider + narrow];
            part.counts.swap(wide);
            wide.releaseGradually([this] { budget_.checkIn(); });
        }
        limbs_ = static_cast<int>(wider);
    }

    static constexpr std::size_t MaxStates = 0xc0000000u;
    static constexpr std::size_t ReportEvery = 4096;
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
    const int lanes_;
    const int slots_;         // the lanes, the up-left cell and the cell being visited
    std::vector<int> slotOf_; // each lane's slot
    int edgeSlot_ = 0;        // the up-left cell's
    int addedSlot_ = 0;       // the visited cell's
    std::vector<SweepCell> lines_[3];
    int line_ = 0;
    int lane_ = 0;
    SweepCell kind_ = SweepCell::Blocked;
    int touchedSlots_[5] = {};
    int touchedLeft_[5] = {};
    int touched_ = 0;
    int passedBySlots_[5] = {}; // touched cells with fewer than two neighbours left
    int passedBy_ = 0;
    std::vector<char> live_; // slots not done in some frontier of the layer
    bool liveKnown_ = false;

    const int workers_; // none: the calling thread works alone
    const int parts_;   // of a shared layer
    int limbs_ = 1;
    std::deque<Part> layer_;
    int layerParts_ = 1;
    std::size_t layerSize_ = 0;
    std::deque<Part> next_;
    int nextParts_ = 1;
    std::deque<Table> tables_; // one per part of the next layer
    std::deque<Carries> carries_;
    std::size_t lastLayer_ = 0;
    std::vector<std::uint64_t> completed_;
    std::size_t work_ = 0;

    // What the workers share while a layer runs; the plain members change
    // only before the layer or at a phase's end, when no worker runs.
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
    std::unique_ptr<Crew> crew_; // last: its threads end before the rest goes
};

template <class Frontier>
bool SweepWith(const SweepGrid &grid, RouteCount &routes, SearchBudget &budget)
{
    if (grid.lanes > Frontier::MaxLanes)
        return false;
    Sweep<Frontier>(grid, routes, budget).run();
    return true;
}

template <int Entries>
bool SparseSweepWith(const SweepGrid &grid, RouteCount &routes, SearchBudget &budget)
{
    // Besides the cell being visited, a slot that is not done has an open
    // neighbour on the line after its own, and lies on one of the two lines
    // the frontier spans, or is one of the two cells beside the visited one.
    if (2 * std::int64_t{grid.liveWidth} + 4 > Entries)
        return false;
    Sweep<SparseFrontier<Entries>>(grid, routes, budget).run();
    return true;
}

} // namespace

void SweepRoutes(const SweepGrid &grid, RouteCount &routes, SearchBudget &budget)
{
    if (grid.lanes <= 0 || grid.lines <= 0)
        return;
    // Lanes packed side by side while they are few, or while most of them
    // could still take part in a route; otherwise only the live slots.
    const bool mostlyDead =
        grid.lanes > 64 && (2 * std::int64_t{grid.liveWidth} + 4) * 4 < grid.lanes;
    if (mostlyDead &&
        (SparseSweepWith<16>(grid, routes, budget) || SparseSweepWith<64>(grid, routes, budget) ||
         SparseSweepWith<256>(grid, routes, budget)))
        return;
    SweepWith<PackedFrontier<4, 1>>(grid, routes, budget) ||
        SweepWith<PackedFrontier<4, 1, Pairing::ByLabel>>(grid, routes, budget) ||
        SweepWith<PackedFrontier<8, 4>>(grid, routes, budget) ||
        SweepWith<PackedFrontier<8, 8>>(grid, routes, budget) ||
        SweepWith<PackedFrontier<8, 16>>(grid, routes, budget) ||
        SweepWith<PackedFrontier<8, 32>>(grid, routes, budget) ||
        SweepWith<PackedFrontier<16, 65>>(grid, routes, budget) ||
        SparseSweepWith<256>(grid, routes, budget) ||
        (throw std::bad_alloc(), false); // more live lanes than any budget holds
}
