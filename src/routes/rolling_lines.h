#pragma once

#include "memory_meter.h"
#include "metered_vector.h"
#include "sweep_grid.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>

// The lines of a sweep's grid around the one being visited: `Behind` lines
// before it, that line and the next, each read once as the walk reaches it.
// Cells outside the grid, or outside the lines held, are walls.
template <int Behind> class RollingLines {
public:
    RollingLines(const SweepGrid &grid, MemoryMeter &meter)
        : grid_(grid), lanes_(grid.lanes), lines_(Make(meter, std::make_index_sequence<Held>()))
    {
        for (MeteredVector<SweepCell> &line : lines_)
            line.append(static_cast<std::size_t>(std::max(lanes_, 0)), SweepCell::Blocked);
        if (grid_.lines > 0 && lanes_ > 0)
            grid_.readLine(0, lines_[Held - 1].data());
    }

    // The line being visited: -1 before the first.
    std::int32_t line() const { return line_; }

    // On to the next line: the lines move back by one, the one after it read.
    void roll()
    {
        ++line_;
        for (std::size_t i = 0; i + 1 < Held; ++i)
            lines_[i].swap(lines_[i + 1]);
        SweepCell *next = lines_[Held - 1].data();
        if (line_ + 1 < grid_.lines)
            grid_.readLine(line_ + 1, next);
        else
            std::fill(next, next + lanes_, SweepCell::Blocked);
    }

    SweepCell at(int lane, int line) const
    {
        if (lane < 0 || lane >= lanes_ || line < line_ - Behind || line > line_ + 1 || line < 0 ||
            line >= grid_.lines)
            return SweepCell::Blocked;
        return lines_[static_cast<std::size_t>(line - line_ + Behind)]
                     [static_cast<std::size_t>(lane)];
    }
    bool open(int lane, int line) const { return at(lane, line) != SweepCell::Blocked; }

private:
    static constexpr std::size_t Held = Behind + 2;
    using Lines = std::array<MeteredVector<SweepCell>, Held>;

    template <std::size_t... I> static Lines Make(MemoryMeter &meter, std::index_sequence<I...>)
    {
        return Lines{((void)I, MeteredVector<SweepCell>(meter))...};
    }

    const SweepGrid &grid_;
    const std::int32_t lanes_;
    Lines lines_;
    std::int32_t line_ = -1;
};
