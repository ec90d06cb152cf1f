// The route search as a user meets it: through the load command of the real
// main window, with the status line, the boxes and the marked map store; and
// random maps through the window's search, held to the plain recursive walk.

#include "map_shapes.h"
#include "memory_meter.h"
#include "platform/application.h"
#include "route_count.h"
#include "support/main_window_fixture.h"
#include "support/random_maps.h"
#include "system/available_memory.h"

#include <QTimer>
#include <cstddef>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

using SearchThroughLoad = MainWindowTest;
using Boxes_ = std::vector<CaptionAndText>;

// The count of the engine itself, without the window.
RouteCount EngineCount(std::vector<std::string> rows, TPoint from)
{
    const reference_search::Map map = reference_search::Loaded(std::move(rows));
    SearchBudget budget(static_cast<std::size_t>(-1));
    RouteCount routes = 0;
    CountRoutes(reference_search::ViewOf(map), from, THistorie(), routes, budget);
    return routes;
}

// An open map with 'S' top left, another 'S' beside it and 'C' bottom right:
// the routes through the second 'S' are counted by a sweep of their own,
// after the first sweep has counted all the others.
std::vector<std::string> OpenRowsWithTwoStarts(std::size_t width, std::size_t height)
{
    std::vector<std::string> rows(height, std::string(width, '.'));
    rows.front()[0] = rows.front()[1] = 'S';
    rows.back().back() = 'C';
    return rows;
}

QString CountText(const RouteCount &routes)
{
    return "Nalezeno cest: " + QString::fromStdString(routes.get_str());
}

struct LoadCase {
    const char *file;
    std::size_t routes;
    std::vector<std::string> marked; // the map store after the load
};

const LoadCase LoadCases[] = {
    {"SC", 1, {"OO"}},
    {"S.\n.C", 5, {"O.", ".O"}},
    {"SX\nXC", 1, {"OX", "XO"}},
    {"SCC", 1, {"OOC"}},
    {"SSC", 1, {"OOO"}},
    {"S.SC", 0, {"S.SC"}},
    {"..S\n...\nC..", 235, {"..O", ".O.", "O.."}},
    {"..S\nS.C", 10, {"..S", "OOO"}},
    {"S.C\n...", 24, {"OOO", "..."}},
    {"S.C\nC..", 17, {"O.C", "O.."}},
    {"S..C\nX.", 0, {"S.", "X."}},
    {"sxc\nSxC", 24, {"sxc", "OOO"}},
    {"S:\n:C", 5, {"O:", ":O"}},
    {"S\n", 0, {"S"}},
};

TEST_F(SearchThroughLoad, CountsAndMarksTheShortestRoute)
{
    for (const LoadCase &load : LoadCases) {
        SCOPED_TRACE(load.file);
        Clear();
        LoadBytes(load.file);
        EXPECT_TRUE(Boxes().empty());
        EXPECT_EQ(FoundPaths.Count(), load.routes);
        EXPECT_EQ(FoundPaths.Shortest().has_value(), load.routes > 0);
        EXPECT_EQ(CurrentStore().rows, load.marked);
        EXPECT_EQ(Panel(0), "Hotovo !");
    }
}

// Each search counts from 0: a map without a route never shows the count
// of the map before it.
TEST_F(SearchThroughLoad, PanelOneTellsThisMapsCountOnly)
{
    const struct {
        const char *what;
        std::string file;
    } noRoute[] = {
        {"walled off", "SXX\nXXC\n"},
        {"no goal", "S..\n...\n"},
        {"binary", std::string("\x7f"
                               "ELF\x02\x01\x01\0\0S\xff\n\x01\x02",
                               15)},
    };
    for (const auto &map : noRoute) {
        SCOPED_TRACE(map.what);
        LoadBytes("S...\n....\n...C\n");
        ASSERT_EQ(Panel(1), "Nalezeno cest: 2922");
        LoadBytes(map.file);
        EXPECT_EQ(Panel(0), "Hotovo !");
        EXPECT_EQ(FoundPaths.Count(), 0);
        EXPECT_EQ(Panel(1), "Nalezeno cest: 0");
    }
}

