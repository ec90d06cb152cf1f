#include "future_regions.h"

#include <algorithm>
#include <numeric>

namespace {

// Cells joined into regions as they are added, last cell first.
class Regions {
public:
    explicit Regions(std::size_t cells) : parent_(cells), terminal_(cells, 0)
    {
        std::iota(parent_.begin(), parent_.end(), std::size_t{0});
    }
    std::size_t find(std::size_t c)
    {
        while (parent_[c] != c) {
            parent_[c] = parent_[parent_[c]];
            c = parent_[c];
        }
        return c;
    }
    void join(std::size_t a, std::size_t b)
    {
        a = find(a);
        b = find(b);
        if (a == b)
            return;
        parent_[b] = a;
        terminal_[a] = terminal_[a] || terminal_[b];
    }
    void markTerminal(std::size_t c) { terminal_[find(c)] = 1; }
    bool terminal(std::size_t c) { return terminal_[find(c)] != 0; }

private:
    std::vector<std::size_t> parent_;
    std::vector<char> terminal_;
};

} // namespace

FutureRegions::FutureRegions(const SweepGrid &grid, int slots)
{
    const std::int64_t cells = std::int64_t{grid.lanes} * grid.lines;
    if (cells <= 0 || cells > MaxCells || slots > MaxSlots || !grid.readLine)
        return;
    const std::int64_t lanes = grid.lanes;
    const auto n = static_cast<std::size_t>(cells);
    std::vector<SweepCell> cell(n);
    for (std::int32_t line = 0; line < grid.lines; ++line)
        grid.readLine(line, cell.data() + static_cast<std::size_t>(line * lanes));
    const auto isOpen = [&](std::int64_t c) {
        return cell[static_cast<std::size_t>(c)] != SweepCell::Blocked;
    };
    // The frontier's cells after visit `i`: each lane's last visited, and
    // the cell above the visited one, up-left of the next.
    const auto forEachFrontierCell = [&](std::size_t i, auto visit) {
        const auto at = static_cast<std::int64_t>(i);
        const std::int64_t y = at / lanes;
        const std::int64_t k = at % lanes;
        for (std::int64_t l = 0; l < lanes; ++l) {
            if (l <= k)
                visit(y * lanes + l);
            if (l >= k && y > 0)
                visit((y - 1) * lanes + l);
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
                    visit(static_cast<std::size_t>(d));
            }
        }
    };

    // From the last visit back, the cells after each visit joined into
    // regions: the lone cells of each visit, by cell, in reverse order.
    struct LoneCell {
        std::int64_t cell;
        std::uint64_t region;
    };
    std::vector<LoneCell> reversed;
    std::vector<std::size_t> reversedAt{0};
    Regions regions(n);
    std::vector<std::size_t> roots; // this visit's regions, by bit
    std::vector<LoneCell> reaches;
    for (std::size_t i = n; i-- > 0;) {
        roots.clear();
        reaches.clear();
        bool tooMany = false;
        const auto bitOf = [&](std::size_t root) -> std::uint64_t {
            auto at = std::find(roots.begin(), roots.end(), root);
            if (at == roots.end()) {
                if (roots.size() == 64) {
                    tooMany = true;
                    return 0;
                }
                roots.push_back(root);
                at = roots.end() - 1;
            }
            return std::uint64_t{1} << (at - roots.begin());
        };
        std::uint64_t unjudged = 0;
        forEachFrontierCell(i, [&](std::int64_t c) {
            if (!isOpen(c))
                return;
            std::uint64_t reach = 0;
            forEachLater(c, i, [&](std::size_t d) { reach |= bitOf(regions.find(d)); });
            if ((reach & (reach - 1)) != 0)
                unjudged |= reach;
            else if (reach != 0)
                reaches.push_back(LoneCell{c, reach});
        });
        for (std::size_t b = 0; b < roots.size(); ++b) {
            if (regions.terminal(roots[b]))
                unjudged |= std::uint64_t{1} << b;
        }
        for (const LoneCell &lone : reaches) {
            if (!tooMany && (lone.region & unjudged) == 0)
                reversed.push_back(lone);
        }
        reversedAt.push_back(reversed.size());
        // Cell i joins the cells after it.
        if (isOpen(static_cast<std::int64_t>(i))) {
            if (cell[i] == SweepCell::Goal || cell[i] == SweepCell::Source)
                regions.markTerminal(i);
            forEachLater(static_cast<std::int64_t>(i), i,
                         [&](std::size_t d) { regions.join(i, d); });
        }
    }

    // Forward again, each cell named by the slot it has at that visit, as
    // the sweep hands the slots from role to role.
    std::vector<int> slotOf(static_cast<std::size_t>(lanes));
    std::iota(slotOf.begin(), slotOf.end(), 0);
    int edge = static_cast<int>(lanes);
    int added = edge + 1;
    lonesAt_.reserve(n + 1);
    lonesAt_.push_back(0);
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t chunk = n - 1 - i; // visit i's lone cells in `reversed`
        const auto k = static_cast<std::size_t>(static_cast<std::int64_t>(i) % lanes);
        for (std::size_t r = reversedAt[chunk]; r < reversedAt[chunk + 1]; ++r) {
            const LoneCell &lone = reversed[r];
            const auto lane = static_cast<std::size_t>(lone.cell % lanes);
            const int slot = lone.cell == static_cast<std::int64_t>(i) ? added : slotOf[lane];
            lones_.push_back(Lone{slot, lone.region});
        }
        lonesAt_.push_back(lones_.size());
        const int up = slotOf[k];
        slotOf[k] = added;
        added = edge;
        edge = up;
    }
    visits_ = n;
}
