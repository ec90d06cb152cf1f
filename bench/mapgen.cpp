// cestomer-mapgen open W H | maze SIDE SEED | deadend LENGTH | diagonal W H |
//                 walled W H PERCENT SEED
//
// Writes one map of a known shape (tools/map_shapes.h) to stdout, so that
// scripts/bench can make its map files: an open map of W columns × H rows, a
// perfect maze on a SIDE × SIDE map (SIDE odd), the dead-end corridor of 7
// rows × LENGTH columns, W × H cells of diagonal dead ends under an open top
// row, or W × H cells walled at random with PERCENT walls.
// Exits 2 on a bad command line; --help tells the shapes.

#include "map_shapes.h"
#include "tool_command_line.h"

#include <QCoreApplication>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

// A whole decimal argument in [low, high].
std::optional<long> number(const QString &argument, long low, long high)
{
    const QByteArray text = argument.toUtf8();
    char *end = nullptr;
    errno = 0;
    const long value = std::strtol(text.constData(), &end, 10);
    if (end == text.constData() || *end != '\0' || errno != 0 || value < low || value > high)
        return std::nullopt;
    return value;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    ToolCommandLine commandLine(QStringLiteral("Writes one map of a known shape to stdout."));
    commandLine.AddPositional(QStringLiteral("SHAPE"),
                              QStringLiteral("open W H: an open map of W columns and H rows\n"
                                             "maze SIDE SEED: a perfect maze, SIDE odd\n"
                                             "deadend LENGTH: the dead-end corridor, 7 rows\n"
                                             "diagonal W H: diagonal dead ends under row 0\n"
                                             "walled W H PERCENT SEED: walls at random"),
                              QStringLiteral("open W H | maze SIDE SEED | deadend LENGTH | "
                                             "diagonal W H | walled W H PERCENT SEED"));
    commandLine.SetArgumentCount(1, 5);
    if (const std::optional<int> exitCode = commandLine.Parse(argc, argv))
        return *exitCode;
    const QStringList arguments = commandLine.Arguments();
    const QString shape = arguments.front();
    // The map store holds 256 rows; wider maps are fine, but keep them sane.
    constexpr long MaxRows = 256;
    constexpr long MaxColumns = 100000;
    std::vector<long> values;
    auto take = [&](std::initializer_list<std::pair<long, long>> ranges) {
        if (static_cast<std::size_t>(arguments.size() - 1) != ranges.size())
            return false;
        qsizetype i = 1;
        for (const auto &[low, high] : ranges) {
            const std::optional<long> value = number(arguments[i++], low, high);
            if (!value)
                return false;
            values.push_back(*value);
        }
        return true;
    };
    constexpr long MaxSeed = 0xffffffffL;
    const auto usage = [&] {
        return commandLine.Fail(QStringLiteral("no such shape, or its numbers are wrong: ") +
                                arguments.join(u' '));
    };

    std::vector<std::string> rows;
    if (shape == u"open" && take({{1, MaxColumns}, {1, MaxRows}})) {
        if (values[0] * values[1] < 2)
            return usage();
        rows = OpenRows(static_cast<int>(values[0]), static_cast<int>(values[1]));
    } else if (shape == u"maze" && take({{3, MaxRows}, {0, MaxSeed}})) {
        if (values[0] % 2 == 0)
            return usage();
        rows = PerfectMazeRows(static_cast<int>(values[0]), static_cast<std::uint32_t>(values[1]));
    } else if (shape == u"deadend" && take({{7, MaxColumns}})) {
        rows = DeadEndCorridorRows(static_cast<int>(values[0]));
    } else if (shape == u"diagonal" && take({{2, MaxColumns}, {1, MaxRows}})) {
        rows = DiagonalDeadEndRows(static_cast<int>(values[0]), static_cast<int>(values[1]));
    } else if (shape == u"walled" &&
               take({{1, MaxColumns}, {1, MaxRows}, {0, 100}, {0, MaxSeed}})) {
        if (values[0] * values[1] < 2)
            return usage();
        rows = RandomWalledRows(static_cast<int>(values[0]), static_cast<int>(values[1]),
                                static_cast<int>(values[2]), static_cast<std::uint32_t>(values[3]));
    } else {
        return usage();
    }
    for (const std::string &row : rows) {
        std::fwrite(row.data(), 1, row.size(), stdout);
        std::fputc('\n', stdout);
    }
    return std::fflush(stdout) == 0 ? 0 : 1;
}
