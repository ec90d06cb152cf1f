#include "support/writer_process.h"
#include "system/available_memory.h"
#include "system/text_file_reader.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <poll.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

using namespace std::string_literals;

namespace {

using Lines = std::vector<std::string>;

// Asks Eof() before each read, so an empty file gives no lines at all. Exceptions from opening,
// setting the limit, reading and closing all reach the caller, which lets one EXPECT_THROW cover
// any of them.
Lines ReadAll(const std::string &path, std::size_t limit = SIZE_MAX)
{
    TextFileReader reader(path);
    reader.SetByteLimit(limit);
    Lines lines;
    std::string line;
    while (!reader.Eof()) {
        reader.ReadLine(line);
        lines.push_back(line);
    }
    reader.Close();
    return lines;
}

// A hangup counts as readable too: when the other side has closed its end without writing, this
// returns true and the read that follows gets 0 bytes. A signal restarts the wait with the full
// time.
bool ReadableWithin(int fd, int milliseconds)
{
    pollfd entry{fd, POLLIN, 0};
    int ready;
    do {
        ready = ::poll(&entry, 1, milliseconds);
    } while (ready < 0 && errno == EINTR);
    return ready > 0;
}

// After a fork both processes hold both ends. Each must close the end it does not use, since a
// reader sees the end of the stream only when the last copy of the write end is gone.
struct Pipe {
    int read = -1;
    int write = -1;
    Pipe()
    {
        int fds[2];
        if (::pipe(fds) == 0) {
            read = fds[0];
            write = fds[1];
        }
    }
    ~Pipe()
    {
        CloseRead();
        CloseWrite();
    }
    void CloseRead() { CloseEnd(read); }
    void CloseWrite() { CloseEnd(write); }
    static void CloseEnd(int &fd)
    {
        if (fd >= 0) {
            ::close(fd);
        }
        // The number may be given to another file later, so the destructor must not close it a
        // second time.
        fd = -1;
    }
};

// A forked process running `body` (async-signal-safe calls only); killed if
// the test ends before it does, so a failed test leaves nothing behind.
class Child {
public:
    // The child never gets past this constructor: it runs `body` on its own copy of the test's
    // memory and leaves through _exit(), which skips the parent's exit handlers and unflushed
    // output.
    template <class Body> explicit Child(Body body) : pid_(::fork())
    {
        if (pid_ == 0) {
            ::_exit(body());
        }
    }
    ~Child()
    {
        // After a failed fork or after ExitCode() the id is -1, and kill() with -1 would signal
        // every process it may reach.
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    bool Started() const { return pid_ > 0; }
    // Blocks until the child ends, so whatever it waits for must be released first. A child ended
    // by a signal gives -1. To be called once, as the id is gone afterwards.
    int ExitCode()
    {
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    pid_t pid_;
};

class TextFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "reader-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    std::string Path(const std::string &name) const { return dir_ + "/" + name; }
    std::string Write(const std::string &name, const std::string &bytes) const
    {
        // The unnamed stream is closed at the end of this statement, so the bytes are in the file
        // before its path is handed out.
        std::ofstream(Path(name), std::ios::binary) << bytes;
        return Path(name);
    }

    std::string dir_;
};

TEST_F(TextFileTest, SplitsBytesIntoLines)
{
    // Kept apart from the text that follows: a hex escape takes in every hex digit after it, so
    // "\x1Aabc" would be one escape and not Ctrl-Z and three letters.
    const std::string Z = "\x1A", Bom = "\xEF\xBB\xBF";
    const std::string a65535(65535, 'a'); // the last byte of the first read chunk is next
    const struct {
        const char *name;
        std::string bytes;
        Lines lines;
    } cases[] = {
        {"empty file", "", {}},
        {"only LF", "\n", {""}},
        {"only CR", "\r", {""}},
        {"no final LF", "abc\ndef", {"abc", "def"}},
        {"final LF", "abc\ndef\n", {"abc", "def"}},
        {"CR LF", "abc\r\ndef\r\n", {"abc", "def"}},
        {"CR LF, no final break", "abc\r\ndef", {"abc", "def"}},
        {"CR inside a line", "ab\rcd\n", {"abcd"}},
        {"CR alone separates nothing", "a\rb\rc\r", {"abc"}},
        {"empty line inside", "a\n\nb", {"a", "", "b"}},
        {"ends in two LF", "a\n\n", {"a", ""}},
        {"Ctrl-Z first", Z + "abc\n", {}},
        {"Ctrl-Z starts the third line", "a\nb\n" + Z + "c\n", {"a", "b"}},
        {"Ctrl-Z after the last LF", "a\n" + Z, {"a"}},
        {"Ctrl-Z inside a line ends the file", "ab" + Z + "cd\nef\n", {"ab"}},
        {"CR then Ctrl-Z", "\r" + Z + "ab\n", {""}},
        {"byte-order mark kept", Bom + "abc\n", {Bom + "abc"}},
        {"NUL and tab kept", "a\0b\tc\n"s, {"a\0b\tc"s}},
        {"1000-byte line", std::string(1000, 'x') + "\n", {std::string(1000, 'x')}},
        {"lines of 5, 3, 3 bytes", "12345\nabc\ndef", {"12345", "abc", "def"}},
        {"CR LF split between chunks", a65535 + "\r\nb", {a65535, "b"}},
        {"Ctrl-Z opens a chunk", a65535 + "\n" + Z + "c", {a65535}},
    };
    // The rules behind the table: LF ends a line, CR is dropped wherever it stands, and Ctrl-Z
    // ends the file. A line exists once any byte other than Ctrl-Z has been met, so CR then Ctrl-Z
    // gives one empty line while Ctrl-Z alone gives none.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ReadAll(Write("case", c.bytes)), c.lines);
    }
}

// While a line's buffer grows, the old and the new one are held together.
TEST_F(TextFileTest, ALargeLineNeedsRoomForItsBufferAndTheOneItOutgrows)
{
    std::string big(10'000'000, ' ');
    for (std::size_t i = 0; i < big.size(); ++i) {
        big[i] = static_cast<char>('a' + i % 26);
    }
    const std::string path = Write("big", big + "\nend");
    // The last growth holds the buffer before (8 MiB) and the whole line.
    EXPECT_EQ(ReadAll(path, 2 * big.size()), (Lines{big, "end"}));
    EXPECT_THROW(ReadAll(path, big.size() + (1 << 20)), TextFileMemoryError);
}

TEST_F(TextFileTest, ByteLimitCountsAllLinesRead)
{
    std::string twenty;
    for (int i = 0; i < 20; ++i) {
        twenty += std::string(100, 'x') + "\n";
    }
    const struct {
        const char *name;
        std::string bytes;
        std::size_t limit;
        bool fits;
    } cases[] = {
        {"one line over", std::string(1000, 'x'), 999, false},
        {"lines over together", twenty, 1500, false},
        {"generous limit", twenty, 1 << 20, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = Write("limit", c.bytes);
        if (c.fits) {
            EXPECT_EQ(ReadAll(path, c.limit).size(), 20u);
        } else {
            EXPECT_THROW(ReadAll(path, c.limit), TextFileMemoryError);
        }
    }
}

// The text would fit, but the file's size is what counts: nothing is read.
TEST_F(TextFileTest, RefusesAFileLargerThanTheLimitUnread)
{
    const std::string path = Write("large", "\x1A" + std::string(1000, 'x'));
    TextFileReader reader(path);
    EXPECT_THROW(reader.SetByteLimit(999), TextFileMemoryError);
    TextFileReader same(path);
    EXPECT_NO_THROW(same.SetByteLimit(1001));
}

// A writer that no lease keeps out (the file of another owner) may change the
// file under the read: the read then fails when the file is closed. Changes
// to the inode stand in for it here, as they need no write access that a
// lease would hold up: a new modification time, and a change that leaves the
// modification time as it was, as a writer that puts it back does.
TEST_F(TextFileTest, FailsWhenTheFileChangesWhileItIsRead)
{
    const struct {
        const char *what;
        std::function<int(const std::string &)> change;
    } changes[] = {{"modification time",
                    [](const std::string &path) {
                        // Leaves the access time alone and sets the modification time to 12345
                        // seconds after the epoch.
                        const timespec times[2] = {{0, UTIME_OMIT}, {12345, 0}};
                        return ::utimensat(AT_FDCWD, path.c_str(), times, 0);
                    }},
                   {"modification time put back", [](const std::string &path) {
                        struct stat before {};
                        if (::stat(path.c_str(), &before) != 0)
                            return -1;
                        // Setting the times still moves the inode's change time, which no caller
                        // can put back, so that is the trace left to notice.
                        const timespec times[2] = {before.st_atim, before.st_mtim};
                        return ::utimensat(AT_FDCWD, path.c_str(), times, 0);
                    }}};
    for (const auto &c : changes) {
        SCOPED_TRACE(c.what);
        const std::string path = Write("changing", "first\nsecond\n");
        TextFileReader reader(path);
        std::string line;
        // One line is read first, so the change falls between the opening and the closing of the
        // file.
        reader.ReadLine(line);
        ASSERT_EQ(c.change(path), 0);
        while (!reader.Eof())
            reader.ReadLine(line);
        // The reads after the change still succeed; lines already handed out count as good only
        // once Close() has returned.
        EXPECT_THROW(reader.Close(), TextFileError);
    }

    EXPECT_EQ(ReadAll(Write("left", "first\nsecond\n")), (Lines{"first", "second"}))
        << "a file left alone reads";
}

TEST_F(TextFileTest, RefusesWhatIsNotARegularFile)
{
    // A plain blocking open of a FIFO waits for a writer, so a reader that used one would hang
    // here instead of failing.
    ASSERT_EQ(::mkfifo(Path("fifo").c_str(), 0600), 0);
    ASSERT_EQ(::symlink("missing", Path("dangling").c_str()), 0);
    const struct {
        const char *name;
        std::string path;
    } cases[] = {
        {"missing name", Path("missing")},       {"folder", dir_},
        {"FIFO without a writer", Path("fifo")}, {"device", "/dev/zero"},
        {"dangling symlink", Path("dangling")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_THROW(TextFileReader{c.path}, TextFileError);
    }
}

TEST_F(TextFileTest, FollowsSymlinkToFile)
{
    Write("target", "abc\n");
    // A relative target is resolved from the link's folder, not from the working directory.
    ASSERT_EQ(::symlink("target", Path("link").c_str()), 0);
    EXPECT_EQ(ReadAll(Path("link")), Lines{"abc"});
}

// Another process opens the file, tells us so, and holds it until released.
TEST_F(TextFileTest, RefusesFileOpenForWritingElsewhere)
{
    const std::string path = Write("data", "one\ntwo\n");
    const struct {
        const char *name;
        int flags;
        bool readable;
    } cases[] = {
        {"held for writing", O_WRONLY, false},
        {"held for reading", O_RDONLY, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Declared before the child, so that on an early exit from the test the child is killed
        // first and the pipes close after it.
        Pipe ready, release;
        Child holder([&] {
            ready.CloseRead();
            // Without this the child's own copy would keep the read below from ever returning 0.
            release.CloseWrite();
            if (::open(path.c_str(), c.flags) < 0) {
                return 1;
            }
            char byte = 'x';
            if (::write(ready.write, &byte, 1) != 1) {
                return 2;
            }
            // Keeps the file open until the parent closes `release`; the 0 bytes then read are the
            // expected end, and exiting closes the file.
            return ::read(release.read, &byte, 1) == 0 ? 0 : 3;
        });
        ASSERT_TRUE(holder.Started());
        // If the child fails before it writes, the parent now meets a hangup at once instead of
        // waiting out the five seconds.
        ready.CloseWrite();
        release.CloseRead();
        char byte;
        ASSERT_TRUE(ReadableWithin(ready.read, 5000));
        ASSERT_EQ(::read(ready.read, &byte, 1), 1);

        if (c.readable) {
            EXPECT_EQ(ReadAll(path), (Lines{"one", "two"}));
        } else {
            EXPECT_THROW(TextFileReader{path}, TextFileError);
        }
        release.CloseWrite();
        // Waiting for the exit also makes sure that the file is closed again before the last read,
        // which has to succeed in both cases.
        EXPECT_EQ(holder.ExitCode(), 0);
        EXPECT_EQ(ReadAll(path), (Lines{"one", "two"}));
    }
}

bool LeasesWork(const std::string &path)
{
    const int fd = ::open(path.c_str(), O_RDONLY);
    // Leases depend on the file's owner, the process's privileges and the file system, so the
    // probe simply takes one. Closing the descriptor gives it up again.
    const bool works = ::fcntl(fd, F_SETLEASE, F_RDLCK) == 0;
    ::close(fd);
    return works;
}

TEST_F(TextFileTest, WriterWaitsUntilReaderCloses)
{
    const std::string path = Write("data", "one\n");
    if (!LeasesWork(path)) {
        GTEST_SKIP() << "no file leases for this user or file system";
    }
    // Opened before the fork, or the writer could get in first.
    TextFileReader reader(path);
    Pipe done;
    Child writer([&] {
        done.CloseRead();
        // Blocks here while the reader holds its lease; the byte on `done` is sent only after the
        // append.
        const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND);
        if (fd < 0 || ::write(fd, "two\n", 4) != 4) {
            return 1;
        }
        ::close(fd);
        char byte = 'x';
        return ::write(done.write, &byte, 1) == 1 ? 0 : 2;
    });
    ASSERT_TRUE(writer.Started());
    done.CloseWrite();

    // Neither a byte nor a hangup within 300 ms means that the writer is still waiting, not that
    // it has failed.
    EXPECT_FALSE(ReadableWithin(done.read, 300));
    // The lease-break signal has reached this process by now; it goes on.
    std::string line;
    reader.ReadLine(line);
    EXPECT_EQ(line, "one");
    reader.Close();

    // Five seconds is well below the 45 after which the kernel by default breaks a lease by force,
    // so it is Close() that lets the writer in.
    EXPECT_TRUE(ReadableWithin(done.read, 5000));
    EXPECT_EQ(writer.ExitCode(), 0);
    EXPECT_EQ(ReadAll(path), (Lines{"one", "two"}));
}

// Opening a file another program holds a write lease on waits until the
// holder gives it up, 45 s by default: the reader refuses it at once instead,
// and reads it once the lease is gone.
TEST_F(TextFileTest, RefusesAtOnceAFileAnotherProgramHoldsALeaseOn)
{
    const std::string path = Write("leased", "one\n");
    if (!LeasesWork(path)) {
        GTEST_SKIP() << "no file leases for this user or file system";
    }
    LeaseHolderProcess holder(path);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_THROW(TextFileReader{path}, TextFileError);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    holder.Release();
    EXPECT_EQ(ReadAll(path), Lines{"one"});
}

TEST(MemoryBudget, IsPositiveAndBelowPhysicalMemory)
{
    const std::size_t total = static_cast<std::size_t>(sysconf(_SC_PHYS_PAGES)) *
                              static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    const std::size_t budget = MemoryBudgetBytes();
    EXPECT_GT(budget, 0u);
    EXPECT_LT(budget, total);
}

// A budget the program sets itself binds whatever the machine has, and
// covers what the caller already holds.
TEST(MemoryBudget, ACeilingBindsTheBudgetAndWhatIsHeld)
{
    constexpr std::size_t Ceiling = std::size_t{100} << 20;
    SetMemoryBudgetCeiling(Ceiling);
    const std::size_t whole = MemoryBudgetBytes();
    // The held bytes are taken off the ceiling, leaving at most 1000. Holding twice the ceiling
    // must give 0 and not wrap round to a huge unsigned value.
    const std::size_t withHeld = MemoryBudgetBytes(Ceiling - 1000);
    const std::size_t allHeld = MemoryBudgetBytes(2 * Ceiling);
    // Lifted before anything is checked, as later tests in this process share it.
    SetMemoryBudgetCeiling(SIZE_MAX);
    EXPECT_LE(whole, Ceiling);
    EXPECT_LE(withHeld, 1000u);
    EXPECT_EQ(allHeld, 0u);
    EXPECT_GT(MemoryBudgetBytes(), Ceiling) << "the ceiling is lifted again";
}

// Control groups as the kernel shows them, laid out in a folder of the test.
TEST_F(TextFileTest, ControlGroupLimitsLeaveTheirSmallestRoom)
{
    using Files = std::vector<std::pair<std::string, std::string>>;
    const struct {
        const char *name;
        std::string membership;
        Files files;
        // No value means that no limit was found; 0 means that a limit exists and is used up.
        std::optional<std::size_t> room;
    } cases[] = {
        {"v2, the group's own limit",
         "0::/app\n",
         {{"app/memory.max", "1000\n"}, {"app/memory.current", "400\n"}},
         600},
        {"v2, a tighter limit above",
         "0::/user/app\n",
         {{"user/app/memory.max", "max\n"},
          {"user/app/memory.current", "100\n"},
          {"user/memory.max", "5000\n"},
          {"user/memory.current", "4900\n"}},
         100},
        {"v2, no limit anywhere",
         "0::/app\n",
         {{"app/memory.max", "max\n"}, {"app/memory.current", "100\n"}},
         std::nullopt},
        {"v2, usage past the limit",
         "0::/app\n",
         {{"app/memory.max", "100\n"}, {"app/memory.current", "150\n"}},
         0},
        {"v1, the memory controller among others",
         "4:cpu,memory:/box\n1:pids:/box\n0::/\n",
         {{"memory/box/memory.limit_in_bytes", "2048\n"},
          {"memory/box/memory.usage_in_bytes", "48\n"}},
         2000},
        {"no group files at all", "0::/gone\n", {}, std::nullopt},
    };
    // Room is limit less usage, and the smallest along the path to the root counts: in the second
    // case the group itself has no limit, but its parent leaves 5000 - 4900 = 100.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string root = Path("cgroup");
        // Several cases use the same group names, so files from the case before must go.
        std::filesystem::remove_all(root);
        for (const auto &[file, text] : c.files) {
            std::filesystem::create_directories(
                std::filesystem::path(root + "/" + file).parent_path());
            Write("cgroup/" + file, text);
        }
        EXPECT_EQ(ControlGroupMemoryLeft(Write("membership", c.membership), root), c.room);
    }
}

// Under an address-space limit the budget keeps room for what no budget
// counts, a share of the limit: an eighth, at least 32 MiB and at most
// 256 MiB, so that a small limit still leaves a small map its room. (Under
// AddressSanitizer, whose shadow maps terabytes, every limit takes the most.)
// Run in a child, so that the lowered limit stays there.
TEST(MemoryBudget, KeepsWithinTheAddressSpaceLimit)
{
    constexpr std::size_t MiB = std::size_t{1} << 20;
    for (const std::size_t room : {64 * MiB, 200 * MiB, 768 * MiB, 4096 * MiB}) {
        SCOPED_TRACE(room / MiB);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            std::size_t mapped = 0;
            std::ifstream status("/proc/self/status");
            for (std::string line; std::getline(status, line);) {
                if (line.rfind("VmSize:", 0) == 0)
                    mapped = std::stoull(line.substr(7)) * 1024;
            }
            const rlimit limit{mapped + room, mapped + room};
            if (mapped == 0 || ::setrlimit(RLIMIT_AS, &limit) != 0)
                ::_exit(2);
            const std::size_t reserve = room - std::min(MemoryBudgetBytes(), room);
            const std::size_t share =
                std::min(std::clamp(limit.rlim_cur / 8, 32 * MiB, 256 * MiB), room);
            // What the process maps may move by a page or two between the readings.
            ::_exit(reserve + MiB >= share && reserve <= share + MiB ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0) << "2: the limit could not be set";
    }
}

} // namespace
