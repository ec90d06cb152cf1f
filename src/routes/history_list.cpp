#include "history_list.h"

#include "route_search.h"

#include <utility>

void THistoryList::AddRoutesFrom(const MapView &map, TPoint from, const THistorie &path,
                                 SearchBudget &budget)
{
    addRoutes(map, from, path, SearchPart::RouteAndCount, budget);
}

void THistoryList::AddShortestFrom(const MapView &map, TPoint from, const THistorie &path,
                                   SearchBudget &budget)
{
    addRoutes(map, from, path, SearchPart::RouteOnly, budget);
}

void THistoryList::addRoutes(const MapView &map, TPoint from, const THistorie &path,
                             SearchPart part, SearchBudget &budget)
{
    complete_ = false;
    // A count cut short, or never made, holds the routes it completed,
    // which need not yet include the one found: that one exists all the
    // same.
    const struct AtLeastTheFound {
        THistoryList &list;
        ~AtLeastTheFound()
        {
            if (!list.complete_ && list.shortest_ && list.count_ == 0)
                list.count_ = 1;
        }
    } atLeastTheFound{*this};
    const bool counted = SearchRoutes(
        map, from, path, count_,
        [this](THistorie route) {
            // Ties go to the route found first, that is the one kept.
            if (!shortest_ || route.size() < shortest_->size())
                shortest_ = std::move(route);
        },
        part, budget);
    complete_ = counted;
}

void THistoryList::clear()
{
    count_ = 0;
    complete_ = true;
    shortest_.reset();
}
