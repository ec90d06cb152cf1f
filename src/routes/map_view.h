#pragma once

#include "point.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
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
    bool contains(TPoint p) const { return contains(p.X, p.Y); }
    char cell(std::int32_t x, std::int32_t y) const
    {
        const std::string &row = rows[y];
        const auto column = static_cast<std::size_t>(x);
        return column < row.size() ? row[column] : MissingCell;
    }
    // Whether some cell holds `code` (never MissingCell), by a scan of the
    // bytes themselves; `tick` is called after each stretch of them.
    template <class Tick> bool anyCell(char code, Tick tick) const
    {
        constexpr std::size_t Stretch = std::size_t{1} << 22;
        for (std::int32_t y = 0; y < height; ++y) {
            const std::string &row = rows[y];
            const std::size_t length = std::min(row.size(), static_cast<std::size_t>(width));
            for (std::size_t at = 0; at < length; at += Stretch) {
                if (std::memchr(row.data() + at, code, std::min(Stretch, length - at)) != nullptr)
                    return true;
                tick();
            }
        }
        return false;
    }
};

// The start a search begins from: the first 'S' column by column, top to
// bottom within a column, as the program looks for it. Found row by row, as
// the first 'S' of each row left of the best so far: a scan of the bytes
// themselves instead of a walk down every column of a huge map. `tick`
// is called after each stretch of them.
template <class Tick> std::optional<TPoint> FirstStart(const MapView &map, Tick tick)
{
    constexpr std::size_t Stretch = std::size_t{1} << 22;
    std::optional<TPoint> first;
    auto columns = static_cast<std::size_t>(std::max(map.width, 0)); // left of the best
    for (std::int32_t y = 0; y < map.height && columns > 0; ++y) {
        const std::string &row = map.rows[y];
        const std::size_t length = std::min(row.size(), columns);
        for (std::size_t at = 0; at < length; at += Stretch) {
            const void *found = std::memchr(row.data() + at, 'S', std::min(Stretch, length - at));
            if (found != nullptr) {
                columns = static_cast<std::size_t>(static_cast<const char *>(found) - row.data());
                first = TPoint{static_cast<std::int32_t>(columns), y};
                break;
            }
            tick();
        }
    }
    return first;
}

inline std::optional<TPoint> FirstStart(const MapView &map)
{
    return FirstStart(map, [] {});
}
