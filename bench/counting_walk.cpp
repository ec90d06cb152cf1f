// cestomer-counting-walk [--search] FILE
//
// The yardstick for a load's search: reads the map as the program does and
// counts its routes with a plain recursive walk (no storage, no messages, no
// pruning). Prints one JSON line {"routes", "seconds", "search_seconds",
// "peak_rss_bytes"}, the routes written exactly; the seconds cover the read
// and the walk, as a load's include its read, the search seconds the walk
// alone.
//
// --search runs the search of a load without the window instead (the
// program's route list counting the routes and choosing the shortest, within
// the program's memory budget): beside a whole load it shows the window's
// share. With --threads N the search keeps N threads busy (by default as
// many as the process has cores), and the line adds the peak of the
// search's own memory meter, "peak_meter_bytes".

#include "history_list.h"
#include "map_file.h"
#include "platform/file_names.h"
#include "process_memory.h"
#include "system/available_memory.h"
#include "system/malloc_arenas.h"
#include "tool_command_line.h"

#include <QCoreApplication>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <optional>
#include <string>
#include <vector>

namespace {

struct Step {
    std::int32_t dx;
    std::int32_t dy;
};
// Right, down, left, up, down-right, up-left, down-left, up-right.
constexpr Step Neighbours[] = {{1, 0}, {0, 1},   {-1, 0}, {0, -1},
                               {1, 1}, {-1, -1}, {-1, 1}, {1, -1}};

class CountingWalk {
public:
    explicit CountingWalk(const MapView &map)
        : map_(map),
          onPath_(static_cast<std::size_t>(map.width) * static_cast<std::size_t>(map.height), 0)
    {
    }

    RouteCount count(std::int32_t x, std::int32_t y)
    {
        onPath_[index(x, y)] = 1;
        walk(x, y, 1);
        onPath_[index(x, y)] = 0;
        return RouteCount(routes_);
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
            if (!map_.contains(nx, ny))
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

    const MapView &map_;
    std::vector<std::uint8_t> onPath_;
    // One route at a time, a 64-bit count would take centuries to pass; a
    // plain counter keeps the walk a plain walk.
    unsigned long routes_ = 0;
    static_assert(sizeof(unsigned long) >= 8);
};

struct Counted {
    RouteCount routes;
    std::size_t peakMeterBytes = 0;
    SweepStats stats;
};

Counted countRoutes(bool search, unsigned threads, const MapView &map, TPoint start)
{
    if (!search)
        return {CountingWalk(map).count(start.X, start.Y), 0, {}};

    THistoryList list;
    SearchBudget budget(MemoryBudgetBytes());
    if (threads > 0)
        budget.options().setThreads(threads);
    list.AddRoutesFrom(map, start, THistorie(), budget);
    return {list.Count(), budget.memory().peak(), budget.report().stats};
}

} // namespace

int main(int argc, char *argv[])
{
    // The count's threads take their memory as they do in the program.
    UseFewMallocArenas();
    QCoreApplication application(argc, argv);
    ToolCommandLine commandLine(
        QStringLiteral("Counts the routes of a map with a plain recursive walk, or with --search "
                       "through the program's route list without the window, and prints one "
                       "JSON line."));
    const QCommandLineOption searchOption(
        QStringLiteral("search"),
        QStringLiteral("Run a load's search without the window instead of the walk."));
    commandLine.AddOption(searchOption);
    const QCommandLineOption threadsOption(
        QStringLiteral("threads"),
        QStringLiteral("With --search, the threads the count keeps busy (default: the cores)."),
        QStringLiteral("N"));
    commandLine.AddOption(threadsOption);
    commandLine.AddPositional(QStringLiteral("FILE"), QStringLiteral("The map file."));
    commandLine.SetArgumentCount(1, 1);
    if (const std::optional<int> exitCode = commandLine.Parse(argc, argv))
        return *exitCode;
    const bool search = commandLine.IsSet(searchOption);
    bool threadsRead = true;
    const unsigned threads = commandLine.IsSet(threadsOption)
                                 ? commandLine.Value(threadsOption).toUInt(&threadsRead)
                                 : 0;
    if (!threadsRead || (commandLine.IsSet(threadsOption) && threads == 0)) {
        std::fprintf(stderr, "cestomer-counting-walk: --threads takes a count of 1 or more\n");
        return 2;
    }

    try {
        const auto began = std::chrono::steady_clock::now();
        const std::vector<std::string> lines =
            ReadMapLines(FileNameBytes(commandLine.Arguments().front()).toStdString());
        const MapView map{lines.data(),
                          lines.empty() ? 0 : static_cast<std::int32_t>(lines.back().size()),
                          static_cast<std::int32_t>(lines.size())};
        const std::optional<TPoint> start = FirstStart(map);
        const auto searching = std::chrono::steady_clock::now();
        const Counted counted =
            start ? countRoutes(search, threads, map, *start) : Counted{RouteCount(0), 0, {}};
        const auto done = std::chrono::steady_clock::now();
        const std::chrono::duration<double> seconds = done - began;
        const std::chrono::duration<double> searchSeconds = done - searching;

        std::printf("{\"routes\": %s, \"seconds\": %.9g, \"search_seconds\": %.9g, "
                    "\"peak_rss_bytes\": %lld",
                    counted.routes.get_str().c_str(), seconds.count(), searchSeconds.count(),
                    static_cast<long long>(PeakResidentBytes()));
        if (search)
            std::printf(", \"peak_meter_bytes\": %zu, \"widest_layer\": %zu, "
                        "\"total_states\": %zu",
                        counted.peakMeterBytes, counted.stats.widestLayer,
                        counted.stats.totalStates);
        std::printf("}\n");
        return 0;
    } catch (const std::exception &error) {
        std::fprintf(stderr, "cestomer-counting-walk: %s\n", error.what());
        return 1;
    }
}
