#include "route_engine.h"

#include "cell_kind.h"
#include "cell_set.h"
#include "neighbour_order.h"

#include <algorithm>
#include <array>
#include <bit>
#include <unordered_set>
#include <vector>

namespace {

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

// Whether taking a cell out can split the free cells around it into groups
// that no longer touch: the 3 x 3 window around the cell, row by row, bit 4
// its middle. Two window cells touch when they are neighbours.
constexpr std::array<bool, 512> splitsWindow()
{
    std::array<bool, 512> splits{};
    for (unsigned window = 0; window < 512; ++window) {
        const unsigned around = window & ~(1u << 4);
        unsigned seen = 0;
        int groups = 0;
        for (int first = 0; first < 9; ++first) {
            if ((around >> first & 1) == 0 || (seen >> first & 1) != 0)
                continue;
            ++groups;
            unsigned group = 1u << first;
            for (bool grew = true; grew;) {
                grew = false;
                for (int i = 0; i < 9; ++i) {
                    for (int j = 0; j < 9; ++j) {
                        const int across = i % 3 - j % 3;
                        const int down = i / 3 - j / 3;
                        const bool touch =
                            i != j && i != 4 && j != 4 && across * across <= 1 && down * down <= 1;
                        if (touch && (group >> i & 1) != 0 && (around >> j & 1) != 0 &&
                            (group >> j & 1) == 0) {
                            group |= 1u << j;
                            grew = true;
                        }
                    }
                }
            }
            seen |= group;
        }
        splits[window] = groups > 1;
    }
    return splits;
}
constexpr std::array<bool, 512> SplitsWindow = splitsWindow();

using Kind = CellKind;

template <int Words> class SmallMapWalk {
public:
    using Cells = CellSet<Words>;

    explicit SmallMapWalk(const MapView &map)
        : map_(map), width_(map.width), cells_(map.width * map.height), grid_(map.width, map.height)
    {
        const auto count = static_cast<std::size_t>(cells_);
        for (int cell = 0; cell < cells_; ++cell)
            points_.push_back(TPoint{cell % width_, cell / width_});
        kind_.resize(count);
        neighbours_.resize(count);
        goalDirections_.resize(count);
        windowOrigin_.resize(count);
        windowValid_.resize(count);
        for (int cell = 0; cell < cells_; ++cell) {
            const TPoint p = pointOf(cell);
            const char code = map.cell(p.X, p.Y);
            const Kind kind = CellKindOf(code);
            kind_[static_cast<std::size_t>(cell)] = kind;
            if (kind == Kind::Open)
                free_.set(cell);
            if (kind == Kind::Goal)
                goals_.set(cell);
            if (kind == Kind::Start)
                starts_.set(cell);
        }
        for (int cell = 0; cell < cells_; ++cell) {
            const TPoint p = pointOf(cell);
            auto &tried = neighbours_[static_cast<std::size_t>(cell)];
            tried.fill(-1);
            int n = 0;
            for (const Step &step : Neighbours) {
                const int next = cellAt({p.X + step.dx, p.Y + step.dy});
                if (next >= 0 && kind_[static_cast<std::size_t>(next)] != Kind::Blocked) {
                    if (kind_[static_cast<std::size_t>(next)] == Kind::Goal)
                        goalDirections_[static_cast<std::size_t>(cell)] |= 1u << n;
                    tried[static_cast<std::size_t>(n++)] = static_cast<std::int16_t>(next);
                }
            }
            // The window's cells as bits: three rows of three, each read by
            // one shift of the free cells; bits outside the map do not count.
            unsigned valid = 0;
            for (int dy = -1; dy <= 1; ++dy) {
                for (int dx = -1; dx <= 1; ++dx) {
                    if (cellAt({p.X + dx, p.Y + dy}) >= 0)
                        valid |= 1u << ((dy + 1) * 3 + dx + 1);
                }
            }
            windowOrigin_[static_cast<std::size_t>(cell)] = cell - width_ - 1;
            windowValid_[static_cast<std::size_t>(cell)] = static_cast<std::uint16_t>(valid);
        }
        nearGoal_ = grid_.spread(goals_);
    }

    void walk(TPoint from, const THistorie &start, const RouteSink &onRoute)
    {
        frames_.reserve(static_cast<std::size_t>(cells_) + 1);
        path_ = start;
        path_.reserve(start.size() + static_cast<std::size_t>(cells_) + 1);
        for (const TPoint &p : path_) {
            if (inside(map_, p))
                markOnPath(cellAt(p));
        }
        const int first = cellAt(from);
        if (onPath_.test(first))
            return;
        switch (kind_[static_cast<std::size_t>(first)]) {
        case Kind::Goal:
            path_.push_back(from);
            shared_.emit(onRoute, path_);
            return;
        case Kind::Start:
            if (path_.size() + 1 > 2)
                return;
            break;
        default:
            break;
        }
        markOnPath(first);
        push(first, reachingGoal());

        while (!frames_.empty()) {
            Frame &frame = frames_.back();
            int next = -1;
            while (frame.directions != 0) {
                const unsigned direction =
                    static_cast<unsigned>(std::countr_zero(frame.directions));
                frame.directions &= frame.directions - 1;
                const int cell = neighbours_[static_cast<std::size_t>(frame.cell)][direction];
                if ((goalDirections_[static_cast<std::size_t>(frame.cell)] >> direction & 1) == 0) {
                    next = cell;
                    break;
                }
                path_.push_back(pointOf(cell));
                shared_.emit(onRoute, path_);
                path_.pop_back();
            }
            if (next >= 0) {
                // Enter it: without a split around it, the cells that reach a
                // goal are those of the cell before, less this one.
                const Cells before = frame.reaching;
                markOnPath(next);
                push(next, splitsAround(next) ? reachingGoal() : before);
                continue;
            }
            const int left = frame.cell;
            frames_.pop_back();
            onPath_.reset(left);
            if (kind_[static_cast<std::size_t>(left)] == Kind::Open)
                free_.set(left);
            path_.pop_back();
            shared_.shortened(path_.size());
        }
    }

private:
    struct Frame {
        int cell;
        unsigned directions; // the neighbours still to enter or end a route in
        Cells reaching;      // free cells from which a goal may still be reached
    };

    TPoint pointOf(int cell) const { return points_[static_cast<std::size_t>(cell)]; }
    int cellAt(TPoint p) const { return inside(map_, p) ? p.Y * width_ + p.X : -1; }

    // The free cells joined to a cell next to a goal.
    Cells reachingGoal() const
    {
        Cells reach = nearGoal_ & free_;
        for (;;) {
            const Cells grown = grid_.spread(reach) & free_;
            if (grown == reach)
                return reach;
            reach = grown;
        }
    }

    bool splitsAround(int cell) const
    {
        const int origin = windowOrigin_[static_cast<std::size_t>(cell)];
        const unsigned window = free_.threeAt(origin) | free_.threeAt(origin + width_) << 3 |
                                free_.threeAt(origin + 2 * width_) << 6;
        return SplitsWindow[window & windowValid_[static_cast<std::size_t>(cell)]];
    }

    void markOnPath(int cell)
    {
        onPath_.set(cell);
        free_.reset(cell);
    }

    // Makes `cell`, already marked on the path, the end of the path to walk on
    // from.
    void push(int cell, Cells reaching)
    {
        path_.push_back(pointOf(cell));
        reaching.reset(cell);
        Cells moves = reaching | goals_;
        // Another start is passed only as the second point.
        if (path_.size() == 1)
            moves = moves | starts_;
        moves = moves & ~onPath_;
        unsigned directions = 0;
        const auto &tried = neighbours_[static_cast<std::size_t>(cell)];
        for (unsigned i = 0; i < NeighbourCount && tried[i] >= 0; ++i)
            directions |= unsigned{moves.test(tried[i])} << i;
        frames_.push_back(Frame{cell, directions, reaching});
    }

    const MapView &map_;
    int width_;
    int cells_;
    std::vector<TPoint> points_;
    std::vector<Kind> kind_;
    std::vector<std::array<std::int16_t, NeighbourCount>> neighbours_; // open or goal, in order
    std::vector<std::uint8_t> goalDirections_; // which of a cell's neighbours are goals
    std::vector<int> windowOrigin_;
    std::vector<std::uint16_t> windowValid_;
    Cells free_; // open cells off the path: those a route may still pass
    Cells onPath_;
    Cells goals_;
    Cells starts_;
    Cells nearGoal_;
    CellGrid<Words> grid_;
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
