#pragma once

#include "map_view.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// The map store: what the main window's stages read, mark and draw, and
// what the engine's tools and fuzzers fill without the window.

// The map read last, one byte per cell, row Y holding line Y of the file.
// Rows from MapHeight on are empty.
enum : int { MapRowCapacity = 256 };
extern std::array<std::string, MapRowCapacity> MapRows;
extern std::int32_t MapWidth;
extern std::int32_t MapHeight;

// What a cell beyond the end of a short row reads as: a plain walkable cell.
inline constexpr char MissingCell = MapView::MissingCell;

inline MapView CurrentMap()
{
    return MapView{MapRows.data(), MapWidth, MapHeight};
}

// Cell (x, y) of the map, for 0 <= x < MapWidth and 0 <= y < MapHeight.
inline char MapCell(std::int32_t x, std::int32_t y)
{
    return CurrentMap().cell(x, y);
}

// Writes cell (x, y); a short row grows with plain cells to reach it.
inline void SetMapCell(std::int32_t x, std::int32_t y, char code)
{
    std::string &row = MapRows[static_cast<std::size_t>(y)];
    const auto column = static_cast<std::size_t>(x);
    if (column >= row.size())
        row.resize(column + 1, MissingCell);
    row[column] = code;
}

// What the store's rows hold in memory.
std::size_t MapStoreBytes();

// Puts the lines in the store's rows 0 … n − 1 and sets the map's sizes; rows
// from n on are emptied.
// The rows before are given back after the store has changed, a stretch at
// a time with `turn` after each, which must not throw: the store is new
// by then, and a huge map before would otherwise go at once.
void StoreMapLines(std::vector<std::string> &lines, const std::function<void()> &turn = {});
