#pragma once

#include "map_view.h"
#include "point.h"
#include "route_count.h"
#include "route_search.h"
#include "search_budget.h"

#include <optional>

// What is kept of the routes searched since the list was last emptied: how
// many there are, whether that is all of them, and the first found of those
// with the fewest points. That is all the program reads of them; the routes
// themselves are counted, not stored.
class THistoryList {
public:
    const RouteCount &Count() const { return count_; }
    bool empty() const { return count_ == 0; }
    // False once a search ended before its count did: Count() is then the
    // routes completed until that moment, and at least the shortest route
    // when one was found, a lower bound.
    bool Complete() const { return complete_; }
    const std::optional<THistorie> &Shortest() const { return shortest_; }

    // Searches the routes that go on from `from` after `path` (see
    // SearchRoutes): counts them after those counted already, and keeps the
    // shortest if it is shorter than the one kept. When the budget's turn or
    // its memory ends the count early, the route found is kept, the count
    // holds the routes completed until then, and the failure passes on.
    // Between the two the budget gives its caller a turn, in which the route
    // found may be shown.
    void AddRoutesFrom(const MapView &map, TPoint from, const THistorie &path,
                       SearchBudget &budget);
    // The same without the count, for when an estimate of it is all that is
    // wanted: the route is kept and the count stays a lower bound.
    void AddShortestFrom(const MapView &map, TPoint from, const THistorie &path,
                         SearchBudget &budget);

    void clear();
    // The same, the route kept given back a stretch at a time with `tick`
    // after each (see ReleasePagesGradually): a route across a huge map takes
    // hundreds of megabytes.
    template <class Tick> void clear(Tick tick)
    {
        std::optional<THistorie> shortest;
        shortest.swap(shortest_);
        clear();
        if (shortest)
            shortest->releaseGradually(tick);
    }

private:
    void addRoutes(const MapView &map, TPoint from, const THistorie &path, SearchPart part,
                   SearchBudget &budget);

    RouteCount count_ = 0;
    bool complete_ = true;
    std::optional<THistorie> shortest_;
};
