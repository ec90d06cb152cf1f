#include "route_engine.h"

#include <algorithm>
#include <array>
#include <unordered_set>
#include <vector>

namespace {

// The order in which the search tries the neighbours of a cell.
struct Step {
    std::int32_t dx;
    std::int32_t dy;
};
constexpr Step Neighbours[] = {
    {1, 0},   // right
    {0, 1},   // down
    {-1, 0},  // left
    {0, -1},  // up
    {1, 1},   // down-right
    {-1, -1}, // up-left
    {-1, 1},  // down-left
    {1, -1},  // up-right
};
constexpr int NeighbourCount = static_cast<int>(std::size(Neighbours));

bool inside(const MapView &map, TPoint p)
{
    return p.X >= 0 && p.Y >= 0 && p.X < map.width && p.Y < map.height;
}

// Keeps, for the routes it passes on, how many first points each shares with
// the route before: the least path length since that route.
class SharedPrefix {
public:
    void shortened(std::size_t length) { shared_ = std::min(shared_, length); }
    // Passes on the route `path`, which ends in a goal about to be left again.
    void emit(const RouteSink &onRoute, const THistorie &path)
    {
        onRoute(path, shared_);
        shared_ = path.size() - 1;
    }

private:
    std::size_t shared_ = 0;
};

// ---- Any map: a bit per cell for the path, no look-ahead. ----

// The cells on the current path, each test O(1). A bit per cell of the map;
// a map whose rectangle is too large for that (a long last line under many
// short ones) uses a hash set of the cells instead.
class PathCells {
public:
    PathCells(std::int32_t width, std::int32_t height) : width_(static_cast<std::uint64_t>(width))
    {
        const std::uint64_t cells = width_ * static_cast<std::uint64_t>(height);
        if (cells <= FlatLimit)
            bits_.assign(static_cast<std::size_t>((cells + 63) / 64), 0);
    }

    bool contains(TPoint p) const
    {
        const std::uint64_t i = index(p);
        return bits_.empty() ? sparse_.count(i) != 0 : (bits_[i / 64] >> (i % 64) & 1) != 0;
    }
    void insert(TPoint p)
    {
        const std::uint64_t i = index(p);
        if (bits_.empty())
            sparse_.insert(i);
        else
            bits_[i / 64] |= std::uint64_t{1} << (i % 64);
    }
    void erase(TPoint p)
    {
        const std::uint64_t i = index(p);
        if (bits_.empty())
            sparse_.erase(i);
        else
            bits_[i / 64] &= ~(std::uint64_t{1} << (i % 64));
    }

private:
    static constexpr std::uint64_t FlatLimit = std::uint64_t{1} << 27; // 16 MiB of bits

    std::uint64_t index(TPoint p) const
    {
        return static_cast<std::uint64_t>(p.Y) * width_ + static_cast<std::uint64_t>(p.X);
    }

