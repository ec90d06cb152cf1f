#pragma once

#include "memory_meter.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <sys/mman.h>
#include <type_traits>
#include <unistd.h>
#include <utility>

// A vector of plain items whose storage is charged to a meter, the old and
// the new buffer together while it grows by a copy. Large buffers are
// mappings of their own: they grow by mremap, which moves their pages
// instead of copying them, so that a table of gigabytes grows in no time
// and is charged only its growth, and their pages go back to the system
// the moment they are freed, where the C library could keep them in its
// heap. They can also be given back a stretch at a time
// (releaseGradually), so that nothing waits long for the pages to go.
//
// ThreadSanitizer keeps its own record of each byte's last accesses, which
// it does not move along with an mremap: under it a mapping grows by a new
// mapping, a copy and an munmap instead, or it reports races that are none.
#if defined(__SANITIZE_THREAD__)
#define METERED_VECTOR_GROWS_BY_COPY 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define METERED_VECTOR_GROWS_BY_COPY 1
#endif
#endif
#ifndef METERED_VECTOR_GROWS_BY_COPY
#define METERED_VECTOR_GROWS_BY_COPY 0
#endif

template <class T> class MeteredVector {
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);

public:
    explicit MeteredVector(MemoryMeter &meter) : meter_(&meter) {}
    ~MeteredVector() { freeStorage(); }
    MeteredVector(const MeteredVector &) = delete;
    MeteredVector &operator=(const MeteredVector &) = delete;

    void swap(MeteredVector &other) noexcept
    {
        std::swap(items_, other.items_);
        std::swap(size_, other.size_);
        std::swap(capacity_, other.capacity_);
        std::swap(meter_, other.meter_);
    }

    std::size_t size() const { return size_; }
    std::size_t capacity() const { return capacity_; }
    bool empty() const { return size_ == 0; }
    T *data() { return items_; }
    const T *data() const { return items_; }
    T &operator[](std::size_t i) { return items_[i]; }
    const T &operator[](std::size_t i) const { return items_[i]; }

    void reserve(std::size_t count)
    {
        if (count <= capacity_)
            return;
        if (count > static_cast<std::size_t>(-1) / sizeof(T))
            throw std::bad_alloc();
        const std::size_t bytes = count * sizeof(T);
        // Charged with the old buffer, which may still have to be copied;
        // a mapping grown by mremap moves its pages, so only the growth.
        const std::size_t old = capacity_ * sizeof(T);
        const std::size_t charged = growsInPlace(old, bytes) ? bytes - old : bytes;
        meter_->charge(charged);
        void *grown = grow(bytes);
        if (grown == nullptr) {
            meter_->release(charged);
            throw std::bad_alloc();
        }
        items_ = static_cast<T *>(grown);
        meter_->release(charged - (bytes - old));
        capacity_ = count;
    }
    void push_back(const T &item)
    {
        makeRoom(1);
        new (items_ + size_) T(item);
        ++size_;
    }
    // Grows by `count` items of `value`.
    void append(std::size_t count, const T &value)
    {
        makeRoom(count);
        std::uninitialized_fill_n(items_ + size_, count, value);
        size_ += count;
    }
    // Appends `count` items copied from `from`.
    void append(const T *from, std::size_t count)
    {
        makeRoom(count);
        std::uninitialized_copy_n(from, count, items_ + size_);
        size_ += count;
    }
    // Grows by `count` items left for the caller to write, for plain
    // values only: a few words written in place cost less than a copy call.
    T *extend(std::size_t count)
    {
        static_assert(std::is_trivial_v<T>);
        makeRoom(count);
        T *at = items_ + size_;
        size_ += count;
        return at;
    }
    void pop_back() { --size_; }
    void clear() { size_ = 0; }

    // Empties the vector and gives its storage back, calling `tick` after
    // each stretch of pages: the kernel takes about a tenth of a second to
    // take back a gigabyte.
    void releaseGradually(const std::function<void()> &tick)
    {
        constexpr std::size_t Stretch = std::size_t{32} << 20;
        const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
        const std::size_t bytes = capacity_ * sizeof(T);
        if (bytes > 2 * Stretch) {
            // Whole pages inside the buffer only: the allocator keeps its
            // notes at the buffer's edges.
            auto *begin = reinterpret_cast<char *>(items_);
            auto *first = reinterpret_cast<char *>(
                (reinterpret_cast<std::uintptr_t>(begin) + page - 1) / page * page);
            char *const last = begin + bytes - page;
            for (char *at = first; at + Stretch <= last; at += Stretch) {
                madvise(at, Stretch, MADV_DONTNEED);
                tick();
            }
        }
        freeStorage();
    }

private:
    // From this size on a buffer is a mapping of its own.
    static constexpr std::size_t MappedFrom = std::size_t{64} << 10;
    static std::size_t mappedBytes(std::size_t bytes)
    {
        const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
        return (bytes + page - 1) / page * page;
    }
    // Whether storage of `old` bytes grows to `bytes` by mremap.
    static bool growsInPlace(std::size_t old, std::size_t bytes)
    {
        return bytes >= MappedFrom && old >= MappedFrom && !METERED_VECTOR_GROWS_BY_COPY;
    }
    // The storage grown to `bytes`, the items kept; null when there is no
    // room, the old storage kept.
    void *grow(std::size_t bytes)
    {
        const std::size_t old = capacity_ * sizeof(T);
        if (bytes < MappedFrom)
            return std::realloc(items_, bytes);
        if (growsInPlace(old, bytes)) {
            void *moved = mremap(items_, mappedBytes(old), mappedBytes(bytes), MREMAP_MAYMOVE);
            return moved == MAP_FAILED ? nullptr : moved;
        }
        void *mapped = mmap(nullptr, mappedBytes(bytes), PROT_READ | PROT_WRITE,
                            MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (mapped == MAP_FAILED)
            return nullptr;
        if (items_ != nullptr)
            std::memcpy(mapped, items_, size_ * sizeof(T));
        if (old >= MappedFrom)
            munmap(items_, mappedBytes(old));
        else
            std::free(items_);
        return mapped;
    }
    // Room for `count` more items, at least doubling when it must grow.
    void makeRoom(std::size_t count)
    {
        const std::size_t needed = size_ + count;
        if (needed > capacity_)
            reserve(std::max({needed, capacity_ * 2, std::size_t{64}}));
    }
    void freeStorage() noexcept
    {
        if (capacity_ * sizeof(T) >= MappedFrom)
            munmap(items_, mappedBytes(capacity_ * sizeof(T)));
        else
            std::free(items_);
        meter_->release(capacity_ * sizeof(T));
        items_ = nullptr;
        size_ = capacity_ = 0;
    }

    T *items_ = nullptr;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
    MemoryMeter *meter_;
};
