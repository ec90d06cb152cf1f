#include "sweep_work.h"

#include "disjoint_sets.h"
#include "metered_vector.h"
#include "rolling_lines.h"
#include "sweep_geometry.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

namespace {

// A cell of the frontier's two lines to the guess, and for a root the
// frontier cells of its part.
struct Node {
    std::int32_t behind = 0; // open neighbours visited
    std::int32_t ahead = 0;  // open neighbours still to come
    // Of the two cells just behind it in its lane, those open and off
    // the frontier.
    std::int32_t openBehind = 0;
    // A root's part: its frontier cells that may be free or an end, and
    // those that may also be passed through.
    std::int32_t mayEnd = 0;
    std::int32_t mayPass = 0;
    bool source = false;
    bool goal = false;
    bool terminal = false; // the cell itself is the source or a goal

    // What the cell adds to its part on the frontier: 1 may end, 2 may also
    // be passed through, 0 nothing.
    int kind() const
    {
        // The source or a goal is its piece's end until its step is taken.
        if (terminal)
            return ahead > 0 ? 1 : 0;
        if (ahead == 0 || behind == 0)
            return 0;
        return behind >= 2 && ahead >= 2 ? 2 : 1;
    }
};

// The frontier's cells, lane by lane on the line being visited and the one
// before, with the parts of the cells behind that join them: a union-find
// over the cells of those two lines, a cell's node at its lane on its line's
// parity. A root keeps its part's frontier cells by kind.
class Estimate {
public:
    Estimate(const SweepGrid &grid, SearchBudget &budget, const SweepWorkEstimator &estimator)
        : grid_(grid), budget_(budget), estimator_(estimator), lanes_(grid.lanes),
          nodes_(2 * static_cast<std::size_t>(grid.lanes)), parts_(budget.memory()),
          node_(budget.memory()), lines_(grid, budget.memory()), moved_(budget.memory()),
          oneGoal_(grid.goals == 1)
    {
        parts_.parents().append(nodes_, 0);
        node_.append(nodes_, Node{});
        moved_.append(static_cast<std::size_t>(lanes_), NoNode);
    }

    double run(double giveUpAbove, WorkGuess *guess)
    {
        const double limit =
            giveUpAbove >= 1000 ? std::numeric_limits<double>::infinity() : std::exp2(giveUpAbove);
        double total = 0;
        // The states before every `apart`-th cell, for the sweep's progress.
        const std::size_t cells =
            static_cast<std::size_t>(lanes_) * static_cast<std::size_t>(grid_.lines);
        const std::size_t apart =
            std::max<std::size_t>(1, (cells + ProgressPoints - 1) / ProgressPoints);
        std::vector<double> statesBefore;
        if (guess != nullptr)
            statesBefore.reserve(cells / apart + 2);
        std::size_t cell = 0;
        std::size_t nextPoint = guess != nullptr ? 0 : cells;
        for (line_ = 0; line_ < grid_.lines; ++line_) {
            lines_.roll();
            startLine();
            for (int lane = 0; lane < lanes_; ++lane, ++cell) {
                if (cell == nextPoint) {
                    statesBefore.push_back(total + static_cast<double>(run_) * std::exp2(runWays_));
                    nextPoint += apart;
                }
                const bool counted = visit(lane);
                // Runs of cells that leave the ways as they were, as walls
                // mostly do, are added up at once.
                const double ways = log2Ways_;
                if (ways != runWays_) {
                    total += static_cast<double>(run_) * std::exp2(runWays_);
                    if (total > limit)
                        return std::numeric_limits<double>::infinity();
                    runWays_ = ways;
                    run_ = 0;
                }
                run_ += counted;
                budget_.tick();
            }
            if (total > limit)
                return std::numeric_limits<double>::infinity();
        }
        total += static_cast<double>(run_) * std::exp2(runWays_);
        if (total > limit)
            return std::numeric_limits<double>::infinity();
        if (guess != nullptr) {
            statesBefore.push_back(total);
            *guess = WorkGuess(std::move(statesBefore), static_cast<double>(apart),
                               static_cast<double>(cells));
        }
        return std::log2(std::max(total, 1.0));
    }

private:
    static constexpr std::uint32_t NoNode = 0xffffffffu;
    // Points along the sweep at which its progress is known: a bar of a few
    // hundred pixels shows no finer steps.
    static constexpr std::size_t ProgressPoints = 4096;
    // A frontier cell with walls just behind it in its lane has fewer ways
    // than its part tells: measured over walled maps and mazes in all eight
    // directions, about a tenth fewer for the nearer cell, half that for
    // the other.
    static constexpr double Log2ByOpenBehind[3] = {-0.15, -0.075, 0.0};

