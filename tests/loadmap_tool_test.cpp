// The headless driver: one JSON line per load, in a stable shape; and the
// command lines of the tools and bench programs.

#include "map_shapes.h"
#include "support/temp_dir.h"
#include "support/writer_process.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <gtest/gtest.h>
#include <string>
#include <string_view>
#include <vector>

namespace {

// What one run of a program left behind. `out` and `err` hold both streams whole, `line` is stdout
// up to its first newline, `json` is that line parsed, and `rest` is what follows, such as the
// printed map or the lines of later loads. The exit code starts at -1, which no test expects.
struct ToolRun {
    QJsonObject json;
    QByteArray line;
    QByteArray rest;
    QByteArray out;
    QByteArray err;
    int exitCode = -1;
};

// Runs a program to its end, waiting at most 60 s, and splits its stdout at the first newline. It
// checks nothing itself, so a test looks at `exitCode` before it relies on `json`.
ToolRun runTool(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    process.waitForFinished(60000);
    ToolRun run;
    // QProcess::exitCode() means nothing after a crash, so a crash is turned into -1 and can't
    // pass for one of the expected codes, 0 or 2.
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    const qsizetype end = run.out.indexOf('\n');
    run.line = run.out.left(end);
    // Without a newline `end` is -1, and mid(0) would return the whole output as the rest, hence
    // the separate case.
    run.rest = end < 0 ? QByteArray() : run.out.mid(end + 1);
    // A line that is no JSON object gives an empty object instead of an error. Its missing keys
    // then read as 0 or an empty string, so a check against such a value proves little without the
    // exit code or another key beside it.
    run.json = QJsonDocument::fromJson(run.line).object();
    return run;
}

// Takes the tool's path from the build, unlike benchProgram(), which looks beside the test binary.
ToolRun runLoadmap(const QStringList &arguments)
{
    return runTool(QStringLiteral(CESTOMER_LOADMAP_PATH), arguments);
}

// The plain case: one good file, each of its keys checked, then the marked map that --print-map
// adds after the JSON line.
TEST(LoadmapTool, GoodFilePrintsItsLoadAndMap)
{
    TempDir dir;
    const QString file = QString::fromStdString(dir.Write("map.txt", "S.\n.C\n"));
    const ToolRun run = runLoadmap({file, "--print-map"});

    ASSERT_EQ(run.exitCode, 0);
    // Checked on the raw bytes, because a parsed object no longer tells which key came first or
    // how the line was spaced.
    EXPECT_TRUE(run.line.startsWith("{\"file\": ")) << run.line.constData();
    EXPECT_EQ(run.json["file"].toString(), file);
    // Steps may be diagonal, so the 2 x 2 map has five routes from S to C: one direct, two through
    // one of the free cells, and two through both, in either order.
    EXPECT_EQ(run.json["status"].toArray(), (QJsonArray{"Hotovo !", "Nalezeno cest: 5"}));
    EXPECT_TRUE(run.json["boxes"].toArray().isEmpty());
    EXPECT_EQ(run.json["map_width"].toInt(), 2);
    EXPECT_EQ(run.json["map_height"].toInt(), 2);
    EXPECT_EQ(run.json["routes"].toInt(), 5);
    // The shortest route is the diagonal step, and its points include both ends: S and C make 2.
    EXPECT_EQ(run.json["shortest_points"].toInt(), 2);
    EXPECT_GT(run.json["seconds"].toDouble(), 0.0);
    EXPECT_GT(run.json["load_seconds"].toDouble(), 0.0);
    // The times are nested spans: the search lies inside the load, and the load inside the whole.
    // The longest wait and the route's time may equal the load's, so those two are compared with
    // LE.
    EXPECT_LT(run.json["load_seconds"].toDouble(), run.json["seconds"].toDouble());
    EXPECT_GT(run.json["search_seconds"].toDouble(), 0.0);
    EXPECT_LT(run.json["search_seconds"].toDouble(), run.json["load_seconds"].toDouble());
    EXPECT_GT(run.json["longest_wait_seconds"].toDouble(), 0.0);
    EXPECT_LE(run.json["longest_wait_seconds"].toDouble(), run.json["load_seconds"].toDouble());
    EXPECT_GT(run.json["peak_rss_bytes"].toDouble(), 0.0);
    EXPECT_GT(run.json["route_seconds"].toDouble(), 0.0);
    EXPECT_LE(run.json["route_seconds"].toDouble(), run.json["load_seconds"].toDouble());
    EXPECT_FALSE(run.json.contains("progress")) << "only when asked for";
    // The two points of the shortest route, the start and the goal, are both marked O, and the
    // free cells stay as they were.
    EXPECT_EQ(run.rest, "O.\n.O\n");
}

// A count stopped 1.5 s into the load: the route was drawn while it ran, and
// the bar, sampled every 0.2 s once it showed, tells the guessed work done
// beside the time taken.
TEST(LoadmapTool, ALongLoadTellsWhenItsRouteShowedAndWhatTheBarShowed)
{
    TempDir dir;
    // An open map this large has too many routes to count before the stop, which the false
    // `routes_complete` below confirms.
    const QString open =
        QString::fromStdString(dir.Write("open.txt", MapFileText(OpenRows(12, 12))));
    // All three neighbours of S, the diagonal one included, are walls, so this load ends at once
    // without a route.
    const QString none = QString::fromStdString(dir.Write("none.txt", "SXX\nXXC\n"));
    // Stopped late enough that a busy machine, slow to open the dialog,
    // still shows the bar a while.
    const ToolRun run = runLoadmap({"--stop-after", "3", "--progress-every", "0.2", open, none});

    ASSERT_EQ(run.exitCode, 0) << run.err.constData();
    EXPECT_FALSE(run.json["routes_complete"].toBool());
    // Strictly less, unlike in the test of the small map, where the route may show just as the
    // load ends.
    EXPECT_LT(run.json["route_seconds"].toDouble(), run.json["load_seconds"].toDouble())
        << "drawn while the count ran, not at the load's end";
    const QJsonArray progress = run.json["progress"].toArray();
    ASSERT_GE(progress.size(), 2) << run.line.constData();
    for (const QJsonValue &sample : progress) {
        // A sample is a triple: the seconds into the load, the bar's position, and the text shown
        // with it. The position stays below 1000 because the count never finished.
        const QJsonArray seen = sample.toArray();
        ASSERT_EQ(seen.size(), 3);
        EXPECT_GE(seen[0].toDouble(), 0.5) << "the bar shows after half a second";
        EXPECT_GE(seen[1].toInt(), 0) << "a share of the guessed work";
        EXPECT_LT(seen[1].toInt(), 1000);
        EXPECT_TRUE(seen[2].toString().contains(" s, ")) << seen[2].toString().toStdString();
    }
    // Without --print-map no map rows stand between the loads, so the second load's JSON is the
    // first line of `rest`.
    const QJsonObject next =
        QJsonDocument::fromJson(run.rest.left(run.rest.indexOf('\n'))).object();
    EXPECT_TRUE(next["route_seconds"].isNull()) << "no route, none drawn";
    EXPECT_EQ(next["progress"].toArray(), QJsonArray()) << "a short load shows no bar";
}

// A name that is not UTF-8 reaches the window as the same bytes: the map
// loads. QProcess would pass the name as UTF-8, so a shell makes it.
TEST(LoadmapTool, ANameThatIsNotUtf8Loads)
{
    TempDir dir;
    // The byte E8 opens a multi-byte sequence in UTF-8, and the dot after it can't continue one,
    // so the name is invalid as UTF-8. The dot also ends the hex escape in this literal, which
    // would otherwise take in further hex digits.
    dir.Write("mapa\xe8.txt", "S.\n.C\n");
    QProcess process;
    // The words after the script become $0, the tool, and $1, the folder. The shell's printf makes
    // the byte from octal 350, which is 3*64 + 5*8 = 232, or E8. With exec the tool replaces the
    // shell, so the exit code and output read below are its own.
    process.start("/bin/sh",
                  {"-c", "exec \"$0\" --print-map \"$1\"/\"$(printf 'mapa\\350.txt')\"",
                   QStringLiteral(CESTOMER_LOADMAP_PATH), QString::fromStdString(dir.Path())});
    ASSERT_TRUE(process.waitForFinished(60000));
    ASSERT_EQ(process.exitCode(), 0) << process.readAllStandardError().constData();
    const QByteArray out = process.readAllStandardOutput();
    const QJsonObject load = QJsonDocument::fromJson(out.left(out.indexOf('\n'))).object();
    EXPECT_TRUE(load["boxes"].toArray().isEmpty()) << out.constData();
    EXPECT_EQ(load["routes"].toInt(), 5);
    EXPECT_TRUE(out.endsWith("\nO.\n.O\n"));
}

// A file that can't be read is a result to report, not a failure of the tool: it still exits with
// 0 and prints its line, with the error in `boxes`.
TEST(LoadmapTool, MissingFileReportsTheReadErrorBox)
{
    TempDir dir;
    const ToolRun run = runLoadmap({QString::fromStdString(dir.PathOf("none.txt"))});

    ASSERT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.json["status"].toArray()[0].toString(), "Připraven");
    const QJsonArray boxes = run.json["boxes"].toArray();
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes[0].toObject()["caption"].toString(), "Chyba");
    EXPECT_EQ(boxes[0].toObject()["text"].toString(), "Chyba při čtení souboru !");
    // The process is new and no earlier load filled the store, so the previous map that a failed
    // read keeps is the empty one.
    EXPECT_EQ(run.json["map_width"].toInt(), 0);
    EXPECT_EQ(run.json["routes"].toInt(), 0);
    // Without a route the number of points is null, not 0.
    EXPECT_TRUE(run.json["shortest_points"].isNull());
}

