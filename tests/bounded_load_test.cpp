// Loads held within the memory the process may use, through the real main
// window and the driver: a file that changes or a close while it is read, a
// budget that binds the reading and the search together, and an address-space
// limit that ends a huge search in a box with the program still usable.

#include "map_shapes.h"
#include "map_store.h"
#include "platform/application.h"
#include "support/main_window_fixture.h"
#include "system/available_memory.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTimer>
#include <chrono>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

const QString ReadError = QStringLiteral("Chyba při čtení souboru !");
const QString NoMemory = QStringLiteral("Nedostatek paměti !");
using Boxes_ = std::vector<CaptionAndText>;

// Rows of walls, long enough that reading them takes many dispatches.
std::string LargeWallFile()
{
    std::string bytes;
    for (int row = 0; row < 64; ++row)
        bytes += std::string(std::size_t{1} << 20, 'X') + '\n';
    return bytes;
}

class BoundedLoad : public MainWindowTest {
protected:
    void TearDown() override { SetMemoryBudgetCeiling(SIZE_MAX); }

    StoreSnapshot LoadGoodMap()
    {
        Clear();
        LoadBytes("S.\n.C\n");
        EXPECT_EQ(Boxes(), Boxes_{});
        EXPECT_EQ(FoundPaths.Count(), 5);
        return CurrentStore();
    }
};

// Whoever owns the file, a change under the read makes what was read no map.
TEST_F(BoundedLoad, AFileChangedWhileItIsReadFailsAndKeepsThePreviousMap)
{
    const StoreSnapshot before = LoadGoodMap();
    const std::string path = dir.Write("large.txt", LargeWallFile());
    DuringStage touch(form.get(), "Načítám mapu...", [&] {
        const timespec times[2] = {{0, UTIME_NOW}, {0, UTIME_NOW}};
        ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    });
    Clear();
    Load(path);

    ASSERT_TRUE(touch.Done()) << "the read let no event run";
    EXPECT_EQ(Boxes(), (Boxes_{{"Chyba", ReadError}}));
    EXPECT_EQ(Panel(0), "Připraven");
    EXPECT_EQ(CurrentStore(), before);
    LoadGoodMap();
}

// A ceiling set from here stands for a machine with little memory: the
// budget binds the reading first.
// Escape during a long read stops it: the map before stays, with no box.
TEST_F(BoundedLoad, EscapeWhileAFileIsReadKeepsThePreviousMap)
{
    const StoreSnapshot before = LoadGoodMap();
    const QString countBefore = Panel(1);
    const std::string path = dir.Write("large.txt", LargeWallFile());
    DuringStage stop(form.get(), "Načítám mapu...", [this] { Type(Qt::Key_Escape); });
    Clear();
    Load(path);

    ASSERT_TRUE(stop.Done());
    EXPECT_EQ(Boxes(), Boxes_{});
    EXPECT_EQ(Panel(0), "Připraven");
    EXPECT_EQ(Panel(1), countBefore);
    EXPECT_EQ(CurrentStore(), before);
    EXPECT_TRUE(form->btnNacist->isEnabled());
}

// A read that takes a while shows the bar, and its tooltip tells that Escape
// stops the read; a dispatch that waits stands for a slow disk.
TEST_F(BoundedLoad, ALongReadsBarTellsThatEscapeStopsIt)
{
    const StoreSnapshot before = LoadGoodMap();
    const std::string path = dir.Write("large.txt", LargeWallFile());
    DuringStage slowDisk(form.get(), "Načítám mapu...",
                         [] { std::this_thread::sleep_for(std::chrono::milliseconds(600)); });
    QString tip;
    DuringStage stop(
        form.get(), "Načítám mapu...",
        [&] {
            tip = form->sbStatus->ProgressToolTip();
            Type(Qt::Key_Escape);
        },
        [this] { return form->sbStatus->ProgressShown(); });
    Clear();
    Load(path);

    ASSERT_TRUE(stop.Done()) << "no bar while the read went on";
    EXPECT_TRUE(
        QRegularExpression(QStringLiteral("^Esc zastaví načítání\n\\d+ s$")).match(tip).hasMatch())
        << tip.toStdString();
    EXPECT_EQ(Boxes(), Boxes_{});
    EXPECT_EQ(CurrentStore(), before);
    EXPECT_FALSE(form->sbStatus->ProgressShown());
}

TEST_F(BoundedLoad, AFileLargerThanTheBudgetIsRefusedAndTheNextLoadWorks)
{
    const StoreSnapshot before = LoadGoodMap();
    SetMemoryBudgetCeiling(std::size_t{1} << 20);
    const std::string large = dir.Write("large.txt", std::string(std::size_t{2} << 20, 'X'));
    Clear();
    Load(large);
    // Memory is what refuses it, not the file.
    EXPECT_EQ(Boxes(), (Boxes_{{"Cestomer", NoMemory}}));
    EXPECT_EQ(CurrentStore(), before);
    EXPECT_EQ(Panel(0), "Připraven");

    // Under the same ceiling a small map loads as ever.
    LoadGoodMap();
}

