#pragma once

#include <atomic>
#include <cstddef>
#include <new>

// Counts the bytes a search holds against a limit: a charge that would pass
// it throws std::bad_alloc and changes nothing. The threads of one count
// charge the same meter at once, and the caller's turn may lower the limit
// meanwhile: every charge is checked against the limit as it then stands.
class MemoryMeter {
public:
    explicit MemoryMeter(std::size_t limit) : limit_(limit) {}
    MemoryMeter(const MemoryMeter &) = delete;
    MemoryMeter &operator=(const MemoryMeter &) = delete;

    void charge(std::size_t bytes)
    {
        std::size_t used = used_.load(std::memory_order_relaxed);
        std::size_t after = 0;
        do {
            const std::size_t limit = limit_.load(std::memory_order_relaxed);
            if (used > limit || bytes > limit - used)
                throw std::bad_alloc();
            after = used + bytes;
        } while (!used_.compare_exchange_weak(used, after, std::memory_order_relaxed));
        std::size_t peak = peak_.load(std::memory_order_relaxed);
        while (after > peak &&
               !peak_.compare_exchange_weak(peak, after, std::memory_order_relaxed)) {
        }
    }
    void release(std::size_t bytes) { used_.fetch_sub(bytes, std::memory_order_relaxed); }

    std::size_t used() const { return used_.load(std::memory_order_relaxed); }
    std::size_t peak() const { return peak_.load(std::memory_order_relaxed); }
    std::size_t limit() const { return limit_.load(std::memory_order_relaxed); }
    // A new limit, as when the machine has less to give than at the start;
    // what is held already stays held.
    void setLimit(std::size_t limit) { limit_.store(limit, std::memory_order_relaxed); }

private:
    std::atomic<std::size_t> limit_;
    std::atomic<std::size_t> used_{0};
    std::atomic<std::size_t> peak_{0};
};
