// Faults that files and machines bring to the load command of the real main
// window: files that change or vanish under it, names that are not files,
// odd names, random bytes, huge inputs, and many loads in a row. A bad input
// must end in a clear box with the previous map kept, and the program must
// still load the next good map.

#include "map_shapes.h"
#include "process_memory.h"
#include "support/main_window_fixture.h"
#include "support/writer_process.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <random>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
// From the sanitizer runtime's public interface, whose header g++ 12 lacks.
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace {

const QString ReadError = QStringLiteral("Chyba při čtení souboru !");
const QString NoStart = QStringLiteral("Mapa nemá začátek !");

using Store = StoreSnapshot;
using Boxes_ = std::vector<CaptionAndText>;

// Runs `action` once, as the file dialog closes with its choice made: the
// user has picked the file and the program has not read it yet.
class WhenDialogCloses : public QObject {
public:
    explicit WhenDialogCloses(std::function<void()> action) : action_(std::move(action))
    {
        qApp->installEventFilter(this);
    }
    ~WhenDialogCloses() override { qApp->removeEventFilter(this); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (action_ && event->type() == QEvent::Hide && qobject_cast<QFileDialog *>(watched))
            std::exchange(action_, nullptr)();
        return false;
    }

private:
    std::function<void()> action_;
};

class FaultLoad : public MainWindowTest {
protected:
    // Loads a small map with one route and returns the store it leaves.
    Store LoadGoodMap()
    {
        Clear();
        Load(dir.Write("good.txt", "SX\nXC\n"));
        EXPECT_EQ(Boxes(), Boxes_{});
        EXPECT_EQ(Panel(0), "Hotovo !");
        EXPECT_EQ(FoundPaths.Count(), 1);
        const Store store = CurrentStore();
        EXPECT_EQ(store, (Store{2, 2, {"OX", "XO"}}));
        return store;
    }

    // The last load failed with the read-error box and left `before` stored.
    void ExpectReadErrorKept(const Store &before)
    {
        EXPECT_EQ(Boxes(), (Boxes_{{"Chyba", ReadError}}));
        EXPECT_EQ(Panel(0), "Připraven");
        EXPECT_EQ(CurrentStore(), before);
    }
};

void WriteWhole(int fd, const char *data, std::size_t size)
{
    while (size > 0) {
        const ssize_t done = ::write(fd, data, size);
        ASSERT_GT(done, 0) << std::strerror(errno);
        data += done;
        size -= static_cast<std::size_t>(done);
    }
}

void Append(const std::string &path, const std::string &bytes)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    ASSERT_GE(fd, 0) << path;
    WriteWhole(fd, bytes.data(), bytes.size());
    ::close(fd);
}

struct ChangeCase {
    const char *name;
    std::function<void(const std::string &path)> change;
    std::optional<Store> loaded; // none: the read must fail
    Boxes_ boxes = {};
};

// The file holds "S.\n.X\n" when chosen and is changed before the read. Maps
// without a goal, so that the store shows the file's bytes unmarked.
const ChangeCase ChangeCases[] = {
    {"deleted", [](const std::string &path) { ::unlink(path.c_str()); }, std::nullopt},
    {"replaced by a folder",
     [](const std::string &path) {
         ::unlink(path.c_str());
         ::mkdir(path.c_str(), 0700);
     },
     std::nullopt},
    {"replaced by a FIFO",
     [](const std::string &path) {
         ::unlink(path.c_str());
         ::mkfifo(path.c_str(), 0600);
     },
     std::nullopt},
    {"replaced by a link to /dev/zero",
     [](const std::string &path) {
         ::unlink(path.c_str());
         ::symlink("/dev/zero", path.c_str());
     },
     std::nullopt},
    {"grown by a row", [](const std::string &path) { Append(path, "..\n"); },
     Store{2, 3, {"S.", ".X", ".."}}},
    {"cut inside a line", [](const std::string &path) { ::truncate(path.c_str(), 4); },
     Store{1, 2, {"S", "."}}},
    {"emptied", [](const std::string &path) { ::truncate(path.c_str(), 0); }, Store{0, 0, {}},
     Boxes_{{"Chyba", NoStart}}},
    {"replaced by another file",
     [](const std::string &path) {
         const std::string other = path + ".new";
         std::FILE *out = std::fopen(other.c_str(), "wb");
         std::fputs("..S\n", out);
         std::fclose(out);
         ::rename(other.c_str(), path.c_str());
     },
     Store{3, 1, {"..S"}}},
};

