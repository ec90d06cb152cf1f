#include "frontier_sweep.h"

#include "metered_vector.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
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

// The frontier's codes packed `Bits` to a slot into `Words` words: for
// frontiers of up to a few hundred lanes.
template <int Bits, int Words> struct PackedFrontier {
    static constexpr int PerWord = 64 / Bits;
    static constexpr int Capacity = PerWord * Words;
    static constexpr std::uint64_t Mask = (std::uint64_t{1} << Bits) - 1;
    // Slots for the lanes, the up-left cell and the cell being visited, and
    // a partner code for each.
    static constexpr std::int64_t MaxLanes =
        std::min<std::int64_t>(Capacity - 2, static_cast<std::int64_t>(Mask) - FirstPartner - 1);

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

// Adds `limbs` words of `from` into `into`; true when a carry leaves the top.
inline bool AddLimbs(std::uint64_t *into, const std::uint64_t *from, int limbs)
{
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

template <class Frontier> class Sweep {
public:
    Sweep(const SweepGrid &grid, RouteCount &routes, SearchBudget &budget)
        : grid_(grid), routes_(routes), budget_(budget), lanes_(grid.lanes), slots_(grid.lanes + 2),
          keys_(budget.memory()), counts_(budget.memory()), nextKeys_(budget.memory()),
          nextCounts_(budget.memory()), table_(budget.memory())
    {
        for (std::vector<SweepCell> &line : lines_)
            line.assign(static_cast<std::size_t>(lanes_), SweepCell::Blocked);
        for (int lane = 0; lane < lanes_; ++lane)
            slotOf_.push_back(lane);
        live_.assign(static_cast<std::size_t>(slots_), 0);
        edgeSlot_ = lanes_;
        addedSlot_ = lanes_ + 1;
    }

    void run()
    {
        try {
            sweepAll();
        } catch (...) {
            releaseTables();
            throw;
        }
        releaseTables();
    }

private:
    void sweepAll()
    {
        keys_.push_back(Frontier::allDone(slots_));
        counts_.push_back(1);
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
                if (keys_.empty())
                    return; // nothing left that could still become a route
            }
        }
    }

    // Tables of gigabytes take the kernel a while to take back: the window
    // gets its turns meanwhile.
    void releaseTables()
    {
        const auto between = [this] { budget_.checkIn(); };
        table_.releaseGradually(between);
        nextKeys_.releaseGradually(between);
        nextCounts_.releaseGradually(between);
        keys_.releaseGradually(between);
        counts_.releaseGradually(between);
    }

    static constexpr std::uint32_t EmptySlot = 0xffffffffu;
    // The next layer's frontiers by hash, as their places in the layer and
    // the hash's upper half, so that most probes need not read a frontier.
    struct TableSlot {
        std::uint32_t index = EmptySlot;
        std::uint32_t tag = 0;
    };
    // A frontier on its way into the table: its slot is fetched from memory
    // while those before it go in.
    struct Pending {
        Frontier key;
        std::uint64_t hash = 0;
        const std::uint64_t *count = nullptr;
    };
    static constexpr int Lookahead = 8;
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

            while (!visitAll())
                widenCounts();
            lastLayer_ = nextKeys_.size();
            keys_.swap(nextKeys_);
            counts_.swap(nextCounts_);
            liveKnown_ = false;
            addCompleted();
        }
        // The slots change roles instead of their contents moving: the
        // visited cell's slot becomes its lane's, the cell above becomes the
        // up-left one, and the slot of the up-left cell, done in every
        // frontier now, takes the next cell.
        const int up = slotOf_[k];
        slotOf_[k] = addedSlot_;
        addedSlot_ = edgeSlot_;
        edgeSlot_ = up;
        work_ += keys_.size() + 1;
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
            for (std::size_t i = 0; i < keys_.size(); ++i) {
                keys_[i].forEachNotDone(slots_, [this](int slot) { live_[std::size_t(slot)] = 1; });
                if ((i & (ReportEvery - 1)) == ReportEvery - 1)
                    budget_.checkIn();
            }
            liveKnown_ = true;
        }
        const int k = lane_;
        auto live = [this](int slot) { return live_[static_cast<std::size_t>(slot)] != 0; };
        return !(k > 0 && (live(slotOf_[k - 1]) || live(edgeSlot_))) && !live(slotOf_[k]) &&
               !(k + 1 < lanes_ && live(slotOf_[k + 1]));
    }

    void addCompleted()
    {
        if (std::all_of(completed_.begin(), completed_.end(),
                        [](std::uint64_t w) { return w == 0; }))
            return;
        RouteCount more;
        mpz_import(more.get_mpz_t(), completed_.size(), -1, sizeof(std::uint64_t), 0, 0,
                   completed_.data());
        routes_ += more;
    }

    // Every frontier of the layer on through the visited cell; false when a
    // count outgrew its words, with nothing kept of the attempt.
    bool visitAll()
    {
        nextKeys_.clear();
        nextCounts_.clear();
        // Grown while empty, the next layer's storage need not be copied on
        // the way, which would keep the window waiting.
        const std::size_t expected = std::max(keys_.size(), lastLayer_) / 4 * 5;
        nextKeys_.reserve(expected);
        nextCounts_.reserve(expected * static_cast<std::size_t>(limbs_));
        completed_.assign(static_cast<std::size_t>(limbs_) + 1, 0);
        // Room for a layer as large as this one or the last, so that the
        // table seldom grows halfway.
        sizeTable(std::bit_ceil(std::max<std::size_t>(16, std::max(keys_.size(), lastLayer_) * 2)));
        overflow_ = false;
        pendings_ = 0;
        for (std::size_t i = 0; i < keys_.size() && !overflow_; ++i) {
            count_ = counts_.data() + i * static_cast<std::size_t>(limbs_);
            visit(keys_[i]);
            if ((i & (ReportEvery - 1)) == ReportEvery - 1)
                budget_.checkIn();
        }
        flush();
        return !overflow_;
    }

    void visit(const Frontier &from)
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
                    keep(one);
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
    static int farEnd(int slot, unsigned code)
    {
        return code == Free        ? slot
               : code == SourceEnd ? -1
               : code == GoalEnd   ? -2
                                   : static_cast<int>(code - FirstPartner);
    }
    static unsigned tagOf(int end) { return end == -1 ? SourceEnd : GoalEnd; }

    // A step between the ends `x` and `y`, whose codes are `cx` and `cy`:
    // the two pieces become one.
    static Join join(Frontier &f, int x, unsigned cx, int y, unsigned cy)
    {
        if (cx >= FirstPartner && static_cast<int>(cx - FirstPartner) == y)
            return Join::Invalid; // the two ends of one piece: a loop
        const int a = farEnd(x, cx);
        const int b = farEnd(y, cy);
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
            f.set(a, FirstPartner + static_cast<unsigned>(b));
            f.set(b, FirstPartner + static_cast<unsigned>(a));
        }
        return Join::Joined;
    }
    static Join join(Frontier &f, int x, int y) { return join(f, x, f.get(x), y, f.get(y)); }

    // The first step of the visited cell, whose code is `added`, to `y`.
    Join firstStep(Frontier &f, unsigned added, int y, unsigned cy) const
    {
        return join(f, addedSlot_, added, y, cy);
    }

    void settle(Frontier &f, Join joined)
    {
        if (joined == Join::Joined) {
            keep(f);
        } else if (joined == Join::Completed) {
            if (f.any(slots_, IsEnd))
                return; // another piece would be left over
            // One word more than the counts: it takes the carries of a whole layer.
            if (AddLimbs(completed_.data(), count_, limbs_))
                ++completed_.back();
        }
    }

    // Takes `f` into the next layer. The steps were chosen so that no end
    // is left without a cell to go on to; a free cell that can no longer be
    // passed through is done, and so is the up-left cell, which leaves.
    void keep(Frontier f)
    {
        for (int t = 0; t < passedBy_; ++t) {
            if (f.get(passedBySlots_[t]) == Free)
                f.set(passedBySlots_[t], Done);
        }
        f.set(edgeSlot_, Done);
        queue(f);
    }

    void queue(const Frontier &f)
    {
        const std::uint64_t hash = f.hash();
        __builtin_prefetch(&table_[hash & tableMask_]);
        if (pendings_ == Lookahead) {
            insert(pending_[firstPending_]);
            firstPending_ = (firstPending_ + 1) % Lookahead;
            --pendings_;
        }
        pending_[(firstPending_ + pendings_) % Lookahead] = Pending{f, hash, count_};
        ++pendings_;
    }
    void flush()
    {
        for (; pendings_ > 0; --pendings_) {
            insert(pending_[firstPending_]);
            firstPending_ = (firstPending_ + 1) % Lookahead;
        }
    }

    void insert(const Pending &p)
    {
        const auto tag = static_cast<std::uint32_t>(p.hash >> 32);
        std::size_t at = p.hash & tableMask_;
        for (;;) {
            TableSlot &slot = table_[at];
            if (slot.index == EmptySlot)
                break;
            if (slot.tag == tag && nextKeys_[slot.index] == p.key) {
                if (AddLimbs(nextCounts_.data() + std::size_t{slot.index} * limbs_, p.count,
                             limbs_))
                    overflow_ = true;
                return;
            }
            at = (at + 1) & tableMask_;
        }
        if (nextKeys_.size() >= MaxStates)
            throw std::bad_alloc();
        table_[at] = TableSlot{static_cast<std::uint32_t>(nextKeys_.size()), tag};
        nextKeys_.push_back(p.key);
        nextCounts_.append(p.count, static_cast<std::size_t>(limbs_));
        if (nextKeys_.size() * 2 > table_.size())
            sizeTable(table_.size() * 2);
    }

    void sizeTable(std::size_t slots)
    {
        // Emptied a stretch at a time, so that the window gets its turns.
        constexpr std::size_t Stretch = std::size_t{1} << 16;
        table_.clear();
        table_.reserve(slots);
        for (std::size_t done = 0; done < slots; done += Stretch) {
            table_.append(std::min(Stretch, slots - done), TableSlot{});
            if (slots > Stretch)
                budget_.checkIn();
        }
        tableMask_ = slots - 1;
        for (std::size_t i = 0; i < nextKeys_.size(); ++i) {
            const std::uint64_t hash = nextKeys_[i].hash();
            std::size_t at = hash & tableMask_;
            while (table_[at].index != EmptySlot)
                at = (at + 1) & tableMask_;
            table_[at] =
                TableSlot{static_cast<std::uint32_t>(i), static_cast<std::uint32_t>(hash >> 32)};
            if ((i & (ReportEvery - 1)) == ReportEvery - 1)
                budget_.checkIn();
        }
    }

    // One word more for every count of the layer.
    void widenCounts()
    {
        const auto wider = static_cast<std::size_t>(limbs_) + 1;
        nextCounts_.clear();
        nextCounts_.reserve(keys_.size() * wider);
        for (std::size_t i = 0; i < keys_.size(); ++i) {
            nextCounts_.append(counts_.data() + i * (wider - 1), wider - 1);
            nextCounts_.push_back(0);
            if ((i & (ReportEvery - 1)) == ReportEvery - 1)
                budget_.checkIn();
        }
        counts_.swap(nextCounts_);
        limbs_ = static_cast<int>(wider);
    }

    static constexpr std::size_t MaxStates = 0xfffffff0u;
    static constexpr std::size_t ReportEvery = 4096;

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

    int limbs_ = 1;
    MeteredVector<Frontier> keys_;
    MeteredVector<std::uint64_t> counts_;
    MeteredVector<Frontier> nextKeys_;
    MeteredVector<std::uint64_t> nextCounts_;
    MeteredVector<TableSlot> table_;
    std::size_t tableMask_ = 0;
    std::size_t lastLayer_ = 0;
    std::vector<std::uint64_t> completed_;
    const std::uint64_t *count_ = nullptr;
    bool overflow_ = false;
    std::array<Pending, Lookahead> pending_;
    int firstPending_ = 0;
    int pendings_ = 0;
    std::size_t work_ = 0;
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
        SweepWith<PackedFrontier<8, 2>>(grid, routes, budget) ||
        SweepWith<PackedFrontier<8, 4>>(grid, routes, budget) ||
        SweepWith<PackedFrontier<8, 8>>(grid, routes, budget) ||
        SweepWith<PackedFrontier<8, 16>>(grid, routes, budget) ||
        SweepWith<PackedFrontier<8, 32>>(grid, routes, budget) ||
        SweepWith<PackedFrontier<16, 65>>(grid, routes, budget) ||
        SparseSweepWith<256>(grid, routes, budget) ||
        (throw std::bad_alloc(), false); // more live lanes than any budget holds
}
