#include "future_regions.h"

#include "disjoint_sets.h"
#include "sweep_geometry.h"

#include <algorithm>
#include <array>
#include <new>

namespace {

// Up to 128 nodes joined into groups: the cells of one line and the regions
// of the line after it.
using Groups = DisjointSets<std::array<int, 2 * FutureRegions::MaxSlots>>;

// `nodes` of them, each alone.
Groups NewGroups(int nodes)
{
    Groups groups;
    groups.singles(static_cast<std::size_t>(nodes));
    return groups;
}

// Calls `touch(d)` for each lane d of the next line that a step from lane
// `x` reaches, of `lanes`.
template <class Touch> void ForNextLineLanes(std::size_t x, std::size_t lanes, Touch touch)
{
    for (const LaneStep &step : NextLineSteps) {
        const std::size_t d = x + static_cast<std::size_t>(step.dlane);
        if (d < lanes) // past either end wraps above `lanes`
            touch(d);
    }
}

// Joins the open cells of one line from lane `from` on (nodes 0 .. lanes)
// that touch, and each with the regions of the line after it that it
// touches (nodes lanes .., by label; `next` null for the last line).
template <class Open>
void JoinLine(Groups &groups, std::int32_t lanes, std::size_t from, Open open,
              const std::uint8_t *next, std::uint8_t none)
{
    const auto count = static_cast<std::size_t>(lanes);
    for (std::size_t x = from; x < count; ++x) {
        if (!open(x))
            continue;
        if (StepsAlongLine && x + 1 < count && open(x + 1))
            groups.join(static_cast<int>(x), static_cast<int>(x + 1));
        if (next != nullptr) {
            ForNextLineLanes(x, count, [&](std::size_t d) {
                if (next[d] != none)
                    groups.join(static_cast<int>(x), lanes + next[d]);
            });
        }
    }
}

} // namespace

FutureRegions::FutureRegions(const SweepGrid &grid, int slots, MemoryMeter &meter)
    : labels_(meter), goalLabels_(meter), startLabel_(meter), goalCells_(meter)
{
    const std::int64_t cells = std::int64_t{grid.lanes} * grid.lines;
    if (cells <= 0 || cells > MaxCells || slots > MaxSlots || !grid.readLine)
        return;
    lanes_ = grid.lanes;
    lines_ = grid.lines;
    const auto lanes = static_cast<std::size_t>(lanes_);
    try {
        labels_.append(static_cast<std::size_t>(cells), None);
        goalLabels_.append(static_cast<std::size_t>(lines_), 0);
        startLabel_.append(static_cast<std::size_t>(lines_), None);
        goalCells_.append(static_cast<std::size_t>(lines_), 0);
        MeteredVector<SweepCell> line(meter);
        line.append(lanes, SweepCell::Blocked);
        // From the last line back: the cells of each line and the regions of
        // the line after it, joined.
        for (std::int32_t y = lines_; y-- > 0;) {
            grid.readLine(y, line.data());
            const auto at = static_cast<std::size_t>(y) * lanes;
            const bool below = y + 1 < lines_;
            const std::uint8_t *next = below ? labels_.data() + at + lanes : nullptr;
            Groups groups = NewGroups(2 * lanes_);
            const auto open = [&](std::size_t x) { return line[x] != SweepCell::Blocked; };
            JoinLine(groups, lanes_, 0, open, next, None);
            std::uint8_t labelOf[2 * MaxSlots];
            std::fill(labelOf, labelOf + 2 * lanes_, None);
            std::uint8_t count = 0;
            std::uint64_t goals = 0;
            for (std::size_t x = 0; x < lanes; ++x) {
                if (!open(x))
                    continue;
                const int root = groups.find(static_cast<int>(x));
                if (labelOf[root] == None)
                    labelOf[root] = count++;
                labels_[at + x] = labelOf[root];
                if (line[x] == SweepCell::Goal) {
                    goals |= std::uint64_t{1} << labelOf[root];
                    goalCells_[static_cast<std::size_t>(y)] |= std::uint64_t{1} << x;
                }
                if (line[x] == SweepCell::Source) {
                    startCell_ = static_cast<std::int64_t>(at + x);
                    startLabel_[static_cast<std::size_t>(y)] = labelOf[root];
                }
            }
            if (below) {
                // The regions of the line after that go on into this one.
                const auto after = static_cast<std::size_t>(y + 1);
                for (int l = 0; l < lanes_; ++l) {
                    const std::uint8_t label = labelOf[groups.find(lanes_ + l)];
                    if (label == None)
                        continue;
                    if ((goalLabels_[after] >> l & 1) != 0)
                        goals |= std::uint64_t{1} << label;
                    if (startLabel_[after] == l)
                        startLabel_[static_cast<std::size_t>(y)] = label;
                }
            }
            goalLabels_[static_cast<std::size_t>(y)] = goals;
        }
    } catch (const std::bad_alloc &) {
        // More than the meter gives: nothing is judged, and nothing held.
        MeteredVector<std::uint8_t>(meter).swap(labels_);
        MeteredVector<std::uint64_t>(meter).swap(goalLabels_);
        MeteredVector<std::uint8_t>(meter).swap(startLabel_);
        MeteredVector<std::uint64_t>(meter).swap(goalCells_);
    }
}

