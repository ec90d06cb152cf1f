// cestomer-counting-walk [--engine | --search] FILE
//
// The yardstick for a load's search: reads the map as the program does and
// counts its routes with a plain recursive walk (no storage, no messages, no
// look-ahead). Prints one JSON line {"routes", "seconds", "search_seconds",
// "peak_rss_bytes"}; the seconds cover the read and the walk, as a load's
// include its read, the search seconds the walk alone.
//
// --engine counts with the program's route-by-route walk instead; --search
// runs the search of a load without the window (every route kept in the
// program's route list): with a whole load it shows the window's share.

#include "map.h"
#include "platform/available_memory.h"
#include "process_memory.h"
#include "route_engine.h"
#include "route_list.h"
#include "search.h"

#include <QFile>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <optional>
#include <string>
#include <sys/resource.h>
#include <vector>

namespace {

struct Step {
    std::int32_t dx;
    std::int32_t dy;
};
// Right, down, left, up, down-right, up-left, down-left, up-right.
constexpr Step Neighbours[] = {{1, 0}, {0, 1},   {-1, 0}, {0, -1},
                               {1, 1}, {-1, -1}, {-1, 1}, {1, -1}};

struct Map {
    const std::vector<std::string> &rows;
    std::int32_t width;
    std::int32_t height;

    // Bytes beyond the end of a short row are plain cells.
    char cell(std::int32_t x, std::int32_t y) const
    {
        const std::string &row = rows[static_cast<std::size_t>(y)];
        const auto column = static_cast<std::size_t>(x);
        return column < row.size() ? row[column] : ' ';
    }
};

class CountingWalk {
public:
    explicit CountingWalk(const Map &map)
        : map_(map),
          onPath_(static_cast<std::size_t>(map.width) * static_cast<std::size_t>(map.height), 0)
    {
    }

    std::uint64_t count(std::int32_t x, std::int32_t y)
    {
        onPath_[index(x, y)] = 1;
        walk(x, y, 1);
        onPath_[index(x, y)] = 0;
        return routes_;
    }

private:
    std::size_t index(std::int32_t x, std::int32_t y) const
    {
        return static_cast<std::size_t>(y) * static_cast<std::size_t>(map_.width) +
               static_cast<std::size_t>(x);
    }

    // (x, y) ends the current path of `points` points.
    void walk(std::int32_t x, std::int32_t y, std::size_t points)
    {
        for (const Step &step : Neighbours) {
            const std::int32_t nx = x + step.dx;
            const std::int32_t ny = y + step.dy;
            if (nx < 0 || ny < 0 || nx >= map_.width || ny >= map_.height)
                continue;
            const char code = map_.cell(nx, ny);
            if (code == 'X' || onPath_[index(nx, ny)] != 0)
                continue;
            if (code == 'S' && points + 1 > 2)
                continue;
            if (code == 'C') {
                ++routes_;
                continue;
            }
            onPath_[index(nx, ny)] = 1;
            walk(nx, ny, points + 1);
            onPath_[index(nx, ny)] = 0;
        }
    }

    const Map &map_;
    std::vector<std::uint8_t> onPath_;
    std::uint64_t routes_ = 0;
};

// Column by column, top to bottom within a column, as the program looks.
std::optional<TPoint> findStart(const Map &map)
{
    for (std::int32_t x = 0; x < map.width; ++x) {
        for (std::int32_t y = 0; y < map.height; ++y) {
            if (map.cell(x, y) == 'S')
                return TPoint{x, y};
        }
    }
    return std::nullopt;
}

enum class Mode { Plain, Engine, Search };

std::uint64_t countRoutes(Mode mode, const Map &map, TPoint start)
{
    if (mode == Mode::Plain)
        return CountingWalk(map).count(start.X, start.Y);

    const MapView view{map.rows.data(), map.width, map.height};
    if (mode == Mode::Engine) {
        std::uint64_t routes = 0;
        WalkRoutes(view, start, THistorie(), [&](const THistorie &, std::size_t) { ++routes; });
        return routes;
    }
    THistoryList list;
    list.SetBudget(MemoryBudgetBytes());
    CollectRoutes(view, start, THistorie(), list, [] {});
    return list.size();
}

} // namespace

int main(int argc, char *argv[])
{
    Mode mode = Mode::Plain;
    int fileArgument = 1;
    if (argc == 3 && std::strcmp(argv[1], "--engine") == 0) {
        mode = Mode::Engine;
        fileArgument = 2;
    } else if (argc == 3 && std::strcmp(argv[1], "--search") == 0) {
        mode = Mode::Search;
        fileArgument = 2;
    } else if (argc != 2) {
        std::fprintf(stderr, "usage: cestomer-counting-walk [--engine | --search] FILE\n");
        return 2;
    }

    try {
        const auto began = std::chrono::steady_clock::now();
        const std::vector<std::string> lines = ReadMapLines(QFile::decodeName(argv[fileArgument]));
        const Map map{lines, lines.empty() ? 0 : static_cast<std::int32_t>(lines.back().size()),
                      static_cast<std::int32_t>(lines.size())};
        const std::optional<TPoint> start = findStart(map);
        const auto searching = std::chrono::steady_clock::now();
        const std::uint64_t routes = start ? countRoutes(mode, map, *start) : 0;
        const auto done = std::chrono::steady_clock::now();
        const std::chrono::duration<double> seconds = done - began;
        const std::chrono::duration<double> searchSeconds = done - searching;

        std::printf("{\"routes\": %llu, \"seconds\": %.9g, \"search_seconds\": %.9g, "
                    "\"peak_rss_bytes\": %lld}\n",
                    static_cast<unsigned long long>(routes), seconds.count(), searchSeconds.count(),
                    static_cast<long long>(PeakResidentBytes()));
        return 0;
    } catch (const std::exception &error) {
        std::fprintf(stderr, "cestomer-counting-walk: %s\n", error.what());
        return 1;
    }
}