// A JSON number read back as a double is exact only up to 2^53, so the count is compared as text
// between the status panel and the raw line.
TEST(LoadmapTool, ARouteCountPast53BitsIsPrintedExactly)
{
    TempDir dir;
    const ToolRun run = runLoadmap(
        {QString::fromStdString(dir.Write("chain.txt", MapFileText(ChainOfBlocksRows(16))))});

    ASSERT_EQ(run.exitCode, 0);
    const QString panel = run.json["status"].toArray()[1].toString();
    ASSERT_TRUE(panel.startsWith("Nalezeno cest: ")) << panel.toStdString();
    // The prefix "Nalezeno cest: " is 15 characters long, so the digits start at index 15.
    const QByteArray count = panel.mid(15).toLatin1();
    // 2^53 is 9007199254740992, which has 16 digits, so any count of 17 or more lies beyond it.
    ASSERT_GT(count.size(), 16) << "a count beyond what a double holds exactly";
    // The key in front and the comma behind pin both ends of the number, so a count with extra
    // digits would not match.
    EXPECT_TRUE(run.line.contains("\"routes\": " + count + ",")) << run.line.constData();
}

// Only the estimate: never the count, though on a small map it is the
// count to a double's precision, repeatable with a seed; after an exact
// count there is no estimate.
TEST(LoadmapTool, AnEstimateAloneIsPrintedBesideALowerBoundAndRepeatsWithItsSeed)
{
    TempDir dir;
    const QString chain =
        QString::fromStdString(dir.Write("chain.txt", MapFileText(ChainOfBlocksRows(6))));
    const QString walled = QString::fromStdString(
        dir.Write("walled.txt", MapFileText(RandomWalledRows(14, 14, 30, 2))));
    // The reference run: an exact count of the same chain, for the estimate to be held against.
    const ToolRun exact = runLoadmap({chain});
    const ToolRun small =
        runLoadmap({"--estimate-only", "--seed", "3", "--estimate-seconds", "1", chain});
    ASSERT_EQ(small.exitCode, 0) << small.err.constData();
    EXPECT_TRUE(exact.line.contains("\"estimate\": null")) << exact.line.constData();
    EXPECT_FALSE(small.json["routes_complete"].toBool());
    const QJsonObject estimate = small.json["estimate"].toObject();
    EXPECT_EQ(estimate["method"].toString(), "sampled frontier sweep");
    EXPECT_EQ(estimate["confidence"].toDouble(), 0.95);
    // The chain's layers are small: the estimate holds every state.
    const QByteArray count = exact.json["status"].toArray()[1].toString().mid(15).toLatin1();
    const QByteArray value = estimate["value"].toString().toLatin1();
    // Only the first 12 digits are compared, as a double carries about 15 to 17 and the last ones
    // may differ by rounding.
    EXPECT_EQ(value.left(12), count.left(12)) << value.constData() << " " << count.constData();
    EXPECT_TRUE(small.json["status"].toArray()[1].toString().startsWith(
        "Nalezeno cest: alespoň 1, odhadem ≈ "));

    // Both runs take the same list, so seed, time and map are equal and any difference in the
    // results would come from the run itself.
    const QStringList sampled{"--estimate-only", "--seed", "7", "--estimate-seconds", "2", walled};
    const ToolRun once = runLoadmap(sampled);
    const ToolRun again = runLoadmap(sampled);
    const QJsonObject first = once.json["estimate"].toObject();
    // At least two repetitions, so that the equal values below cover repeated sampling and not
    // just a single pass.
    ASSERT_GE(first["repetitions"].toInt(), 2) << once.line.constData();
    // With a seed the plan follows the work, not the machine's speed.
    const QJsonObject second = again.json["estimate"].toObject();
    EXPECT_EQ(first["repetitions"], second["repetitions"]);
    EXPECT_EQ(first["value"], second["value"]);
    EXPECT_EQ(first["high"], second["high"]);
    // The bounds are decimal strings, so their lengths are compared: a low end with more digits
    // than the value would lie above it.
    EXPECT_LE(first["low"].toString().size(), first["value"].toString().size());
}

