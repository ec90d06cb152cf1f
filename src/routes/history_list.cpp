#include "history_list.h"

#include "route_search.h"

#include <utility>

void THistoryList::AddRoutesFrom(const MapView &map, TPoint from, const THistorie &path,
                                 SearchBudget &budget)
{
    complete_ = false;
    SearchRoutes(
        map, from, path, count_,
        [this](THistorie route) {
            // Ties go to the route found first, that is the one kept.
            if (!shortest_ || route.size() < shortest_->size())
                shortest_ = std::move(route);
        },
        budget);
    complete_ = true;
}

void THistoryList::clear()
{
    count_ = 0;
    complete_ = true;
    shortest_.reset();
}
