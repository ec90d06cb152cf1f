// cestomer-soak [SECONDS] [MAP...]
//
// Loads maps through the real main window, offscreen, over and over for
// SECONDS (60 if not given), answering the file dialog and the boxes as a
// user would. Without maps it loads a built-in set of maps of changing
// sizes. Reports the loads done, the failures, the most memory a search of
// each map held and the resident memory; a failure is a box other than "Mapa
// nemá začátek !", a load that did not run, or a load whose boxes, route
// count or marked map differ from the first load of the same map. Exits 1
// after a failure, 2 on a bad command line.

#include "dialog_answerer.h"
#include "main.h"
#include "map_shapes.h"
#include "platform/application.h"
#include "process_memory.h"
#include "tool_command_line.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace {

const QString NoStart = QString::fromUtf8(Texts::NoStart);

struct Outcome {
    QStringList boxes;  // "caption: text" of each box
    std::string routes; // exact, in decimal
    std::size_t storeHash = 0;

    bool operator==(const Outcome &) const = default;
};

struct SoakMap {
    QString path;
    std::optional<Outcome> first;
    long loads = 0;
    std::size_t searchPeakBytes = 0; // the most a search of it held at once
};

std::string Joined(const std::vector<std::string> &rows)
{
    std::string text;
    for (const std::string &row : rows)
        text += row + '\n';
    return text;
}

// Many short routes, long routes, a wide and a tall map, tiny ones, a maze, a
// dead end, and one without a start.
std::vector<std::pair<const char *, std::string>> BuiltInMaps()
{
    std::string tall;
    for (int y = 0; y < 255; ++y)
        tall += y == 0 ? "S.\n" : y == 254 ? ".C\n" : "X.\n";
    std::string wide(20002, '.');
    wide.front() = 'S';
    wide.back() = 'C';
    wide += '\n';
    return {
        {"many-routes.txt", "S...X\n.....\n....C\n"},
        {"tiny.txt", "SC\n"},
        {"long-routes.txt", BubbleCorridor(10, 2000)},
        {"three.txt", "S..\n...\n..C\n"},
        {"wide.txt", wide},
        {"no-start.txt", "..\n.C\n"},
        {"tall.txt", tall},
        {"maze.txt", Joined(PerfectMazeRows(41, 1))},
        {"dead-end.txt", Joined(DeadEndCorridorRows(40))},
    };
}

bool WriteFile(const QString &path, const std::string &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(bytes.data(), static_cast<qint64>(bytes.size())) ==
               static_cast<qint64>(bytes.size());
}

std::size_t StoreHash()
{
    std::size_t hash = std::hash<std::int64_t>{}(std::int64_t{MapWidth} << 32 | MapHeight);
    for (std::int32_t y = 0; y < MapHeight; ++y) {
        const std::string &row = MapRows[static_cast<std::size_t>(y)];
        const std::string_view cells(row.data(),
                                     std::min(row.size(), static_cast<std::size_t>(MapWidth)));
        hash = hash * 31 + std::hash<std::string_view>{}(cells);
    }
    return hash;
}

double MiB(std::size_t bytes)
{
    return static_cast<double>(bytes) / (1024.0 * 1024.0);
}

// The offscreen platform warns at every dialog that it cannot pass on size
// hints; that says nothing about the program, and would bury the report.
QtMessageHandler previousHandler = nullptr;

