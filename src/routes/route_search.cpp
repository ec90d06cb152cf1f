#include "route_search.h"

#include "search_budget.h"
#include "shortest_route.h"

#include <optional>
#include <utility>

bool SearchRoutes(const MapView &map, TPoint from, const THistorie &path, RouteCount &routes,
                  const std::function<void(THistorie)> &found, SearchPart part,
                  SearchBudget &budget)
{
    budget.countInto(routes);
    // Without a goal no route ends anywhere, however far the map reaches.
    if (!map.anyCell('C', [&] { budget.checkIn(); }))
        return true;
    if (std::optional<THistorie> shortest = FirstShortestRoute(map, from, path, budget)) {
        found(std::move(*shortest));
        budget.checkIn();
    }
    if (part == SearchPart::RouteOnly)
        return false;
    CountRoutes(map, from, path, routes, budget);
    return true;
}