TEST_F(FaultLoad, FileChangedBetweenTheDialogAndTheReadIsReadAsItIsThen)
{
    for (const ChangeCase &change : ChangeCases) {
        SCOPED_TRACE(change.name);
        const Store before = LoadGoodMap();
        const std::string path = dir.Write("changing.txt", "S.\n.X\n");
        {
            WhenDialogCloses hook([&] { change.change(path); });
            Clear();
            Load(path);
        }
        if (change.loaded) {
            EXPECT_EQ(Boxes(), change.boxes);
            EXPECT_EQ(Panel(0), "Hotovo !");
            EXPECT_EQ(CurrentStore(), *change.loaded);
        } else {
            ExpectReadErrorKept(before);
        }
        std::filesystem::remove_all(path);
    }
    LoadGoodMap();
}

// Another process that, until it is stopped, grows a file by `line` once a
// millisecond (opening and closing it each time) and after `rounds` lines
// cuts it back to `keep` bytes. Every change is whole lines.
class AppendingProcess {
public:
    AppendingProcess(const std::string &path, const std::string &line, int rounds, off_t keep)
    {
        pid_ = ::fork();
        if (pid_ != 0)
            return;
        // Only async-signal-safe calls in the child of a threaded parent.
        const timespec pause{0, 1'000'000};
        for (;;) {
            for (int i = 0; i < rounds; ++i) {
                const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND);
                if (fd < 0 ||
                    ::write(fd, line.data(), line.size()) != static_cast<ssize_t>(line.size()))
                    ::_exit(1);
                ::close(fd);
                ::nanosleep(&pause, nullptr);
            }
            const int fd = ::open(path.c_str(), O_WRONLY);
            if (fd < 0 || ::ftruncate(fd, keep) != 0)
                ::_exit(1);
            ::close(fd);
            ::nanosleep(&pause, nullptr);
        }
    }
    ~AppendingProcess() { Stop(); }

    // True when the process was still at work, as it should be.
    bool Stop()
    {
        if (pid_ <= 0)
            return false;
        ::kill(pid_, SIGKILL);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
        return WIFSIGNALED(status);
    }

private:
    pid_t pid_ = -1;
};

TEST_F(FaultLoad, FileGrowingAndShrinkingDuringLoadsGivesWholeLoadsOrReadErrors)
{
    // 100 to 250 rows of 100,000 cells; the start is walled in, so the search
    // ends at once and each load is mostly the read.
    constexpr std::size_t Width = 100'000;
    constexpr int FirstRows = 100;
    constexpr int Rounds = 150;
    const std::string wall(Width, 'X');
    const std::string first = "SX" + wall.substr(2);
    std::string bytes = first + '\n';
    for (int y = 1; y < FirstRows; ++y)
        bytes += wall + '\n';
    const std::string path = dir.Write("growing.txt", bytes);
    const auto keep = static_cast<off_t>(bytes.size());

    LoadGoodMap();
    AppendingProcess appender(path, wall + '\n', Rounds, keep);
    int whole = 0;
    int failed = 0;
    for (int load = 0; load < 20; ++load) {
        SCOPED_TRACE(load);
        const std::vector<std::string> before(MapRows.begin(), MapRows.begin() + MapHeight);
        const std::int32_t widthBefore = MapWidth;
        Clear();
        Load(path);
        if (Boxes().empty()) {
            ++whole;
            ASSERT_EQ(MapWidth, static_cast<std::int32_t>(Width)) << "a row read in part";
            ASSERT_GE(MapHeight, FirstRows);
            ASSERT_LE(MapHeight, FirstRows + Rounds);
            EXPECT_EQ(MapRows[0], first);
            for (std::int32_t y = 1; y < MapHeight; ++y)
                ASSERT_EQ(MapRows[static_cast<std::size_t>(y)], wall) << "row " << y;
            EXPECT_EQ(Panel(0), "Hotovo !");
        } else {
            ++failed;
            ASSERT_EQ(Boxes(), (Boxes_{{"Chyba", ReadError}}));
            ASSERT_EQ(MapWidth, widthBefore);
            ASSERT_EQ(MapHeight, static_cast<std::int32_t>(before.size()));
            for (std::size_t y = 0; y < before.size(); ++y)
                ASSERT_EQ(MapRows[y], before[y]) << "row " << y;
        }
    }
    EXPECT_TRUE(appender.Stop()) << "the appending process gave up";
    EXPECT_GT(whole, 0) << "no load got past the appending process";
    std::printf("whole loads %d, read errors %d\n", whole, failed);

    ::truncate(path.c_str(), keep);
    Clear();
    Load(path);
    EXPECT_EQ(Boxes(), Boxes_{});
    EXPECT_EQ(MapHeight, FirstRows);
}

