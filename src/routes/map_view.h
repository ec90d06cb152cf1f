#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The map as the search reads it: `height` rows, `width` cells each; cells
// beyond the end of a short row are plain cells. Nothing outside the
// rectangle is ever read.
struct MapView {
    static constexpr char MissingCell = ' ';

    const std::string *rows = nullptr;
    std::int32_t width = 0;
    std::int32_t height = 0;

    bool contains(std::int32_t x, std::int32_t y) const
    {
        return x >= 0 && y >= 0 && x < width && y < height;
    }
    char cell(std::int32_t x, std::int32_t y) const
    {
        const std::string &row = rows[y];
        const auto column = static_cast<std::size_t>(x);
        return column < row.size() ? row[column] : MissingCell;
    }
};