    std::uint64_t width_;
    std::vector<std::uint64_t> bits_;
    std::unordered_set<std::uint64_t> sparse_;
};

void walkAnyMap(const MapView &map, TPoint from, const THistorie &start, const RouteSink &onRoute)
{
    THistorie path = start;
    PathCells onPath(map.width, map.height);
    for (const TPoint &p : path) {
        if (inside(map, p))
            onPath.insert(p);
    }
    SharedPrefix shared;
    // For each cell of the path from `from` on: the next neighbour to try.
    std::vector<std::uint8_t> nextNeighbour;

    // Enters a cell; true when it becomes the end of the path to walk on from.
    auto enter = [&](TPoint cell) {
        if (onPath.contains(cell))
            return false;
        const char code = map.cell(cell.X, cell.Y);
        if (code == 'S' && path.size() + 1 > 2)
            return false;
        path.push_back(cell);
        if (code == 'C') {
            shared.emit(onRoute, path);
            path.pop_back();
            return false;
        }
        onPath.insert(cell);
        nextNeighbour.push_back(0);
        return true;
    };

    enter(from);
    while (!nextNeighbour.empty()) {
        const TPoint here = path.back();
        bool entered = false;
        while (!entered && nextNeighbour.back() < NeighbourCount) {
            const Step step = Neighbours[nextNeighbour.back()++];
            const TPoint there{here.X + step.dx, here.Y + step.dy};
            if (inside(map, there) && map.cell(there.X, there.Y) != 'X')
                entered = enter(there);
        }
        if (!entered) {
            onPath.erase(here);
            path.pop_back();
            nextNeighbour.pop_back();
            shared.shortened(path.size());
        }
    }
}

// ---- Small maps: bitboards and a look-ahead that cuts dead branches. ----

// A set of the cells of a small map, cell y * width + x at bit of that index.
template <int Words> struct CellSet {
    std::array<std::uint64_t, Words> words{};

    bool test(int cell) const { return (words[cell >> 6] >> (cell & 63) & 1) != 0; }
    void set(int cell) { words[cell >> 6] |= std::uint64_t{1} << (cell & 63); }
    void reset(int cell) { words[cell >> 6] &= ~(std::uint64_t{1} << (cell & 63)); }
    bool any() const
    {
        for (std::uint64_t w : words) {
            if (w != 0)
                return true;
        }
        return false;
    }
    friend bool operator==(const CellSet &, const CellSet &) = default;
    friend CellSet operator&(CellSet a, const CellSet &b)
    {
        for (int i = 0; i < Words; ++i)
            a.words[i] &= b.words[i];
        return a;
    }
    friend CellSet operator|(CellSet a, const CellSet &b)
    {
        for (int i = 0; i < Words; ++i)
            a.words[i] |= b.words[i];
        return a;
    }
    // Every cell moved `by` indices up (towards higher indices) or down.
    CellSet up(int by) const
    {
        CellSet moved;
        const int wordShift = by >> 6;
        const int bitShift = by & 63;
        for (int i = Words - 1; i >= wordShift; --i) {
            std::uint64_t w = words[i - wordShift] << bitShift;
            if (bitShift != 0 && i - wordShift - 1 >= 0)
                w |= words[i - wordShift - 1] >> (64 - bitShift);
            moved.words[i] = w;
        }
        return moved;
    }
    CellSet down(int by) const
    {
        CellSet moved;
        const int wordShift = by >> 6;
        const int bitShift = by & 63;
        for (int i = 0; i + wordShift < Words; ++i) {
            std::uint64_t w = words[i + wordShift] >> bitShift;
            if (bitShift != 0 && i + wordShift + 1 < Words)
                w |= words[i + wordShift + 1] << (64 - bitShift);
            moved.words[i] = w;
        }
        return moved;
    }
};

// Whether taking a cell out can split the cells around it: its free
// neighbours, in ring order right, down-right, down, down-left, left,
// up-left, up, up-right, fall into more than one group. Ring neighbours touch,
// and so do two straight neighbours across the corner between them.
constexpr std::array<bool, 256> splitsRing()
{
    std::array<bool, 256> splits{};
    for (unsigned mask = 0; mask < 256; ++mask) {
        unsigned seen = 0;
        int groups = 0;
        for (int first = 0; first < 8; ++first) {
            if ((mask >> first & 1) == 0 || (seen >> first & 1) != 0)
                continue;
            ++groups;
            unsigned group = 1u << first;
            for (bool grew = true; grew;) {
                grew = false;
                for (int i = 0; i < 8; ++i) {
                    if ((group >> i & 1) == 0)
                        continue;
                    const int touching[] = {(i + 1) % 8, (i + 7) % 8, i % 2 == 0 ? (i + 2) % 8 : -1,
                                            i % 2 == 0 ? (i + 6) % 8 : -1};
                    for (int j : touching) {
                        if (j >= 0 && (mask >> j & 1) != 0 && (group >> j & 1) == 0) {
                            group |= 1u << j;
                            grew = true;
                        }
                    }
                }
            }
            seen |= group;
        }
        splits[mask] = groups > 1;
    }
    return splits;
}
constexpr std::array<bool, 256> SplitsRing = splitsRing();

constexpr Step RingOrder[] = {{1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}, {0, -1}, {1, -1}};

enum class Kind : std::uint8_t { Open, Blocked, Goal, Start };

template <int Words> class SmallMapWalk {
public:
    using Cells = CellSet<Words>;

    SmallMapWalk(const MapView &map) : map_(map), width_(map.width), cells_(map.width * map.height)
    {
        kind_.resize(static_cast<std::size_t>(cells_));
        neighbours_.resize(static_cast<std::size_t>(cells_));
        ring_.resize(static_cast<std::size_t>(cells_));
        Cells goals;
        for (int cell = 0; cell < cells_; ++cell) {
            const TPoint p = pointOf(cell);
            const char code = map.cell(p.X, p.Y);
            const Kind kind = code == 'X'   ? Kind::Blocked
                              : code == 'C' ? Kind::Goal
                              : code == 'S' ? Kind::Start
                                            : Kind::Open;
            kind_[static_cast<std::size_t>(cell)] = kind;
            if (kind == Kind::Open)
                free_.set(cell);
            if (kind == Kind::Goal)
                goals.set(cell);
            if (p.X > 0)
                notFirstColumn_.set(cell);
            if (p.X < width_ - 1)
                notLastColumn_.set(cell);
            for (int i = 0; i < NeighbourCount; ++i) {
                neighbours_[static_cast<std::size_t>(cell)][static_cast<std::size_t>(i)] =
                    cellAt({p.X + Neighbours[i].dx, p.Y + Neighbours[i].dy});
                ring_[static_cast<std::size_t>(cell)][static_cast<std::size_t>(i)] =
                    cellAt({p.X + RingOrder[i].dx, p.Y + RingOrder[i].dy});
            }
        }
        nearGoal_ = spread(goals);
    }

    void walk(TPoint from, const THistorie &start, const RouteSink &onRoute)
    {
        frames_.reserve(static_cast<std::size_t>(cells_) + 1);
        path_ = start;
        for (const TPoint &p : path_) {
            if (inside(map_, p))
                markOnPath(cellAt(p));
        }
        if (!enter(cellAt(from), onRoute))
            return;
        while (!frames_.empty()) {
            Frame &frame = frames_.back();
            bool entered = false;
            while (!entered && frame.next < NeighbourCount) {
                const int cell = neighbours_[static_cast<std::size_t>(frame.cell)]
                                            [static_cast<std::size_t>(frame.next++)];
                if (cell >= 0)
                    entered = enter(cell, onRoute);
            }
            if (!entered) {
                const int left = frames_.back().cell;
                frames_.pop_back();
                onPath_.reset(left);
                if (kind_[static_cast<std::size_t>(left)] == Kind::Open)
                    free_.set(left);
                path_.pop_back();
                shared_.shortened(path_.size());
            }
        }
    }

private:
    struct Frame {
        int cell;
        int next = 0;
        Cells reaching; // free cells from which a goal may still be reached
    };

    TPoint pointOf(int cell) const { return {cell % width_, cell / width_}; }
    int cellAt(TPoint p) const { return inside(map_, p) ? p.Y * width_ + p.X : -1; }

    // The cells next to any of `cells`, and those cells.
    Cells spread(const Cells &cells) const
    {
        const Cells row =
            cells | (cells & notLastColumn_).up(1) | (cells & notFirstColumn_).down(1);
        return row | row.up(width_) | row.down(width_);
    }

    // The free cells joined to a cell next to a goal.
    Cells reachingGoal() const
    {
        Cells reach = nearGoal_ & free_;
        for (;;) {
            const Cells grown = spread(reach) & free_;
            if (grown == reach)
                return reach;
            reach = grown;
        }
    }

    bool splitsAround(int cell) const
    {
        unsigned mask = 0;
        for (int i = 0; i < 8; ++i) {
            const int around = ring_[static_cast<std::size_t>(cell)][static_cast<std::size_t>(i)];
            if (around >= 0 && free_.test(around))
                mask |= 1u << i;
        }
        return SplitsRing[mask];
    }

    void markOnPath(int cell)
    {
        onPath_.set(cell);
        free_.reset(cell);
    }

    // Enters a cell; true when it becomes the end of the path to walk on from.
    bool enter(int cell, const RouteSink &onRoute)
    {
        if (cell < 0 || onPath_.test(cell))
            return false;
        const Kind kind = kind_[static_cast<std::size_t>(cell)];
        switch (kind) {
        case Kind::Blocked:
            return false;
        case Kind::Start:
            if (path_.size() + 1 > 2)
                return false;
            break;
        case Kind::Goal:
            path_.push_back(pointOf(cell));
            shared_.emit(onRoute, path_);
            path_.pop_back();
            return false;
        case Kind::Open:
            // No route goes on from a cell that no goal can be reached from.
            if (!frames_.empty() && !frames_.back().reaching.test(cell))
                return false;
            break;
        }
        markOnPath(cell);
        path_.push_back(pointOf(cell));
        const bool recount = frames_.empty() || splitsAround(cell);
        Cells reaching = recount ? reachingGoal() : frames_.back().reaching;
        reaching.reset(cell);
        frames_.push_back(Frame{cell, 0, reaching});
        return true;
    }

    const MapView &map_;
    int width_;
    int cells_;
    std::vector<Kind> kind_;
    std::vector<std::array<int, NeighbourCount>> neighbours_;
    std::vector<std::array<int, 8>> ring_;
    Cells free_; // open cells off the path: those a route may still pass
    Cells onPath_;
    Cells nearGoal_;
    Cells notFirstColumn_;
    Cells notLastColumn_;
    THistorie path_;
    std::vector<Frame> frames_;
    SharedPrefix shared_;
};

template <int Words>
void walkSmallMap(const MapView &map, TPoint from, const THistorie &start, const RouteSink &onRoute)
{
    SmallMapWalk<Words>(map).walk(from, start, onRoute);
}

} // namespace

void WalkRoutes(const MapView &map, TPoint from, const THistorie &path, const RouteSink &onRoute)
{
    if (!inside(map, from) || map.cell(from.X, from.Y) == 'X')
        return;
    const std::int64_t cells = std::int64_t{map.width} * map.height;
    if (cells <= 64)
        walkSmallMap<1>(map, from, path, onRoute);
    else if (cells <= 128)
        walkSmallMap<2>(map, from, path, onRoute);
    else if (cells <= 256)
        walkSmallMap<4>(map, from, path, onRoute);
    else
        walkAnyMap(map, from, path, onRoute);
}

void EnumerateRoutes(const MapView &map, TPoint from, const THistorie &path,
                     const std::function<void(const THistorie &route)> &onRoute)
{
    WalkRoutes(map, from, path,
               [&onRoute](const THistorie &route, std::size_t) { onRoute(route); });
}
