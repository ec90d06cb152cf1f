#include "route_cells.h"

#include "metered_vector.h"

#include <algorithm>
#include <limits>
#include <new>

namespace {

// A cell on the depth-first walk's current path. Where it is follows from
// the walk's first cell and each frame's last step, so frames stay small.
struct Frame {
    // The lowest discovery number one step off the walk's tree reaches from
    // this cell's subtree; the step back to its parent counts too, which
    // leaves the cut test (low >= the parent's number) as it is.
    std::uint32_t low;
    std::uint8_t next; // the next of Neighbours to look at
    bool start;        // the start lies in this cell's subtree
};

// Discovery numbers of the cells in the rectangle of those a route can
// reach, 0 until set, in pages of 64 cells of a row that exist only where a
// cell was set, found through a directory of the rectangle's pages: a
// lookup costs no hashing, a small map pays for little more than its cells,
// and nothing grows in one piece, so nothing waits long while it grows or
// goes.
class DiscoveryTable {
public:
    DiscoveryTable(const ReachableCells &cells, SearchBudget &budget)
        : memory_(budget.memory()), left_(cells.left()), top_(cells.top()),
          pageColumns_(static_cast<std::size_t>((cells.right() - cells.left()) / PageCells) + 1),
          directory_(budget.memory())
    {
        const std::size_t pages =
            pageColumns_ * static_cast<std::size_t>(cells.bottom() - cells.top() + 1);
        directory_.reserve(pages);
        while (directory_.size() < pages) {
            directory_.append(std::min(pages - directory_.size(), Stretch), nullptr);
            budget.tick(StretchSteps);
        }
    }
    ~DiscoveryTable()
    {
        release([] {});
    }
    DiscoveryTable(const DiscoveryTable &) = delete;
    DiscoveryTable &operator=(const DiscoveryTable &) = delete;

    std::uint32_t get(TPoint p) const
    {
        const std::uint32_t *page = directory_[slot(p)];
        return page == nullptr ? 0 : page[offset(p)];
    }
    void set(TPoint p, std::uint32_t number)
    {
        std::uint32_t *&page = directory_[slot(p)];
        if (page == nullptr) {
            memory_.charge(PageBytes);
            page = new (std::nothrow) std::uint32_t[PageCells]();
            if (page == nullptr) {
                memory_.release(PageBytes);
                throw std::bad_alloc();
            }
        }
        page[offset(p)] = number;
    }
    // Frees the pages, calling `tick` after each stretch of them.
    template <class Tick> void release(Tick tick)
    {
        for (std::size_t i = 0; i < directory_.size(); ++i) {
            if (directory_[i] != nullptr) {
                delete[] directory_[i];
                memory_.release(PageBytes);
            }
            if (i % Stretch == Stretch - 1)
                tick();
        }
        directory_.releaseGradually(tick);
    }

private:
    static constexpr std::int32_t PageCells = 64;
    // What a page costs, the allocator's note included.
    static constexpr std::size_t PageBytes = PageCells * sizeof(std::uint32_t) + 16;
    static constexpr std::size_t Stretch = std::size_t{1} << 16;

    std::size_t slot(TPoint p) const
    {
        return static_cast<std::size_t>(p.Y - top_) * pageColumns_ +
               static_cast<std::size_t>((p.X - left_) / PageCells);
    }
    std::size_t offset(TPoint p) const
    {
        return static_cast<std::size_t>((p.X - left_) % PageCells);
    }