TEST_F(SearchThroughLoad, MapWithoutStartIsReportedAndStillFinishesTheLoad)
{
    LoadBytes("SC\n");
    ASSERT_EQ(Panel(1), "Nalezeno cest: 1");
    Clear();
    LoadBytes("..\n.C\n");

    EXPECT_EQ(Boxes(), (Boxes_{{"Chyba", "Mapa nemá začátek !"}}));
    EXPECT_EQ(PanelsBehindBoxes(), std::vector<QString>{"Hledám cestu..."});
    EXPECT_EQ(Panel(0), "Hotovo !");
    EXPECT_EQ(Panel(1), "Nalezeno cest: 0");
    EXPECT_TRUE(FoundPaths.empty());
    EXPECT_FALSE(FoundPaths.Shortest());
    EXPECT_EQ(CurrentStore().rows, (std::vector<std::string>{"..", ".C"}));
}

TEST_F(SearchThroughLoad, EachLoadSearchesItsOwnMapAfresh)
{
    const std::string file = dir.Write("twice.txt", "S.\n.C\n");
    Load(file);
    Load(file);
    EXPECT_EQ(FoundPaths.Count(), 5);
    EXPECT_EQ(CurrentStore().rows, (std::vector<std::string>{"O.", ".O"}));
    EXPECT_EQ(FoundPaths.Shortest(), (THistorie{{0, 0}, {1, 1}}));
}

// The count runs out of memory, the shortest route does not: after the box
// the map shows whole with its route marked, and the routes counted until
// then as a lower bound.
TEST_F(SearchThroughLoad, RunningOutOfMemoryStillMarksTheRouteAndTheNextLoadWorks)
{
    // The one route from the start down its own short column is counted
    // before the sweep through the 'S' beside it runs out of memory.
    const std::vector<std::string> rows = {"SS......", ".X......", "CX......",
                                           "XX......", "XX......", "XX.....C"};
    const RouteCount all = EngineCount(rows, {0, 0});
    LoadBytes("S.\n.C\n");
    Clear();
    constexpr std::size_t Cap = 64 * 1024;
    SetMemoryBudgetCeiling(Cap);
    LoadBytes(MapFileText(rows));

    EXPECT_EQ(Boxes(), (Boxes_{{"Cestomer", "Nedostatek paměti !"}}));
    EXPECT_EQ(PanelsBehindBoxes(), std::vector<QString>{"Hledám cestu..."});
    EXPECT_EQ(Panel(0), "Hotovo !");
    EXPECT_FALSE(FoundPaths.Complete());
    EXPECT_GT(FoundPaths.Count(), 0);
    EXPECT_LT(FoundPaths.Count(), all);
    EXPECT_EQ(Panel(1),
              "Nalezeno cest: alespoň " + QString::fromStdString(FoundPaths.Count().get_str()));
    EXPECT_LE(form->SearchPeakBytes(), Cap);
    std::vector<std::string> marked = rows;
    marked[0][0] = marked[1][0] = marked[2][0] = 'O';
    EXPECT_EQ(CurrentStore().rows, marked) << "the short route down the first column";
    EXPECT_EQ(form->dgMapa->RowCount(), 6);
    EXPECT_EQ(form->dgMapa->ColCount(), 9);

    Clear();
    SetMemoryBudgetCeiling(static_cast<std::size_t>(-1));
    LoadBytes("S.\n.C\n");
    EXPECT_TRUE(Boxes().empty());
    EXPECT_EQ(Panel(0), "Hotovo !");
    EXPECT_EQ(Panel(1), "Nalezeno cest: 5");
    EXPECT_EQ(CurrentStore().rows, (std::vector<std::string>{"O.", ".O"}));
}