// The map read and the search's tables share one budget: a map that fits
// leaves the search only what is left of it.
// A small map after a large one holds only its own rows.
TEST_F(BoundedLoad, ASmallMapAfterALargeOneKeepsNothingOfIt)
{
    Load(dir.Write("large.txt", LargeWallFile()));
    ASSERT_EQ(Boxes(), (Boxes_{{"Chyba", "Mapa nemá začátek !"}}));
    ASSERT_GT(MapStoreBytes(), std::size_t{64} << 20);
    LoadGoodMap();
    EXPECT_LT(MapStoreBytes(), std::size_t{4} << 10);
}

TEST_F(BoundedLoad, TheMapStoreAndTheSearchShareOneBudget)
{
    // Megabytes of walls in rows longer than the map, which is as wide as its
    // last row, above an open 7 x 7 area to search.
    std::vector<std::string> rows(200, std::string(32 * 1024, 'X'));
    for (const std::string &open : OpenRows(7, 7))
        rows.push_back(open);
    const std::string path = dir.Write("walled.txt", MapFileText(rows));
    Load(path);
    ASSERT_EQ(Boxes(), Boxes_{});
    const RouteCount all = FoundPaths.Count();
    const std::size_t searchPeak = form->SearchPeakBytes();
    const std::size_t mapBytes = MapStoreBytes();

    const struct {
        const char *name;
        std::size_t ceiling;
        Boxes_ boxes;
    } cases[] = {
        {"room for the map, not for its search",
         mapBytes + searchPeak / 2,
         {{"Cestomer", NoMemory}}},
        {"room for both", mapBytes + 2 * searchPeak, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ResetProgramState(); // no earlier map held during the read
        SetMemoryBudgetCeiling(c.ceiling);
        Clear();
        Load(path);
        EXPECT_EQ(Boxes(), c.boxes);
        EXPECT_EQ(MapHeight, 207) << "the map itself was read";
        if (c.boxes.empty())
            EXPECT_EQ(FoundPaths.Count(), all);
        else
            EXPECT_LT(FoundPaths.Count(), all);
        SetMemoryBudgetCeiling(SIZE_MAX);
    }
}

// A close while a large file is read ends the read and the program: no box,
// and the previous map stays as it was.
TEST(BoundedLoadClose, CloseWhileAFileIsReadEndsTheReadAndTheProgram)
{
    ResetProgramState();
    TempDir dir;
    DialogAnswerer answerer;
    Application->CreateForm(frmMain);
    MapRows[0] = "S";
    MapWidth = MapHeight = 1;
    answerer.ChooseFile(QString::fromStdString(dir.Write("large.txt", LargeWallFile())));

    DuringStage close(frmMain, "Načítám mapu...", [] { frmMain->close(); });
    QTimer::singleShot(0, frmMain, [] { frmMain->btnNacist->click(); });
    Application->Run();

    EXPECT_TRUE(close.Done());
    EXPECT_FALSE(Application->CommandRunning());
    EXPECT_EQ(frmMain->sbStatus->PanelText(0), "Načítám mapu...");
    EXPECT_EQ(CurrentStore(), (StoreSnapshot{1, 1, {"S"}}));
    EXPECT_TRUE(answerer.Boxes().empty());
}

#if !defined(__SANITIZE_ADDRESS__)
// The sanitizer's shadow memory does not fit under an address-space limit.

// Under `ulimit -v` a search over 150 million open cells runs out of the
// budget, ends in a box, and the next load in the same window works.
TEST(BoundedLoadDriver, UnderAnAddressSpaceLimitAHugeAreaEndsAndTheNextLoadWorks)
{
    const QString tool = QCoreApplication::applicationDirPath() + "/cestomer-loadmap";
    ASSERT_TRUE(QFileInfo(tool).isExecutable()) << tool.toStdString();
    TempDir dir;
    // Short rows read as open cells as far as the last row reaches; the goal
    // at the far end of the row above it.
    const std::string wide =
        dir.Write("wide.txt", "S\n" + std::string(253, '\n') + std::string(599'999, '.') + "C\n" +
                                  std::string(600'000, 'X') + "\n");
    const std::string good = dir.Write("good.txt", "S.\n.C\n");
    QProcess process;
    process.start("/bin/sh", {"-c", "ulimit -v 1572864 && exec \"$0\" \"$1\" \"$2\"", tool,
                              QString::fromStdString(wide), QString::fromStdString(good)});
    ASSERT_TRUE(process.waitForFinished(120000));
    ASSERT_EQ(process.exitCode(), 0) << process.readAllStandardError().constData();

    const QList<QByteArray> lines = process.readAllStandardOutput().trimmed().split('\n');
    ASSERT_EQ(lines.size(), 2);
    const QJsonObject huge = QJsonDocument::fromJson(lines[0]).object();
    const QJsonObject next = QJsonDocument::fromJson(lines[1]).object();
    const QJsonArray hugeBoxes = huge["boxes"].toArray();
    ASSERT_EQ(hugeBoxes.size(), 1);
    EXPECT_EQ(hugeBoxes[0].toObject()["text"].toString(), NoMemory);
    EXPECT_EQ(huge["status"].toArray()[0].toString(), "Hotovo !") << "the load ends after the box";
    EXPECT_FALSE(huge["routes_complete"].toBool(true));
    EXPECT_EQ(next["boxes"].toArray(), QJsonArray{});
    EXPECT_EQ(next["status"].toArray()[0].toString(), "Hotovo !");
    EXPECT_EQ(next["routes"].toInt(), 5);
    EXPECT_TRUE(next["routes_complete"].toBool(false));
    // Each load's own peak: the small map's is not the huge one's.
    EXPECT_LT(next["peak_rss_bytes"].toDouble(), huge["peak_rss_bytes"].toDouble() / 2);
}

// A row of a hundred million cells under 768 MiB of address space: its route
// passes every cell, far more points than eight bytes each would fit, and
// is found and marked though the count runs out of memory.
TEST(BoundedLoadDriver, UnderASmallAddressSpaceLimitAHugeRowGetsItsRoute)
{
    const QString tool = QCoreApplication::applicationDirPath() + "/cestomer-loadmap";
    TempDir dir;
    constexpr std::size_t Cells = 100'000'002;
    const std::string row = dir.Write("row.txt", "S" + std::string(Cells - 2, '.') + "C\n");
    const std::string good = dir.Write("good.txt", "S.\n.C\n");
    QProcess process;
    process.start("/bin/sh", {"-c", "ulimit -v 786432 && exec \"$0\" \"$1\" \"$2\"", tool,
                              QString::fromStdString(row), QString::fromStdString(good)});
    ASSERT_TRUE(process.waitForFinished(240000));
    ASSERT_EQ(process.exitCode(), 0) << process.readAllStandardError().constData();

    const QList<QByteArray> lines = process.readAllStandardOutput().trimmed().split('\n');
    ASSERT_EQ(lines.size(), 2);
    const QJsonObject huge = QJsonDocument::fromJson(lines[0]).object();
    const QJsonObject next = QJsonDocument::fromJson(lines[1]).object();
    EXPECT_EQ(huge["map_width"].toDouble(), double{Cells});
    EXPECT_EQ(huge["shortest_points"].toDouble(), double{Cells});
    EXPECT_EQ(huge["status"].toArray()[0].toString(), "Hotovo !");
    for (const QJsonValue &box : huge["boxes"].toArray())
        EXPECT_EQ(box.toObject()["text"].toString(), NoMemory);
    EXPECT_EQ(next["boxes"].toArray(), QJsonArray{});
    EXPECT_EQ(next["routes"].toInt(), 5);
}

// At rest the program takes little address space, and the room it keeps
// for what no budget counts is a share of the limit: a small limit still
// leaves a small map its room. A file larger than what the limit leaves is
// refused for the memory, unread (a sparse one here), and the next load works.
TEST(BoundedLoadDriver, ASmallMapLoadsUnderASmallAddressSpaceLimit)
{
    const QString tool = QCoreApplication::applicationDirPath() + "/cestomer-loadmap";
    TempDir dir;
    const QString map = QString::fromStdString(dir.Write("small.txt", "S.\n.C\n"));
    const std::string sparse = dir.Write("sparse.txt", "");
    ASSERT_EQ(truncate(sparse.c_str(), off_t{1} << 30), 0);
    for (const char *kibibytes : {"716800", "409600"}) {
        SCOPED_TRACE(kibibytes);
        QProcess process;
        process.start("/bin/sh", {"-c", "ulimit -v $0 && exec \"$1\" \"$2\" \"$3\" \"$2\"",
                                  kibibytes, tool, map, QString::fromStdString(sparse)});
        ASSERT_TRUE(process.waitForFinished(60000));
        ASSERT_EQ(process.exitCode(), 0) << process.readAllStandardError().constData();
        const QList<QByteArray> lines = process.readAllStandardOutput().trimmed().split('\n');
        ASSERT_EQ(lines.size(), 3);
        for (const int small : {0, 2}) {
            const QJsonObject load = QJsonDocument::fromJson(lines[small]).object();
            EXPECT_EQ(load["boxes"].toArray(), QJsonArray{});
            EXPECT_EQ(load["routes"].toInt(), 5);
        }
        const QJsonArray boxes = QJsonDocument::fromJson(lines[1]).object()["boxes"].toArray();
        ASSERT_EQ(boxes.size(), 1);
        EXPECT_EQ(boxes[0].toObject()["text"].toString(), NoMemory);
    }
}
#endif

} // namespace
