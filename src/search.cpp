#include "search.h"

#include "main.h"
#include "platform/application.h"
#include "platform/available_memory.h"

#include <algorithm>
#include <new>
#include <unordered_set>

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
constexpr std::uint8_t NeighbourCount = std::size(Neighbours);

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

bool inside(const MapView &map, TPoint p)
{
    return p.X >= 0 && p.Y >= 0 && p.X < map.width && p.Y < map.height;
}

// A route's share of memory: its points and the allocator's bookkeeping.
std::size_t routeBytes(const THistorie &route)
{
    constexpr std::size_t AllocationOverhead = 16;
    return route.size() * sizeof(TPoint) + AllocationOverhead;
}

} // namespace

void EnumerateRoutes(const MapView &map, TPoint from, const THistorie &start,
                     const std::function<void(const THistorie &route)> &onRoute)
{
    if (!inside(map, from) || map.cell(from.X, from.Y) == 'X')
        return;
    THistorie path = start;
    PathCells onPath(map.width, map.height);
    for (const TPoint &p : path) {
        if (inside(map, p))
            onPath.insert(p);
    }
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
            onRoute(path);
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
        }
    }
}

std::optional<std::size_t> ShortestRoute(const THistoryList &routes)
{
    // Any length counts: a route of 65535 points or more is marked too when it
    // is the shortest there is.
    std::optional<std::size_t> chosen;
    std::size_t fewest = static_cast<std::size_t>(-1);
    for (std::size_t i = 0; i < routes.size(); ++i) {
        if (routes[i].size() < fewest) {
            chosen = i;
            fewest = routes[i].size();
        }
    }
    return chosen;
}

void THistoryList::push_back(const THistorie &route)
{
    const std::size_t limit = std::min(budget_, budgetCap_);
    const std::size_t capacity = routes_.capacity();
    // A full list moves to a block twice as large; both exist for a moment.
    const std::size_t grownCapacity =
        routes_.size() < capacity ? capacity : std::max<std::size_t>(16, 2 * capacity);
    const std::size_t growth = grownCapacity == capacity ? 0 : grownCapacity * sizeof(THistorie);
    if (bytesHeld_ + growth + routeBytes(route) > limit)
        throw std::bad_alloc();
    if (growth != 0) {
        routes_.reserve(grownCapacity);
        bytesHeld_ += (grownCapacity - capacity) * sizeof(THistorie);
    }
    routes_.emplace_back(route.begin(), route.end());
    bytesHeld_ += routeBytes(route);
}

void THistoryList::clear()
{
    std::vector<THistorie>().swap(routes_);
    bytesHeld_ = 0;
    budget_ = static_cast<std::size_t>(-1);
}

void TfrmMain::FindPos(std::int32_t X, std::int32_t Y, THistorie path)
{
    EnumerateRoutes(CurrentMap(), TPoint{X, Y}, path, [this](const THistorie &route) {
        FoundPaths.push_back(route);
        sbStatus->SetPanelText(1, QStringLiteral("Nalezeno cest: ") +
                                      QString::number(FoundPaths.size()));
        Application->ProcessMessages();
    });
}

namespace {

// Column by column, top to bottom within a column.
std::optional<TPoint> findStart()
{
    for (std::int32_t x = 0; x < MapWidth; ++x) {
        for (std::int32_t y = 0; y < MapHeight; ++y) {
            if (MapCell(x, y) == 'S')
                return TPoint{x, y};
        }
    }
    return std::nullopt;
}

} // namespace

void TfrmMain::FindPath()
{
    FoundPaths.clear();
    const std::optional<TPoint> start = findStart();
    if (!start) {
        Application->MessageBox("Mapa nemá začátek !", Texts::ErrorCaption, MB_ICONERROR);
        SetStatus(Texts::Ready);
        return;
    }
    FoundPaths.SetBudget(MemoryBudgetBytes());
    FindPos(start->X, start->Y, THistorie());
    if (const std::optional<std::size_t> chosen = ShortestRoute(FoundPaths)) {
        for (const TPoint &p : FoundPaths[*chosen])
            SetMapCell(p.X, p.Y, 'O');
    }
}
