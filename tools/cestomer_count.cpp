// cestomer-count [--from-goal] [--threads N] [--share-from STATES] [--round-states STATES] MAP...
//
// Counts the routes of each map exactly, without the window, as the program
// counts them: alone, or as one of the processes mpirun starts, which then
// share every layer of the sweep (distributed/distributed_sweep.h), each
// on its share of the machine's cores or on --threads N. The first process prints a JSON line a map
// {"file", "routes" (a decimal string), "seconds", "search_seconds", "states", "widest_layer",
// "peak_rss_bytes" (the largest process's), "peak_rss_bytes_all_ranks",
// "exchanged_bytes", "ranks", "threads" (a process's), "from_goal"}; the others print
// nothing. --from-goal takes each sweep the other way round, from the
// corner it would end in, as a second count to check the first by; layers
// of --share-from STATES frontiers or more are shared among a process's
// threads (32768: smaller ones take longer to hand out than to expand),
// and the threads take --round-states STATES of such a layer at a time
// (64 stretches of 1,024 a thread), which bounds the frontiers made and
// not yet added up.

#include "distributed/distributed_sweep.h"
#include "distributed/rank_group.h"
#include "map_file.h"
#include "map_view.h"
#include "process_memory.h"
#include "route_sweeps.h"
#include "search_budget.h"
#include "system/available_memory.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr const char *Usage =
    "usage: cestomer-count [--from-goal] [--threads N] [--share-from STATES] "
    "[--round-states STATES] MAP...\n";

struct Arguments {
    std::vector<std::string> maps;
    bool fromGoal = false;
    int threads = 0; // by default the process's share of the machine's cores
    std::size_t shareFrom = SearchOptions::DefaultSharedFrom;
    std::size_t roundStates = 0; // the sweep's own
    bool help = false;
};

std::optional<Arguments> Parse(int argc, char **argv)
{
    Arguments arguments;
    for (int i = 1; i < argc; ++i) {
        const char *argument = argv[i];
        if (std::strcmp(argument, "--from-goal") == 0) {
            arguments.fromGoal = true;
        } else if (std::strcmp(argument, "--threads") == 0) {
            char *end = nullptr;
            const long threads = i + 1 < argc ? std::strtol(argv[++i], &end, 10) : 0;
            if (end == nullptr || *end != '\0' || threads < 1 || threads > 1024)
                return std::nullopt;
            arguments.threads = static_cast<int>(threads);
        } else if (std::strcmp(argument, "--share-from") == 0 ||
                   std::strcmp(argument, "--round-states") == 0) {
            char *end = nullptr;
            const long long states = i + 1 < argc ? std::strtoll(argv[++i], &end, 10) : 0;
            if (end == nullptr || *end != '\0' || states < 1)
                return std::nullopt;
            std::size_t &into = std::strcmp(argument, "--share-from") == 0 ? arguments.shareFrom
                                                                           : arguments.roundStates;
            into = static_cast<std::size_t>(states);
        } else if (std::strcmp(argument, "--help") == 0 || std::strcmp(argument, "-h") == 0)
            arguments.help = true;
        else if (argument[0] == '-' && std::strcmp(argument, "-") != 0)
            return std::nullopt;
        else
            arguments.maps.emplace_back(argument);
    }
    if (arguments.maps.empty() && !arguments.help)
        return std::nullopt;
    return arguments;
}

// `text` as a JSON string; bytes past ASCII pass as they are.
std::string JsonString(const std::string &text)
{
    std::string json = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') {
            json += '\\';
            json += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(c));
            json += escaped;
        } else {
            json += c;
        }
    }
    return json + '"';
}

// One map counted by every process together, its line printed by the first.
void CountOne(const std::string &path, const Arguments &arguments, int threads,
              const RankGroup &ranks)
{
    const bool first = ranks.rank() == 0;
    const auto began = std::chrono::steady_clock::now();
    const std::vector<std::string> lines = ReadMapLines(path);
    const MapView map{lines.data(),
                      lines.empty() ? 0 : static_cast<std::int32_t>(lines.back().size()),
                      static_cast<std::int32_t>(lines.size())};
    const std::optional<TPoint> start = FirstStart(map);
    const auto searching = std::chrono::steady_clock::now();
    // The processes on one machine share its memory.
    SearchBudget budget(MemoryBudgetBytes() / static_cast<std::size_t>(ranks.onThisMachine()));
    budget.options().setThreads(static_cast<unsigned>(threads), arguments.shareFrom);
    RouteCount routes = 0;
    SharedSweepStats stats;
    if (start && map.anyCell('C', [] {})) {
        ForEachRouteSweep(map, *start, THistorie(), budget,
                          RouteSweeps{[&](const SweepGrid &grid) {
                                          SweepRoutesAcrossRanks(
                                              arguments.fromGoal ? TurnedAround(grid) : grid,
                                              routes, budget, ranks, threads, arguments.roundStates,
                                              stats);
                                      },
                                      [&] {
                                          if (first)
                                              routes += 1; // once, not once a process
                                      },
                                      {}});
    }
    const RouteCount total = ranks.sumOnFirst(routes);
    const auto done = std::chrono::steady_clock::now();
    const std::uint64_t peak = PeakResidentBytes();
    const std::uint64_t largestPeak = ranks.max(peak);
    const std::uint64_t allPeaks = ranks.sum(peak);
    const std::uint64_t exchanged = ranks.sum(stats.exchangedWords) * sizeof(std::uint64_t);
    if (first) {
        const std::chrono::duration<double> seconds = done - began;
        const std::chrono::duration<double> searchSeconds = done - searching;
        std::printf(
            "{\"file\": %s, \"routes\": \"%s\", \"seconds\": %.9g, \"search_seconds\": %.9g, "
            "\"states\": %zu, \"widest_layer\": %zu, \"peak_rss_bytes\": %llu, "
            "\"peak_rss_bytes_all_ranks\": %llu, \"exchanged_bytes\": %llu, "
            "\"ranks\": %d, \"threads\": %d, \"from_goal\": %s}\n",
            JsonString(path).c_str(), total.get_str().c_str(), seconds.count(),
            searchSeconds.count(), stats.totalStates, stats.widestLayer,
            static_cast<unsigned long long>(largestPeak), static_cast<unsigned long long>(allPeaks),
            static_cast<unsigned long long>(exchanged), ranks.size(), threads,
            arguments.fromGoal ? "true" : "false");
        std::fflush(stdout);
    }
}

} // namespace

int main(int argc, char *argv[])
{
    const RankGroup ranks(argc, argv);
    const bool first = ranks.rank() == 0;
    const std::optional<Arguments> arguments = Parse(argc, argv);
    if (!arguments || arguments->help) {
        if (first)
            std::fputs(Usage, arguments ? stdout : stderr);
        return arguments ? 0 : 2;
    }
    try {
        // The processes on one machine share its cores.
        const int threads = arguments->threads > 0
                                ? arguments->threads
                                : std::max(1, static_cast<int>(SearchOptions::DefaultThreads()) /
                                                  ranks.onThisMachine());
        for (const std::string &path : arguments->maps)
            CountOne(path, *arguments, threads, ranks);
        return 0;
    } catch (const std::exception &error) {
        std::fprintf(stderr, "cestomer-count (rank %d of %d): %s\n", ranks.rank(), ranks.size(),
                     error.what());
        // The others may wait for this one in an exchange for good.
        if (ranks.size() > 1)
            ranks.abort(1);
        return 1;
    }
}