void QuietOffscreenWarnings(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    if (text.contains(QStringLiteral("propagateSizeHints")))
        return;
    if (previousHandler != nullptr)
        previousHandler(type, context, text);
    else
        std::fprintf(stderr, "%s\n", qPrintable(text));
}

} // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    previousHandler = qInstallMessageHandler(QuietOffscreenWarnings);
    TApplication application(argc, argv);

    ToolCommandLine commandLine(QStringLiteral(
        "Loads maps through the main window, offscreen, over and over, and reports failures and "
        "memory. Exits 1 after a failure."));
    commandLine.AddPositional(QStringLiteral("SECONDS"),
                              QStringLiteral("How long to go on: 60 if not given."),
                              QStringLiteral("[SECONDS]"));
    commandLine.AddPositional(QStringLiteral("MAP"),
                              QStringLiteral("Map files to load: a built-in set if none."),
                              QStringLiteral("[MAP...]"));
    if (const std::optional<int> exitCode = commandLine.Parse(argc, argv))
        return *exitCode;
    double seconds = 60;
    std::vector<QString> files;
    QStringList arguments = commandLine.Arguments();
    // A first argument that is a number is the time.
    bool isNumber = false;
    const double number = arguments.isEmpty() ? 0 : arguments.front().toDouble(&isNumber);
    if (isNumber) {
        if (!(number > 0 && number < 1e9))
            return commandLine.Fail(QStringLiteral("SECONDS out of range: ") + arguments.front());
        seconds = number;
        arguments.removeFirst();
    }
    for (const QString &argument : arguments)
        files.push_back(QFileInfo(argument).absoluteFilePath());
    Application->Title = QStringLiteral("Cestomer");
    Application->Initialize();
    UseProgramTexts();
    Application->CreateForm(frmMain);
    frmMain->show();

    QTemporaryDir folder;
    if (files.empty()) {
        if (!folder.isValid())
            return std::fprintf(stderr, "cestomer-soak: no temporary folder\n"), 1;
        for (const auto &[name, bytes] : BuiltInMaps()) {
            const QString path = folder.filePath(QString::fromLatin1(name));
            if (!WriteFile(path, bytes))
                return std::fprintf(stderr, "cestomer-soak: cannot write %s\n", name), 1;
            files.push_back(path);
        }
    }
    std::vector<SoakMap> maps;
    for (const QString &path : files)
        maps.push_back(SoakMap{path, std::nullopt, 0});

    DialogAnswerer answerer;
    long loads = 0;
    long failures = 0;
    double residentAfterFirstRound = 0;
    double peakResident = 0;
    auto fail = [&](const SoakMap &map, const QString &what) {
        if (++failures <= 20)
            std::fprintf(stderr, "load %ld of %s: %s\n", loads, qPrintable(map.path),
                         qPrintable(what));
    };

    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < static_cast<qint64>(seconds * 1000)) {
        SoakMap &map = maps[static_cast<std::size_t>(loads) % maps.size()];
        ++loads;
        ++map.loads;
        answerer.Clear();
        answerer.ChooseFile(map.path);
        frmMain->btnNacist->click();
        // What the main loop does between two clicks.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();

        Outcome outcome{{}, FoundPaths.Count().get_str(), StoreHash()};
        for (const DialogAnswerer::BoxSeen &box : answerer.Boxes()) {
            outcome.boxes << box.caption + QStringLiteral(": ") + box.text;
            if (box.text != NoStart)
                fail(map, QStringLiteral("box ") + outcome.boxes.back());
        }
        if (answerer.FileDialogs().size() != 1)
            fail(map, QStringLiteral("the load command did not run"));
        if (!map.first) {
            map.first = outcome;
        } else if (outcome != *map.first) {
            fail(map, QStringLiteral("%1 routes and boxes [%2], the first load had %3 and [%4]%5")
                          .arg(QString::fromStdString(outcome.routes))
                          .arg(outcome.boxes.join(u'|'))
                          .arg(QString::fromStdString(map.first->routes))
                          .arg(map.first->boxes.join(u'|'))
                          .arg(outcome.storeHash != map.first->storeHash
                                   ? QStringLiteral(", the marked map differs")
                                   : QString()));
        }
        // Without a start there is no search; the figure is the last map's.
        if (outcome.boxes.isEmpty())
            map.searchPeakBytes = std::max(map.searchPeakBytes, frmMain->SearchPeakBytes());
        const double resident = MiB(ResidentBytes());
        peakResident = std::max(peakResident, resident);
        if (loads == static_cast<long>(maps.size()))
            residentAfterFirstRound = resident;
    }

    std::printf("cestomer-soak: %.1f s, %ld loads of %zu maps, %ld failures\n",
                static_cast<double>(clock.elapsed()) / 1000.0, loads, maps.size(), failures);
    for (const SoakMap &map : maps) {
        // After a failed read the routes are the previous map's; the box says more.
        const QString result =
            !map.first ? QStringLiteral("not loaded")
            : map.first->boxes.isEmpty()
                ? QStringLiteral("%1 routes").arg(QString::fromStdString(map.first->routes))
                : map.first->boxes.join(QStringLiteral(" | "));
        std::printf("  %-40s %6ld loads, %s, search peak %.1f KiB\n",
                    qPrintable(QFileInfo(map.path).fileName()), map.loads, qPrintable(result),
                    static_cast<double>(map.searchPeakBytes) / 1024.0);
    }
    std::printf("resident memory: %.1f MiB after the first round, %.1f MiB at the end, "
                "%.1f MiB at the peak\n",
                residentAfterFirstRound, MiB(ResidentBytes()),
                std::max(peakResident, MiB(PeakResidentBytes())));
    return failures == 0 ? 0 : 1;
}
