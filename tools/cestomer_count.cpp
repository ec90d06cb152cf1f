// cestomer-count [--from-goal] [--threads N] [--share-from STATES] [--round-states STATES]
//                [--memory BYTES] [--spill-folder FOLDER [--disk-budget BYTES]]
//                [--modular [--primes-per-pass K] [--check] [--primes-below N]
//                           [--passes-file FILE]] [--progress SECONDS] MAP...
//
// Counts the routes of each map exactly, without the window, as the program
// counts them: alone, or as one of the processes mpirun starts, which then
// share every layer of the sweep (distributed/distributed_sweep.h), each
// on its share of the machine's cores or on --threads N. The first process prints a JSON line a map
// {"file", "routes" (a decimal string), "seconds", "search_seconds", "states", "widest_layer",
// "peak_rss_bytes" (the largest process's), "peak_rss_bytes_all_ranks",
// "peak_meter_bytes" (the most a process's memory budget held),
// "exchanged_bytes", "ranks", "threads" (a process's), "from_goal"}; the others print
// nothing. --from-goal takes each sweep the other way round, from the
// corner it would end in, as a second count to check the first by; layers
// of --share-from STATES frontiers or more are shared among a process's
// threads (32768: smaller ones take longer to hand out than to expand),
// and the threads take --round-states STATES of such a layer at a time
// (64 stretches of 1,024 a thread), which bounds the frontiers made and
// not yet added up.
//
// --memory BYTES is the memory budget of a process (by default the free
// memory of its machine, shared among the processes on it); a map that
// needs more fails. With --spill-folder FOLDER a layer read that leaves too
// little of the budget for the next is read from files written there
// instead, and the next layer has the room: the files are deleted from the
// folder the moment they are made and their room goes back as each part is
// read.
// With --modular a next layer too large for the budget is also built in
// groups of its parts, one after another, each pass reading the whole layer
// before it and keeping only its group's frontiers, and each group written
// to the folder once built (exact counts may widen, which a part on disk
// cannot).
// They take at most the folder's free space less a twentieth, shared among
// the processes on the machine, and no more than --disk-budget BYTES a
// process; a layer that would need more fails the map, the maps counted
// before it printed. Sizes may end in K, M, G or T (powers of 1,024). The line adds
// "spilled_bytes", the bytes all processes wrote to their folders, and
// "most_groups", the most groups a layer was built in (1: none).
//
// --modular counts by passes of counts modulo K primes a state
// (modular_count.h), the first pass keeping an upper bound of the count in
// place of one prime, and joins them; K is --primes-per-pass (2 by default:
// where the mode pays, counts of 4 words and more, two words a state save
// two thirds or more of what one would, in about half the passes). Where
// the bound passes the largest double the exact count is made instead. --check joins the count a
// second time from as many primes of their own and fails, printing no count, when the two differ.
// --primes-below N takes smaller primes (more passes), as tests do; --test-wrong-join, a test's
// hook, spoils the first join by one. The line's "mode" is "exact" or "modular" (or "exact" with a
// "fallback" reason); a modular one adds "primes_per_pass", "passes", "primes" (decimal strings),
// "bound" and, with --check, "check_passes" and "check_primes".
// --passes-file FILE keeps each finished pass's residues in FILE, a line a
// pass, and takes a pass found there for the same map, direction and primes
// instead of sweeping it: a count stopped goes on from its last finished
// pass when run again with the same file. The line then adds
// "resumed_passes", those taken from the file.
//
// --progress SECONDS prints, at most that often, where a count is to the
// standard error: the pass, the share of the cells visited and the states
// of the last layer.

#include "distributed/distributed_sweep.h"
#include "distributed/rank_group.h"
#include "finished_passes.h"
#include "map_file.h"
#include "map_view.h"
#include "modular_count.h"
#include "process_memory.h"
#include "route_sweeps.h"
#include "search_budget.h"
#include "spill_folder.h"
#include "system/available_memory.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <limits>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

constexpr const char *Usage =
    "usage: cestomer-count [--from-goal] [--threads N] [--share-from STATES] "
    "[--round-states STATES]\n"
    "                      [--memory BYTES] [--spill-folder FOLDER [--disk-budget BYTES]]\n"
    "                      [--modular [--primes-per-pass K] [--check] [--primes-below N]\n"
    "                                 [--passes-file FILE]] [--progress SECONDS] MAP...\n";

