#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>
#include <sys/mman.h>
#include <unistd.h>
#include <utility>
#include <vector>

// Large buffers given back or copied a stretch at a time, with a call to the
// caller between stretches: the kernel takes about a tenth of a second to
// take back a gigabyte, and a copy of one takes longer, so that a window
// that waited for either at once would miss its turns.

// What one stretch takes: a few milliseconds. Pages given back go faster
// than fresh ones are written, each of which the kernel must find and clear.
inline constexpr std::size_t GradualStretchBytes = std::size_t{32} << 20;
inline constexpr std::size_t GradualCopyBytes = std::size_t{4} << 20;

namespace gradual_release {

// Calls `turn`, keeping the first failure for later: a release goes on to
// its end whatever a turn throws, and the window still gets its turns.
template <class Turn> class Turns {
public:
    explicit Turns(Turn &turn) : turn_(turn) {}
    void operator()()
    {
        try {
            turn_();
        } catch (...) {
            if (!failure_)
                failure_ = std::current_exception();
        }
    }
    void rethrow()
    {
        if (failure_)
            std::rethrow_exception(std::exchange(failure_, nullptr));
    }

private:
    Turn &turn_;
    std::exception_ptr failure_;
};

// Gives back the whole pages inside the buffer, calling `turn` after each
// full stretch; returns the bytes given back since the last turn.
template <class Turn>
std::size_t ReleasePages(void *data, std::size_t bytes, std::size_t sinceTurn, Turn &turn)
{
    const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    if (data == nullptr || bytes < 4 * page)
        return sinceTurn;
    // Whole pages inside the buffer only: the allocator keeps its notes at
    // the buffer's edges, and a buffer of its heap shares its edge pages.
    auto *const begin = static_cast<char *>(data);
    auto *at = reinterpret_cast<char *>((reinterpret_cast<std::uintptr_t>(begin) + page - 1) /
                                        page * page);
    char *const last = reinterpret_cast<char *>(
        (reinterpret_cast<std::uintptr_t>(begin + bytes) / page - 1) * page);
    while (at < last) {
        const auto length =
            std::min(static_cast<std::size_t>(last - at), GradualStretchBytes - sinceTurn);
        madvise(at, length, MADV_DONTNEED);
        at += length;
        sinceTurn += length;
        if (sinceTurn == GradualStretchBytes) {
            sinceTurn = 0;
            turn();
        }
    }
    return sinceTurn;
}

} // namespace gradual_release

// Gives the whole pages inside [data, data + bytes) back to the system a
// stretch at a time, calling `turn` after each. For a buffer about to be
// freed, so that freeing it, or the C library trimming its heap after, costs
// no more than a stretch: its pages read as zeros after, and its edges, where
// the allocator keeps its notes, are left alone. Whatever `turn` throws
// passes on once every page is back; the later calls still come, and what
// they throw is dropped.
template <class Turn> void ReleasePagesGradually(void *data, std::size_t bytes, Turn turn)
{
    gradual_release::Turns<Turn> turns(turn);
    gradual_release::ReleasePages(data, bytes, 0, turns);
    turns.rethrow();
}

// Empties every string of `texts` and frees their memory in stretches, one
// huge string or many smaller ones alike (see ReleasePagesGradually).
template <class Turn> void ReleaseStringsGradually(std::vector<std::string> &texts, Turn turn)
{
    gradual_release::Turns<Turn> turns(turn);
    std::size_t sinceTurn = 0;
    for (std::string &text : texts) {
        std::string old;
        old.swap(text);
        sinceTurn = gradual_release::ReleasePages(old.data(), old.capacity(), sinceTurn, turns);
    }
    turns.rethrow();
}

// Empties `text` and frees its memory in stretches (see ReleasePagesGradually).
template <class Turn> void ReleaseStringGradually(std::string &text, Turn turn)
{
    std::string old;
    old.swap(text);
    ReleasePagesGradually(old.data(), old.capacity(), turn);
}

// Gives `text` room for `capacity` bytes (no fewer than it holds), moved to a
// new buffer a stretch at a time with `turn` after each, and the old
// buffer then released the same way. What `turn` throws while the bytes
// move ends the move, the text left as it was; while the old buffer goes, it
// passes on once the buffer is gone.
template <class Turn>
void ReserveStringGradually(std::string &text, std::size_t capacity, Turn turn)
{
    std::string moved;
    moved.reserve(std::max(capacity, text.size()));
    try {
        for (std::size_t at = 0; at < text.size(); at += GradualCopyBytes) {
            moved.append(text, at, GradualCopyBytes);
            if (at + GradualCopyBytes < text.size())
                turn();
        }
    } catch (...) {
        try {
            ReleaseStringGradually(moved, turn);
        } catch (...) {
        }
        throw;
    }
    text.swap(moved);
    ReleaseStringGradually(moved, turn);
}