// Exit code 2 stands for bad usage, as in the table of command lines further down.
TEST(LoadmapTool, WithoutAFileItExplainsItsUse)
{
    EXPECT_EQ(runLoadmap({}).exitCode, 2);
}

// The failed read comes first, so the loads after it show that its box and its empty store don't
// carry over into their lines.
TEST(LoadmapTool, SeveralFilesLoadInTurnInOneWindow)
{
    TempDir dir;
    const QStringList files{QString::fromStdString(dir.PathOf("none.txt")),
                            QString::fromStdString(dir.Write("one.txt", "SC\n")),
                            QString::fromStdString(dir.Write("five.txt", "S.\n.C\n"))};
    const ToolRun run = runLoadmap(QStringList{"--print-map"} + files);

    ASSERT_EQ(run.exitCode, 0) << run.err.constData();
    // Each load's line, then the map store after it; the failed read leaves it empty.
    const QList<QByteArray> out = run.out.split('\n');
    // Seven pieces: the failed load's line with no map after it, the second line and its one row,
    // the third line and its two rows, and the empty piece behind the final newline. The indexes
    // below follow from this.
    ASSERT_EQ(out.size(), 7) << run.out.constData();
    const QJsonObject failed = QJsonDocument::fromJson(out[0]).object();
    const QJsonObject one = QJsonDocument::fromJson(out[1]).object();
    const QJsonObject five = QJsonDocument::fromJson(out[3]).object();
    EXPECT_EQ(failed["file"].toString(), files[0]);
    EXPECT_EQ(failed["boxes"].toArray().size(), 1);
    EXPECT_EQ(one["file"].toString(), files[1]);
    EXPECT_TRUE(one["boxes"].toArray().isEmpty()) << "boxes are each load's own";
    EXPECT_EQ(one["routes"].toInt(), 1);
    EXPECT_EQ(out[2], "OO");
    EXPECT_EQ(five["file"].toString(), files[2]);
    EXPECT_EQ(five["status"].toArray(), (QJsonArray{"Hotovo !", "Nalezeno cest: 5"}));
    EXPECT_TRUE(five["boxes"].toArray().isEmpty());
    EXPECT_EQ(five["map_width"].toInt(), 2);
    EXPECT_EQ(five["map_height"].toInt(), 2);
    EXPECT_EQ(five["routes"].toInt(), 5);
    EXPECT_EQ(five["shortest_points"].toInt(), 2);
    // The last piece is empty, so joining it puts back the final newline and the comparison covers
    // the end of the output too.
    EXPECT_EQ(out[4] + '\n' + out[5] + '\n' + out[6], "O.\n.O\n");
}