    SweepCell cell(int lane, int line) const { return lines_.at(lane, line); }
    bool open(int lane, int line) const { return lines_.open(lane, line); }
    std::uint32_t nodeOf(int lane, int line) const
    {
        return static_cast<std::uint32_t>(lane + (line & 1) * lanes_);
    }

    std::uint32_t find(std::uint32_t n) { return parts_.find(n); }
    double partWays(const Node &root) const
    {
        // The source's piece always has an end on the frontier once the
        // source is visited, and so has the goal's with one goal, which is
        // never left unused; of several goals any may be.
        return estimator_.partWays(root.mayEnd, root.mayPass, root.source ? 2 : 0,
                                   !root.goal ? 0
                                   : oneGoal_ ? 2
                                              : 1);
    }
    void count(std::uint32_t n, int sign)
    {
        const int kind = node_[n].kind();
        if (kind == 0)
            return;
        Node &root = node_[find(n)];
        log2Ways_ -= partWays(root);
        (kind == 1 ? root.mayEnd : root.mayPass) += sign;
        log2Ways_ += partWays(root);
        log2Ways_ += sign * Log2ByOpenBehind[node_[n].openBehind];
    }
    // The cell at (`lane`, `line`) leaves the frontier: the one after it in
    // its lane has one more cell behind it.
    void leaves(int lane, int line)
    {
        if (!open(lane, line))
            return;
        count(nodeOf(lane, line), -1);
        if (!open(lane, line + 1))
            return;
        const std::uint32_t after = nodeOf(lane, line + 1);
        count(after, -1);
        ++node_[after].openBehind;
        count(after, +1);
    }
    void join(std::uint32_t a, std::uint32_t b)
    {
        a = find(a);
        b = find(b);
        if (a == b)
            return;
        Node &into = node_[a];
        const Node &from = node_[b];
        log2Ways_ -= partWays(into) + partWays(from);
        into.mayEnd += from.mayEnd;
        into.mayPass += from.mayPass;
        into.source = into.source || from.source;
        into.goal = into.goal || from.goal;
        parts_.attach(b, a);
        log2Ways_ += partWays(into);
    }

    // The nodes of the line before last are taken by this line's cells: the
    // parts of the last line's cells get roots on that line.
    void startLine()
    {
        const int before = line_ - 1;
        if (before < 0)
            return;
        const std::size_t stale = static_cast<std::size_t>((line_ & 1) * lanes_);
        for (int lane = 0; lane < lanes_; ++lane) {
            if (!open(lane, before))
                continue;
            const std::uint32_t n = nodeOf(lane, before);
            const std::uint32_t root = find(n);
            if (root < stale || root >= stale + static_cast<std::size_t>(lanes_)) {
                parts_.attach(n, root);
                continue;
            }
            std::uint32_t &to = moved_[root - stale];
            if (to == NoNode) {
                to = n;
                const Node &old = node_[root];
                Node &kept = node_[n];
                kept.mayEnd = old.mayEnd;
                kept.mayPass = old.mayPass;
                kept.source = old.source;
                kept.goal = old.goal;
            }
            parts_.attach(n, to);
        }
        std::fill(moved_.data(), moved_.data() + lanes_, NoNode);
        // The last line's up-left cell, that of a lane past its last, no
        // neighbour of it still to come.
        if (before >= 1)
            leaves(lanes_ + UpLeft.dlane, before + UpLeft.dline);
    }

