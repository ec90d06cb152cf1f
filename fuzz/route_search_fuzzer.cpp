// The real route engine on maps made from the input, held to the plain
// recursive reference: the same number of routes, the same route chosen (the
// first found of those with the fewest points) and the same cells marked in
// the map store; both the engine's own calls and the route list a load
// searches with.
//
// Input: byte 0 picks the width, byte 1 the height ('1'..'9' read as
// themselves, others reach larger sizes, so that narrow and wide frontiers,
// sweeps along either side and rows far longer than any frontier come up),
// then the rows. LF ends a row and fills it up to the width with walls, which
// keeps large maps cheap to search; CR ends a row as it is (short rows read
// as plain cells beyond their end); rows the input leaves out are walls. A row
// may run up to two cells past the width and up to two rows beyond the height
// may follow: the search must read none of those cells. A byte that is a cell
// code stands for itself, any other for Codes[byte % 10].

#include "history_list.h"
#include "map_store.h"
#include "memory_meter.h"
#include "route_count.h"
#include "shortest_route.h"
#include "support/reference_search.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

using namespace reference_search;

namespace {

constexpr char Codes[] = {'X', '.', ':', 'S', 'C', 'O', 'x', 's', 'c', ' '};
// Enough for every 3x3 map, most 4x4 ones and large maps of narrow
// corridors; each input stays quick.
constexpr std::size_t MaxReferenceCalls = 20'000;
// The reference copies its path at every step, so its memory grows with the
// square of the longest path; no path is longer than the cells it can reach.
constexpr std::size_t MaxReachableCells = 500;

void PrintMap(const Map &map)
{
    std::fprintf(stderr, "%dx%d map:\n", map.width, map.height);
    for (std::size_t y = 0; y < map.rows.size(); ++y)
        std::fprintf(stderr, "  \"%s\"%s\n", map.rows[y].c_str(),
                     static_cast<std::int32_t>(y) >= map.height ? " (beyond the height)" : "");
}

void PrintRoute(const char *label, const THistorie &route)
{
    std::fprintf(stderr, "  %s:", label);
    for (const TPoint &p : route)
        std::fprintf(stderr, " (%d,%d)", p.X, p.Y);
    std::fprintf(stderr, "\n");
}

void Check(bool ok, const Map &map, const char *what)
{
    if (ok)
        return;
    std::fprintf(stderr, "route_search_fuzzer: %s\n", what);
    PrintMap(map);
    std::abort();
}

char CellCode(std::uint8_t byte)
{
    for (const char code : Codes) {
        if (byte == static_cast<std::uint8_t>(code))
            return code;
    }
    return Codes[byte % std::size(Codes)];
}

// Sizes on both sides of the engine's frontier widths, up to 256 lanes;
// small ones the most often. The widest map is mostly cells no route can
// reach and is never filled up with walls.
constexpr std::int32_t HugeWidth = std::int32_t{1} << 28;
constexpr std::int32_t Widths[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 16, 33, 65, HugeWidth, 1, 2, 4};
constexpr std::int32_t Heights[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 16, 33, 65, MapRowCapacity,
                                      1, 2, 4};

std::size_t SizeIndex(std::uint8_t byte)
{
    return (byte + 15u) % 16; // '1' is 49, a multiple of 16 plus 1
}

std::optional<Map> Decode(const std::uint8_t *data, std::size_t size)
{
    if (size < 2)
        return std::nullopt;
    Map map;
    map.width = Widths[SizeIndex(data[0])];
    map.height = Heights[SizeIndex(data[1])];
    const bool fillable = map.width < HugeWidth;
    const auto width = static_cast<std::size_t>(map.width);
    const auto height = static_cast<std::size_t>(map.height);
    // The store holds no row past its last, so the tallest map gets no extra rows.
    const std::size_t maxRows = std::min<std::size_t>(height + 2, MapRowCapacity);
    for (std::size_t i = 2; i < size && map.rows.size() < maxRows; ++i) {
        std::string &row = map.rows.emplace_back();
        for (; i < size && data[i] != '\n' && data[i] != '\r'; ++i) {
            if (row.size() < width + 2)
                row += CellCode(data[i]);
        }
        if (fillable && row.size() < width && (i == size || data[i] == '\n'))
            row.resize(width, 'X');
    }
    // No row beyond the height unless given, so that reading one is an
    // overflow the address sanitizer reports.
    if (map.rows.size() < height)
        map.rows.resize(height, std::string(fillable ? width : 0, 'X'));
    return map;
}

bool HasStart(const Map &map)
{
    for (std::int32_t y = 0; y < map.height; ++y) {
        if (map.rows[static_cast<std::size_t>(y)].find('S') != std::string::npos)
            return true;
    }
    return false;
}

// Whether at most `limit` cells that are not walls can be reached from
// `start`; the widest map is open without end to the right of its rows.
bool FewReachableCells(const Map &map, TPoint start, std::size_t limit)
{
    std::set<std::pair<std::int32_t, std::int32_t>> seen{{start.X, start.Y}};
    std::vector<TPoint> queue{start};
    for (std::size_t next = 0; next < queue.size(); ++next) {
        const TPoint p = queue[next];
        for (std::int32_t dy = -1; dy <= 1; ++dy) {
            for (std::int32_t dx = -1; dx <= 1; ++dx) {
                const TPoint q{p.X + dx, p.Y + dy};
                if (q.X < 0 || q.Y < 0 || q.X >= map.width || q.Y >= map.height ||
                    RefCell(map, q.X, q.Y) == 'X' || !seen.insert({q.X, q.Y}).second)
                    continue;
                if (seen.size() > limit)
                    return false;
                queue.push_back(q);
            }
        }
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::optional<Map> decoded = Decode(data, size);
    if (!decoded)
        return 0;
    const Map &map = *decoded;
    // RefStart would scan every column of the widest map for nothing.
    if (!HasStart(map))
        return 0;
    const std::optional<TPoint> start = RefStart(map);
    if (!start)
        return 0;
    if (!FewReachableCells(map, *start, MaxReachableCells))
        return -1;
    RefSearch ref(map, MaxReferenceCalls);
    try {
        ref.FindPos(start->X, start->Y, THistorie());
    } catch (const TooMuchWork &) {
        return -1; // too large to compare: kept out of the corpus
    }

    const std::optional<std::size_t> refChosen = RefChoice(ref.routes);
    const std::optional<THistorie> refShortest =
        refChosen ? std::optional<THistorie>(ref.routes[*refChosen]) : std::nullopt;
    const RouteCount refCount = ref.routes.size();

    // The engine's own calls.
    SearchBudget budget(static_cast<std::size_t>(-1));
    MemoryMeter &memory = budget.memory();
    RouteCount count = 0;
    CountRoutes(ViewOf(map), *start, THistorie(), count, budget);
    if (count != refCount)
        std::fprintf(stderr, "%s routes, the reference has %zu\n", count.get_str().c_str(),
                     ref.routes.size());
    Check(count == refCount, map, "the number of routes differs");
    const std::optional<THistorie> shortest =
        FirstShortestRoute(ViewOf(map), *start, THistorie(), budget);
    if (shortest != refShortest) {
        PrintRoute("engine", shortest.value_or(THistorie()));
        PrintRoute("reference", refShortest.value_or(THistorie()));
    }
    Check(shortest == refShortest, map, "another shortest route was chosen");
    Check(memory.used() == 0, map, "the search kept memory charged");

    // The route list a load searches with; the counts it reports on the way
    // are what the window shows, so they only grow, up to the total.
    THistoryList found;
    RouteCount lastSeen = 0;
    bool progressInOrder = true;
    SearchBudget loadBudget(static_cast<std::size_t>(-1), [&](SearchBudget &search) {
        if (search.report().routes() == nullptr)
            return;
        const RouteCount &soFar = *search.report().routes();
        progressInOrder = progressInOrder && lastSeen <= soFar && soFar <= refCount;
        lastSeen = soFar;
    });
    found.AddRoutesFrom(ViewOf(map), *start, THistorie(), loadBudget);
    Check(progressInOrder, map, "the counts reported during the search went down or too far");
    Check(found.Count() == refCount, map, "the load's search has another count");
    if (found.Shortest() != refShortest)
        PrintRoute("load's search", found.Shortest().value_or(THistorie()));
    Check(found.Shortest() == refShortest, map, "the load's search chose another shortest route");

    // Marked through the real map store, as the main window marks it.
    for (std::size_t y = 0; y < map.rows.size(); ++y)
        MapRows[y] = map.rows[y];
    MapWidth = map.width;
    MapHeight = map.height;
    // Past the longest row every cell reads the same; two columns of that suffice.
    std::size_t longest = 0;
    for (const std::string &row : map.rows)
        longest = std::max(longest, row.size());
    const std::int32_t checkedWidth = static_cast<std::int32_t>(
        std::min<std::size_t>(static_cast<std::size_t>(map.width), longest + 2));
    for (std::int32_t y = 0; y < map.height; ++y) {
        for (std::int32_t x = 0; x < checkedWidth; ++x)
            Check(MapCell(x, y) == RefCell(map, x, y), map, "MapCell reads another cell");
    }
    if (const std::optional<THistorie> &chosen = found.Shortest()) {
        for (const TPoint &p : *chosen)
            SetMapCell(p.X, p.Y, 'O');
    }
    const std::vector<std::string> marked = RefMarked(map, ref.routes, refChosen);
    for (std::size_t y = 0; y < marked.size(); ++y)
        Check(MapRows[y] == marked[y], map, "the marked map differs from the reference");
    return 0;
}
