// Arbitrary bytes as a map file on disk, read by the real ReadMapLines and
// stored by StoreMapLines. The lines must follow the line rules, written here
// again in a few lines, and the store must hold exactly them.
//
// An input whose first byte is 0x80 or above stands for a file that starts
// with a 64 KiB line of filler, so that the rest of the input straddles the
// reader's 64 KiB block boundary (the low seven bits move the boundary). Any
// other input is the file as it is.

#include "map_file.h"
#include "map_store.h"
#include "system/available_memory.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fcntl.h>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr char CtrlZ = '\x1A';
constexpr std::size_t MaxLines = MapRowCapacity;
constexpr std::size_t ReaderBlockBytes = 64 * 1024;

[[noreturn]] void Fail(const char *what)
{
    std::fprintf(stderr, "map_reader_fuzzer: %s\n", what);
    std::abort();
}

void Check(bool ok, const char *what)
{
    if (!ok)
        Fail(what);
}

// One file per process, so that parallel fuzzing jobs do not share it.
class ScratchFile {
public:
    ScratchFile()
    {
        const char *tmp = std::getenv("TMPDIR");
        std::string dir = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") +
                          "/map_reader_fuzzer.XXXXXX";
        if (::mkdtemp(dir.data()) == nullptr)
            Fail("cannot create a scratch folder");
        dir_ = dir;
        path_ = dir_ + "/map.txt";
    }
    ~ScratchFile()
    {
        ::unlink(path_.c_str());
        ::rmdir(dir_.c_str());
    }
    ScratchFile(const ScratchFile &) = delete;
    ScratchFile &operator=(const ScratchFile &) = delete;

    const std::string &Path() const { return path_; }

    void Write(const std::string &bytes) const
    {
        const int fd = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd < 0)
            Fail("cannot open the scratch file for writing");
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t put = ::write(fd, bytes.data() + done, bytes.size() - done);
            if (put <= 0)
                Fail("cannot write the scratch file");
            done += static_cast<std::size_t>(put);
        }
        if (::close(fd) != 0)
            Fail("cannot close the scratch file");
    }

private:
    std::string dir_;
    std::string path_;
};

std::string FileBytes(const std::uint8_t *data, std::size_t size)
{
    if (size == 0 || data[0] < 0x80)
        return std::string(reinterpret_cast<const char *>(data), size);
    std::string bytes(ReaderBlockBytes - (data[0] & 0x7f), 'a');
    bytes.append(reinterpret_cast<const char *>(data) + 1, size - 1);
    return bytes;
}

// Helpers that look at every byte go without coverage hooks: they guide the
// fuzzer nowhere the reader does not already, and would take most of its time.
#define CESTOMER_NO_COVERAGE __attribute__((no_sanitize("coverage")))

// The line rules: LF ends a line, CR is dropped wherever it stands, Ctrl-Z at
// a line's start ends the text, inside a line it ends the line and the text.
CESTOMER_NO_COVERAGE std::vector<std::string> ExpectedLines(const std::string &bytes)
{
    std::vector<std::string> lines;
    const std::size_t size = bytes.size();
    std::size_t i = 0;
    bool ended = false;
    while (!ended && i < size && bytes[i] != CtrlZ) {
        std::string &line = lines.emplace_back();
        while (i < size) {
            std::size_t stop = i;
            while (stop < size && bytes[stop] != '\n' && bytes[stop] != '\r' &&
                   bytes[stop] != CtrlZ)
                ++stop;
            line.append(bytes, i, stop - i);
            if (stop == size) {
                i = stop;
                break;
            }
            const char c = bytes[stop];
            i = stop + 1;
            if (c == '\n')
                break;
            if (c == CtrlZ) {
                ended = true;
                break;
            }
        }
    }
    return lines;
}

CESTOMER_NO_COVERAGE bool HoldsLineBreak(const std::string &row)
{
    for (const char c : row) {
        if (c == '\n' || c == '\r' || c == CtrlZ)
            return true;
    }
    return false;
}

} // namespace

// The reader's budget is the machine's: a fixed figure, so that a machine
// short of memory does not make a refusal look like a finding.
extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    SetMemAvailableReader([]() -> std::optional<std::size_t> { return std::size_t{16} << 30; });
    SetMemoryBudgetCeiling(std::size_t{1} << 30);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static const ScratchFile file;
    const std::string bytes = FileBytes(data, size);
    file.Write(bytes);
    const std::vector<std::string> expected = ExpectedLines(bytes);

    std::vector<std::string> lines;
    try {
        lines = ReadMapLines(file.Path());
    } catch (const std::exception &error) {
        if (expected.size() <= MaxLines) {
            std::fprintf(stderr, "map_reader_fuzzer: %s\n", error.what());
            Fail("ReadMapLines threw on a file the map can hold");
        }
        return 0;
    }
    Check(expected.size() <= MaxLines, "ReadMapLines accepted more lines than the map holds");
    Check(lines == expected, "the lines differ from the line rules");

    StoreMapLines(lines);

    Check(MapHeight >= 0 && static_cast<std::size_t>(MapHeight) <= MaxLines, "height out of range");
    const auto height = static_cast<std::size_t>(MapHeight);
    Check(height == expected.size(), "MapHeight is not the number of lines");
    Check(static_cast<std::size_t>(MapWidth) == (expected.empty() ? 0 : expected.back().size()),
          "MapWidth is not the length of the last line");
    for (std::size_t y = 0; y < MapRows.size(); ++y) {
        const std::string &row = MapRows[y];
        if (y >= height) {
            Check(row.empty() && row.capacity() <= std::string().capacity(),
                  "a row beyond the height holds something");
            continue;
        }
        Check(row == expected[y], "a stored row differs from its line");
        Check(!HoldsLineBreak(row), "a stored row holds LF, CR or Ctrl-Z");
        for (std::int32_t x = 0; x < MapWidth; ++x) {
            const auto column = static_cast<std::size_t>(x);
            const char want = column < row.size() ? row[column] : ' ';
            Check(MapCell(x, static_cast<std::int32_t>(y)) == want, "MapCell reads a wrong byte");
        }
    }
    return 0;
}
