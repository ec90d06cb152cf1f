/*
 * Walks all routes from one cell depth first and records them in a RouteGraph, reusing a finished
 * subtree whenever the same cell is reached with the same cells still ahead. The caller checks the
 * map and start with GraphSearchFits, then BuildRouteGraph picks a set size and runs one
 * GraphSearch. The search keeps its own stack of frames in step with the graph's open frames: a
 * step to a new state opens one on both, and a finished one is closed on both and remembered in
 * the state table. The set of free cells follows the path, so each cell taken must be given back
 * on the way out.
 */
#include "route_graph_search.h"

#include "cell_kind.h"
#include "cell_set.h"
#include "neighbour_order.h"
#include "route_graph_states.h"

#include <bit>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace {

// The widest set used below has four words for up to 256 cells; cell numbers up to 255 also fit
// the table's 16-bit neighbours.
constexpr int MaxCells = 256;

static_assert(NeighbourCount == RouteGraph::Directions);

using Kind = CellKind;

template <int Words> class GraphSearch {
public:
    using Cells = CellSet<Words>;

    GraphSearch(const MapView &map, RouteGraph &graph, const std::function<void()> &keepResponsive)
        : width_(map.width), cells_(map.width * map.height), graph_(graph),
          keepResponsive_(keepResponsive), grid_(map.width, map.height)
    {
        const auto count = static_cast<std::size_t>(cells_);
        kinds_.resize(count);
        table_.points.resize(count);
        table_.neighbours.resize(count);
        around_.resize(count);
        for (int cell = 0; cell < cells_; ++cell) {
            const TPoint p{cell % width_, cell / width_};
            table_.points[static_cast<std::size_t>(cell)] = p;
            const Kind kind = CellKindOf(map.cell(p.X, p.Y));
            kinds_[static_cast<std::size_t>(cell)] = kind;
            if (kind == Kind::Open)
                free_.set(cell);
            if (kind == Kind::Goal)
                goals_.set(cell);
        }
        for (int cell = 0; cell < cells_; ++cell) {
            const TPoint p = table_.points[static_cast<std::size_t>(cell)];
            auto &neighbours = table_.neighbours[static_cast<std::size_t>(cell)];
            for (unsigned d = 0; d < RouteGraph::Directions; ++d) {
                const std::int32_t x = p.X + Neighbours[d].dx;
                const std::int32_t y = p.Y + Neighbours[d].dy;
                const int next =
                    x >= 0 && y >= 0 && x < map.width && y < map.height ? y * width_ + x : -1;
                // Other starts stay in the table, since the first step may enter one; later steps
                // are kept off them because they are never in `free_`.
                const bool open =
                    next >= 0 && kinds_[static_cast<std::size_t>(next)] != Kind::Blocked;
                neighbours[d] = static_cast<std::int16_t>(open ? next : -1);
                if (next >= 0)
                    around_[static_cast<std::size_t>(cell)].set(next);
            }
        }
    }

    // Meant for one call per object: `first` is not put back into `free_` at the end.
    void run(int first)
    {
        std::vector<Frame> frames;
        // `top`, `child` and the `here` passed to push refer into this vector, so it must not
        // reallocate. A path holds each cell at most once, so this capacity is enough.
        frames.reserve(static_cast<std::size_t>(cells_) + 1);
        graph_.Start(table_, first);
        // Must follow Start, which resets the graph's byte count and would wipe out anything the
        // table had charged before.
        seen_.emplace(graph_, keepResponsive_);
        free_.reset(first);
        unsigned all = 0;
        for (unsigned d = 0; d < RouteGraph::Directions; ++d)
            all |= unsigned{neighbour(first, d) >= 0} << d;
        // The first frame gets an empty state: it is never closed, so its `ahead` and `hash` are
        // never stored or looked up.
        push(frames, first, all, {});

        for (;;) {
            Frame &top = frames.back();
            if (top.left == 0) {
                // The first frame stays open in the graph, which decodes routes from open frames
                // as well as nodes; only the table's memory is given back.
                if (frames.size() == 1) {
                    seen_->release();
                    return;
                }
                const RouteGraph::NodeRef node = graph_.CloseFrame();
                // Copied out because pop_back destroys the frame `top` refers to.
                const int cell = top.cell;
                const Cells ahead = top.ahead;
                const std::uint64_t hash = top.hash;
                frames.pop_back();
                leave(cell);
                if (node != RouteGraph::NoNode)
                    seen_->insert(hash, cell, ahead, node);
                continue;
            }
            // The lowest set bit is the earliest direction in the search order. With `left`
            // 0b10100, direction 2 is taken and 0b10000 remains.
            const auto direction = static_cast<unsigned>(std::countr_zero(top.left));
            top.left &= top.left - 1;
            const int next = neighbour(top.cell, direction);
            if (kinds_[static_cast<std::size_t>(next)] == Kind::Goal) {
                graph_.AddGoal(direction);
                keepResponsive_();
                continue;
            }
            const Next &child = top.next[direction];
            // Equal cell and equal `ahead` mean the same continuations in the same order, whatever
            // path led here, so the closed node can stand for the whole walk below.
            const RouteGraph::NodeRef shared = seen_->find(child.hash, next, child.ahead);
            if (shared != RouteGraph::NoNode) {
                graph_.AddShared(direction, shared);
                keepResponsive_();
                continue;
            }
            graph_.OpenChild(direction);
            free_.reset(next);
            push(frames, next, directionsInto(next, child.ahead), child);
        }
    }

private:
    // A free cell to go on to: what it has ahead, and that state's hash.
    struct Next {
        Cells ahead;
        std::uint64_t hash = 0;
    };
    // One cell of the current path, matching the graph's open frame at the same depth.
    struct Frame {
        int cell;
        unsigned left; // the directions still to try
        Cells ahead;   // the free cells and goals a route from here may still reach
        std::uint64_t hash;
        // Filled by push only for directions that stay in `left` and do not lead to a goal.
        std::array<Next, RouteGraph::Directions> next;
    };

    // Makes `cell` (already off the free cells) the end of the path, with
    // `directions` to try. What each neighbour has ahead is the same whenever
    // it is tried, so it is worked out now, the neighbours that reach no goal
    // are dropped, and the table is asked to fetch the others' slots, which
    // saves waiting on memory one neighbour after another.
    void push(std::vector<Frame> &frames, int cell, unsigned directions, const Next &here)
    {
        Frame &frame = frames.emplace_back();
        frame.cell = cell;
        frame.ahead = here.ahead;
        frame.hash = here.hash;
        for (unsigned left = directions; left != 0; left &= left - 1) {
            const auto d = static_cast<unsigned>(std::countr_zero(left));
            const int next = neighbour(cell, d);
            if (kinds_[static_cast<std::size_t>(next)] != Kind::Goal) {
                // Takes the neighbour off the free cells as if the path ended there, so that its
                // own cell is not counted as ahead of it; leave() then restores it.
                free_.reset(next);
                const Cells ahead = aheadOf(next);
                leave(next);
                if (!(ahead & goals_).any()) {
                    // The loop runs on its own copy, `left`, so dropping a bit here does not
                    // disturb it.
                    directions &= ~(1u << d);
                    continue;
                }
                frame.next[d] = Next{ahead, seen_->hashOf(next, ahead)};
                seen_->prefetch(frame.next[d].hash);
            }
        }
        frame.left = directions;
    }

    int neighbour(int cell, unsigned direction) const
    {
        return table_.neighbours[static_cast<std::size_t>(cell)][direction];
    }

    // Undoes taking a cell. Only open cells go back: a start that was entered must not become
    // free.
    void leave(int cell)
    {
        if (kinds_[static_cast<std::size_t>(cell)] == Kind::Open)
            free_.set(cell);
    }

    // The free cells and goals joined to `cell` through free cells: all that a
    // route from it can still reach. Starts are never free, and no route
    // goes on through a goal.
    Cells aheadOf(int cell) const
    {
        const Cells enterable = free_ | goals_;
        const Cells passable = ~goals_;
        // Grows the set one step at a time until nothing is added. Goals are taken in but not
        // spread from: in a single row of start, open, goal, open, cell 0 has cells 1 and 2 ahead,
        // but not 3.
        Cells reach = around_[static_cast<std::size_t>(cell)] & enterable;
        for (;;) {
            const Cells grown = (grid_.spread(reach & passable) & enterable) | reach;
            if (grown == reach)
                return reach;
            reach = grown;
        }
    }

    // Keeps only neighbours in `ahead`, which leaves out cells on the path, blocked cells and
    // other starts.
    unsigned directionsInto(int cell, const Cells &ahead) const
    {
        unsigned directions = 0;
        for (unsigned d = 0; d < RouteGraph::Directions; ++d) {
            const int next = neighbour(cell, d);
            if (next >= 0 && ahead.test(next))
                directions |= 1u << d;
        }
        return directions;
    }

    int width_;
    int cells_;
    RouteGraph &graph_;
    // Held by reference, so the callback must outlive the search.
    const std::function<void()> &keepResponsive_;
    RouteGraph::CellTable table_;
    std::vector<Kind> kinds_;
    std::vector<Cells> around_;
    Cells free_; // open cells off the path
    Cells goals_;
    CellGrid<Words> grid_;
    std::optional<StateTable<Words>> seen_; // charged to the graph once it has started
};

