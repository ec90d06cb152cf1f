#include "map_store.h"

#include "system/gradual_release.h"

std::array<std::string, MapRowCapacity> MapRows;
std::int32_t MapWidth = 0;
std::int32_t MapHeight = 0;

std::size_t MapStoreBytes()
{
    std::size_t bytes = 0;
    for (const std::string &row : MapRows)
        bytes += row.capacity();
    return bytes;
}

void StoreMapLines(std::vector<std::string> &lines, const std::function<void()> &turn)
{
    const auto turnIfAny = [&] {
        if (turn)
            turn();
    };
    // A line may hold far more room than its text, left by the reading.
    for (std::string &line : lines) {
        if (line.capacity() > 2 * line.size() + 64)
            ReserveStringGradually(line, line.size(), turnIfAny);
    }
    // Swapped, not moved: a short text moved in would keep the room of the
    // row before. No turn until the store is whole: a repaint reads it.
    const std::size_t height = lines.size();
    lines.reserve(MapRows.size()); // nothing below can fail halfway
    for (std::size_t y = 0; y < height; ++y)
        MapRows[y].swap(lines[y]);
    // Nothing reads the rows past the map, and a large map before would keep
    // its memory there.
    for (std::size_t y = height; y < MapRows.size(); ++y)
        lines.emplace_back().swap(MapRows[y]);
    MapHeight = static_cast<std::int32_t>(height);
    MapWidth = height == 0 ? 0 : static_cast<std::int32_t>(MapRows[height - 1].size());
    // The rows before, now in `lines`, go once the store is whole.
    ReleaseStringsGradually(lines, turnIfAny);
    lines.clear();
}