TEST_F(FaultLoad, FileOpenForWritingLoadsOnceTheWriterHasClosedIt)
{
    const Store before = LoadGoodMap();
    const std::string path = dir.Write("written.txt", "S.C\n");
    {
        WriterProcess writer(path);
        Clear();
        Load(path);
        ExpectReadErrorKept(before);
    }
    Clear();
    Load(path);
    EXPECT_EQ(Boxes(), Boxes_{});
    EXPECT_EQ(CurrentStore(), (Store{3, 1, {"OOO"}}));
}

// The lines of a map file by its documented rules: LF ends a line, CR is
// dropped, Ctrl-Z ends the text; bytes after the last LF make a line.
std::vector<std::string> LinesOf(const std::string &bytes)
{
    const std::string text = bytes.substr(0, bytes.find('\x1A'));
    std::vector<std::string> lines;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t end = std::min(text.find('\n', at), text.size());
        std::string line;
        for (std::size_t i = at; i < end; ++i) {
            if (text[i] != '\r')
                line += text[i];
        }
        lines.push_back(std::move(line));
        at = end + 1;
    }
    return lines;
}

// The store a file's lines give, before any marking.
Store StoreOf(const std::vector<std::string> &lines)
{
    Store store;
    store.height = static_cast<std::int32_t>(lines.size());
    store.width = lines.empty() ? 0 : static_cast<std::int32_t>(lines.back().size());
    for (const std::string &line : lines) {
        std::string row = line.substr(0, static_cast<std::size_t>(store.width));
        row.resize(static_cast<std::size_t>(store.width), MissingCell);
        store.rows.push_back(row);
    }
    return store;
}

std::size_t WalkableCells(const Store &store)
{
    std::size_t cells = 0;
    for (const std::string &row : store.rows)
        cells += row.size() - static_cast<std::size_t>(std::count(row.begin(), row.end(), 'X'));
    return cells;
}

// A random file, mostly 'X' with LF, CR and NUL more often than chance gives
// them, and an 'S' and a 'C' somewhere. Mostly walls, because an open area
// of a dozen cells already has thousands of routes.
std::string RandomMapBytes(std::mt19937 &random)
{
    std::string bytes(1 + random() % 120, 'X');
    for (char &byte : bytes) {
        const unsigned kind = random() % 100;
        if (kind >= 72)
            byte = kind < 80 ? '\n' : kind < 85 ? '\r' : kind < 90 ? '\0' : char(random() % 256);
    }
    bytes[random() % bytes.size()] = 'S';
    bytes[random() % bytes.size()] = 'C';
    return bytes;
}

TEST_F(FaultLoad, RandomBytesLoadAsTheirLinesAndTheSearchEnds)
{
    constexpr std::size_t MostWalkable = 12; // 4 x 3 open cells: 2922 routes
    std::mt19937 random(20240611);
    int files = 0;
    int searched = 0;
    while (files < 200) {
        const std::string bytes = RandomMapBytes(random);
        const Store expected = StoreOf(LinesOf(bytes));
        if (WalkableCells(expected) > MostWalkable)
            continue;
        ++files;
        SCOPED_TRACE(testing::PrintToString(bytes));
        Clear();
        LoadBytes(bytes);

        bool hasStart = false;
        for (const std::string &row : expected.rows)
            hasStart = hasStart || row.find('S') != std::string::npos;
        const Boxes_ boxes = hasStart ? Boxes_{} : Boxes_{{"Chyba", NoStart}};
        EXPECT_EQ(Boxes(), boxes);
        EXPECT_EQ(Panel(0), "Hotovo !");
        searched += hasStart;

        // The store is the file's cells, with the shortest route marked 'O'.
        Store marked = expected;
        if (const std::optional<THistorie> &shortest = FoundPaths.Shortest()) {
            for (const TPoint &p : *shortest) {
                ASSERT_TRUE(p.X >= 0 && p.X < expected.width && p.Y >= 0 && p.Y < expected.height);
                char &cell =
                    marked.rows[static_cast<std::size_t>(p.Y)][static_cast<std::size_t>(p.X)];
                EXPECT_NE(cell, 'X');
                cell = 'O';
            }
        }
        ASSERT_EQ(CurrentStore(), marked);
        ASSERT_EQ(MapWidth, static_cast<std::int32_t>(
                                MapHeight == 0 ? 0 : MapRows[std::size_t(MapHeight - 1)].size()));
    }
    EXPECT_GT(searched, 60) << "too few files with a start to search";
    LoadGoodMap();
}

