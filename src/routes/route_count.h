#pragma once

#include "map_view.h"
#include "point.h"
#include "route_number.h"

#include <memory>
#include <new>

class ReachableCells;
class SearchBudget;

// Adds to `routes` the number of routes that go on from `from` after the
// points `before` (see RouteRules); `routes` holds those completed so far at
// every turn of the budget and when the count ends early. The work's memory
// is charged to the budget's meter: std::bad_alloc when it would pass the
// limit.
void CountRoutes(const MapView &map, TPoint from, const THistorie &before, RouteCount &routes,
                 SearchBudget &budget);
// The same, with the cells a route from `from` can reach from a search that
// had them already (see ForEachRouteSweep).
void CountRoutes(const MapView &map, TPoint from, const THistorie &before, RouteCount &routes,
                 SearchBudget &budget, std::unique_ptr<const ReachableCells> flooded);

// A count not begun, as the budget allows, because a sweep of it was guessed
// to need far more memory than the budget has (SearchReport::guessedNeed).
struct CountOutOfReach : std::bad_alloc {
    const char *what() const noexcept override
    {
        return "the count would need far more memory than it may take";
    }
};

// What the count takes a frontier state at its widest layer, about: the
// layer, its counts, the next layer growing beside it (measured on open
// maps of 9 x 9 to 12 x 12).
inline constexpr double GuessedBytesPerState = 110;
