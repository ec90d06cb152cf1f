#include "shortest_route.h"

#include "cell_marks.h"
#include "metered_vector.h"
#include "reachable_cells.h"
#include "route_rules.h"

#include <array>
#include <cstdint>
#include <limits>
#include <optional>
#include <tuple>
#include <utility>

// Routes come from a depth-first walk in the order of their steps in the
// neighbour table, and none is the start of another (a route ends at its
// first goal). So the first found of the shortest is the shortest whose
// steps come first in that order: from each point, the first step that
// brings the route one step nearer to a goal. The distances to the goals
// come from one breadth-first pass that starts at every goal together.

namespace {

constexpr std::uint32_t Unknown = std::numeric_limits<std::uint32_t>::max();

class GoalDistances {
public:
    GoalDistances(const RouteRules &rules, const ReachableCells &reachable, SearchBudget &budget)
        : rules_(rules), map_(rules.map()), budget_(budget), reachable_(reachable),
          marks_(budget.memory()), layer_(budget.memory()), nextLayer_(budget.memory())
    {
        near_.fill(Unknown);
    }

    // Labels cells with their distance to the nearest goal a route from
    // `from` can reach, until no unknown cell could give a shorter or an
    // earlier route than those already known.
    void measure()
    {
        const MeteredVector<TPoint> &goals = reachable_.goals();
        for (std::size_t i = 0; i < goals.size(); ++i) {
            label(goals[i], 0);
            layer_.push_back(goals[i]);
        }
        for (std::uint32_t distance = 1; !layer_.empty(); ++distance) {
            if (bestFirstStep().second < distance)
                return; // nothing still unknown can do better or come first
            nextLayer_.clear();
            for (std::size_t i = 0; i < layer_.size(); ++i) {
                for (const Step &step : Neighbours) {
                    const TPoint next = layer_[i] + step;
                    if (passable(next) && mark(next) == 0) {
                        label(next, distance);
                        nextLayer_.push_back(next);
                    }
                }
                budget_.tick();
            }
            layer_.swap(nextLayer_);
        }
    }

    // The first step from `from` on a shortest route and the distance from
    // it to a goal; distance Unknown when no goal can be reached.
    std::pair<TPoint, std::uint32_t> bestFirstStep() const
    {
        std::pair<TPoint, std::uint32_t> best{TPoint{}, Unknown};
        const TPoint from = rules_.from();
        for (const Step &step : Neighbours) {
            const TPoint next = from + step;
            std::uint32_t distance = Unknown;
            if (!map_.contains(next) || rules_.taken(next))
                continue;
            const CellKind kind = rules_.kindAt(next);
            if (kind == CellKind::Start && rules_.nextMayBeStart())
                distance = bestStepFromStart(next).second;
            else if (kind != CellKind::Start)
                distance = exactNear(next);
            if (distance < best.second)
                best = {next, distance};
        }
        return best;
    }

    // From another 'S' as the second point; exact, as all is near `from`.
    std::pair<TPoint, std::uint32_t> bestStepFromStart(TPoint start) const
    {
        std::pair<TPoint, std::uint32_t> best{TPoint{}, Unknown};
        for (const Step &step : Neighbours) {
            const TPoint next = start + step;
            const std::uint32_t distance = exactNear(next);
            if (distance != Unknown && distance + 1 < best.second)
                best = {next, distance + 1};
        }
        return best;
    }

    // The first neighbour of `at`, a labelled cell at `distance`, that is
    // one step nearer to a goal. Labelled neighbours differ by at most one
    // step, so the distance modulo 3 tells.
    TPoint nextNearer(TPoint at, std::uint32_t distance) const
    {
        for (const Step &step : Neighbours) {
            const TPoint next = at + step;
            if (map_.contains(next) && mark(next) == markOf(distance - 1))
                return next;
        }
        return at; // not reached: a labelled cell has a nearer neighbour
    }

private:
    static constexpr int NearSpan = 5; // the cells up to two steps from `from`

    // Cells a route passes on its way to a goal after its second point.
    bool passable(TPoint p) const
    {
        return map_.contains(p) && !(p == rules_.from()) && reachable_.contains(p) &&
               rules_.kindAt(p) == CellKind::Open;
    }
    static unsigned markOf(std::uint32_t distance) { return distance % 3 + 1; }
    unsigned mark(TPoint p) const { return marks_.get(p); }
    void label(TPoint p, std::uint32_t distance)
    {
        marks_.add(p, markOf(distance));
        if (const std::optional<std::size_t> at = nearIndex(p))
            near_[*at] = distance;
    }
    // The distance of a cell at most two steps from `from`, or Unknown.
    std::uint32_t exactNear(TPoint p) const
    {
        const std::optional<std::size_t> at = nearIndex(p);
        return at ? near_[*at] : Unknown;
    }
    // Where near_ keeps the distance of `p`: none beyond two steps of `from`.
    std::optional<std::size_t> nearIndex(TPoint p) const
    {
        const std::int32_t dx = p.X - rules_.from().X + 2;
        const std::int32_t dy = p.Y - rules_.from().Y + 2;
        if (dx < 0 || dy < 0 || dx >= NearSpan || dy >= NearSpan)
            return std::nullopt;
        return static_cast<std::size_t>(dy * NearSpan + dx);
    }
    const RouteRules &rules_;
    const MapView &map_;
    SearchBudget &budget_;
    const ReachableCells &reachable_;
    CellMarks<2> marks_; // the distance of each cell modulo 3, plus 1; 0 while unknown
    MeteredVector<TPoint> layer_;
    MeteredVector<TPoint> nextLayer_;
    std::array<std::uint32_t, NearSpan * NearSpan> near_;
};

} // namespace

std::optional<THistorie> FirstShortestRoute(const MapView &map, TPoint from,
                                            const THistorie &before, SearchBudget &budget)
{
    const RouteRules rules(map, from, before);
    if (!rules.fromAllowed())
        return std::nullopt;
    if (rules.kindAt(from) == CellKind::Goal) {
        THistorie route = before;
        route.push_back(from);
        return route;
    }
    const ReachableCells flooded(rules, budget, true);
    return FirstShortestRoute(rules, before, flooded, budget);
}

std::optional<THistorie> FirstShortestRoute(const RouteRules &rules, const THistorie &before,
                                            const ReachableCells &flooded, SearchBudget &budget)
{
    if (!rules.fromAllowed())
        return std::nullopt;
    const TPoint from = rules.from();
    THistorie route = before;
    route.push_back(from);
    if (rules.kindAt(from) == CellKind::Goal)
        return route;

    GoalDistances distances(rules, flooded, budget);
    distances.measure();
    auto [at, distance] = distances.bestFirstStep();
    if (distance == Unknown)
        return std::nullopt;
    // The route must fit the budget; once returned it is the caller's.
    const std::size_t points = route.size() + static_cast<std::size_t>(distance) + 1;
    MemoryMeter &memory = budget.memory();
    memory.charge(THistorie::BytesFor(points));
    const struct Charge {
        MemoryMeter &memory;
        std::size_t bytes;
        ~Charge() { memory.release(bytes); }
    } charge{memory, THistorie::BytesFor(points)};
    route.reserve(points);
    route.push_back(at);
    if (rules.kindAt(at) == CellKind::Start) {
        std::tie(at, distance) = distances.bestStepFromStart(at);
        route.push_back(at);
        --distance;
    }
    for (; distance > 0; --distance) {
        at = distances.nextNearer(at, distance);
        route.push_back(at);
        budget.tick();
    }
    return route;
}
