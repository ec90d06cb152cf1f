#pragma once

#include <cstddef>
#include <new>

// Counts the bytes a search holds against a limit: a charge that would pass
// it throws std::bad_alloc and changes nothing.
class MemoryMeter {
public:
    explicit MemoryMeter(std::size_t limit) : limit_(limit) {}
    MemoryMeter(const MemoryMeter &) = delete;
    MemoryMeter &operator=(const MemoryMeter &) = delete;

    void charge(std::size_t bytes)
    {
        if (used_ > limit_ || bytes > limit_ - used_)
            throw std::bad_alloc();
        used_ += bytes;
        if (used_ > peak_)
            peak_ = used_;
    }
    void release(std::size_t bytes) { used_ -= bytes; }

    std::size_t used() const { return used_; }
    std::size_t peak() const { return peak_; }
    std::size_t limit() const { return limit_; }
    // A new limit, as when the machine has less to give than at the start;
    // what is held already stays held.
    void setLimit(std::size_t limit) { limit_ = limit; }

private:
    std::size_t limit_;
    std::size_t used_ = 0;
    std::size_t peak_ = 0;
};