template <int Words>
void buildGraph(const MapView &map, TPoint from, RouteGraph &graph,
                const std::function<void()> &keepResponsive)
{
    GraphSearch<Words>(map, graph, keepResponsive).run(from.Y * map.width + from.X);
}

} // namespace

bool GraphSearchFits(const MapView &map, TPoint from)
{
    // Comes first because MapView::cell does not check the row it reads.
    if (from.X < 0 || from.Y < 0 || from.X >= map.width || from.Y >= map.height)
        return false;
    // Multiplied in 64 bits, as a 65536 by 65536 map would overflow 32.
    if (std::int64_t{map.width} * map.height > MaxCells)
        return false;
    const Kind kind = CellKindOf(map.cell(from.X, from.Y));
    return kind != Kind::Blocked && kind != Kind::Goal;
}

// Expects a map and start that GraphSearchFits accepts. The smallest set that holds the map is
// chosen: 10 by 12 cells make 120 and take two words. A std::bad_alloc from the graph is not
// caught here and reaches the caller, with the routes found so far still in the graph.
void BuildRouteGraph(const MapView &map, TPoint from, RouteGraph &graph,
                     const std::function<void()> &keepResponsive)
{
    const std::int64_t cells = std::int64_t{map.width} * map.height;
    if (cells <= 64)
        buildGraph<1>(map, from, graph, keepResponsive);
    else if (cells <= 128)
        buildGraph<2>(map, from, graph, keepResponsive);
    else
        buildGraph<4>(map, from, graph, keepResponsive);
}
