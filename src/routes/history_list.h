#pragma once

#include "map_view.h"
#include "point.h"
#include "route_count.h"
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
    // routes completed until that moment, a lower bound.
    bool Complete() const { return complete_; }
    const std::optional<THistorie> &Shortest() const { return shortest_; }

    // Counts the routes that go on from `from` after `path`, as found after
    // those counted already, and keeps the shortest if it is shorter than
    // the one kept. The shortest comes first, since it costs little whatever
    // the count costs: when the budget's turn or its memory ends the count
    // early, the route found is kept, the count holds the routes completed
    // until then, and the failure passes on.
    void AddRoutesFrom(const MapView &map, TPoint from, const THistorie &path,
                       SearchBudget &budget);

    void clear();
    // The same, the route kept given back a stretch at a time with `between`
    // after each (see ReleasePagesGradually): a route across a huge map takes
    // hundreds of megabytes.
    template <class Between> void clear(Between between)
    {
        std::optional<THistorie> shortest;
        shortest.swap(shortest_);
        clear();
        if (shortest)
            shortest->releaseGradually(between);
    }

private:
    RouteCount count_ = 0;
    bool complete_ = true;
    std::optional<THistorie> shortest_;
};
