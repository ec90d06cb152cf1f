// cestomer-sweep-directions [--threads N] [--runs N] [--direction D] [--guess-only] FILE
//
// The count of a map's routes (no shortest route, no window) along each of
// the sweep's eight directions and along the one the engine chooses, to see
// how well it chooses. A direction's number is 4 when its lines are the
// map's columns, plus 2 when the last line comes first, plus 1 when each
// line is taken from its far end. Prints one JSON line per direction
// {"direction", "seconds", "total_states", "widest_layer", "estimate",
// "routes", "complete"} and then {"direction": "chosen", "chosen",
// "choice_seconds", ...}: the seconds the fastest of N runs (1 by default),
// the states the sum and the largest of the sweeps' layers, the estimate the
// engine's guess at the states (log2, null where hopeless), "complete" false
// when the count ran out of memory (the routes and states then those until
// then), the choice's seconds those of the cells' reduction and the guesses.
// D (0 to 7) counts along that direction alone; --guess-only prints only
// {"chosen", "first", "choice_seconds", "estimates"}, "first" the direction
// kept unless another is guessed clearly cheaper. Exits 1 when two complete
// counts differ.

#include "map_file.h"
#include "platform/file_names.h"
#include "route_count.h"
#include "search_budget.h"
#include "sweep_direction.h"
#include "system/available_memory.h"
#include "system/malloc_arenas.h"
#include "tool_command_line.h"

#include <QCoreApplication>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <new>
#include <optional>
#include <string>
#include <vector>

namespace {

struct Measured {
    RouteCount routes;
    double seconds = 0;
    SweepStats stats;
    bool complete = true; // false: out of memory, the routes and states those until then
};

// The fastest of `runs` counts along `direction`, or as the engine chooses.
Measured measure(const MapView &map, TPoint start, std::optional<SweepDirection> direction,
                 unsigned threads, int runs)
{
    Measured best;
    for (int run = 0; run < runs; ++run) {
        SearchBudget budget(MemoryBudgetBytes());
        if (threads > 0)
            budget.options().setThreads(threads);
        RouteCount routes;
        bool complete = true;
        const auto began = std::chrono::steady_clock::now();
        budget.options().setDirection(direction);
        try {
            CountRoutes(map, start, THistorie(), routes, budget);
        } catch (const std::bad_alloc &) {
            complete = false;
        }
        const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - began;
        if (run == 0 || seconds.count() < best.seconds)
            best = {routes, seconds.count(), budget.report().stats, complete};
        if (!complete)
            break; // once is enough
    }
    return best;
}

void print(const char *direction, const Measured &m, std::optional<double> estimate)
{
    std::printf("{\"direction\": %s, \"seconds\": %.6f, \"total_states\": %zu, "
                "\"widest_layer\": %zu, \"estimate\": ",
                direction, m.seconds, m.stats.totalStates, m.stats.widestLayer);
    if (estimate && std::isfinite(*estimate))
        std::printf("%.3f", *estimate);
    else
        std::printf("null");
    std::printf(", \"routes\": %s, \"complete\": %s}\n", m.routes.get_str().c_str(),
                m.complete ? "true" : "false");
}

// A whole number of at least `low` from the option, or nullopt.
std::optional<unsigned> count(const QString &text, unsigned low, unsigned high)
{
    bool read = false;
    const unsigned value = text.toUInt(&read);
    if (!read || value < low || value > high)
        return std::nullopt;
    return value;
}

} // namespace