// Files whose content never comes, or comes without a size: each read is
// refused with the box, and the dialog of the next load, which opens in the
// folder of each, lists it without reading a file there (/proc/kmsg is one
// for root; another program's lease blocks the opening of "leased").
TEST(LoadmapTool, FilesThatWouldBlockAreRefusedAndTheNextLoadsGoOn)
{
    TempDir dir;
    const QString map = QString::fromStdString(dir.Write("map.txt", "S.\n.C\n"));
    // The content is a good map with one route, so a refusal can only come from the lease and not
    // from what the file holds.
    const std::string leased = dir.Write("leased", "SC\n");
    // Must live until the tool has finished, since the lease is what makes the open block; as a
    // local of the test it outlasts the run.
    const LeaseHolderProcess lease(leased);
    // The good map stands before, between and after the two refused files, so each refusal is
    // followed by a load that has to work.
    const QStringList files{map, "/proc/cpuinfo", map, QString::fromStdString(leased), map};
    const ToolRun run = runLoadmap(files);

    ASSERT_EQ(run.exitCode, 0) << run.err.constData();
    // Trimming drops the final newline, so split() leaves no empty last piece and there is exactly
    // one line for each file.
    const QList<QByteArray> out = run.out.trimmed().split('\n');
    ASSERT_EQ(out.size(), files.size()) << run.out.constData();
    for (qsizetype i = 0; i < files.size(); ++i) {
        SCOPED_TRACE(files[i].toStdString());
        const QJsonObject load = QJsonDocument::fromJson(out[i]).object();
        EXPECT_EQ(load["file"].toString(), files[i]);
        // A dialog that waited for the lease would wait the kernel's 45 s.
        EXPECT_LT(load["seconds"].toDouble(), 20.0);
        const QJsonArray boxes = load["boxes"].toArray();
        if (files[i] == map) {
            EXPECT_TRUE(boxes.isEmpty());
            EXPECT_EQ(load["routes"].toInt(), 5);
        } else {
            ASSERT_EQ(boxes.size(), 1);
            EXPECT_EQ(boxes[0].toObject()["text"].toString(), "Chyba při čtení souboru !");
        }
    }
}

