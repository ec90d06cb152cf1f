#include "map.h"

#include "main.h"
#include "platform/application.h"
#include "platform/file_names.h"
#include "system/available_memory.h"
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
    return lines;
}

void StoreMapLines(std::vector<std::string> &lines)
{
    for (std::size_t y = 0; y < lines.size(); ++y) {
        // A line may hold far more room than its text, left by the reading.
        if (lines[y].capacity() > 2 * lines[y].size() + 64)
            lines[y].shrink_to_fit();
        // Swapped, not moved: a short text moved in would keep the room of
        // the row before.
        MapRows[y].swap(lines[y]);
        std::string().swap(lines[y]);
    }
    // Nothing reads the rows past the map, and a large map before would keep
    // its memory there.
    for (std::size_t y = lines.size(); y < MapRows.size(); ++y)
        std::string().swap(MapRows[y]);
    MapHeight = static_cast<std::int32_t>(lines.size());
    MapWidth = lines.empty() ? 0 : static_cast<std::int32_t>(MapRows[lines.size() - 1].size());
}

bool TfrmMain::ParseMap()
{
    try {
        // A large file takes a while to read: the window handles its events
        // meanwhile; a close ends the read and the command.
        std::vector<std::string> lines = ReadMapLines(odMapa->FileName, [this] {
            LoadTurn({std::nullopt, nullptr, Texts::EscapeStopsTheRead});
        });
        StoreMapLines(lines);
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
