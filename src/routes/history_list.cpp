#include "history_list.h"

#include "route_count.h"
#include "shortest_route.h"

#include <utility>

void THistoryList::AddRoutesFrom(const MapView &map, TPoint from, const THistorie &path,
                                 SearchBudget &budget)
{
    if (!addShortest(map, from, path, budget))
        return;
    CountRoutes(map, from, path, count_, budget);
    complete_ = true;
}

void THistoryList::AddShortestFrom(const MapView &map, TPoint from, const THistorie &path,
                                   SearchBudget &budget)
{
    addShortest(map, from, path, budget);
}

bool THistoryList::addShortest(const MapView &map, TPoint from, const THistorie &path,
                               SearchBudget &budget)
{
    budget.countInto(count_);
    complete_ = false;
    // Without a goal no route ends anywhere, however far the map reaches.
    if (!map.anyCell('C', [&] { budget.checkIn(); })) {
        complete_ = true;
        return false;
    }
    std::optional<THistorie> shortest = FirstShortestRoute(map, from, path, budget);
    // Ties go to the route found first, that is the one kept.
    if (shortest && (!shortest_ || shortest->size() < shortest_->size()))
        shortest_ = std::move(shortest);
    return true;
}

void THistoryList::clear()
{
    count_ = 0;
    complete_ = true;
    shortest_.reset();
}