struct Arguments {
    std::vector<std::string> maps;
    bool fromGoal = false;
    int threads = 0; // by default the process's share of the machine's cores
    std::size_t shareFrom = SearchOptions::DefaultSharedFrom;
    std::size_t roundStates = 0;  // the sweep's own
    std::uint64_t memory = 0;     // 0: the machine's free memory, shared
    std::string spillFolder;      // none: every layer in memory
    std::uint64_t diskBudget = 0; // 0: the folder's free space, shared
    bool modular = false;
    int primesPerPass = 2;
    bool check = false;
    std::uint64_t primesBelow = 0; // 0: below 2^64
    std::string passesFile;        // none: a count stopped starts again
    double progressEvery = 0;      // seconds; 0: no progress shown
    bool wrongJoin = false;
    bool help = false;
};

// A size in bytes, maybe ending in K, M, G or T: none if it is no such
// size or 0.
std::optional<std::uint64_t> ParseBytes(const char *text)
{
    char *end = nullptr;
    errno = 0;
    const unsigned long long value = std::strtoull(text, &end, 10);
    if (end == text || errno != 0 || text[0] == '-' || value == 0)
        return std::nullopt;
    int shift = 0;
    if (*end != '\0') {
        const char *units = "KMGT";
        const char *unit = std::strchr(units, *end);
        if (unit == nullptr || end[1] != '\0')
            return std::nullopt;
        shift = 10 * static_cast<int>(unit - units + 1);
    }
    if (value > (std::numeric_limits<std::uint64_t>::max() >> shift))
        return std::nullopt;
    return static_cast<std::uint64_t>(value) << shift;
}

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
        } else if (std::strcmp(argument, "--memory") == 0 ||
                   std::strcmp(argument, "--disk-budget") == 0) {
            const std::optional<std::uint64_t> bytes =
                i + 1 < argc ? ParseBytes(argv[++i]) : std::nullopt;
            if (!bytes)
                return std::nullopt;
            (std::strcmp(argument, "--memory") == 0 ? arguments.memory : arguments.diskBudget) =
                *bytes;
        } else if (std::strcmp(argument, "--spill-folder") == 0) {
            if (i + 1 >= argc || argv[i + 1][0] == '\0')
                return std::nullopt;
            arguments.spillFolder = argv[++i];
        } else if (std::strcmp(argument, "--modular") == 0) {
            arguments.modular = true;
        } else if (std::strcmp(argument, "--primes-per-pass") == 0) {
            char *end = nullptr;
            const long primes = i + 1 < argc ? std::strtol(argv[++i], &end, 10) : 0;
            if (end == nullptr || *end != '\0' || primes < 1 || primes > ModularCounts::MaxModuli)
                return std::nullopt;
            arguments.primesPerPass = static_cast<int>(primes);
        } else if (std::strcmp(argument, "--primes-below") == 0) {
            char *end = nullptr;
            const unsigned long long below = i + 1 < argc ? std::strtoull(argv[++i], &end, 10) : 0;
            if (end == nullptr || *end != '\0' || below < 3)
                return std::nullopt;
            arguments.primesBelow = below;
        } else if (std::strcmp(argument, "--passes-file") == 0) {
            if (i + 1 >= argc || argv[i + 1][0] == '\0')
                return std::nullopt;
            arguments.passesFile = argv[++i];
        } else if (std::strcmp(argument, "--progress") == 0) {
            char *end = nullptr;
            const double seconds = i + 1 < argc ? std::strtod(argv[++i], &end) : 0;
            if (end == nullptr || *end != '\0' || !(seconds > 0) || !std::isfinite(seconds))
                return std::nullopt;
            arguments.progressEvery = seconds;
        } else if (std::strcmp(argument, "--check") == 0) {
            arguments.check = true;
        } else if (std::strcmp(argument, "--test-wrong-join") == 0) {
            arguments.wrongJoin = true;
        } else if (std::strcmp(argument, "--help") == 0 || std::strcmp(argument, "-h") == 0)
            arguments.help = true;
        else if (argument[0] == '-' && std::strcmp(argument, "-") != 0)
            return std::nullopt;
        else
            arguments.maps.emplace_back(argument);
    }
    if ((arguments.maps.empty() && !arguments.help) ||
        (arguments.diskBudget > 0 && arguments.spillFolder.empty()) ||
        (!arguments.passesFile.empty() && !arguments.modular))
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