    MemoryMeter &memory_;
    std::int32_t left_;
    std::int32_t top_;
    std::size_t pageColumns_;
    MeteredVector<std::uint32_t *> directory_;
};

enum class Vertex { None, Goal, Cell };

// Hopcroft and Tarjan's blocks by an explicit stack, from the goals merged
// into one point (discovery number 1) as the root. A cell whose subtree
// reaches no higher than its parent closes a block: itself, the cells found
// after it still waiting, and its parent. That block lies on the way from
// the start to the goals exactly when the start is in the cell's subtree;
// `keep` gets each cell of those blocks but the parent, which is the root
// or lies in the block above, on the way too. The walk's own tables may
// hold every cell, so they are charged to the budget and given back
// gradually.
template <class Keep>
void KeepBlocksOnTheWay(const RouteRules &rules, const ReachableCells &reachable,
                        SearchBudget &budget, Keep keep)
{
    DiscoveryTable order(reachable, budget);
    MeteredVector<Frame> path(budget.memory());
    MeteredVector<TPoint> waiting(budget.memory()); // cells whose block is still open
    const auto release = [&] {
        const auto tick = [&] { budget.tick(StretchSteps); };
        path.releaseGradually(tick);
        waiting.releaseGradually(tick);
        order.release(tick);
    };

    const MapView &map = rules.map();
    const TPoint from = rules.from();
    // Another 'S' is among the cells flooded through the starts next to
    // `from`, and the point before `from` among those flooded from it: no
    // route passes them, and what lies only behind them has no way to
    // `from`.
    auto vertex = [&](TPoint p) {
        if (!map.contains(p) || !reachable.contains(p) || rules.taken(p))
            return Vertex::None;
        const CellKind kind = rules.kindAt(p);
        if (kind == CellKind::Start && !(p == from))
            return Vertex::None;
        return kind == CellKind::Goal ? Vertex::Goal : Vertex::Cell;
    };
    TPoint at; // the cell of the path's last frame
    std::uint32_t discovered = 1;
    auto discover = [&](TPoint p) {
        if (discovered == std::numeric_limits<std::uint32_t>::max())
            throw std::bad_alloc();
        ++discovered;
        order.set(p, discovered);
        path.push_back({discovered, 0, p == from});
        waiting.push_back(p);
        at = p;
    };
    auto tick = [&] { budget.tick(); };

    try {
        const MeteredVector<TPoint> &goals = reachable.goals();
        for (std::size_t g = 0; g < goals.size(); ++g) {
            for (const Step &rootStep : Neighbours) {
                tick();
                const TPoint child = goals[g] + rootStep;
                if (vertex(child) != Vertex::Cell || order.get(child) != 0)
                    continue;
                discover(child);
                while (!path.empty()) {
                    tick();
                    Frame &top = path[path.size() - 1];
                    if (top.next < NeighbourCount) {
                        const Step step = Neighbours[top.next++];
                        const TPoint p = at + step;
                        const Vertex kind = vertex(p);
                        if (kind == Vertex::Goal) {
                            top.low = 1;
                        } else if (kind == Vertex::Cell) {
                            const std::uint32_t seen = order.get(p);
                            if (seen == 0)
                                discover(p); // `top` may have moved
                            else
                                top.low = std::min(top.low, seen);
                        }
                        continue;
                    }
                    const Frame done = top;
                    const TPoint doneAt = at;
                    path.pop_back();
                    Frame *parent = path.empty() ? nullptr : &path[path.size() - 1];
                    std::uint32_t parentOrder = 1;
                    if (parent) {
                        const Step back = Neighbours[parent->next - 1];
                        at = TPoint{at.X - back.dx, at.Y - back.dy};
                        parentOrder = order.get(at);
                    }
                    if (done.low >= parentOrder) {
                        for (;;) {
                            const TPoint cell = waiting[waiting.size() - 1];
                            waiting.pop_back();
                            if (done.start)
                                keep(cell);
                            if (cell == doneAt)
                                break;
                            tick();
                        }
                    } else {
                        parent->low = std::min(parent->low, done.low);
                    }
                    if (parent)
                        parent->start = parent->start || done.start;
                }
            }
        }
    } catch (...) {
        release();
        throw;
    }
    release();
}

} // namespace

RouteCells::RouteCells(const RouteRules &rules, const ReachableCells &reachable,
                       SearchBudget &budget)
    : cells_(budget.memory()), left_(rules.from().X), right_(rules.from().X), top_(rules.from().Y),
      bottom_(rules.from().Y)
{
    if (!reachable.anyGoal())
        return;
    KeepBlocksOnTheWay(rules, reachable, budget, [&](TPoint p) { keep(p); });
    empty_ = !contains(rules.from());
    if (empty_)
        return;
    // The goals a kept cell steps into; the others end no route.
    const MapView &map = rules.map();
    const MeteredVector<TPoint> &goals = reachable.goals();
    for (std::size_t g = 0; g < goals.size(); ++g) {
        for (const Step &step : Neighbours) {
            const TPoint p = goals[g] + step;
            if (map.contains(p) && contains(p) && rules.kindAt(p) != CellKind::Goal) {
                keep(goals[g]);
                ++goals_;
                break;
            }
        }
        budget.tick(FrontierSteps);
    }
}

void RouteCells::keep(TPoint p)
{
    cells_.add(p, 1);
    left_ = std::min(left_, p.X);
    right_ = std::max(right_, p.X);
    top_ = std::min(top_, p.Y);
    bottom_ = std::max(bottom_, p.Y);
}

RouteCells CellsOnRoutes(const RouteRules &rules, SearchBudget &budget)
{
    const ReachableCells reachable(rules, budget);
    return RouteCells(rules, reachable, budget);
}
