// cestomer-igraph-peer FILE
//
// A general graph library doing a load's search, for comparison: the
// 8-neighbour graph over the cells of the map that are not 'X', and all simple
// paths from the 'S' to the 'C', kept as igraph returns them. On a map with at
// most one 'S' and at most one 'C' those paths are exactly the routes; other
// maps are refused (exit 3), since a route also ends at any other 'C' and
// passes another 'S' only as its second point, which plain simple paths do
// not know. Prints one JSON line {"routes", "seconds", "peak_rss_bytes"}; the
// seconds cover the read, the graph and the enumeration.

#include "map_file.h"
#include "platform/file_names.h"
#include "process_memory.h"
#include "tool_command_line.h"

#include <QCoreApplication>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <igraph.h>
#include <optional>
#include <stdexcept>
#include <string>
#include <sys/resource.h>
#include <vector>

namespace {

struct Cell {
    std::int32_t x;
    std::int32_t y;
};

void check(igraph_error_t result, const char *what)
{
    if (result != IGRAPH_SUCCESS)
        throw std::runtime_error(std::string(what) + ": " + igraph_strerror(result));
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    ToolCommandLine commandLine(QStringLiteral(
        "Enumerates the simple paths from the 'S' to the 'C' of a map with igraph, for comparison "
        "with a load, and prints one JSON line."));
    commandLine.AddPositional(QStringLiteral("FILE"), QStringLiteral("The map file."));
    commandLine.SetArgumentCount(1, 1);
    if (const std::optional<int> exitCode = commandLine.Parse(argc, argv))
        return *exitCode;
    // Errors come back as codes, not as an abort.
    igraph_set_error_handler(igraph_error_handler_ignore);

    try {
        const auto began = std::chrono::steady_clock::now();
        const std::vector<std::string> lines =
            ReadMapLines(FileNameBytes(commandLine.Arguments().front()).toStdString());
        const std::int32_t height = static_cast<std::int32_t>(lines.size());
        const std::int32_t width =
            lines.empty() ? 0 : static_cast<std::int32_t>(lines.back().size());
        auto cell = [&](std::int32_t x, std::int32_t y) {
            const std::string &row = lines[static_cast<std::size_t>(y)];
            return static_cast<std::size_t>(x) < row.size() ? row[static_cast<std::size_t>(x)]
                                                            : ' ';
        };

        // Vertex ids of the walkable cells, −1 for 'X'.
        std::vector<igraph_integer_t> vertex(
            static_cast<std::size_t>(width) * static_cast<std::size_t>(height), -1);
        auto at = [&](std::int32_t x, std::int32_t y) -> igraph_integer_t & {
            return vertex[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                          static_cast<std::size_t>(x)];
        };
        igraph_integer_t vertices = 0;
        std::optional<igraph_integer_t> start;
        std::optional<igraph_integer_t> goal;
        int starts = 0;
        int goals = 0;
        // Columns left to right, each top to bottom: the first 'S' so found
        // is where the program starts.
        for (std::int32_t x = 0; x < width; ++x) {
            for (std::int32_t y = 0; y < height; ++y) {
                const char code = cell(x, y);
                if (code == 'X')
                    continue;
                at(x, y) = vertices++;
                if (code == 'S' && starts++ == 0)
                    start = at(x, y);
                if (code == 'C' && goals++ == 0)
                    goal = at(x, y);
            }
        }
        if (starts > 1 || goals > 1) {
            std::fprintf(stderr,
                         "cestomer-igraph-peer: %d 'S' and %d 'C': simple paths are not the "
                         "routes of this map\n",
                         starts, goals);
            return 3;
        }

        // Each neighbour pair once: right, down, down-right, down-left.
        igraph_vector_int_t edges;
        check(igraph_vector_int_init(&edges, 0), "edge list");
        const Cell forward[] = {{1, 0}, {0, 1}, {1, 1}, {-1, 1}};
        for (std::int32_t y = 0; y < height; ++y) {
            for (std::int32_t x = 0; x < width; ++x) {
                if (at(x, y) < 0)
                    continue;
                for (const Cell &step : forward) {
                    const std::int32_t nx = x + step.x;
                    const std::int32_t ny = y + step.y;
                    if (nx < 0 || nx >= width || ny >= height || at(nx, ny) < 0)
                        continue;
                    check(igraph_vector_int_push_back(&edges, at(x, y)), "edge list");
                    check(igraph_vector_int_push_back(&edges, at(nx, ny)), "edge list");
                }
            }
        }
        igraph_t graph;
        check(igraph_create(&graph, &edges, vertices, IGRAPH_UNDIRECTED), "graph");
        igraph_vector_int_destroy(&edges);

        // The paths one after another, each ended by −1.
        igraph_vector_int_t paths;
        check(igraph_vector_int_init(&paths, 0), "path list");
        if (start && goal) {
            check(igraph_get_all_simple_paths(&graph, &paths, *start, igraph_vss_1(*goal), -1,
                                              IGRAPH_ALL),
                  "simple paths");
        }
        const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - began;

        long long routes = 0;
        const igraph_integer_t size = igraph_vector_int_size(&paths);
        for (igraph_integer_t i = 0; i < size; ++i) {
            if (VECTOR(paths)[i] == -1)
                ++routes;
        }
        std::printf("{\"routes\": %lld, \"seconds\": %.9g, \"peak_rss_bytes\": %lld}\n", routes,
                    seconds.count(), static_cast<long long>(PeakResidentBytes()));
        igraph_vector_int_destroy(&paths);
        igraph_destroy(&graph);
        return 0;
    } catch (const std::exception &error) {
        std::fprintf(stderr, "cestomer-igraph-peer: %s\n", error.what());
        return 1;
    }
}
