#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A map with exactly one route, through every corridor row in turn: corridors
// on the even rows, joined diagonally through one gap per wall row,
// alternately at the right and the left edge. 'S' at (0, 0), 'C' at (1, H-1);
// `height` must be odd.
inline std::vector<std::string> SerpentineRows(std::int32_t width, std::int32_t height)
{
    std::vector<std::string> rows;
    for (std::int32_t y = 0; y < height; ++y) {
        std::string row(static_cast<std::size_t>(width), 'X');
        if (y % 2 == 0) {
            for (std::int32_t x = 1; x < width - 1; ++x)
                row[static_cast<std::size_t>(x)] = '.';
        } else {
            row[static_cast<std::size_t>(y % 4 == 1 ? width - 1 : 0)] = '.';
        }
        rows.push_back(std::move(row));
    }
    rows[0][0] = 'S';
    rows[static_cast<std::size_t>(height - 1)][1] = 'C';
    return rows;
}
