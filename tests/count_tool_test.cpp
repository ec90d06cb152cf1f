// The counting tool, alone and as the processes mpirun starts, against the
// route engine's count made in this process: every layer's frontiers
// divided among processes and sent to their owners must add up to the
// same routes as one sweep holding them all.

#include "map_shapes.h"
#include "map_view.h"
#include "route_count.h"
#include "search_budget.h"
#include "support/named_map.h"
#include "support/random_maps.h"
#include "support/temp_dir.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <ostream>
#include <string>
#include <sys/wait.h>
#include <tuple>
#include <unistd.h>
#include <vector>

namespace {

// Maps of half a second or less on one thread: open ones whose counts need
// several words, walled ones whose layers thin out and grow again, one
// without a route, and starts whose first steps are several (another 'S'
// next to the first, a route of a single step).
std::vector<NamedMap> QuickMaps()
{
    std::vector<NamedMap> maps = {
        {"open 8x8", OpenRows(8, 8)},
        {"walled 12x12, 30 %, seed 2", RandomWalledRows(12, 12, 30, 2)},
        {"walled 12x12, 35 %, seed 3", RandomWalledRows(12, 12, 35, 3)},
        {"walled 14x14, 40 %, seed 2", RandomWalledRows(14, 14, 40, 2)},
        {"walled 16x16, 40 %, seed 3", RandomWalledRows(16, 16, 40, 3)},
        {"walled 16x16, 45 %, seed 4", RandomWalledRows(16, 16, 45, 4)},
        {"walled 12x12, 30 %, seed 1, the goal walled off", RandomWalledRows(12, 12, 30, 1)},
        {"no route", {"S.X..", "..X..", "XXX..", "....C"}},
        {"starts beside the start", {"SS...", ".S...", "....S", "S...C"}},
        {"a goal next to the start", {"SC..", "....", "...C"}},
        {"the goal alone", {"S"}},
    };
    for (std::size_t i = 0; i < std::size(reference_search::TightSpotMaps); ++i)
        maps.push_back({"tight spot " + std::to_string(i), reference_search::TightSpotMaps[i]});
    return maps;
}

// The route engine's count in this process, on every core: the program's.
RouteCount EngineCount(const std::vector<std::string> &rows)
{
    const MapView map{rows.data(), rows.empty() ? 0 : static_cast<std::int32_t>(rows.back().size()),
                      static_cast<std::int32_t>(rows.size())};
    RouteCount routes = 0;
    const std::optional<TPoint> start = FirstStart(map);
    if (!start)
        return routes;
    SearchBudget budget(static_cast<std::size_t>(-1));
    CountRoutes(map, *start, THistorie(), routes, budget);
    return routes;
}

std::string Text(const std::vector<std::string> &rows)
{
    std::string text;
    for (const std::string &row : rows)
        text += row + '\n';
    return text;
}

struct CommandRun {
    int exitCode = -1;
    std::vector<std::string> lines;
};

// A command's exit code and standard output lines; a command still running
// after two minutes is ended, so that a process waiting for good fails the
// test instead of holding it.
CommandRun RunCommand(const std::string &command)
{
    // MPI's libraries keep what they allocate to the end, in components
    // loaded and unloaded at run time whose stacks no leak report can
    // name: the tool's processes are held to every other check.
    const char *options = std::getenv("ASAN_OPTIONS");
    ::setenv("ASAN_OPTIONS", (std::string(options ? options : "") + ":detect_leaks=0").c_str(), 1);
    CommandRun run;
    std::FILE *output = ::popen(("timeout 120 " + command).c_str(), "r");
    if (output == nullptr)
        return run;
    std::array<char, 4096> buffer{};
    std::string line;
    while (std::fgets(buffer.data(), static_cast<int>(buffer.size()), output) != nullptr) {
        line += buffer.data();
        if (!line.empty() && line.back() == '\n') {
            line.pop_back();
            run.lines.push_back(line);
            line.clear();
        }
    }
    const int status = ::pclose(output);
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

// The value of a field of a JSON line, a string's without its quotes.
std::string Field(const std::string &line, const std::string &name)
{
    const std::string key = "\"" + name + "\": ";
    std::size_t at = line.find(key);
    if (at == std::string::npos)
        return "(none)";
    at += key.size();
    if (line.compare(at, 1, "\"") == 0)
        return line.substr(at + 1, line.find('"', at + 1) - at - 1);
    return line.substr(at, line.find_first_of(",}", at) - at);
}

bool HaveMpirun()
{
    return ::access(CESTOMER_MPIRUN, X_OK) == 0;
}

// mpirun as this machine and a container need it: as root it needs both
// variables, a container's shared memory is better read without its
// single-copy mechanism, a machine of fewer cores takes more ranks, and a
// process bound to one core would run its threads on it in turn.
std::string UnderMpirun(int ranks)
{
    ::setenv("OMPI_ALLOW_RUN_AS_ROOT", "1", 1);
    ::setenv("OMPI_ALLOW_RUN_AS_ROOT_CONFIRM", "1", 1);
    ::setenv("OMPI_MCA_btl_vader_single_copy_mechanism", "none", 1);
    return std::string(CESTOMER_MPIRUN) + " --oversubscribe --bind-to none -np " +
           std::to_string(ranks) + " ";
}

// Each map's count by the tool started with `launch` and `options`, one
// line a map in their order, against the engine's.
void ExpectEngineCounts(const std::vector<NamedMap> &maps, const std::string &launch,
                        const std::string &options, int ranks)
{
    const TempDir dir;
    std::string files;
    for (std::size_t i = 0; i < maps.size(); ++i)
        files += " '" + dir.Write("map" + std::to_string(i) + ".txt", Text(maps[i].rows)) + "'";
    const CommandRun run = RunCommand(launch + CESTOMER_COUNT_PATH + options + files);
    ASSERT_EQ(run.exitCode, 0);
    ASSERT_EQ(run.lines.size(), maps.size());
    for (std::size_t i = 0; i < maps.size(); ++i) {
        SCOPED_TRACE(maps[i].name);
        EXPECT_EQ(Field(run.lines[i], "routes"), EngineCount(maps[i].rows).get_str());
        EXPECT_EQ(Field(run.lines[i], "ranks"), std::to_string(ranks));
        EXPECT_EQ(Field(run.lines[i], "mode"),
                  options.find("--modular") == std::string::npos ? "exact" : "modular");
        EXPECT_NE(Field(run.lines[i], "file").find("map" + std::to_string(i) + ".txt"),
                  std::string::npos);
    }
}

// How the tool is started: alone or under mpirun with so many processes,
// and the threads of each, which share every layer when they are several,
// in rounds of so many states of a layer: small ones take a layer in many
// rounds, whose frontiers meet those of rounds before in the same tables.
struct Launch {
    int ranks = 0; // none: alone
    int threads = 1;
    int roundStates = 0; // the tool's own
};

void PrintTo(const Launch &launch, std::ostream *out)
{
    *out << (launch.ranks == 0 ? std::string("alone") : std::to_string(launch.ranks) + " ranks")
         << ", " << launch.threads << " threads";
    if (launch.roundStates > 0)
        *out << ", rounds of " << launch.roundStates << " states";
}

class CountToolLaunches : public testing::TestWithParam<Launch> {};

TEST_P(CountToolLaunches, CountAsTheEngine)
{
    const Launch launch = GetParam();
    if (launch.ranks > 0 && !HaveMpirun())
        GTEST_SKIP() << "no mpirun at " << CESTOMER_MPIRUN;
    std::string options = " --threads " + std::to_string(launch.threads);
    if (launch.threads > 1)
        options += " --share-from 1";
    if (launch.roundStates > 0)
        options += " --round-states " + std::to_string(launch.roundStates);
    ExpectEngineCounts(QuickMaps(), launch.ranks == 0 ? "" : UnderMpirun(launch.ranks), options,
                       std::max(1, launch.ranks));
}

INSTANTIATE_TEST_SUITE_P(Processes, CountToolLaunches,
                         testing::Values(Launch{0, 1}, Launch{1, 1}, Launch{2, 1}, Launch{4, 1},
                                         Launch{0, 4}, Launch{2, 3}, Launch{0, 3, 200},
                                         Launch{2, 2, 300}));

// Each sweep the other way round carries other layers and meets the goal
// first: the same counts, a second check of the first.
TEST(CountTool, FromTheGoalsCornerCountsTheSame)
{
    if (!HaveMpirun())
        GTEST_SKIP() << "no mpirun at " << CESTOMER_MPIRUN;
    ExpectEngineCounts(QuickMaps(), UnderMpirun(3), " --from-goal", 3);
}

// Open maps whose widest layers hold hundreds of thousands of frontiers.
TEST(CountTool, LargerOpenMapsUnderFourProcesses)
{
    if (!HaveMpirun())
        GTEST_SKIP() << "no mpirun at " << CESTOMER_MPIRUN;
    ExpectEngineCounts({{"open 9x9", OpenRows(9, 9)}, {"open 10x10", OpenRows(10, 10)}},
                       UnderMpirun(4), "", 4);
}

// A process that fails ends all of them rather than leaving the others
// waiting in an exchange; alone, the tool says so and exits 1.
TEST(CountTool, AFailedReadEndsEveryProcess)
{
    const TempDir dir;
    const std::string missing = " '" + dir.PathOf("missing.txt") + "'";
    EXPECT_EQ(RunCommand(std::string(CESTOMER_COUNT_PATH) + missing + " 2>/dev/null").exitCode, 1);
    if (!HaveMpirun())
        GTEST_SKIP() << "no mpirun at " << CESTOMER_MPIRUN;
    const CommandRun run =
        RunCommand(UnderMpirun(2) + CESTOMER_COUNT_PATH + missing + " 2>/dev/null");
    EXPECT_NE(run.exitCode, 0);
    EXPECT_NE(run.exitCode, 124); // not ended by the timeout
    EXPECT_TRUE(run.lines.empty());
}

// Counts modulo primes per pass of one (the first pass the bound alone),
// two and all at once, each checked by a second set of primes, alone and
// under mpirun, join to the engine's exact count.
class ModularCountToolLaunches : public testing::TestWithParam<Launch> {};

TEST_P(ModularCountToolLaunches, JoinToTheEnginesCount)
{
    const Launch launch = GetParam();
    if (launch.ranks > 0 && !HaveMpirun())
        GTEST_SKIP() << "no mpirun at " << CESTOMER_MPIRUN;
    for (const int perPass : {1, 2, 16}) {
        SCOPED_TRACE(std::to_string(perPass) + " primes a pass");
        std::string options = " --modular --check --primes-per-pass " + std::to_string(perPass) +
                              " --threads " + std::to_string(launch.threads);
        if (launch.threads > 1)
            options += " --share-from 1";
        ExpectEngineCounts(QuickMaps(), launch.ranks == 0 ? "" : UnderMpirun(launch.ranks), options,
                           std::max(1, launch.ranks));
    }
}

INSTANTIATE_TEST_SUITE_P(Processes, ModularCountToolLaunches,
                         testing::Values(Launch{0, 1}, Launch{0, 4}, Launch{2, 3}, Launch{3, 1}));

// The line names the passes and the primes each join took: as many passes
// as the primes and the bound's word fill, the second set apart from the
// first, and the bound not below the count.
TEST(CountTool, ModularLineNamesPassesAndPrimes)
{
    const TempDir dir;
    const std::string map = " '" + dir.Write("open.txt", Text(OpenRows(8, 8))) + "'";
    for (const auto &[perPass, below, primes] :
         {std::tuple{1, "", 2}, std::tuple{2, "", 2}, std::tuple{3, " --primes-below 1000", 9}}) {
        SCOPED_TRACE(std::to_string(perPass) + " primes a pass" + below);
        const CommandRun run =
            RunCommand(std::string(CESTOMER_COUNT_PATH) + " --modular --check --primes-per-pass " +
                       std::to_string(perPass) + below + map);
        ASSERT_EQ(run.exitCode, 0);
        ASSERT_EQ(run.lines.size(), 1u);
        const std::string &line = run.lines[0];
        EXPECT_EQ(Field(line, "routes"), "50819542770311581606906543");
        const auto listed = [&](const std::string &name) {
            const std::size_t at = line.find("\"" + name + "\": [");
            const std::string list = line.substr(at, line.find(']', at) - at);
            std::vector<std::string> items;
            for (std::size_t q = list.find('"', name.size() + 2); q != std::string::npos;
                 q = list.find('"', list.find('"', q + 1) + 1))
                items.push_back(list.substr(q + 1, list.find('"', q + 1) - q - 1));
            return items;
        };
        const std::vector<std::string> first = listed("primes");
        const std::vector<std::string> second = listed("check_primes");
        EXPECT_EQ(first.size(), static_cast<std::size_t>(std::max(primes, perPass - 1)));
        EXPECT_EQ(Field(line, "passes"),
                  std::to_string((first.size() + static_cast<std::size_t>(perPass)) /
                                 static_cast<std::size_t>(perPass)));
        EXPECT_EQ(second.size(), static_cast<std::size_t>(primes));
        for (const std::string &p : second)
            EXPECT_EQ(std::count(first.begin(), first.end(), p), 0) << p;
        EXPECT_GE(std::stod(Field(line, "bound")), 5.0819542770311581606906543e25);
    }
}

// A join spoiled by the test's hook differs from the second set's: the
// tool fails and prints no count. Primes too few for the count are refused
// before any is printed.
TEST(CountTool, ModularCountNeverPrintsAWrongJoin)
{
    const TempDir dir;
    const std::string map = " '" + dir.Write("open.txt", Text(OpenRows(7, 7))) + "'";
    const std::string tool = CESTOMER_COUNT_PATH;
    const CommandRun spoiled =
        RunCommand(tool + " --modular --check --test-wrong-join" + map + " 2>&1");
    EXPECT_EQ(spoiled.exitCode, 1);
    ASSERT_EQ(spoiled.lines.size(), 1u);
    EXPECT_NE(spoiled.lines[0].find("differ"), std::string::npos) << spoiled.lines[0];
    const CommandRun tooFew = RunCommand(tool + " --modular --primes-below 40" + map + " 2>&1");
    EXPECT_EQ(tooFew.exitCode, 1);
    ASSERT_EQ(tooFew.lines.size(), 1u);
    EXPECT_NE(tooFew.lines[0].find("too few primes"), std::string::npos) << tooFew.lines[0];
    if (!HaveMpirun())
        GTEST_SKIP() << "no mpirun at " << CESTOMER_MPIRUN;
    const CommandRun apart = RunCommand(
        UnderMpirun(2) + tool + " --modular --check --test-wrong-join" + map + " 2>/dev/null");
    EXPECT_NE(apart.exitCode, 0);
    EXPECT_NE(apart.exitCode, 124); // not ended by the timeout
    EXPECT_TRUE(apart.lines.empty());
}

// A memory budget too small for the layers of open 9 x 9 fails the map and
// says what may help; with a folder for layers the same budget counts it,
// alone and with threads, the layers it cannot hold read from files there,
// and nothing is left in the folder.
TEST(CountTool, LayersOnDiskCountWhatTheMemoryBudgetCannotHold)
{
    const TempDir dir;
    const TempDir layers;
    const std::string map = " '" + dir.Write("open.txt", Text(OpenRows(9, 9))) + "'";
    const std::string tool = std::string(CESTOMER_COUNT_PATH) + " --memory 10M";
    for (const char *threads : {" --threads 1", " --threads 3 --share-from 1 --round-states 300"}) {
        SCOPED_TRACE(threads);
        const CommandRun short_ = RunCommand(tool + threads + map + " 2>&1");
        EXPECT_EQ(short_.exitCode, 1);
        ASSERT_EQ(short_.lines.size(), 1u);
        EXPECT_NE(short_.lines[0].find("memory budget of 10 MiB is too small"), std::string::npos)
            << short_.lines[0];
        EXPECT_NE(short_.lines[0].find("--spill-folder"), std::string::npos) << short_.lines[0];
        const CommandRun spilled =
            RunCommand(tool + " --spill-folder '" + layers.Path() + "'" + threads + map);
        EXPECT_EQ(spilled.exitCode, 0);
        ASSERT_EQ(spilled.lines.size(), 1u);
        EXPECT_EQ(Field(spilled.lines[0], "routes"), "2460791237088492025876789478191411");
        EXPECT_GT(std::stoull(Field(spilled.lines[0], "spilled_bytes")), 0u);
        EXPECT_EQ(layers.EntryCount(), 0u);
    }
}

// Counts modulo primes never widen: a layer too large for the budget even
// with the one before it on disk is built in groups of its parts, each
// pass reading the whole layer before, alone, on threads and under two
// processes, and joins to the exact count, checked by a second set of
// primes. Within a budget where it still counts, the exact count, whose
// layers may widen, fails and says so.
TEST(CountTool, ModularLayersTooLargeForMemoryAreBuiltInGroups)
{
    const TempDir dir;
    const TempDir layers;
    const std::string map = " '" + dir.Write("open.txt", Text(OpenRows(8, 8))) + "'";
    const std::string options =
        " --memory 2M --spill-folder '" + layers.Path() + "'" + " --modular --check";
    const std::string tool = CESTOMER_COUNT_PATH;
    std::vector<std::string> launches = {tool + " --threads 1",
                                         tool + " --threads 3 --share-from 1 --round-states 300"};
    if (HaveMpirun())
        launches.push_back(UnderMpirun(2) + tool + " --threads 1");
    for (const std::string &launch : launches) {
        SCOPED_TRACE(launch);
        const CommandRun run = RunCommand(launch + options + map);
        EXPECT_EQ(run.exitCode, 0);
        ASSERT_EQ(run.lines.size(), 1u);
        EXPECT_EQ(Field(run.lines[0], "routes"), "50819542770311581606906543");
        EXPECT_GT(std::stoi(Field(run.lines[0], "most_groups")), 1);
        EXPECT_EQ(layers.EntryCount(), 0u);
    }
    const std::string tight = " --threads 1 --memory 1M --spill-folder '" + layers.Path() + "'";
    const CommandRun modular = RunCommand(tool + tight + " --modular" + map);
    EXPECT_EQ(modular.exitCode, 0);
    const CommandRun exact = RunCommand(tool + tight + map + " 2>&1");
    EXPECT_EQ(exact.exitCode, 1);
    ASSERT_EQ(exact.lines.size(), 1u);
    EXPECT_NE(exact.lines[0].find("--modular builds"), std::string::npos) << exact.lines[0];
}

// The groups are chosen before a layer is built, from a guess of its size.
// After a line's last cell the layer read is small, and the next, a line's
// first, grows back to about the line before's: a guess from the layer read
// alone chose too few groups (in 700 KiB), and one from the same lane of the
// line before, still small in the first lines, as well (in 350 KiB). One
// word a state, where the layers are smallest beside the budget.
TEST(CountTool, ModularGroupsHoldTheLayersOfALinesStart)
{
    const TempDir dir;
    const TempDir layers;
    const std::string map = " '" + dir.Write("open.txt", Text(OpenRows(8, 8))) + "'";
    for (const char *budget : {"350K", "700K", "1M"}) {
        SCOPED_TRACE(budget);
        const CommandRun run = RunCommand(std::string(CESTOMER_COUNT_PATH) +
                                          " --threads 1 --modular --primes-per-pass 1 --memory " +
                                          budget + " --spill-folder '" + layers.Path() + "'" + map);
        EXPECT_EQ(run.exitCode, 0);
        ASSERT_EQ(run.lines.size(), 1u);
        EXPECT_EQ(Field(run.lines[0], "routes"), "50819542770311581606906543");
        EXPECT_GT(std::stoi(Field(run.lines[0], "most_groups")), 1);
    }
}

// A folder whose share of the disk cannot take a layer fails that map; the
// maps before it are counted and printed, and nothing is left in the
// folder. A folder that is not there fails before any count.
TEST(CountTool, AFullDiskFailsTheMapAndKeepsTheMapsBefore)
{
    const TempDir dir;
    const TempDir layers;
    const std::string small = dir.Write("small.txt", Text(OpenRows(6, 6)));
    const std::string large = dir.Write("large.txt", Text(OpenRows(9, 9)));
    const std::string tool =
        std::string(CESTOMER_COUNT_PATH) + " --threads 1 --memory 8M --spill-folder ";
    const CommandRun run = RunCommand(tool + "'" + layers.Path() + "' --disk-budget 1M '" + small +
                                      "' '" + large + "' 2>&1");
    EXPECT_EQ(run.exitCode, 1);
    ASSERT_EQ(run.lines.size(), 2u);
    EXPECT_EQ(Field(run.lines[0], "routes"), EngineCount(OpenRows(6, 6)).get_str());
    EXPECT_NE(run.lines[1].find("no room for a layer"), std::string::npos) << run.lines[1];
    EXPECT_EQ(layers.EntryCount(), 0u);

    const CommandRun missing =
        RunCommand(tool + "'" + layers.PathOf("missing") + "' '" + small + "' 2>&1");
    EXPECT_EQ(missing.exitCode, 1);
    ASSERT_EQ(missing.lines.size(), 1u);
    EXPECT_NE(missing.lines[0].find("folder for layers"), std::string::npos) << missing.lines[0];
}

std::string FileText(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A modular count stopped goes on from its finished passes: run again with
// the same file, it sweeps only the passes the file lacks. A stop while a
// pass was written leaves its line cut short, which is dropped and written
// again whole. Another direction's passes are not taken, a pass spoiled in
// the file is caught by the check, and a file that holds something else is
// refused untouched.
TEST(CountTool, AStoppedModularCountGoesOnFromItsFinishedPasses)
{
    const TempDir dir;
    const std::string map = " '" + dir.Write("open.txt", Text(OpenRows(6, 6))) + "'";
    const std::string routes = EngineCount(OpenRows(6, 6)).get_str();
    const std::string options = " --threads 1 --modular --primes-below 1000 --primes-per-pass 1";
    std::vector<std::string> launches = {CESTOMER_COUNT_PATH};
    if (HaveMpirun())
        launches.push_back(UnderMpirun(2) + CESTOMER_COUNT_PATH);
    for (const std::string &launch : launches) {
        SCOPED_TRACE(launch);
        const std::string path = dir.PathOf("passes.txt");
        std::remove(path.c_str());
        const std::string count = launch + options + " --passes-file '" + path + "'";
        const CommandRun whole = RunCommand(count + map);
        ASSERT_EQ(whole.lines.size(), 1u);
        EXPECT_EQ(Field(whole.lines[0], "routes"), routes);
        EXPECT_EQ(Field(whole.lines[0], "resumed_passes"), "0");
        const std::string passes = FileText(path);
        EXPECT_EQ(std::count(passes.begin(), passes.end(), '\n'),
                  std::stol(Field(whole.lines[0], "passes")));

        const std::size_t third = passes.find('\n', passes.find('\n') + 1) + 1;
        dir.Write("passes.txt", passes.substr(0, third + 10));
        const CommandRun resumed = RunCommand(count + map);
        ASSERT_EQ(resumed.lines.size(), 1u);
        EXPECT_EQ(Field(resumed.lines[0], "routes"), routes);
        EXPECT_EQ(Field(resumed.lines[0], "resumed_passes"), "2");
        EXPECT_EQ(FileText(path), passes);

        const CommandRun turned = RunCommand(count + " --from-goal" + map);
        ASSERT_EQ(turned.lines.size(), 1u);
        EXPECT_EQ(Field(turned.lines[0], "routes"), routes);
        EXPECT_EQ(Field(turned.lines[0], "resumed_passes"), "0");
    }

    // The second pass's residue one more, as a broken disk might leave it.
    const std::string path = dir.PathOf("passes.txt");
    std::remove(path.c_str());
    const std::string count =
        std::string(CESTOMER_COUNT_PATH) + options + " --passes-file '" + path + "'";
    ASSERT_EQ(RunCommand(count + map).exitCode, 0);
    std::string passes = FileText(path);
    const std::size_t residue = passes.find("residues=", passes.find('\n')) + 9;
    const std::size_t end = passes.find(' ', residue);
    const long spoiled = std::stol(passes.substr(residue, end - residue)) + 1;
    passes.replace(residue, end - residue, std::to_string(spoiled % 997));
    dir.Write("passes.txt", passes);
    const CommandRun checked = RunCommand(count + " --check" + map + " 2>&1");
    EXPECT_EQ(checked.exitCode, 1);
    ASSERT_EQ(checked.lines.size(), 1u);
    EXPECT_NE(checked.lines[0].find("joins of two sets of primes differ"), std::string::npos)
        << checked.lines[0];

    const std::string foreign = dir.Write("notes.txt", "my notes\n");
    const CommandRun refused = RunCommand(std::string(CESTOMER_COUNT_PATH) + options +
                                          " --passes-file '" + foreign + "'" + map + " 2>&1");
    EXPECT_EQ(refused.exitCode, 1);
    ASSERT_EQ(refused.lines.size(), 1u);
    EXPECT_NE(refused.lines[0].find("line 1 is no finished pass"), std::string::npos)
        << refused.lines[0];
    EXPECT_EQ(FileText(foreign), "my notes\n");
}

// A count of hours says where it is on the standard error, pass by pass,
// and the line on the standard output stays as it was.
TEST(CountTool, ProgressGoesToTheStandardError)
{
    const TempDir dir;
    const std::string map = dir.Write("open.txt", Text(OpenRows(8, 8)));
    const std::string progress = dir.PathOf("progress.txt");
    const CommandRun run =
        RunCommand(std::string(CESTOMER_COUNT_PATH) +
                   " --threads 1 --modular --progress 0.000001 '" + map + "' 2>'" + progress + "'");
    EXPECT_EQ(run.exitCode, 0);
    ASSERT_EQ(run.lines.size(), 1u);
    EXPECT_EQ(Field(run.lines[0], "routes"), "50819542770311581606906543");
    const std::string shown = FileText(progress);
    for (const char *seen : {"pass 1, ", "pass 2, ", "% of the cells, a layer of "})
        EXPECT_NE(shown.find(seen), std::string::npos) << seen << " in " << shown;
}

TEST(CountTool, UsageErrorsExitTwo)
{
    EXPECT_EQ(RunCommand(std::string(CESTOMER_COUNT_PATH) + " 2>/dev/null").exitCode, 2);
    EXPECT_EQ(RunCommand(std::string(CESTOMER_COUNT_PATH) + " --threads 0 x 2>/dev/null").exitCode,
              2);
    for (const char *wrong :
         {" --modular --primes-per-pass 0 x", " --modular --primes-per-pass 17 x",
          " --modular --primes-below 2 x", " --memory 0 x", " --memory 5X x", " --memory -1 x",
          " --disk-budget 1M x", " --spill-folder", " --passes-file f x",
          " --modular --passes-file", " --progress 0 x", " --progress soon x"})
        EXPECT_EQ(RunCommand(std::string(CESTOMER_COUNT_PATH) + wrong + " 2>/dev/null").exitCode, 2)
            << wrong;
}

} // namespace
