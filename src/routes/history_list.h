#pragma once

#include "map_view.h"
#include "point.h"
#include "route_count.h"
#include "route_search.h"

#include <cstddef>
#include <optional>

// What is kept of the routes searched since the list was last emptied: how
// many there are, and the first found of those with the fewest points. That
// is all the program reads of them; the routes themselves are counted, not
// stored.
class THistoryList {
public:
    const RouteCount &Count() const { return count_; }
    bool empty() const { return count_ == 0; }
    const std::optional<THistorie> &Shortest() const { return shortest_; }

    // Counts the routes that go on from `from` after `path`, as found after
    // those counted already, and keeps the shortest if it is shorter than
    // the one kept. Throws std::bad_alloc when the work would pass the
    // budget; the count then holds the routes completed until then, and the
    // kept route is unchanged.
    void AddRoutesFrom(const MapView &map, TPoint from, const THistorie &path,
                       const RouteProgress &keepResponsive);

    void clear();

    // The bytes a search may take from now on; a search sets it at its start.
    void SetBudget(std::size_t bytes) { budget_ = bytes; }
    // An upper bound on every budget, for tests that need memory to run out.
    void SetBudgetCap(std::size_t bytes) { budgetCap_ = bytes; }
    // The most the last search held at once.
    std::size_t PeakBytes() const { return peakBytes_; }

private:
    std::size_t limit() const { return budget_ < budgetCap_ ? budget_ : budgetCap_; }

    RouteCount count_ = 0;
    std::optional<THistorie> shortest_;
    std::size_t budget_ = static_cast<std::size_t>(-1);
    std::size_t budgetCap_ = static_cast<std::size_t>(-1);
    std::size_t peakBytes_ = 0;
};
