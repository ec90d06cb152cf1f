#include "sweep_direction.h"

#include "route_cells.h"
#include "route_count.h"
#include "route_rules.h"
#include "search_budget.h"
#include "sweep_frame.h"
#include "sweep_work.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>

namespace {

constexpr double Hopeless = HopelessLog2States;
// A sweep of fewer states than this for each cell takes little longer than
// guessing the other directions would.
constexpr double CheapStatesPerCell = 32;
// Another direction than the first is taken when guessed to make at most
// three quarters of its states, by log2: the guesses of two directions come
// closer than that to what the sweeps do only by chance.
constexpr double Log2ClearlyCheaper = 0.415;

} // namespace

SweepChoice ChooseDirection(const RouteRules &rules, const RouteCells &onRoute,
                            bool everyGuessWhole, SearchBudget &budget, WorkGuess *chosenWork)
{
    const SweepFrame rows(onRoute, SweepDirection{});
    const SweepFrame columns(onRoute, SweepDirection{true});
    bool alongRows = rows.lanes() <= columns.lanes();
    if (std::min(rows.lanes(), columns.lanes()) > NarrowLanes) {
        const std::int32_t acrossRows = LiveWidthOf(onRoute, rows, budget);
        const std::int32_t acrossColumns = LiveWidthOf(onRoute, columns, budget);
        if (acrossRows != acrossColumns)
            alongRows = acrossRows < acrossColumns;
    }
    // From the start's corner: with one goal a sweep that meets the goal
    // first costs the same, with several the start's piece is one fewer
    // kind of end to carry before it.
    const TPoint from = rules.from();
    const bool nearRight = from.X - onRoute.left() > onRoute.right() - from.X;
    const bool nearBottom = from.Y - onRoute.top() > onRoute.bottom() - from.Y;
    const SweepDirection first{!alongRows, alongRows ? nearRight : nearBottom,
                               alongRows ? nearBottom : nearRight};
    SweepChoice choice{first, first};
    choice.estimates.fill(std::numeric_limits<double>::infinity());
    const SweepWorkEstimator estimator(std::max(rows.lanes(), columns.lanes()));
    WorkGuess spread;
    const auto guess = [&](SweepDirection direction, double giveUpAbove) {
        const SweepGrid grid = GridOf(rules, onRoute, SweepFrame(onRoute, direction));
        const double work = estimator.estimate(grid, budget, giveUpAbove,
                                               chosenWork != nullptr ? &spread : nullptr);
        choice.estimates[static_cast<std::size_t>(direction.index())] = work;
        return work;
    };
    // The chosen sweep's guess is always whole: the first's is, and another
    // is chosen only when its guess ends below the bar.
    const auto keepSpread = [&] {
        if (chosenWork != nullptr)
            *chosenWork = std::move(spread);
    };
    const double firstWork = guess(first, Hopeless);
    keepSpread();
    const double cells = static_cast<double>(rows.lanes()) * static_cast<double>(rows.lines());
    const bool firstIsCheap = firstWork < std::log2(cells * CheapStatesPerCell);
    if (firstIsCheap && !everyGuessWhole)
        return choice;
    // A guess only grows as it goes, so one stopped at the bar would have
    // ended above it: whole guesses choose as stopped ones do.
    double bar = std::min(firstWork, Hopeless) - Log2ClearlyCheaper;
    for (int d = 0; d < SweepDirection::Count; ++d) {
        const SweepDirection direction = SweepDirection::FromIndex(d);
        if (direction == first)
            continue;
        const double work = guess(direction, everyGuessWhole ? Hopeless : bar);
        if (!firstIsCheap && work < bar) {
            bar = work;
            choice.chosen = direction;
            keepSpread();
        }
    }
    return choice;
}

SweepPlan PlanSweep(const RouteRules &rules, const RouteCells &onRoute, SearchBudget &budget)
{
    SweepPlan plan;
    double log2States = 0;
    const std::optional<SweepDirection> &forced = budget.options().direction();
    if (!forced) {
        const SweepChoice choice = ChooseDirection(rules, onRoute, false, budget, &plan.work);
        plan.direction = choice.chosen;
        log2States = choice.estimates[static_cast<std::size_t>(plan.direction.index())];
    } else {
        plan.direction = *forced;
    }
    const SweepFrame frame(onRoute, plan.direction);
    plan.grid = GridOf(rules, onRoute, frame);
    // A direction named by the options has not been guessed yet.
    if (forced) {
        const SweepWorkEstimator estimator(plan.grid.lanes);
        log2States = estimator.estimate(plan.grid, budget, Hopeless, &plan.work);
    }
    plan.need = !std::isfinite(log2States) ? INFINITY
                : plan.work.known()        ? plan.work.widestLayer() * GuessedBytesPerState
                                           : 0;
    budget.report().guessNeed(plan.need);
    const double outOfReach = budget.options().outOfReachAbove();
    if (outOfReach > 0 && plan.need > outOfReach * static_cast<double>(budget.memory().limit()))
        throw CountOutOfReach();
    // The sparse frontiers need a bound in the sweep's own order; few lanes
    // are their own bound.
    if (plan.grid.lanes > NarrowLanes)
        plan.grid.liveWidth = LiveWidthOf(onRoute, frame, budget);
    return plan;
}

std::optional<SweepChoice> ChooseSweepDirection(const MapView &map, TPoint from,
                                                const THistorie &before, SearchBudget &budget)
{
    const RouteRules rules(map, from, before);
    if (!rules.fromAllowed() || rules.kindAt(from) == CellKind::Goal)
        return std::nullopt;
    const RouteCells onRoute = CellsOnRoutes(rules, budget);
    if (onRoute.empty())
        return std::nullopt;
    return ChooseDirection(rules, onRoute, true, budget);
}
