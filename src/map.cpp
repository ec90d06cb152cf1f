#include "map.h"

#include "main.h"
#include "platform/application.h"
#include "platform/file_names.h"
#include "system/available_memory.h"
#include "system/gradual_release.h"
#include "system/text_file_reader.h"

#include <QFile>
#include <limits>
#include <vector>

// Read whole before the store changes, so that a failed read leaves the
// previous map whole. The previous map is held until then, within the same
// budget.
std::vector<std::string> ReadMapLines(const QString &fileName, const std::function<void()> &between)
{
    TextFileReader file(FileNameBytes(fileName).toStdString());
    file.SetByteLimit(MemoryBudgetBytes(MapStoreBytes()));
    file.OnStretchRead = between;
    std::vector<std::string> lines;
    try {
        while (!file.Eof()) {
            if (lines.size() == MapRowCapacity)
                throw TextFileError("more lines than the map can hold");
            file.ReadLine(lines.emplace_back());
            // The grid has a column more than the map: that count must fit too.
            if (lines.back().size() >=
                static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
                throw TextFileError("line too long for a map row");
        }
        file.Close();
    } catch (...) {
        // A read stopped a gigabyte in gives its lines back in steps; it ends
        // anyway, whatever the turns meanwhile throw.
        try {
            ReleaseStringsGradually(lines, [&] {
                if (between)
                    between();
            });
        } catch (...) {
        }
        throw;
    }
    return lines;
}

void StoreMapLines(std::vector<std::string> &lines, const std::function<void()> &between)
{
    const auto turn = [&] {
        if (between)
            between();
    };
    // A line may hold far more room than its text, left by the reading.
    for (std::string &line : lines) {
        if (line.capacity() > 2 * line.size() + 64)
            ReserveStringGradually(line, line.size(), turn);
    }
    // Swapped, not moved: a short text moved in would keep the room of the
    // row before. No turn until the store is whole: a repaint reads it.
    const std::size_t height = lines.size();
    lines.reserve(MapRows.size()); // nothing below can fail halfway
    for (std::size_t y = 0; y < height; ++y)
        MapRows[y].swap(lines[y]);
    // Nothing reads the rows past the map, and a large map before would keep
    // its memory there.
    for (std::size_t y = height; y < MapRows.size(); ++y)
        lines.emplace_back().swap(MapRows[y]);
    MapHeight = static_cast<std::int32_t>(height);
    MapWidth = height == 0 ? 0 : static_cast<std::int32_t>(MapRows[height - 1].size());
    // The rows before, now in `lines`, go once the store is whole.
    ReleaseStringsGradually(lines, turn);
    lines.clear();
}

bool TfrmMain::ParseMap()
{
    try {
        // A large file takes a while to read: the window handles its events
        // meanwhile; a close ends the read and the command.
        std::vector<std::string> lines = ReadMapLines(odMapa->FileName, [this] { LoadTurn(0); });
        // The map is in: a stop asked meanwhile is the search's to take.
        StoreMapLines(lines, [] { Application->ProcessMessages(); });
        return true;
    } catch (const EStop &) {
        // Stopped by the user: the map before stays, and nothing is wrong.
        SetStatus(Texts::Ready);
        return false;
    } catch (const std::exception &) {
        // Every cause ends the same way; the user is not shown which.
    }
    Application->MessageBox(Texts::ReadError, Texts::ErrorCaption, MB_ICONERROR);
    SetStatus(Texts::Ready);
    return false;
}
