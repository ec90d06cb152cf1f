#pragma once

// Maps of known shape for tests and checks.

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

// A corridor along row 1 from 'S' to 'C' that splits round `bubbles` walls,
// one way above and one below each: 2^bubbles routes of about `length` points.
inline std::string BubbleCorridor(int bubbles, int length)
{
    const auto size = static_cast<std::size_t>(length);
    std::string rows[3] = {std::string(size, 'X'), std::string(size, '.'), std::string(size, 'X')};
    rows[1].front() = 'S';
    rows[1].back() = 'C';
    for (int i = 0; i < bubbles; ++i) {
        const auto at = static_cast<std::size_t>(2 + i * (length - 4) / bubbles);
        rows[0][at] = rows[2][at] = '.';
        rows[1][at] = 'X';
    }
    return rows[0] + '\n' + rows[1] + '\n' + rows[2] + '\n';
}

// Open blocks of 3 x 3 cells in a row, each joined to the next by one cell of
// the middle row: 'S' at (0, 1), 'C' after the last joint. A block is left only
// through its joint, so the routes multiply block by block while the states a
// search meets only add up.
inline std::vector<std::string> ChainOfBlocksRows(int blocks)
{
    std::vector<std::string> rows(3);
    for (int block = 0; block < blocks; ++block) {
        rows[0] += "...X";
        rows[1] += "....";
        rows[2] += "...X";
    }
    rows[0] += 'X';
    rows[1] += 'C';
    rows[2] += 'X';
    rows[1][0] = 'S';
    return rows;
}