    bool live(int lane, int line) const
    {
        return open(lane, line) && node_[nodeOf(lane, line)].ahead > 0;
    }
    bool visit(int lane)
    {
        const int line = line_;
        const SweepCell kind = cell(lane, line);
        // A wall whose earlier neighbours are done in every frontier leaves
        // the layer as it was: the sweep does not count it again.
        bool counted = kind != SweepCell::Blocked;
        for (const LaneStep &step : ChangedByVisit)
            counted = counted || live(lane + step.dlane, line + step.dline);
        // The up-left cell leaves the frontier.
        if (lane > 0)
            leaves(lane + UpLeft.dlane, line + UpLeft.dline);
        if (kind == SweepCell::Blocked)
            return counted;
        const std::uint32_t n = nodeOf(lane, line);
        parts_.single(n);
        node_[n] = Node{};
        node_[n].source = kind == SweepCell::Source;
        node_[n].goal = kind == SweepCell::Goal;
        node_[n].terminal = kind != SweepCell::Open;
        node_[n].openBehind = open(lane, line - 2) ? 1 : 0;
        for (const LaneStep &step : EarlierSteps) {
            const int x = lane + step.dlane;
            const int y = line + step.dline;
            if (!open(x, y))
                continue;
            const std::uint32_t m = nodeOf(x, y);
            ++node_[n].behind;
            join(m, n);
            if (step == UpLeft)
                continue; // gone from the frontier
            count(m, -1);
            ++node_[m].behind;
            --node_[m].ahead;
            count(m, +1);
        }
        for (const LaneStep &step : LaterSteps)
            node_[n].ahead += open(lane + step.dlane, line + step.dline);
        count(n, +1);
        return true;
    }

    const SweepGrid &grid_;
    SearchBudget &budget_;
    const SweepWorkEstimator &estimator_;
    const int lanes_;
    const std::size_t nodes_;
    DisjointSets<MeteredVector<std::uint32_t>> parts_;
    MeteredVector<Node> node_;
    RollingLines<2> lines_;              // the line before last to the next
    MeteredVector<std::uint32_t> moved_; // a stale root's new one, by lane
    int line_ = 0;
    double log2Ways_ = 0;
    double runWays_ = 0; // the ways of the cells of the current run, and how many they are
    std::size_t run_ = 0;
    const bool oneGoal_;
};

// Parts of more cells than this are rare, and hopeless alike.
constexpr int MaxTabled = 24;

// arrangements[e * Variants + s * 3 + g]: the ways e ends in a row pair up
// without crossing, besides an end of the source's piece and one of a
// goal's, which no pair may enclose: s and g 0 where the part holds none, 1
// where it may hold such an end, 2 where it must.
constexpr int Variants = 9;
std::vector<double> Arrangements(int largest)
{
    const auto size = static_cast<std::size_t>(largest) + 1;
    std::vector<double> arrangements(size * Variants, 0.0);
    for (int v = 0; v < Variants; ++v) {
        const int s = v / 3;
        const int g = v % 3;
        const unsigned needed = (s == 2 ? 2u : 0u) | (g == 2 ? 1u : 0u);
        // ways[depth * 4 + source end used * 2 + goal end used]
        std::vector<double> ways(size * 4, 0.0);
        std::vector<double> next(ways.size());
        ways[0] = 1;
        arrangements[static_cast<std::size_t>(v)] = needed == 0 ? 1 : 0;
        for (std::size_t e = 1; e < size; ++e) {
            std::fill(next.begin(), next.end(), 0.0);
            for (std::size_t depth = 0; depth < size; ++depth) {
                for (std::size_t used = 0; used < 4; ++used) {
                    const double w = ways[depth * 4 + used];
                    if (w == 0)
                        continue;
                    if (depth + 1 < size)
                        next[(depth + 1) * 4 + used] += w; // a pair opens
                    if (depth > 0)
                        next[(depth - 1) * 4 + used] += w; // and closes
                    if (depth == 0 && s != 0 && (used & 2) == 0)
                        next[used | 2] += w;
                    if (depth == 0 && g != 0 && (used & 1) == 0)
                        next[used | 1] += w;
                }
            }
            ways.swap(next);
            double total = 0;
            for (unsigned used = 0; used < 4; ++used) {
                if ((used & needed) == needed)
                    total += ways[used];
            }
            arrangements[e * Variants + static_cast<std::size_t>(v)] = total;
        }
    }
    return arrangements;
}

} // namespace

