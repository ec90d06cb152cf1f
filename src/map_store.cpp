#include "map_store.h"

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

void StoreMapLines(std::vector<std::string> &lines)
{
    for (std::size_t y = 0; y < lines.size(); ++y) {
        // A line may hold far more room than its text, left by the reading.
        if (lines[y].capacity() > 2 * lines[y].size() + 64)
            lines[y].shrink_to_fit();
        // Swapped, not moved: a short text moved in would keep the room of
        // the row before.
        MapRows[y].swap(lines[y]);
        std::string().swap(lines[y]);
    }
    // Nothing reads the rows past the map, and a large map before would keep
    // its memory there.
    for (std::size_t y = lines.size(); y < MapRows.size(); ++y)
        std::string().swap(MapRows[y]);
    MapHeight = static_cast<std::int32_t>(lines.size());
    MapWidth = lines.empty() ? 0 : static_cast<std::int32_t>(MapRows[lines.size() - 1].size());
}
