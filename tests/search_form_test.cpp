// The route search as a user meets it: through the load command of the real
// main window, with the status line, the boxes and the marked map store.

#include "map_shapes.h"
#include "platform/application.h"
#include "support/main_window_fixture.h"

#include <QTimer>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using SearchThroughLoad = MainWindowTest;
using Boxes_ = std::vector<CaptionAndText>;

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
        EXPECT_EQ(FoundPaths.size(), load.routes);
        EXPECT_EQ(CurrentStore().rows, load.marked);
        EXPECT_EQ(Panel(0), "Hotovo !");
    }
}

TEST_F(SearchThroughLoad, PanelOneCountsRoutesAndKeepsItsTextWhenNoneIsFound)
{
    LoadBytes("S...\n....\n...C\n");
    EXPECT_EQ(FoundPaths.size(), 2922u);
    EXPECT_EQ(Panel(1), "Nalezeno cest: 2922");

    LoadBytes("SX\nXX\n.C\n");
    EXPECT_EQ(FoundPaths.size(), 0u);
    EXPECT_EQ(Panel(1), "Nalezeno cest: 2922");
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
    EXPECT_EQ(Panel(1), "Nalezeno cest: 1");
    EXPECT_TRUE(FoundPaths.empty());
    EXPECT_EQ(CurrentStore().rows, (std::vector<std::string>{"..", ".C"}));
}

TEST_F(SearchThroughLoad, EachLoadSearchesItsOwnMapAfresh)
{
    const std::string file = dir.Write("twice.txt", "S.\n.C\n");
    Load(file);
    Load(file);
    EXPECT_EQ(FoundPaths.size(), 5u);
    EXPECT_EQ(CurrentStore().rows, (std::vector<std::string>{"O.", ".O"}));
    const THistorie fifth{{0, 0}, {1, 1}};
    EXPECT_EQ(FoundPaths[4], fifth);
}

TEST_F(SearchThroughLoad, RunningOutOfRouteMemoryEndsTheSearchAndTheNextLoadWorks)
{
    FoundPaths.SetBudgetCap(4 * 1024);
    LoadBytes("S...\n....\n...C\n");

    EXPECT_EQ(Boxes(), (Boxes_{{"Cestomer", "Nedostatek paměti !"}}));
    EXPECT_EQ(Panel(0), "Hledám cestu...");
    EXPECT_GT(FoundPaths.size(), 0u);
    EXPECT_LT(FoundPaths.size(), 2922u);
    EXPECT_LE(FoundPaths.BytesHeld(), 4u * 1024);
    EXPECT_EQ(CurrentStore().rows, (std::vector<std::string>{"S...", "....", "...C"}))
        << "nothing is marked";

    Clear();
    LoadBytes("S.\n.C\n");
    EXPECT_TRUE(Boxes().empty());
    EXPECT_EQ(Panel(0), "Hotovo !");
    EXPECT_EQ(FoundPaths.size(), 5u);
}

TEST_F(SearchThroughLoad, MoreRoutesThanA64BitCountEndTheSearchAsMemoryRunningOut)
{
    // Sixteen blocks: the routes multiply past 2^64 long before memory runs out.
    const std::vector<std::string> rows = ChainOfBlocksRows(16);
    LoadBytes(rows[0] + '\n' + rows[1] + '\n' + rows[2] + '\n');

    EXPECT_EQ(Boxes(), (Boxes_{{"Cestomer", "Nedostatek paměti !"}}));
    EXPECT_EQ(Panel(0), "Hledám cestu...");
    EXPECT_GT(FoundPaths.size(), std::size_t{1} << 63);
    EXPECT_EQ(Panel(1), "Nalezeno cest: " + QString::number(FoundPaths.size()));
    EXPECT_EQ(CurrentStore().rows, rows) << "nothing is marked";
}

TEST_F(SearchThroughLoad, DeepSerpentineIsWalkedAndItsOneLongRouteMarked)
{
    const std::vector<std::string> rows = SerpentineRows(4000, 255);
    std::string file;
    for (const std::string &row : rows)
        file += row + '\n';
    LoadBytes(file);

    ASSERT_EQ(FoundPaths.size(), 1u);
    EXPECT_GT(FoundPaths[0].size(), 500'000u);
    EXPECT_EQ(Panel(0), "Hotovo !");
    std::size_t marked = 0;
    for (std::size_t y = 0; y < rows.size(); ++y) {
        for (std::size_t x = 0; x < rows[y].size(); ++x) {
            const char expected = rows[y][x] == 'X' ? 'X' : 'O';
            marked += MapRows[y][x] == 'O';
            ASSERT_EQ(MapRows[y][x], expected) << "cell (" << x << ", " << y << ")";
        }
    }
    EXPECT_EQ(marked, FoundPaths[0].size());
}

// Runs `during` once, from the message handling after a route, as soon as
// `routes` routes have been found.
class DuringSearch {
public:
    DuringSearch(std::size_t routes, std::function<void()> during)
    {
        poll_.setInterval(0);
        QObject::connect(&poll_, &QTimer::timeout, [this, routes, during] {
            if (!done_ && Application->CommandRunning() && FoundPaths.size() >= routes) {
                done_ = true;
                during();
            }
        });
        poll_.start();
    }
    bool Done() const { return done_; }

private:
    QTimer poll_;
    bool done_ = false;
};

// Millions of routes: a search long enough for many dispatches.
const char *const LongSearch = "S....\n.....\n.....\n....C\n";
constexpr std::size_t LongSearchRoutes = 3'764'367;

TEST_F(SearchThroughLoad, ClickDuringASearchIsIgnored)
{
    const std::string file = dir.Write("open.txt", LongSearch);
    DuringSearch click(1, [this] { form->btnNacist->click(); });
    Load(file);

    EXPECT_TRUE(click.Done());
    EXPECT_EQ(answerer.FileDialogs().size(), 1u);
    EXPECT_EQ(FoundPaths.size(), LongSearchRoutes);
    EXPECT_EQ(Panel(0), "Hotovo !");
}

TEST(SearchAndClose, CloseDuringASearchEndsTheProgramOnceTheLoadIsDone)
{
    ResetProgramState();
    TempDir dir;
    DialogAnswerer answerer;
    Application->CreateForm(frmMain);
    answerer.ChooseFile(QString::fromStdString(dir.Write("open.txt", LongSearch)));

    bool visibleAfterClose = false;
    DuringSearch close(1, [&] {
        frmMain->close();
        visibleAfterClose = frmMain->isVisible();
    });
    QTimer::singleShot(0, frmMain, [] { frmMain->btnNacist->click(); });
    Application->Run();

    EXPECT_TRUE(close.Done());
    EXPECT_TRUE(visibleAfterClose);
    EXPECT_EQ(FoundPaths.size(), LongSearchRoutes) << "the search runs to its end";
    EXPECT_EQ(frmMain->sbStatus->PanelText(0), "Hotovo !");
    EXPECT_TRUE(answerer.Boxes().empty()) << "no prompt on the way out";
}

} // namespace