// Each box's informative text, the file and why it could not be read, is the
// box's "detail"; a box without one has it empty.
TEST(LoadmapTool, EachBoxCarriesItsDetail)
{
    TempDir dir;
    std::string lines;
    // 257 rows, one more than the 256 a map can hold, so this is the shortest file that breaks the
    // limit.
    for (int i = 0; i < 257; ++i)
        lines += "S.\n";
    const QString good = QString::fromStdString(dir.Write("good.txt", "S.\n.C\n"));
    const QString missing = QString::fromStdString(dir.PathOf("none.txt"));
    const QString tooLong = QString::fromStdString(dir.Write("long.txt", lines));
    // This file reads without error and only lacks an S, so its box names no file and gives no
    // reason.
    const QString noStart = QString::fromStdString(dir.Write("nostart.txt", "..\n"));
    const ToolRun run = runLoadmap({good, missing, tooLong, noStart});
    ASSERT_EQ(run.exitCode, 0) << run.err.constData();
    const QList<QByteArray> out = run.out.trimmed().split('\n');
    ASSERT_EQ(out.size(), 4) << run.out.constData();
    // In the order of the arguments to runLoadmap() above, since the loop pairs output line i with
    // entry i. The ASSERT on four lines also keeps the index within this array.
    const struct {
        QString text;
        QString detail; // null: no box
    } expected[] = {
        {},
        {"Chyba při čtení souboru !", "Soubor: " + missing + "\nSoubor neexistuje."},
        {"Chyba při čtení souboru !",
         "Soubor: " + tooLong + "\nSoubor má víc řádků, než mapa pojme (nejvýš 256)."},
        {"Mapa nemá začátek !", ""},
    };
    for (qsizetype i = 0; i < out.size(); ++i) {
        SCOPED_TRACE(out[i].constData());
        const QJsonArray boxes = QJsonDocument::fromJson(out[i]).object()["boxes"].toArray();
        // A default-made QString is null, while one made from a literal is not, so null can mark
        // the load that shows no box.
        if (expected[i].text.isNull()) {
            EXPECT_TRUE(boxes.isEmpty());
            continue;
        }
        ASSERT_EQ(boxes.size(), 1);
        const QJsonObject box = boxes[0].toObject();
        EXPECT_EQ(box["caption"].toString(), "Chyba");
        EXPECT_EQ(box["text"].toString(), expected[i].text);
        // toString() also gives an empty string for a missing key or a value of another type, so
        // the key's presence and type are checked on their own.
        ASSERT_TRUE(box["detail"].isString());
        EXPECT_EQ(box["detail"].toString(), expected[i].detail);
    }
}

// A bench program, built into the same folder as the tests.
QString benchProgram(const char *name)
{
    return QCoreApplication::applicationDirPath() + u'/' + QString::fromLatin1(name);
}

// One command line and what it must give. `out` is matched as a prefix of stdout and `err` as a
// part of stderr, so an entry needs only the telling piece of a longer text.
struct CommandLineCase {
    const char *program; // nullptr: cestomer-loadmap
    QStringList arguments;
    int exitCode;
    const char *out; // what stdout starts with
    const char *err; // what stderr holds
};