int main(int argc, char *argv[])
{
    // The count's threads take their memory as they do in the program.
    UseFewMallocArenas();
    QCoreApplication application(argc, argv);
    ToolCommandLine commandLine(
        QStringLiteral("Counts the routes of a map along each direction of the sweep and along "
                       "the one the engine chooses, one JSON line each."));
    const QCommandLineOption threadsOption(
        QStringLiteral("threads"),
        QStringLiteral("The threads the count keeps busy (default: the cores)."),
        QStringLiteral("N"));
    const QCommandLineOption runsOption(
        QStringLiteral("runs"), QStringLiteral("Counts per direction; the fastest is told."),
        QStringLiteral("N"), QStringLiteral("1"));
    const QCommandLineOption directionOption(QStringLiteral("direction"),
                                             QStringLiteral("Only this direction, 0 to 7."),
                                             QStringLiteral("D"));
    const QCommandLineOption guessOption(
        QStringLiteral("guess-only"),
        QStringLiteral("Only the engine's guesses and its choice, no count."));
    for (const QCommandLineOption *option :
         {&threadsOption, &runsOption, &directionOption, &guessOption})
        commandLine.AddOption(*option);
    commandLine.AddPositional(QStringLiteral("FILE"), QStringLiteral("The map file."));
    commandLine.SetArgumentCount(1, 1);
    if (const std::optional<int> exitCode = commandLine.Parse(argc, argv))
        return *exitCode;
    const std::optional<unsigned> threads = commandLine.IsSet(threadsOption)
                                                ? count(commandLine.Value(threadsOption), 1, 4096)
                                                : std::optional<unsigned>(0);
    const std::optional<unsigned> runs = count(commandLine.Value(runsOption), 1, 1000);
    const std::optional<unsigned> only =
        commandLine.IsSet(directionOption)
            ? count(commandLine.Value(directionOption), 0, SweepDirection::Count - 1)
            : std::optional<unsigned>(SweepDirection::Count);
    if (!threads || !runs || !only)
        return commandLine.Fail(QStringLiteral("--threads and --runs take a count of 1 or more, "
                                               "--direction one of 0 to 7"));

    try {
        const std::vector<std::string> lines =
            ReadMapLines(FileNameBytes(commandLine.Arguments().front()).toStdString());
        const MapView map{lines.data(),
                          lines.empty() ? 0 : static_cast<std::int32_t>(lines.back().size()),
                          static_cast<std::int32_t>(lines.size())};
        const std::optional<TPoint> start = FirstStart(map);
        if (!start) {
            std::fprintf(stderr, "cestomer-sweep-directions: the map has no start\n");
            return 1;
        }
        std::optional<SweepChoice> choice;
        double choiceSeconds = 0;
        for (unsigned run = 0; run < *runs; ++run) {
            SearchBudget budget(MemoryBudgetBytes());
            const auto began = std::chrono::steady_clock::now();
            choice = ChooseSweepDirection(map, *start, THistorie(), budget);
            const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - began;
            if (run == 0 || seconds.count() < choiceSeconds)
                choiceSeconds = seconds.count();
        }
        const auto estimate = [&](int d) {
            return choice ? std::optional<double>(choice->estimates[static_cast<std::size_t>(d)])
                          : std::nullopt;
        };
        if (commandLine.IsSet(guessOption)) {
            std::printf("{\"chosen\": %s, \"first\": %s, \"choice_seconds\": %.6f, "
                        "\"estimates\": [",
                        choice ? std::to_string(choice->chosen.index()).c_str() : "null",
                        choice ? std::to_string(choice->first.index()).c_str() : "null",
                        choiceSeconds);
            for (int d = 0; d < SweepDirection::Count; ++d) {
                const std::optional<double> e = estimate(d);
                if (e && std::isfinite(*e))
                    std::printf("%s%.3f", d > 0 ? ", " : "", *e);
                else
                    std::printf("%snull", d > 0 ? ", " : "");
            }
            std::printf("]}\n");
            return 0;
        }
        std::optional<RouteCount> routes;
        bool agree = true;
        for (int d = 0; d < SweepDirection::Count; ++d) {
            if (*only != SweepDirection::Count && static_cast<int>(*only) != d)
                continue;
            const Measured m = measure(map, *start, SweepDirection::FromIndex(d), *threads,
                                       static_cast<int>(*runs));
            print(std::to_string(d).c_str(), m, estimate(d));
            if (m.complete) {
                agree = agree && (!routes || *routes == m.routes);
                routes = m.routes;
            }
        }
        if (*only == SweepDirection::Count) {
            const Measured chosen =
                measure(map, *start, std::nullopt, *threads, static_cast<int>(*runs));
            const std::string name =
                "\"chosen\", \"chosen\": " +
                (choice ? std::to_string(choice->chosen.index()) : std::string("null")) +
                ", \"choice_seconds\": " + std::to_string(choiceSeconds);
            print(name.c_str(), chosen, std::nullopt);
            agree = agree && (!routes || !chosen.complete || *routes == chosen.routes);
        }
        if (!agree)
            std::fprintf(stderr, "cestomer-sweep-directions: the counts differ\n");
        return agree ? 0 : 1;
    } catch (const std::exception &error) {
        std::fprintf(stderr, "cestomer-sweep-directions: %s\n", error.what());
        return 1;
    }
}
