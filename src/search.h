#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// A cell of the map: X the column, Y the row, both from 0.
struct TPoint {
    std::int32_t X = 0;
    std::int32_t Y = 0;

    friend bool operator==(const TPoint &, const TPoint &) = default;
};

// A path: each point a neighbour of the one before, no point twice.
using THistorie = std::vector<TPoint>;

// The routes of a search in the order found. Only appended to while a search
// runs, and kept within a memory budget: a route that would not fit throws
// std::bad_alloc and the list keeps what it had.
class THistoryList {
public:
    std::size_t size() const { return routes_.size(); }
    bool empty() const { return routes_.empty(); }
    const THistorie &operator[](std::size_t index) const { return routes_[index]; }

    // Appends an independent copy of `route`.
    void push_back(const THistorie &route);

    // Empties the list, gives its memory back and lifts the budget (the cap
    // stays).
    void clear();

    // The bytes the routes may take from now on; a search sets it at its start.
    void SetBudget(std::size_t bytes) { budget_ = bytes; }
    // An upper bound on every budget, for tests that need memory to run out.
    void SetBudgetCap(std::size_t bytes) { budgetCap_ = bytes; }
    std::size_t BudgetCap() const { return budgetCap_; }
    std::size_t BytesHeld() const { return bytesHeld_; }

private:
    std::vector<THistorie> routes_;
    std::size_t budget_ = static_cast<std::size_t>(-1);
    std::size_t budgetCap_ = static_cast<std::size_t>(-1);
    std::size_t bytesHeld_ = 0;
};

// The map as the search reads it: `height` rows, `width` cells each; cells
// beyond the end of a short row are plain cells.
struct MapView {
    static constexpr char MissingCell = ' ';

    const std::string *rows = nullptr;
    std::int32_t width = 0;
    std::int32_t height = 0;

    char cell(std::int32_t x, std::int32_t y) const
    {
        const std::string &row = rows[y];
        const auto column = static_cast<std::size_t>(x);
        return column < row.size() ? row[column] : MissingCell;
    }
};

// Walks every route from (x, y) onwards, continuing `path` (the points before
// it), depth first, trying the neighbours right, down, left, up, down-right,
// up-left, down-left, up-right. A route ends at the first goal 'C' it enters;
// it never enters 'X' or a cell already on it, and passes another 'S' only as
// its second point. `onRoute` sees the whole path at each goal; the path is
// only valid during the call. No recursion: any depth fits. A start outside
// the map or on 'X' has no routes.
void EnumerateRoutes(const MapView &map, TPoint from, const THistorie &path,
                     const std::function<void(const THistorie &route)> &onRoute);

// The first found of the routes with the fewest points; none when there are
// no routes.
std::optional<std::size_t> ShortestRoute(const THistoryList &routes);