// The primes as a JSON list of decimal strings: past 2^53 a number loses
// digits in many readers.
std::string JsonPrimes(const std::vector<std::uint64_t> &primes)
{
    std::string json = "[";
    for (const std::uint64_t p : primes)
        json += (json.size() > 1 ? ", \"" : "\"") + std::to_string(p) + '"';
    return json + ']';
}

// Adds to `total` the routes of the map from `start` that this process
// completed, exact or modulo primes: summed over the processes, the map's
// count.
template <typename Total>
void SweepMapAcrossRanks(const MapView &map, const std::optional<TPoint> &start,
                         const Arguments &arguments, const RankWork &work, const RankGroup &ranks,
                         SearchBudget &budget, SharedSweepStats &stats, Total &total)
{
    if (!start || !map.anyCell('C', [] {}))
        return;
    ForEachRouteSweep(map, *start, THistorie(), budget,
                      RouteSweeps{[&](const SweepGrid &grid) {
                                      SweepRoutesAcrossRanks(arguments.fromGoal ? TurnedAround(grid)
                                                                                : grid,
                                                             total, budget, ranks, work, stats);
                                  },
                                  [&] {
                                      if (ranks.rank() == 0)
                                          total += 1; // once, not once a process
                                  },
                                  {}});
}

// The residues of every process summed on the first, and the bound of all
// of them on every one: each process holds the routes of its own share.
void SumAcrossRanks(ModularTotal &total, const RankGroup &ranks)
{
    if (ranks.size() == 1)
        return;
    const ModularCounts &counts = total.counts();
    for (int i = 0; i < counts.moduli(); ++i) {
        std::uint64_t &residue = total.residues()[static_cast<std::size_t>(i)];
        const RouteCount sum = ranks.sumOnFirst(RouteCount(static_cast<unsigned long>(residue)));
        residue = ranks.rank() == 0
                      ? RouteCount(sum % static_cast<unsigned long>(counts.prime(i))).get_ui()
                      : 0;
    }
    if (!counts.bounded())
        return;
    double bound = std::numeric_limits<double>::infinity();
    if (ranks.all(std::isfinite(total.bound()))) {
        RouteCount whole;
        mpz_set_d(whole.get_mpz_t(), std::ceil(total.bound()));
        whole = ranks.sumOnFirst(whole);
        // GMP's double is cut towards zero: the one above it is not below.
        const double first = mpz_sizeinbase(whole.get_mpz_t(), 2) > 1000
                                 ? std::numeric_limits<double>::infinity()
                                 : UpperBoundWord::Add(whole.get_d(), 0.0);
        bound = std::bit_cast<double>(ranks.fromFirst(std::bit_cast<std::uint64_t>(first)));
    }
    total.setBound(bound);
}

// Where a long count is, on the standard error at most every so many
// seconds: a count of hours should not look like one that hangs.
class ProgressReport {
public:
    ProgressReport(std::string path, double every) : path_(std::move(path)), every_(every) {}

    void startPass(int pass) { pass_ = pass; }
    void layerDone(double share, std::uint64_t states)
    {
        const auto now = std::chrono::steady_clock::now();
        if (std::chrono::duration<double>(now - last_).count() < every_)
            return;
        last_ = now;
        const std::string pass = pass_ > 0 ? "pass " + std::to_string(pass_) + ", " : "";
        std::fprintf(
            stderr, "cestomer-count: %s: %s%.1f %% of the cells, a layer of %llu states, %.0f s\n",
            path_.c_str(), pass.c_str(), 100 * share, static_cast<unsigned long long>(states),
            std::chrono::duration<double>(now - began_).count());
    }

private:
    const std::string path_;
    const double every_;
    const std::chrono::steady_clock::time_point began_ = std::chrono::steady_clock::now();
    std::chrono::steady_clock::time_point last_ = began_;
    int pass_ = 0; // none: an exact count, in one pass
};

