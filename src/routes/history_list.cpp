#include "history_list.h"

#include "route_count.h"
#include "shortest_route.h"

#include <utility>

void THistoryList::AddRoutesFrom(const MapView &map, TPoint from, const THistorie &path,
                                 SearchBudget &budget)
{
    if (!addShortest(map, from, path, budget))
        return;
    // A count cut short holds the routes it completed, which need not yet
    // include the one found: that one exists all the same.
    const struct AtLeastTheFound {
        THistoryList &list;
        ~AtLeastTheFound()
        {
            if (!list.complete_ && list.shortest_ && list.count_ == 0)
                list.count_ = 1;
        }
    } atLeastTheFound{*this};
    // The caller may show the route while the count runs.
    if (shortest_)
        budget.checkIn();
    CountRoutes(map, from, path, count_, budget);
    complete_ = true;
}

void THistoryList::AddShortestFrom(const MapView &map, TPoint from, const THistorie &path,
                                   SearchBudget &budget)
{
    addShortest(map, from, path, budget);
    if (shortest_ && count_ == 0)
        count_ = 1; // the route found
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
