#include "route_search.h"

#include "search_budget.h"
#include "shortest_route.h"

#include <optional>
#include <utility>

void SearchRoutes(const MapView &map, TPoint from, const THistorie &path, RouteCount &routes,
                  const std::function<void(THistorie)> &found, SearchBudget &budget)
{
    budget.countInto(routes);
    // Without a goal no route ends anywhere, however far the map reaches.
    if (!map.anyCell('C', [&] { budget.checkIn(); }))
        return;
    if (std::optional<THistorie> shortest = FirstShortestRoute(map, from, path, budget))
        found(std::move(*shortest));
    CountRoutes(map, from, path, routes, budget);
}
