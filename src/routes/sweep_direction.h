#pragma once

#include "map_view.h"
#include "point.h"
#include "search_report.h"
#include "sweep_grid.h"
#include "sweep_orientation.h"

#include <array>
#include <optional>

class RouteCells;
class RouteRules;
class SearchBudget;

// The direction a count's sweep takes unless its budget names one, and the
// states guessed for each direction (by index, as log2, +infinity where
// hopeless or where the guess was given up).
struct SweepChoice {
    SweepDirection chosen;
    SweepDirection first; // the one taken unless another is guessed clearly cheaper
    std::array<double, SweepDirection::Count> estimates{};
};

// The direction whose sweep over `onRoute` is guessed to make the fewest
// states. The first guess is along the side across which fewer cells could
// carry a route (on open maps the longer one) from the start's corner, which
// stays when even that sweep is cheap, when no other is guessed clearly
// cheaper or every guess is hopeless. A guess stops once its direction could
// no longer be taken, unless `everyGuessWhole`; the direction chosen is the
// same either way. With `chosenWork`, how the chosen sweep's states are
// guessed to spread over its cells.
SweepChoice ChooseDirection(const RouteRules &rules, const RouteCells &onRoute,
                            bool everyGuessWhole, SearchBudget &budget,
                            WorkGuess *chosenWork = nullptr);

// A sweep of more states than 2 to this never ends: any direction will do.
inline constexpr double HopelessLog2States = 128;

// The sweep a count makes over `onRoute`, planned before it starts: along
// the options' direction or the one chosen, its grid (with the live width
// its frontiers are bounded by), how its states are guessed to spread over
// its cells and the memory its widest layer is guessed to take (+infinity
// where the guess gave up, 0 where it cannot be told), which the report
// keeps. Throws CountOutOfReach where the options say a count of that need
// is not begun. The grid reads `rules` and `onRoute`, which must outlast it.
struct SweepPlan {
    SweepDirection direction;
    SweepGrid grid;
    WorkGuess work;
    double need = 0;
};
SweepPlan PlanSweep(const RouteRules &rules, const RouteCells &onRoute, SearchBudget &budget);

// The choice a count from `from` makes, with every guess whole, in one
// pass; none when no route leaves `from`.
std::optional<SweepChoice> ChooseSweepDirection(const MapView &map, TPoint from,
                                                const THistorie &before, SearchBudget &budget);
