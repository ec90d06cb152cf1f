#pragma once

#include "memory_meter.h"

#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

// A vector whose storage is charged to a meter, the old and the new buffer
// together while it grows.
template <class T> class MeteredVector {
public:
    explicit MeteredVector(MemoryMeter &meter) : meter_(&meter) {}
    ~MeteredVector() { meter_->release(charged_); }
    MeteredVector(const MeteredVector &) = delete;
    MeteredVector &operator=(const MeteredVector &) = delete;

    void swap(MeteredVector &other) noexcept
    {
        std::swap(items_, other.items_);
        std::swap(charged_, other.charged_);
        std::swap(meter_, other.meter_);
    }

    std::size_t size() const { return items_.size(); }
    bool empty() const { return items_.empty(); }
    T *data() { return items_.data(); }
    const T *data() const { return items_.data(); }
    T &operator[](std::size_t i) { return items_[i]; }
    const T &operator[](std::size_t i) const { return items_[i]; }

    void reserve(std::size_t count)
    {
        if (count <= items_.capacity())
            return;
        const std::size_t bytes = count * sizeof(T);
        meter_->charge(bytes);
        std::vector<T> grown;
        try {
            grown.reserve(count);
        } catch (...) {
            meter_->release(bytes);
            throw;
        }
        grown.assign(items_.begin(), items_.end());
        items_.swap(grown);
        meter_->release(charged_);
        charged_ = bytes;
    }
    void push_back(const T &item)
    {
        makeRoom(1);
        items_.push_back(item);
    }
    // Grows by `count` items of `value`.
    void append(std::size_t count, const T &value)
    {
        makeRoom(count);
        items_.insert(items_.end(), count, value);
    }
    // Appends `count` items copied from `from`.
    void append(const T *from, std::size_t count)
    {
        makeRoom(count);
        items_.insert(items_.end(), from, from + count);
    }
    void pop_back() { items_.pop_back(); }
    void clear() { items_.clear(); }

private:
    // Room for `count` more items, at least doubling when it must grow.
    void makeRoom(std::size_t count)
    {
        const std::size_t needed = items_.size() + count;
        if (needed > items_.capacity())
            reserve(std::max({needed, items_.capacity() * 2, std::size_t{64}}));
    }

    std::vector<T> items_;
    std::size_t charged_ = 0;
    MemoryMeter *meter_;
};