// What the modular count adds to the line.
struct ModularLine {
    std::string fields;
    std::optional<RouteCount> routes; // none: the exact count is wanted instead
};

// The pass of `key` from the file of finished passes into `total`, as the
// sweep and the sum across processes would leave it; false where the file
// has none. Only the first process reads the file.
bool TakeFinished(const FinishedPasses *passes, const FinishedPasses::Key &key, ModularTotal &total,
                  const RankGroup &ranks)
{
    const bool first = ranks.rank() == 0;
    const bool bounded = total.counts().bounded();
    const std::optional<FinishedPasses::Pass> found =
        first ? passes->find(key, bounded) : std::nullopt;
    if (ranks.fromFirst(found ? 1 : 0) == 0)
        return false;
    for (std::size_t i = 0; i < total.residues().size(); ++i)
        total.residues()[i] = first ? found->residues[i] : 0;
    if (bounded)
        total.setBound(std::bit_cast<double>(
            ranks.fromFirst(first ? std::bit_cast<std::uint64_t>(*found->bound) : 0)));
    return true;
}

ModularLine CountModular(const MapView &map, const std::optional<TPoint> &start,
                         const Arguments &arguments, const RankWork &work, const RankGroup &ranks,
                         SearchBudget &budget, SharedSweepStats &stats, FinishedPasses *passes,
                         std::uint64_t digest, ProgressReport *progress)
{
    const bool first = ranks.rank() == 0;
    const bool resumable = !arguments.passesFile.empty();
    int resumed = 0;
    int passNumber = 0;
    const ResiduePass pass = [&](ModularTotal &total) {
        if (progress != nullptr)
            progress->startPass(++passNumber);
        const ModularCounts &counts = total.counts();
        FinishedPasses::Key key{digest, arguments.fromGoal, {}};
        for (int i = 0; i < counts.moduli(); ++i)
            key.primes.push_back(counts.prime(i));
        if (resumable && TakeFinished(passes, key, total, ranks)) {
            ++resumed;
            return;
        }
        SweepMapAcrossRanks(map, start, arguments, work, ranks, budget, stats, total);
        SumAcrossRanks(total, ranks);
        if (resumable && first) {
            try {
                passes->add({key, total.residues(),
                             counts.bounded() ? std::optional(total.bound()) : std::nullopt});
            } catch (const std::runtime_error &error) {
                // The count goes on; only a stop would cost the pass again.
                std::fprintf(stderr, "cestomer-count: a pass not kept: %s\n", error.what());
            }
        }
    };
    const ModularPlan plan{arguments.primesPerPass, arguments.primesBelow, 0, std::nullopt};
    const ModularOutcome joined = CountModulo(plan, pass);
    if (joined.boundOverflowed)
        return {", \"mode\": \"exact\", \"fallback\": \"" + joined.refusal + "\"", std::nullopt};
    if (!joined.routes)
        throw std::runtime_error(joined.refusal);
    RouteCount routes = *joined.routes;
    if (arguments.wrongJoin)
        routes += 1;
    char bound[40];
    std::snprintf(bound, sizeof bound, "%.17g", joined.bound);
    std::string fields =
        ", \"mode\": \"modular\", \"primes_per_pass\": " + std::to_string(arguments.primesPerPass) +
        ", \"passes\": " + std::to_string(joined.passes) +
        ", \"primes\": " + JsonPrimes(joined.primes) + ", \"bound\": \"" + bound + '"';
    if (arguments.check) {
        const ModularPlan again{arguments.primesPerPass, arguments.primesBelow,
                                joined.primes.size(), joined.bound};
        const ModularOutcome second = CountModulo(again, pass);
        if (!second.routes)
            throw std::runtime_error("no second join to check the first by: " + second.refusal);
        const bool same = ranks.fromFirst(first ? *second.routes == routes : 0) != 0;
        if (!same)
            throw std::runtime_error("the joins of two sets of primes differ, " + routes.get_str() +
                                     " and " + second.routes->get_str() + ": neither is the count");
        fields += ", \"check_passes\": " + std::to_string(second.passes) +
                  ", \"check_primes\": " + JsonPrimes(second.primes);
    }
    if (resumable)
        fields += ", \"resumed_passes\": " + std::to_string(resumed);
    return {fields, routes};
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
    // The processes on one machine share its memory and its disk.
    const auto sharing = static_cast<std::uint64_t>(ranks.onThisMachine());
    const std::uint64_t memory =
        arguments.memory > 0 ? arguments.memory : MemoryBudgetBytes() / sharing;
    SearchBudget budget(static_cast<std::size_t>(memory));
    budget.options().setThreads(static_cast<unsigned>(threads), arguments.shareFrom);
    std::optional<SpillFolder> folder;
    if (!arguments.spillFolder.empty()) {
        folder.emplace(arguments.spillFolder, arguments.diskBudget, sharing);
    }
    std::optional<ProgressReport> progress;
    if (arguments.progressEvery > 0 && first)
        progress.emplace(path, arguments.progressEvery);
    RankWork work{threads, arguments.roundStates, folder ? &*folder : nullptr, {}};
    if (progress)
        work.layerDone = [&progress](double share, std::uint64_t states) {
            progress->layerDone(share, states);
        };
    // Read before any count, so that a file that cannot serve fails at once.
    std::optional<FinishedPasses> passes;
    if (!arguments.passesFile.empty() && first)
        passes.emplace(arguments.passesFile);
    RouteCount total = 0;
    SharedSweepStats stats;
    std::string modeFields = ", \"mode\": \"exact\"";
    std::optional<RouteCount> modular;
    try {
        if (arguments.modular) {
            ModularLine line = CountModular(
                map, start, arguments, work, ranks, budget, stats, passes ? &*passes : nullptr,
                FinishedPasses::DigestOf(lines), progress ? &*progress : nullptr);
            modeFields = line.fields;
            modular = std::move(line.routes);
        }
        if (modular) {
            total = *modular;
        } else {
            RouteCount routes = 0;
            SweepMapAcrossRanks(map, start, arguments, work, ranks, budget, stats, routes);
            total = ranks.sumOnFirst(routes);
        }
    } catch (const std::bad_alloc &) {
        const char *help = !folder ? "; a folder for layers (--spill-folder) may make room"
                           : !arguments.modular
                               ? "; --modular builds a layer too large for it in groups"
                               : "";
        // Budgets below a MiB are the tests' and the curious'.
        const std::string size = memory >= std::uint64_t{1} << 20
                                     ? std::to_string(memory >> 20) + " MiB"
                                     : std::to_string(memory >> 10) + " KiB";
        throw std::runtime_error("the memory budget of " + size + " is too small for " + path +
                                 help);
    }
    const std::uint64_t spilled = ranks.sum(folder ? folder->written() : 0);
    const auto done = std::chrono::steady_clock::now();
    const std::uint64_t peak = PeakResidentBytes();
    const std::uint64_t largestPeak = ranks.max(peak);
    const std::uint64_t allPeaks = ranks.sum(peak);
    const std::uint64_t meterPeak = ranks.max(budget.memory().peak());
    const std::uint64_t exchanged = ranks.sum(stats.exchangedWords) * sizeof(std::uint64_t);
    if (first) {
        const std::chrono::duration<double> seconds = done - began;
        const std::chrono::duration<double> searchSeconds = done - searching;
        std::printf(
            "{\"file\": %s, \"routes\": \"%s\", \"seconds\": %.9g, \"search_seconds\": %.9g, "
            "\"states\": %zu, \"widest_layer\": %zu, \"peak_rss_bytes\": %llu, "
            "\"peak_rss_bytes_all_ranks\": %llu, \"peak_meter_bytes\": %llu, "
            "\"exchanged_bytes\": %llu, "
            "\"spilled_bytes\": %llu, \"most_groups\": %d, \"ranks\": %d, \"threads\": %d, "
            "\"from_goal\": %s%s}\n",
            JsonString(path).c_str(), total.get_str().c_str(), seconds.count(),
            searchSeconds.count(), stats.totalStates, stats.widestLayer,
            static_cast<unsigned long long>(largestPeak), static_cast<unsigned long long>(allPeaks),
            static_cast<unsigned long long>(meterPeak), static_cast<unsigned long long>(exchanged),
            static_cast<unsigned long long>(spilled), stats.mostGroups, ranks.size(), threads,
            arguments.fromGoal ? "true" : "false", modeFields.c_str());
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
