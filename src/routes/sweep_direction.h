#pragma once

#include "map_view.h"
#include "point.h"

#include <array>
#include <optional>

class RouteCells;
class RouteRules;
class SearchBudget;

// One of the eight ways a sweep can run over the rectangle of the cells on
// some route: its lines are the rectangle's rows or its columns, and the
// lanes of a line and the lines themselves may each be taken either way.
// The sweep's frontier is no mirror image of itself (it keeps the up-left
// neighbour of the cell being visited), so even a map's own mirror image
// is another sweep; the counts agree, the work can differ several times.
struct SweepDirection {
    bool alongColumns = false;  // lines are columns, their lanes run down
    bool lanesReversed = false; // each line from its far end
    bool linesReversed = false; // the last line first

    static constexpr int Count = 8;

    int index() const { return (alongColumns ? 4 : 0) + (linesReversed ? 2 : 0) + lanesReversed; }
    static SweepDirection FromIndex(int index)
    {
        return {(index & 4) != 0, (index & 1) != 0, (index & 2) != 0};
    }
    friend bool operator==(const SweepDirection &, const SweepDirection &) = default;
};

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
class WorkGuess;

SweepChoice ChooseDirection(const RouteRules &rules, const RouteCells &onRoute,
                            bool everyGuessWhole, SearchBudget &budget,
                            WorkGuess *chosenWork = nullptr);

// A sweep of more states than 2 to this never ends: any direction will do.
inline constexpr double HopelessLog2States = 128;

// The choice a count from `from` makes, with every guess whole, in one
// pass; none when no route leaves `from`.
std::optional<SweepChoice> ChooseSweepDirection(const MapView &map, TPoint from,
                                                const THistorie &before, SearchBudget &budget);
