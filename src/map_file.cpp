#include "map_file.h"

#include "map_store.h"
#include "system/available_memory.h"
#include "system/gradual_release.h"
#include "system/text_file_reader.h"

#include <cstddef>
#include <cstdint>
#include <limits>

// Read whole before the store changes, so that a failed read leaves the
// previous map whole. The previous map is held until then, within the same
// budget.
std::vector<std::string> ReadMapLines(const std::string &path, const std::function<void()> &turn)
{
    TextFileReader file(path);
    file.SetByteLimit(MemoryBudgetBytes(MapStoreBytes()));
    file.OnStretchRead = turn;
    std::vector<std::string> lines;
    try {
        while (!file.Eof()) {
            if (lines.size() == MapRowCapacity)
                throw TextFileError(TextFileFailure::TooManyLines,
                                    "more lines than the map can hold");
            file.ReadLine(lines.emplace_back());
            // The grid has a column more than the map: that count must fit too.
            if (lines.back().size() >=
                static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
                throw TextFileError(TextFileFailure::LineTooLong, "line too long for a map row");
        }
        file.Close();
    } catch (...) {
        // A read stopped a gigabyte in gives its lines back in steps; it ends
        // anyway, whatever the turns meanwhile throw.
        try {
            ReleaseStringsGradually(lines, [&] {
                if (turn)
                    turn();
            });
        } catch (...) {
        }
        throw;
    }
    return lines;
}