void FutureRegions::prepare(std::size_t i, const int *laneSlot, int aboveSlot)
{
    judged_ = false;
    if (empty())
        return;
    const auto lanes = static_cast<std::size_t>(lanes_);
    const std::size_t y = i / lanes;
    const std::size_t k = i % lanes;
    const std::uint8_t *here = labels_.data() + y * lanes;
    const bool below = y + 1 < static_cast<std::size_t>(lines_);
    const std::uint8_t *next = below ? here + lanes : nullptr;
    const auto open = [&](std::size_t x) { return here[x] != None; };
    // The cells of this line after the visited one (nodes 0 .. lanes) and
    // the regions of the next line (nodes lanes ..), joined.
    Groups groups = NewGroups(2 * lanes_);
    JoinLine(groups, lanes_, k + 1, open, next, None);
    // A bit for each region reached, the regions with a goal sharing one.
    std::uint64_t goalRoots[2] = {0, 0}; // by node
    const auto markGoal = [&](int node) {
        const int root = groups.find(node);
        goalRoots[root / 64] |= std::uint64_t{1} << (root % 64);
    };
    for (std::size_t x = k + 1; x < lanes; ++x) {
        if ((goalCells_[y] >> x & 1) != 0)
            markGoal(static_cast<int>(x));
    }
    if (below) {
        for (int l = 0; l < lanes_; ++l) {
            if ((goalLabels_[y + 1] >> l & 1) != 0)
                markGoal(lanes_ + l);
        }
    }
    int roots[64];
    int bits = 1;
    bool tooMany = false;
    const auto bitOf = [&](int node) -> std::uint64_t {
        const int root = groups.find(node);
        if ((goalRoots[root / 64] >> (root % 64) & 1) != 0)
            return Goals;
        const int *found = std::find(roots + 1, roots + bits, root);
        if (found == roots + bits) {
            if (bits == 64) {
                tooMany = true;
                return Goals;
            }
            roots[bits++] = root;
        }
        return std::uint64_t{1} << (found - roots);
    };
    start_ = 0;
    if (startCell_ > static_cast<std::int64_t>(i)) {
        const auto startLine = static_cast<std::size_t>(startCell_) / lanes;
        if (startLine == y)
            start_ = bitOf(static_cast<int>(static_cast<std::size_t>(startCell_) % lanes));
        else if (below && startLabel_[y + 1] != None)
            start_ = bitOf(lanes_ + startLabel_[y + 1]);
        start_ &= ~Goals;
    }
    // Each frontier cell's reach: the cells of this line up to the visited
    // one reach the next line (and the visited one the cell after it), the
    // cells of the line before from the visited one on reach this line
    // after the visited cell.
    Reach joins[2 * MaxSlots];
    int joined = 0;
    singles_ = 0;
    const auto add = [&](std::uint64_t reach, int slot) {
        if ((reach & (reach - 1)) != 0)
            joins[joined++] = Reach{reach, slot};
        else if ((reach & ~Goals) != 0)
            reaches_[singles_++] = Reach{reach, slot};
    };
    for (std::size_t l = 0; l <= k; ++l) {
        if (!open(l))
            continue;
        std::uint64_t reach = 0;
        if (StepsAlongLine && l == k && l + 1 < lanes && open(l + 1))
            reach |= bitOf(static_cast<int>(l + 1));
        if (below) {
            ForNextLineLanes(l, lanes, [&](std::size_t d) {
                if (next[d] != None)
                    reach |= bitOf(lanes_ + next[d]);
            });
        }
        add(reach, laneSlot[l]);
    }
    if (y > 0) {
        const std::uint8_t *before = here - lanes;
        for (std::size_t l = k; l < lanes; ++l) {
            if (before[l] == None)
                continue;
            std::uint64_t reach = 0;
            ForNextLineLanes(l, lanes, [&](std::size_t d) {
                if (d > k && open(d))
                    reach |= bitOf(static_cast<int>(d));
            });
            add(reach, l == k ? aboveSlot : laneSlot[l]);
        }
    }
    std::copy(joins, joins + joined, reaches_ + singles_);
    count_ = singles_ + joined;
    judged_ = !tooMany && (count_ > 0 || start_ != 0);
}
