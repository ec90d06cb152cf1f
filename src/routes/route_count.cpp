#include "route_count.h"

#include "frontier_sweep.h"
#include "reachable_cells.h"
#include "route_cells.h"
#include "route_rules.h"
#include "route_sweeps.h"
#include "sweep_direction.h"
#include "sweep_work.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <optional>
#include <vector>

namespace {

// Below this many lanes any frontier is cheap enough.
constexpr std::int32_t NarrowLanes = 12;

// The most cells of one line that could carry a route on to the next line:
// open themselves, next to an open cell of that line. `open(lane, line)`.
template <class Open>
std::int32_t LiveWidth(std::int32_t lanes, std::int32_t lines, Open open, SearchBudget &budget)
{
    std::vector<char> here(static_cast<std::size_t>(lanes) + 2, 0);
    std::vector<char> next(here.size(), 0);
    auto read = [&](std::vector<char> &cells, std::int32_t line) {
        for (std::int32_t lane = 0; lane < lanes; ++lane)
            cells[static_cast<std::size_t>(lane) + 1] = open(lane, line);
    };
    std::int32_t widest = 0;
    std::uint64_t work = 0;
    read(next, 0);
    for (std::int32_t line = 0; line + 1 < lines; ++line) {
        here.swap(next);
        read(next, line + 1);
        std::int32_t live = 0;
        for (std::size_t i = 1; i <= static_cast<std::size_t>(lanes); ++i)
            live += here[i] && (next[i - 1] || next[i] || next[i + 1]);
        widest = std::max(widest, live);
        work += static_cast<std::uint64_t>(lanes);
        if (work >= (1u << 16)) {
            work = 0;
            budget.checkIn();
        }
    }
    return widest;
}

// The cells on some route from `from`, out of those it can reach at all;
// the flood's own marks are given back before the sweep.
RouteCells CellsOnRoutes(const RouteRules &rules, SearchBudget &budget)
{
    const ReachableCells reachable(rules, budget);
    return RouteCells(rules, reachable, budget);
}

// The rectangle of the cells on some route as a sweep along `direction`
// reads it: lane `lane` of line `line` is a point of the map.
class SweepFrame {
public:
    SweepFrame(const RouteCells &cells, SweepDirection direction)
        : left_(cells.left()), top_(cells.top()), width_(cells.right() - cells.left() + 1),
          height_(cells.bottom() - cells.top() + 1), direction_(direction)
    {
    }

    std::int32_t lanes() const { return direction_.alongColumns ? height_ : width_; }
    std::int32_t lines() const { return direction_.alongColumns ? width_ : height_; }
    TPoint at(std::int32_t lane, std::int32_t line) const
    {
        if (direction_.lanesReversed)
            lane = lanes() - 1 - lane;
        if (direction_.linesReversed)
            line = lines() - 1 - line;
        return direction_.alongColumns ? TPoint{left_ + line, top_ + lane}
                                       : TPoint{left_ + lane, top_ + line};
    }

private:
    std::int32_t left_;
    std::int32_t top_;
    std::int32_t width_;
    std::int32_t height_;
    SweepDirection direction_;
};

// The sweep's grid over the cells on some route as `frame` reads them:
// every other cell, another 'S' and the points before among them, is a wall.
SweepGrid GridOf(const RouteRules &rules, const RouteCells &onRoute, const SweepFrame &frame)
{
    SweepGrid grid;
    grid.lanes = frame.lanes();
    grid.lines = frame.lines();
    grid.liveWidth = grid.lanes;
    grid.goals = onRoute.goals();
    grid.readLine = [&rules, &onRoute, frame](std::int32_t line, SweepCell *cells) {
        const TPoint from = rules.from();
        for (std::int32_t lane = 0; lane < frame.lanes(); ++lane) {
            const TPoint p = frame.at(lane, line);
            cells[lane] = p == from                           ? SweepCell::Source
                          : !onRoute.contains(p)              ? SweepCell::Blocked
                          : rules.kindAt(p) == CellKind::Goal ? SweepCell::Goal
                                                              : SweepCell::Open;
        }
    };
    return grid;
}

// A sweep of more states than this never ends: any direction will do.
constexpr double Hopeless = 128;
// A sweep of fewer states than this for each cell takes little longer than
// guessing the other directions would.
constexpr double CheapStatesPerCell = 32;
// Another direction than the first is taken when guessed to make at most
// three quarters of its states, by log2: the guesses of two directions come
// closer than that to what the sweeps do only by chance.
constexpr double Log2ClearlyCheaper = 0.415;

// Live width of the cells on some route across the lanes of `frame`.
std::int32_t LiveWidthOf(const RouteCells &onRoute, const SweepFrame &frame, SearchBudget &budget)
{
    return LiveWidth(
        frame.lanes(), frame.lines(),
        [&](std::int32_t lane, std::int32_t line) {
            return onRoute.contains(frame.at(lane, line));
        },
        budget);
}

// The direction whose sweep is guessed to make the fewest states. The first
// guess is along the side across which fewer cells could carry a route (on
// open maps the longer one) from the start's corner, which stays when even
// that sweep is cheap, when no other is guessed clearly cheaper or every
// guess is hopeless. With `toTheEnd` every direction's guess is made whole;
// else one stops once it could no longer be taken. With `chosenWork`, how
// the chosen sweep's states are guessed to spread over its cells.
SweepChoice ChooseDirection(const RouteRules &rules, const RouteCells &onRoute, bool toTheEnd,
                            SearchBudget &budget, WorkGuess *chosenWork = nullptr)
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
    if (!toTheEnd && firstWork < std::log2(cells * CheapStatesPerCell))
        return choice;
    double bar = std::min(firstWork, Hopeless) - Log2ClearlyCheaper;
    for (int d = 0; d < SweepDirection::Count; ++d) {
        const SweepDirection direction = SweepDirection::FromIndex(d);
        if (direction == first)
            continue;
        const double work = guess(direction, toTheEnd ? Hopeless : bar);
        if (work < bar) {
            bar = work;
            choice.chosen = direction;
            keepSpread();
        }
    }
    return choice;
}

