#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>

// Layers that memory cannot hold, kept on disk while they are read: each
// is written to a file of a folder the user named, mapped back read-only
// and given back once read. A file is deleted from the folder as soon as it
// is made, so that nothing is left there, however the process ends; its
// disk space goes back when its mapping does.

class SpillFolder;

// Words written to a file of a SpillFolder and read back through a
// read-only mapping. Move-only; the file goes with it.
class SpilledWords {
public:
    SpilledWords() = default;
    ~SpilledWords() { reset(); }
    SpilledWords(SpilledWords &&other) noexcept { *this = std::move(other); }
    SpilledWords &operator=(SpilledWords &&other) noexcept;

    explicit operator bool() const { return folder_ != nullptr; }
    const std::uint64_t *data() const { return words_; }
    std::size_t size() const { return size_; }

    // The words before `end` are read: their pages leave the process's
    // memory, a MiB at a time, and all of them once `end` is the last (they
    // stay on disk, and in the system's cache while it has room, and read
    // as before if read again).
    void readThrough(std::size_t end);
    // The mapping and the file given back.
    void reset() noexcept;

private:
    friend class SpillFolder;
    SpilledWords(SpillFolder &folder, const std::uint64_t *words, std::size_t size)
        : folder_(&folder), words_(words), size_(size)
    {
    }
    std::size_t bytes() const { return size_ * sizeof(std::uint64_t); }

    SpillFolder *folder_ = nullptr;
    const std::uint64_t *words_ = nullptr;
    std::size_t size_ = 0;
    std::size_t dropped_ = 0; // bytes at the start no longer in memory
};

// The folder and the share of its disk the layers may take: the space free
// when it was opened less a twentieth, which stays for everything else on
// that disk, divided among the processes that share it, and no more than
// the caller allows. Files may be written by one thread while others give
// theirs back.
class SpillFolder {
public:
    // No room on the disk, or within the share allowed: nothing of the
    // file is left.
    struct Full : std::runtime_error {
        using std::runtime_error::runtime_error;
    };

    // Throws std::runtime_error when `path` is no folder this process can
    // write files in. `allowed`: the most bytes the layers may take at
    // once, 0 for the free space's share alone; `sharers`: the processes
    // that write to the same disk at once.
    SpillFolder(std::string path, std::uint64_t allowed, std::uint64_t sharers = 1);
    SpillFolder(const SpillFolder &) = delete;
    SpillFolder &operator=(const SpillFolder &) = delete;

    const std::string &path() const { return path_; }
    std::uint64_t budget() const { return budget_; }
    std::uint64_t used() const { return used_.load(); }
    // Bytes written since the folder was opened.
    std::uint64_t written() const { return written_.load(); }

    // `count` words from `words` into a new file, read back from it from
    // then on; `tick` after each stretch of several MiB. Throws Full when
    // the disk or the share has no room for them, std::runtime_error when
    // the file cannot be written.
    SpilledWords write(const std::uint64_t *words, std::size_t count,
                       const std::function<void()> &tick);

private:
    friend class SpilledWords;
    void giveBack(std::uint64_t bytes) { used_.fetch_sub(bytes); }
    [[noreturn]] void throwFull(std::uint64_t bytes) const;

    std::string path_;
    std::uint64_t budget_ = 0;
    std::atomic<std::uint64_t> used_{0};
    std::atomic<std::uint64_t> written_{0};
};
