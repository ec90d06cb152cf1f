#include "future_regions.h"

#include <algorithm>
#include <new>
#include <vector>

namespace {

// Cells joined into regions as they are added, last cell first, each region
// knowing whether a goal lies in it.
class Regions {
public:
    Regions(std::size_t cells, MemoryMeter &meter) : parent_(meter), goal_(meter)
    {
        parent_.reserve(cells);
        goal_.reserve(cells);
        for (std::size_t c = 0; c < cells; ++c) {
            parent_.push_back(static_cast<std::uint32_t>(c));
            goal_.push_back(0);
        }
    }
    std::uint32_t find(std::uint32_t c)
    {
        while (parent_[c] != c) {
            parent_[c] = parent_[parent_[c]];
            c = parent_[c];
        }
        return c;
    }
    void join(std::uint32_t a, std::uint32_t b)
    {
        a = find(a);
        b = find(b);
        if (a == b)
            return;
        parent_[b] = a;
        goal_[a] = goal_[a] | goal_[b];
    }
    void markGoal(std::uint32_t c) { goal_[find(c)] = 1; }
    bool goal(std::uint32_t root) const { return goal_[root] != 0; }

private:
    MeteredVector<std::uint32_t> parent_;
    MeteredVector<char> goal_;
};

} // namespace

FutureRegions::FutureRegions(const SweepGrid &grid, int slots, MemoryMeter &meter)
    : entries_(meter), at_(meter)
{
    const std::int64_t cells = std::int64_t{grid.lanes} * grid.lines;
    if (cells <= 0 || cells > MaxCells || slots > MaxSlots || !grid.readLine)
        return;
    try {
        const std::int64_t lanes = grid.lanes;
        const auto n = static_cast<std::size_t>(cells);
        MeteredVector<SweepCell> cell(meter);
        cell.append(n, SweepCell::Blocked);
        for (std::int32_t line = 0; line < grid.lines; ++line)
            grid.readLine(line, cell.data() + static_cast<std::size_t>(line * lanes));
        const auto isOpen = [&](std::int64_t c) {
            return cell[static_cast<std::size_t>(c)] != SweepCell::Blocked;
        };
        std::int64_t start = -1;
        for (std::size_t c = 0; c < n; ++c) {
            if (cell[c] == SweepCell::Source)
                start = static_cast<std::int64_t>(c);
        }
        // The frontier's cells after visit `i`, each with where its slot is
        // found: each lane's last visited (by its lane), and the cell above
        // the visited one, up-left of the next (by `lanes`).
        const auto forEachFrontierCell = [&](std::size_t i, auto visit) {
            const auto at = static_cast<std::int64_t>(i);
            const std::int64_t y = at / lanes;
            const std::int64_t k = at % lanes;
            for (std::int64_t l = 0; l < lanes; ++l) {
                if (l <= k)
                    visit(y * lanes + l, l);
                if (l >= k && y > 0)
                    visit((y - 1) * lanes + l, l == k ? lanes : l);
            }
        };
        // The open neighbours of cell `c` that come after visit `i`.
        const auto forEachLater = [&](std::int64_t c, std::size_t i, auto visit) {
            const std::int64_t x = c % lanes;
            const std::int64_t y = c / lanes;
            for (std::int64_t dy = -1; dy <= 1; ++dy) {
                for (std::int64_t dx = -1; dx <= 1; ++dx) {
                    const std::int64_t nx = x + dx;
                    const std::int64_t ny = y + dy;
                    if ((dx == 0 && dy == 0) || nx < 0 || nx >= lanes || ny < 0 || ny >= grid.lines)
                        continue;
                    const std::int64_t d = ny * lanes + nx;
                    if (d > static_cast<std::int64_t>(i) && isOpen(d))
                        visit(static_cast<std::uint32_t>(d));
                }
            }
        };

        // From the last visit back, the cells after each visit joined into
        // regions, and each visit's entries: slots named by where they are
        // found until the pass forward below.
        Regions regions(n, meter);
        std::uint32_t roots[64]; // this visit's regions, by bit
        std::vector<Reach> joining;
        at_.reserve(n + 1);
        at_.push_back(0);
        const std::size_t most = MaxBytes / sizeof(Reach);
        for (std::size_t i = n; i-- > 0;) {
            int bits = 1;
            bool tooMany = false;
            const auto bitOf = [&](std::uint32_t root) -> std::uint64_t {
                if (regions.goal(root))
                    return Goals;
                const auto found = std::find(roots + 1, roots + bits, root);
                if (found == roots + bits) {
                    if (bits == 64) {
                        tooMany = true;
                        return Goals; // taken as a goal's: not judged
                    }
                    roots[bits++] = root;
                }
                return std::uint64_t{1} << (found - roots);
            };
            const std::size_t begin = entries_.size();
            entries_.push_back(Reach{0, 0});
            if (start > static_cast<std::int64_t>(i))
                entries_[begin].regions =
                    bitOf(regions.find(static_cast<std::uint32_t>(start))) & ~Goals;
            // Those that reach one region first, then those that join several.
            joining.clear();
            forEachFrontierCell(i, [&](std::int64_t c, std::int64_t where) {
                if (!isOpen(c))
                    return;
                std::uint64_t reach = 0;
                forEachLater(c, i, [&](std::uint32_t d) { reach |= bitOf(regions.find(d)); });
                const Reach entry{reach, static_cast<std::int32_t>(where)};
                if ((reach & (reach - 1)) != 0)
                    joining.push_back(entry);
                else if ((reach & ~Goals) != 0)
                    entries_.push_back(entry);
            });
            entries_[begin].slot = static_cast<std::int32_t>(entries_.size() - begin - Heads);
            for (const Reach &entry : joining)
                entries_.push_back(entry);
            if (tooMany || (entries_.size() == begin + Heads && entries_[begin].regions == 0)) {
                while (entries_.size() > begin)
                    entries_.pop_back(); // nothing to judge
            }
            if (entries_.size() > most)
                throw std::bad_alloc();
            at_.push_back(static_cast<std::uint32_t>(entries_.size()));
            // Cell i joins the cells after it.
            if (isOpen(static_cast<std::int64_t>(i))) {
                const auto c = static_cast<std::uint32_t>(i);
                if (cell[i] == SweepCell::Goal)
                    regions.markGoal(c);
                forEachLater(static_cast<std::int64_t>(i), i,
                             [&](std::uint32_t d) { regions.join(c, d); });
            }
        }

        // Forward again, each slot named as the sweep hands the slots from
        // role to role: the visited cell's slot becomes its lane's, the cell
        // above becomes the up-left one.
        MeteredVector<int> slotOf(meter);
        for (std::int64_t l = 0; l < lanes; ++l)
            slotOf.push_back(static_cast<int>(l));
        int edge = static_cast<int>(lanes);
        int added = edge + 1;
        for (std::size_t i = 0; i < n; ++i) {
            const auto k = static_cast<std::size_t>(static_cast<std::int64_t>(i) % lanes);
            for (std::size_t e = first(i) + Heads; e < last(i); ++e) {
                const auto where = static_cast<std::size_t>(entries_[e].slot);
                entries_[e].slot = where == static_cast<std::size_t>(lanes) ? slotOf[k]
                                   : where == k                             ? added
                                                                            : slotOf[where];
            }
            const int up = slotOf[k];
            slotOf[k] = added;
            added = edge;
            edge = up;
        }
    } catch (const std::bad_alloc &) {
        // Too large to be worth the memory: nothing is judged.
        MeteredVector<Reach>(meter).swap(entries_);
        MeteredVector<std::uint32_t>(meter).swap(at_);
    }
}