SweepWorkEstimator::SweepWorkEstimator(std::int32_t lanes)
    : largest_(std::clamp(lanes + 1, 1, MaxTabled)),
      log2Ways_(static_cast<std::size_t>(largest_ + 1) * static_cast<std::size_t>(largest_ + 1) *
                    Variants,
                0.0)
{
    const std::vector<double> arrangements = Arrangements(largest_);
    // ends[e]: the ways to choose the cells that are ends, e of them, the
    // others free or, where they may, passed through: the coefficients of
    // (1 + x)^mayEnd (2 + x)^mayPass.
    std::vector<double> ends(static_cast<std::size_t>(largest_) + 2);
    for (int mayEnd = 0; mayEnd <= largest_; ++mayEnd) {
        std::fill(ends.begin(), ends.end(), 0.0);
        ends[0] = 1;
        for (int i = 0; i < mayEnd; ++i) {
            for (auto e = static_cast<std::size_t>(i) + 1; e > 0; --e)
                ends[e] += ends[e - 1];
        }
        for (int mayPass = 0; mayEnd + mayPass <= largest_; ++mayPass) {
            if (mayPass > 0) {
                for (auto e = static_cast<std::size_t>(mayEnd + mayPass); e > 0; --e)
                    ends[e] = 2 * ends[e] + ends[e - 1];
                ends[0] *= 2;
            }
            for (int v = 0; v < Variants; ++v) {
                double total = 0;
                for (int e = 0; e <= mayEnd + mayPass; ++e)
                    total += ends[static_cast<std::size_t>(e)] *
                             arrangements[static_cast<std::size_t>(e * Variants + v)];
                // No way at all: a part that must hold an end but has no
                // cell for it, which its frontier cells rule out anyway.
                log2Ways_[index(mayEnd, mayPass, v)] = total > 0 ? std::log2(total) : 0.0;
            }
        }
    }
}

std::size_t SweepWorkEstimator::index(int mayEnd, int mayPass, int sourceAndGoal) const
{
    return (static_cast<std::size_t>(mayEnd) * static_cast<std::size_t>(largest_ + 1) +
            static_cast<std::size_t>(mayPass)) *
               Variants +
           static_cast<std::size_t>(sourceAndGoal);
}

double SweepWorkEstimator::partWays(int mayEnd, int mayPass, int source, int goal) const
{
    const int sg = source * 3 + goal;
    if (mayEnd + mayPass <= largest_)
        return log2Ways_[index(mayEnd, mayPass, sg)];
    // Past the table each cell adds what it adds to a long frontier: three
    // ways, or four where it may be passed through.
    const int keptEnd =
        static_cast<int>(static_cast<std::int64_t>(mayEnd) * largest_ / (mayEnd + mayPass));
    const int keptPass = largest_ - keptEnd;
    return log2Ways_[index(keptEnd, keptPass, sg)] + (mayEnd - keptEnd) * std::log2(3.0) +
           (mayPass - keptPass) * 2.0;
}

double SweepWorkEstimator::estimate(const SweepGrid &grid, SearchBudget &budget, double giveUpAbove,
                                    WorkGuess *work) const
{
    if (work != nullptr)
        *work = WorkGuess();
    if (grid.lanes <= 0 || grid.lines <= 0)
        return 0;
    return Estimate(grid, budget, *this).run(giveUpAbove, work);
}