TEST_F(SearchThroughLoad, ACountPast128BitsIsShownWholeAndTheRouteMarked)
{
    // Each block multiplies the routes by the same factor, so the count of
    // forty blocks follows from those of one and two.
    const RouteCount one = EngineCount(ChainOfBlocksRows(1), {0, 1});
    const RouteCount two = EngineCount(ChainOfBlocksRows(2), {0, 1});
    const RouteCount factor = two / one;
    ASSERT_EQ(one * factor, two);
    RouteCount expected;
    mpz_pow_ui(expected.get_mpz_t(), factor.get_mpz_t(), 39);
    expected *= one;
    ASSERT_GT(expected, RouteCount(1) << 128);

    const std::vector<std::string> rows = ChainOfBlocksRows(40);
    LoadBytes(MapFileText(rows));

    EXPECT_TRUE(Boxes().empty());
    EXPECT_EQ(Panel(0), "Hotovo !");
    EXPECT_EQ(FoundPaths.Count(), expected);
    EXPECT_EQ(Panel(1), CountText(expected));
    // The first route of the fewest points runs straight along the middle row.
    std::vector<std::string> marked = rows;
    marked[1].assign(rows[1].size(), 'O');
    EXPECT_EQ(CurrentStore().rows, marked);
    ASSERT_TRUE(FoundPaths.Shortest());
    EXPECT_EQ(FoundPaths.Shortest()->size(), rows[1].size());
}

// A count wider than panel 1 shows shortened in the middle; the tooltip and
// screen readers get it whole.
TEST_F(SearchThroughLoad, ACountTooLongForItsPanelIsShortenedAndWholeInItsTooltip)
{
    LoadBytes(MapFileText(ChainOfBlocksRows(200)));
    const QString whole = CountText(FoundPaths.Count());
    ASSERT_GT(whole.size(), 150);
    EXPECT_EQ(Panel(1), whole);
    const QString shown = form->sbStatus->ShownPanelText(1);
    EXPECT_LT(shown.size(), whole.size());
    EXPECT_TRUE(shown.contains(QChar(0x2026))) << shown.toStdString();
    EXPECT_TRUE(shown.startsWith("Nalezeno cest: "));
    EXPECT_EQ(shown.back(), whole.back());
    // The tooltip holds it whole, after a line a person reads, in lines of
    // 80 digits at most.
    const QStringList tip = form->sbStatus->PanelToolTip(1).split('\n');
    ASSERT_GT(tip.size(), 3);
    EXPECT_TRUE(tip.front().startsWith("≈ ")) << tip.front().toStdString();
    QString digits;
    for (const QString &line : tip.mid(1, tip.size() - 2)) {
        EXPECT_LE(line.size(), 80);
        digits += line;
    }
    EXPECT_EQ("Nalezeno cest: " + digits, whole);
}