TEST_F(FaultLoad, ThreeHundredMegabyteLineLoadsOrFailsCleanly)
{
    constexpr std::size_t Width = 300'000'000;
    constexpr std::size_t RouteAt = Width - 1000; // the start is found after a long scan
    const Store before = LoadGoodMap();
    const std::string path = dir.PathOf("wide.txt");
    {
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0);
        const std::string walls(std::size_t{4} << 20, 'X');
        for (std::size_t done = 0; done < Width; done += walls.size())
            WriteWhole(fd, walls.data(), std::min(walls.size(), Width - done));
        ASSERT_EQ(::pwrite(fd, "S...C", 5, static_cast<off_t>(RouteAt)), 5);
        WriteWhole(fd, "\n", 1);
        ::close(fd);
    }
    Clear();
    Load(path);
    ::unlink(path.c_str());

    if (!Boxes().empty()) {
        ExpectReadErrorKept(before);
    } else {
        EXPECT_EQ(Panel(0), "Hotovo !");
        EXPECT_EQ(MapWidth, static_cast<std::int32_t>(Width));
        EXPECT_EQ(MapHeight, 1);
        EXPECT_EQ(MapRows[0].size(), Width);
        EXPECT_EQ(FoundPaths.Count(), 1);
        EXPECT_EQ(MapRows[0].substr(RouteAt - 1, 7), "XOOOOOX");
        EXPECT_EQ(MapRows[0].find_first_not_of('X'), RouteAt);
    }
    LoadGoodMap();
}