// Tells the budget how the work of the sweep about to run is guessed to
// spread over its cells, for as long as that sweep runs.
class GuessedWork {
public:
    GuessedWork(SearchBudget &budget, WorkGuess guess) : budget_(budget)
    {
        budget_.guessWork(std::move(guess));
    }
    GuessedWork(const GuessedWork &) = delete;
    GuessedWork &operator=(const GuessedWork &) = delete;
    ~GuessedWork() { budget_.guessWork(WorkGuess()); }

private:
    SearchBudget &budget_;
};

// One sweep from `from` over the rectangle of the cells on some route, along
// the budget's direction or the one chosen for these cells.
void SweepFrom(const RouteRules &rules, SearchBudget &budget, const RouteSweeps &sweeps)
{
    const RouteCells onRoute = CellsOnRoutes(rules, budget);
    if (onRoute.empty())
        return;
    WorkGuess work;
    const SweepFrame frame(
        onRoute, budget.direction() ? *budget.direction()
                                    : ChooseDirection(rules, onRoute, false, budget, &work).chosen);
    SweepGrid grid = GridOf(rules, onRoute, frame);
    // A direction named by the budget has not been guessed yet.
    if (budget.direction()) {
        const SweepWorkEstimator estimator(grid.lanes);
        estimator.estimate(grid, budget, Hopeless, &work);
    }
    // The sparse frontiers need a bound in the sweep's own order; few lanes
    // are their own bound.
    if (grid.lanes > NarrowLanes)
        grid.liveWidth = LiveWidthOf(onRoute, frame, budget);
    const GuessedWork guessed(budget, std::move(work));
    sweeps.sweep(grid);
}

} // namespace

int ForEachRouteSweep(const MapView &map, TPoint from, const THistorie &before,
                      SearchBudget &budget, const RouteSweeps &sweeps)
{
    const RouteRules rules(map, from, before);
    if (!rules.fromAllowed())
        return 0;
    if (rules.kindAt(from) == CellKind::Goal) {
        sweeps.routeHere(); // the route ends where it is
        return 0;
    }
    // Routes whose second point is another 'S': from there on every 'S' is closed.
    std::vector<TPoint> starts;
    if (rules.nextMayBeStart()) {
        for (const Step &step : Neighbours) {
            const TPoint next = from + step;
            if (map.contains(next) && rules.kindAt(next) == CellKind::Start)
                starts.push_back(next);
        }
    }
    if (sweeps.planned)
        sweeps.planned(1 + static_cast<int>(starts.size()));
    SweepFrom(rules, budget, sweeps);
    RouteSweeps further = sweeps;
    further.planned = {};
    int made = 1;
    for (const TPoint next : starts)
        made += ForEachRouteSweep(map, next, THistorie{from}, budget, further);
    return made;
}

void CountRoutes(const MapView &map, TPoint from, const THistorie &before, RouteCount &routes,
                 SearchBudget &budget)
{
    budget.countInto(routes);
    ForEachRouteSweep(map, from, before, budget,
                      RouteSweeps{[&](const SweepGrid &grid) { SweepRoutes(grid, routes, budget); },
                                  [&] { routes += 1; },
                                  {}});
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
    // Every guess whole, and the direction as a count would take it.
    SweepChoice choice = ChooseDirection(rules, onRoute, true, budget);
    choice.chosen = ChooseDirection(rules, onRoute, false, budget).chosen;
    return choice;
}