TEST_F(SearchThroughLoad, DeepSerpentineIsWalkedAndItsOneLongRouteMarked)
{
    const std::vector<std::string> rows = SerpentineRows(4000, 255);
    LoadBytes(MapFileText(rows));

    ASSERT_EQ(FoundPaths.Count(), 1);
    ASSERT_TRUE(FoundPaths.Shortest());
    EXPECT_GT(FoundPaths.Shortest()->size(), 500'000u);
    EXPECT_EQ(Panel(0), "Hotovo !");
    std::size_t marked = 0;
    for (std::size_t y = 0; y < rows.size(); ++y) {
        for (std::size_t x = 0; x < rows[y].size(); ++x) {
            const char expected = rows[y][x] == 'X' ? 'X' : 'O';
            marked += MapRows[y][x] == 'O';
            ASSERT_EQ(MapRows[y][x], expected) << "cell (" << x << ", " << y << ")";
        }
    }
    EXPECT_EQ(marked, FoundPaths.Shortest()->size());
}

// Runs `during` once, from the message handling of a search under way: the
// load command runs, panel 0 of `window` tells of the search and routes have
// been counted.
// Runs `during` once, at a dispatch of the search after its first route.
class DuringSearch {
public:
    DuringSearch(const TfrmMain *window, std::function<void()> during)
        : stage_(
              window, "Hledám cestu...",
              [this, during] {
                  countThen_ = FoundPaths.Count();
                  during();
              },
              [] { return FoundPaths.Count() != 0; })
    {
    }
    bool Done() const { return stage_.Done(); }
    // The routes counted when `during` ran.
    RouteCount CountThen() const { return countThen_; }

private:
    RouteCount countThen_ = 0;
    DuringStage stage_;
};

// Routes are counted once the first of its two sweeps ends, and the second
// lasts long enough for many dispatches.
const std::vector<std::string> LongSearch = OpenRowsWithTwoStarts(8, 7);

TEST_F(SearchThroughLoad, ClickDuringASearchIsIgnored)
{
    const std::string file = dir.Write("open.txt", MapFileText(LongSearch));
    DuringSearch click(form.get(), [this] { form->btnNacist->click(); });
    Load(file);

    EXPECT_TRUE(click.Done());
    EXPECT_LT(click.CountThen(), FoundPaths.Count()) << "the click came before the search ended";
    EXPECT_EQ(answerer.FileDialogs().size(), 1u);
    EXPECT_EQ(FoundPaths.Count(), EngineCount(LongSearch, {0, 0}));
    EXPECT_EQ(Panel(0), "Hotovo !");
    EXPECT_TRUE(Boxes().empty());
}

// Some searches would run for hours: a close ends the search and the
// program, with no box, nothing marked and nothing written.
TEST(SearchAndClose, CloseDuringASearchEndsTheSearchAndTheProgram)
{
    ResetProgramState();
    TempDir dir;
    DialogAnswerer answerer;
    Application->CreateForm(frmMain);
    answerer.ChooseFile(QString::fromStdString(dir.Write("open.txt", MapFileText(LongSearch))));

    bool visibleAfterClose = false;
    DuringSearch close(frmMain, [&] {
        frmMain->close();
        visibleAfterClose = frmMain->isVisible();
    });
    QTimer::singleShot(0, frmMain, [] { frmMain->btnNacist->click(); });
    Application->Run();

    EXPECT_TRUE(close.Done());
    EXPECT_TRUE(visibleAfterClose) << "the window stays until the search has ended";
    EXPECT_FALSE(Application->CommandRunning());
    EXPECT_LT(FoundPaths.Count(), EngineCount(LongSearch, {0, 0})) << "the search was cut short";
    EXPECT_EQ(frmMain->sbStatus->PanelText(0), "Hledám cestu...");
    EXPECT_EQ(CurrentStore().rows, LongSearch) << "nothing is marked";
    EXPECT_TRUE(answerer.Boxes().empty()) << "no prompt on the way out";
}

// ---- Random maps through the window's search, against the reference. ----

TEST(SearchAgainstReference, TheMainWindowFindsAndMarksTheSameRoutes)
{
    using namespace reference_search;
    ResetProgramState();
    DialogAnswerer answerer; // answers the box a map without a start would open; none should
    TfrmMain window;
    std::mt19937 rng(77);
    for (int n = 0; n < 300; ++n) {
        const Searched s = NextSearchedMap(rng, 2'000);
        SCOPED_TRACE(Describe(s.map));
        for (std::size_t y = 0; y < s.map.rows.size(); ++y)
            MapRows[y] = s.map.rows[y];
        MapWidth = s.map.width;
        MapHeight = s.map.height;

        window.FindPath();

        ASSERT_EQ(FoundPaths.Count(), s.routes.size());
        const std::optional<std::size_t> chosen = RefChoice(s.routes);
        ASSERT_EQ(FoundPaths.Shortest(),
                  chosen ? std::optional<THistorie>(s.routes[*chosen]) : std::nullopt);
        const std::vector<std::string> marked = RefMarked(s.map, s.routes, chosen);
        for (std::size_t y = 0; y < marked.size(); ++y)
            ASSERT_EQ(MapRows[y], marked[y]) << "row " << y;
    }
    EXPECT_TRUE(answerer.Boxes().empty());
    ResetProgramState();
}

} // namespace
