// cestomer-route-estimates [--seed N] [--seconds S] [--threads N] [--keep K]
//                          [--repetitions R] [--exact] MAP...
//
// The estimate of each map's routes without the window, one JSON line a map:
// {"file", "value", "low", "high", "confidence", "repetitions", "keep",
// "seconds", "every_state"} and with --exact the exact count beside it
// ("exact", "exact_seconds", "relative_error", "covered"), for measuring the
// estimate's error and its interval's coverage on maps whose count is known.
#include "history_list.h"
#include "map_file.h"
#include "platform/file_names.h"
#include "route_estimate.h"
#include "search_budget.h"
#include "system/available_memory.h"
#include "system/malloc_arenas.h"
#include "tool_command_line.h"

#include <QCoreApplication>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <exception>
#include <optional>
#include <string>
#include <vector>

namespace {

// Reads the steady clock, so a change of the system time during a long count cannot distort the
// span.
double SecondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

} // namespace

// Settings are read and checked once, before a map is opened; then each map is estimated on its
// own and, with --exact, counted too.
int main(int argc, char *argv[])
{
    UseFewMallocArenas();
    QCoreApplication application(argc, argv);
    ToolCommandLine commandLine(QStringLiteral(
        "Estimates the routes of each map with the sampled sweep, with its 95 % interval."));
    // The defaults are given as text, so they pass through the same number parsing as typed
    // values. --threads alone has none, which is why it is asked for with IsSet below.
    const QCommandLineOption seedOption(QStringLiteral("seed"), QStringLiteral("The seed (1)."),
                                        QStringLiteral("N"), QStringLiteral("1"));
    const QCommandLineOption secondsOption(QStringLiteral("seconds"),
                                           QStringLiteral("The estimate's time (10)."),
                                           QStringLiteral("S"), QStringLiteral("10"));
    const QCommandLineOption threadsOption(QStringLiteral("threads"),
                                           QStringLiteral("Threads (default: the cores)."),
                                           QStringLiteral("N"));
    const QCommandLineOption keepOption(QStringLiteral("keep"),
                                        QStringLiteral("Frontiers a layer keeps (planned)."),
                                        QStringLiteral("K"), QStringLiteral("0"));
    const QCommandLineOption repetitionsOption(QStringLiteral("repetitions"),
                                               QStringLiteral("Repetitions (planned)."),
                                               QStringLiteral("R"), QStringLiteral("0"));
    const QCommandLineOption exactOption(QStringLiteral("exact"),
                                         QStringLiteral("Count exactly too and compare."));
    // A list of pointers, since an initializer list of the options themselves would copy each one.
    for (const QCommandLineOption *option : {&seedOption, &secondsOption, &threadsOption,
                                             &keepOption, &repetitionsOption, &exactOption})
        commandLine.AddOption(*option);
    commandLine.AddPositional(QStringLiteral("MAP"), QStringLiteral("Map files."),
                              QStringLiteral("MAP..."));
    commandLine.SetArgumentCount(1, -1);
    if (const std::optional<int> exit = commandLine.Parse(argc, argv))
        return *exit;

    EstimateSettings settings;
    // Each conversion overwrites `read`, so it is folded into `all` straight after. With "--seed
    // x" the seed clears both; the seconds then set `read` to true again, but `all` stays false.
    bool read = true;
    bool all = true;
    settings.seed = commandLine.Value(seedOption).toULongLong(&read);
    all = all && read;
    settings.seconds = commandLine.Value(secondsOption).toDouble(&read);
    all = all && read && settings.seconds > 0;
    // Without --threads nothing is parsed here and `read` still holds the result for the seconds,
    // already folded in, so folding it again changes nothing.
    settings.threads = commandLine.IsSet(threadsOption)
                           ? commandLine.Value(threadsOption).toUInt(&read)
                           : SearchOptions::DefaultThreads();
    all = all && read && settings.threads > 0;
    settings.keep = commandLine.Value(keepOption).toULongLong(&read);
    all = all && read;
    // Signed, unlike the seed and the keep, so a negative number parses and has to be refused by
    // the range test. 0, the default, passes.
    settings.repetitions = commandLine.Value(repetitionsOption).toInt(&read);
    all = all && read && settings.repetitions >= 0;
    if (!all)
        return commandLine.Fail(QStringLiteral("a number is not one the option takes"));

    int status = 0;
    for (const QString &file : commandLine.Arguments()) {
        // Inside the loop, so that a map that cannot be read or counted does not stop the maps
        // after it.
        try {
            const std::vector<std::string> lines = ReadMapLines(FileNameBytes(file).toStdString());
            // The view points into `lines`, which must outlive it. The width is that of the last
            // row: "S..", "...", "..C" give 3 × 3. A file without rows gives 0 × 0, as back() may
            // not be called on an empty vector.
            const MapView map{lines.data(),
                              lines.empty() ? 0 : static_cast<std::int32_t>(lines.back().size()),
                              static_cast<std::int32_t>(lines.size())};
            const std::optional<TPoint> start = FirstStart(map);
            // Without a start this stays as constructed and is printed so; the exact fields are
            // then left out even with --exact.
            RouteEstimate estimate;
            if (start) {
                // Lives only in this block, so it is gone before the exact count makes its own.
                SearchBudget budget(MemoryBudgetBytes());
                estimate = EstimateRoutes(map, *start, THistorie(), settings, budget);
            }
            // The counts are quoted because many JSON readers hold numbers as doubles, which are
            // exact only up to 2^53. The object stays open for the exact fields.
            std::printf("{\"file\": \"%s\", \"value\": \"%s\", \"low\": \"%s\", \"high\": \"%s\", "
                        "\"confidence\": %.2f, \"repetitions\": %d, \"keep\": %zu, "
                        "\"seconds\": %.3f, \"every_state\": %s",
                        file.toUtf8().constData(), estimate.value.rounded().get_str().c_str(),
                        estimate.low.rounded().get_str().c_str(),
                        estimate.high.rounded().get_str().c_str(), estimate.confidence,
                        estimate.repetitions, estimate.keep, estimate.seconds,
                        estimate.everyState ? "true" : "false");
            if (commandLine.IsSet(exactOption) && start) {
                // Started after the map is read, so the exact time leaves the read out.
                const auto counting = std::chrono::steady_clock::now();
                THistoryList list;
                SearchBudget budget(MemoryBudgetBytes());
                // The same thread count as the estimate's, so that the two times can be compared.
                budget.options().setThreads(settings.threads);
                list.AddRoutesFrom(map, *start, THistorie(), budget);
                const WideReal exact = WideReal::Of(list.Count());
                // With 100 routes, estimates of 110 and 90 both give 0.1. An exact count of 0
                // cannot be divided by: an estimate of 0 is then no error, any other an infinite
                // one.
                const double error = exact.isZero() ? (estimate.value.isZero() ? 0.0 : INFINITY)
                                                    : std::abs(Ratio(estimate.value, exact) - 1);
                // The ends belong to the interval: 90 to 110 covers an exact 110.
                const bool covered = !(exact < estimate.low) && !(estimate.high < exact);
                std::printf(", \"exact\": \"%s\", \"exact_seconds\": %.3f, "
                            "\"relative_error\": %.6g, \"covered\": %s",
                            list.Count().get_str().c_str(), SecondsSince(counting), error,
                            covered ? "true" : "false");
            }
            std::printf("}\n");
            // Stdout is buffered in full when piped, so without this a finished map's line could
            // wait for later maps.
            std::fflush(stdout);
        } catch (const std::exception &error) {
            std::fprintf(stderr, "cestomer-route-estimates: %s: %s\n", file.toUtf8().constData(),
                         error.what());
            // Never reset, so one failed map makes the whole run exit 1.
            status = 1;
        }
    }
    return status;
}
