#include "route_search.h"

#include "reachable_cells.h"
#include "route_rules.h"
#include "search_budget.h"
#include "shortest_route.h"

#include <memory>
#include <optional>
#include <utility>

bool SearchRoutes(const MapView &map, TPoint from, const THistorie &path, RouteCount &routes,
                  const std::function<void(THistorie)> &found, SearchPart part,
                  SearchBudget &budget)
{
    budget.report().countInto(routes);
    // Without a goal no route ends anywhere, however far the map reaches.
    if (!map.anyCell('C', [&] { budget.tick(StretchSteps); }))
        return true;
    // One flood for the route and the count: the count takes the cells the
    // route's search reached, and gives them back once it has its own.
    const RouteRules rules(map, from, path);
    std::unique_ptr<const ReachableCells> flooded;
    if (rules.fromAllowed() && rules.kindAt(from) != CellKind::Goal)
        flooded = std::make_unique<const ReachableCells>(rules, budget, true);
    std::optional<THistorie> shortest = flooded ? FirstShortestRoute(rules, path, *flooded, budget)
                                                : FirstShortestRoute(map, from, path, budget);
    if (shortest) {
        found(std::move(*shortest));
        budget.tick(StretchSteps);
    }
    if (part == SearchPart::RouteOnly)
        return false;
    CountRoutes(map, from, path, routes, budget, std::move(flooded));
    return true;
}