TEST_F(FaultLoad, HundredThousandEmptyLinesFailAndKeepThePreviousMap)
{
    const Store before = LoadGoodMap();
    Clear();
    LoadBytes(std::string(100'000, '\n'));
    ExpectReadErrorKept(before);
    LoadGoodMap();
}

TEST_F(FaultLoad, NamesThatAreNoReadableFileFailAndKeepThePreviousMap)
{
    const std::string fifo = dir.PathOf("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    struct NameCase {
        const char *name;
        std::string path;
        const char *linkTo = nullptr;
    };
    const NameCase names[] = {
        {"zero device", "/dev/zero"},
        {"dangling link", dir.PathOf("dangling.txt"), "nowhere.txt"},
        {"link to itself", dir.PathOf("loop.txt"), "loop.txt"},
        {"link to a FIFO", dir.PathOf("fifo-link.txt"), "fifo"},
        {"link to the zero device", dir.PathOf("zero-link.txt"), "/dev/zero"},
    };
    for (const NameCase &name : names) {
        SCOPED_TRACE(name.name);
        if (name.linkTo != nullptr) {
            ASSERT_EQ(::symlink(name.linkTo, name.path.c_str()), 0);
        }
        const Store before = LoadGoodMap();
        Clear();
        Load(name.path);
        ExpectReadErrorKept(before);
        EXPECT_EQ(PanelsBehindBoxes(), std::vector<QString>{"Načítám mapu..."});
        EXPECT_EQ(form->odMapa->FileName.toStdString(), name.path);
    }
    LoadGoodMap();
}

const char *const OddNames[] = {
    "mapa s mezerou ěščř.txt",
    "-mapa.txt",
};

TEST_F(FaultLoad, OddFileNamesLoadNormally)
{
    for (const char *name : OddNames) {
        SCOPED_TRACE(name);
        const std::string path = dir.Write(name, "S.\n.C\n");
        Clear();
        Load(path);
        EXPECT_EQ(Boxes(), Boxes_{});
        EXPECT_EQ(Panel(0), "Hotovo !");
        EXPECT_EQ(FoundPaths.Count(), 5);
        EXPECT_EQ(form->odMapa->FileName, QString::fromStdString(path));
    }
}

TEST(FaultLoadmap, OddFileNamesGivenOnTheCommandLineLoadNormally)
{
    // The tool is built into the same folder as the tests.
    const QString tool = QCoreApplication::applicationDirPath() + "/cestomer-loadmap";
    ASSERT_TRUE(QFileInfo(tool).isExecutable())
        << "build cestomer-loadmap first: " << tool.toStdString();
    TempDir dir;
    for (const char *name : OddNames) {
        SCOPED_TRACE(name);
        dir.Write(name, "S.\n.C\n");
        QProcess process;
        process.setWorkingDirectory(QString::fromStdString(dir.Path()));
        // Relative, as typed in a shell, so that the leading dash comes first.
        process.start(tool, {QString::fromUtf8(name)});
        ASSERT_TRUE(process.waitForFinished(60000));
        ASSERT_EQ(process.exitCode(), 0) << process.readAllStandardError().constData();
        const QByteArray out = process.readAllStandardOutput();
        const QJsonObject json = QJsonDocument::fromJson(out.left(out.indexOf('\n'))).object();
        EXPECT_EQ(json["file"].toString(), QString::fromUtf8(name));
        EXPECT_EQ(json["boxes"].toArray(), QJsonArray{});
        EXPECT_EQ(json["status"].toArray()[0].toString(), "Hotovo !");
        EXPECT_EQ(json["map_width"].toInt(), 2);
        EXPECT_EQ(json["map_height"].toInt(), 2);
        EXPECT_EQ(json["routes"].toInt(), 5);
    }
}

// The memory the process uses: resident pages, or under AddressSanitizer,
// whose quarantine keeps freed memory resident for long, the live heap.
std::size_t MemoryInUse()
{
#if defined(__SANITIZE_ADDRESS__)
    return __sanitizer_get_current_allocated_bytes();
#else
    return ResidentBytes();
#endif
}

TEST_F(FaultLoad, HundredLoadsOfChangingSizesLeaveNothingOfEarlierLoads)
{
    struct MapLoad {
        std::string path;
        RouteCount routes;
        std::size_t peakBytes = 0; // of the search, the same at every load
    };
    const std::string serpentine = MapFileText(SerpentineRows(300, 9));
    // Odd loads take an open map whose search needs much memory, even loads a small one.
    MapLoad heavy[] = {
        {dir.Write("corner.txt", "S.....\n......\n......\n......\n......\n.....C\n"),
         RouteCount("22132498074021")},
        {dir.Write("top.txt", "S....C\n......\n......\n......\n......\n......\n"),
         RouteCount("21448363006389")},
    };
    MapLoad small[] = {
        {dir.Write("one.txt", "SC\n"), 1},
        {dir.Write("three.txt", "S..\n...\n..C\n"), 235},
        {dir.Write("serpentine.txt", serpentine), 1},
        {dir.Write("bubbles.txt", BubbleCorridor(10, 2000)), 1024},
    };
    constexpr std::size_t SmallBytes = 64 * 1024;

    std::size_t inUseAtTen = 0;
    for (int load = 1; load <= 100; ++load) {
        SCOPED_TRACE(load);
        const auto turn = static_cast<std::size_t>(load / 2);
        MapLoad &map =
            load % 2 == 1 ? heavy[turn % std::size(heavy)] : small[turn % std::size(small)];
        Clear();
        Load(map.path);
        // What the main loop does between two clicks.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
        ASSERT_EQ(Boxes(), Boxes_{});
        ASSERT_EQ(FoundPaths.Count(), map.routes);
        if (map.peakBytes == 0)
            map.peakBytes = form->SearchPeakBytes();
        ASSERT_EQ(form->SearchPeakBytes(), map.peakBytes);
        if (load == 10)
            inUseAtTen = MemoryInUse();
    }
    const std::size_t inUse = MemoryInUse();
    for (const MapLoad &map : heavy)
        EXPECT_GT(map.peakBytes, SmallBytes) << map.path;
    for (const MapLoad &map : small)
        EXPECT_LT(map.peakBytes, SmallBytes) << map.path << ": the work of an earlier load kept";
    std::printf(
        "search peaks: %zu and %zu bytes; memory in use after 10 loads %zu, after 100 %zu\n",
        heavy[0].peakBytes, heavy[1].peakBytes, inUseAtTen, inUse);
    EXPECT_LE(inUse, inUseAtTen + (std::size_t{4} << 20));
}

} // namespace