// Runs each command line as a process of its own. Help and version are answered on stdout with
// code 0; an unknown option, a value out of range or a wrong number of arguments gives code 2 and
// a message on stderr.
TEST(ToolCommandLine, HelpVersionAndBadUsage)
{
    // No map.txt, a.txt or b.txt is created here: those command lines must be refused for their
    // options or argument count, before a file matters. To add a program, build it into the folder
    // of the tests and name it in the first field.
    const CommandLineCase cases[] = {
        {nullptr, {"--help"}, 0, "Usage: ", ""},
        {nullptr, {"-h"}, 0, "Usage: ", ""},
        {nullptr, {"--version"}, 0, "cestomer-loadmap " CESTOMER_VERSION "\n", ""},
        {nullptr, {"--bogus", "map.txt"}, 2, "", "Unknown option 'bogus'"},
        {nullptr, {"--print-map"}, 2, "", "Usage: "},
        {nullptr, {"--progress-every", "0", "map.txt"}, 2, "", "--progress-every"},
        {nullptr, {"--seed", "0", "map.txt"}, 2, "", "--seed"},
        {nullptr, {"--estimate-seconds", "-1", "map.txt"}, 2, "", "--estimate-seconds"},
        {"cestomer-route-estimates", {"--help"}, 0, "Usage: ", ""},
        {"cestomer-route-estimates", {}, 2, "", "Usage: "},
        {"cestomer-route-estimates", {"--seconds", "x", "map.txt"}, 2, "", "number"},
        {"cestomer-mapgen", {"--help"}, 0, "Usage: ", ""},
        {"cestomer-mapgen", {"--version"}, 0, "cestomer-mapgen " CESTOMER_VERSION "\n", ""},
        {"cestomer-mapgen", {"--bogus"}, 2, "", "Unknown option 'bogus'"},
        {"cestomer-mapgen", {}, 2, "", "Usage: "},
        {"cestomer-mapgen", {"open", "2"}, 2, "", "Usage: "},
        {"cestomer-mapgen", {"maze", "4", "1"}, 2, "", "Usage: "},
        {"cestomer-mapgen", {"open", "2", "2"}, 0, "S.\n.C\n", ""},
        {"cestomer-counting-walk", {"--help"}, 0, "Usage: ", ""},
        {"cestomer-counting-walk", {"--bogus", "map.txt"}, 2, "", "Unknown option 'bogus'"},
        {"cestomer-counting-walk", {"--search"}, 2, "", "Usage: "},
        {"cestomer-counting-walk", {"a.txt", "b.txt"}, 2, "", "Usage: "},
        {"cestomer-sweep-directions", {"--help"}, 0, "Usage: ", ""},
        {"cestomer-sweep-directions", {"--bogus", "map.txt"}, 2, "", "Unknown option 'bogus'"},
        {"cestomer-sweep-directions", {}, 2, "", "Usage: "},
        {"cestomer-sweep-directions", {"--direction", "8", "map.txt"}, 2, "", "--direction"},
        {"cestomer-igraph-peer", {"--help"}, 0, "Usage: ", ""},
        {"cestomer-igraph-peer", {"--bogus", "map.txt"}, 2, "", "Unknown option 'bogus'"},
        {"cestomer-igraph-peer", {}, 2, "", "Usage: "},
        {"cestomer-soak", {"--help"}, 0, "Usage: ", ""},
        {"cestomer-soak", {"--version"}, 0, "cestomer-soak " CESTOMER_VERSION "\n", ""},
        {"cestomer-soak", {"--bogus"}, 2, "", "Unknown option 'bogus'"},
        {"cestomer-soak", {"0"}, 2, "", "Usage: "},
    };

    for (const CommandLineCase &test : cases) {
        const QString program =
            test.program ? benchProgram(test.program) : QStringLiteral(CESTOMER_LOADMAP_PATH);
        // The trace shows the program and its arguments, which tells the failing row apart, as the
        // checks below are the same for all of them.
        SCOPED_TRACE(
            (QFileInfo(program).fileName() + u' ' + test.arguments.join(u' ')).toStdString());
        // The igraph peer is built only where libigraph-dev is installed.
        if (test.program != nullptr && std::string_view(test.program) == "cestomer-igraph-peer" &&
            !QFileInfo(program).isExecutable())
            continue;
        const ToolRun run = runTool(program, test.arguments);
        EXPECT_EQ(run.exitCode, test.exitCode) << run.err.constData();
        EXPECT_TRUE(run.out.startsWith(test.out)) << run.out.constData();
        EXPECT_TRUE(run.err.contains(test.err)) << run.err.constData();
        // The prefix check above can't show that nothing was printed, so bad usage is checked once
        // more: its message belongs on stderr alone, and stdout stays free for results.
        if (test.exitCode == 2) {
            EXPECT_TRUE(run.out.isEmpty()) << run.out.constData();
        }
    }
}

} // namespace
