#pragma once

#include "cell_set.h"
#include "route_graph.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

// The states a graph search has seen, each a cell and the free cells ahead of
// it, with the node of their routes: an open-addressing table that doubles at
// half full. Its memory is charged to the graph. A large table is kept in
// segments, so that setting one up, moving into it and letting it go are done
// in steps, with the window's turn between them.
template <int Words> class StateTable {
public:
    using Cells = CellSet<Words>;

    StateTable(RouteGraph &graph, const std::function<void()> &keepResponsive)
        : graph_(graph), keepResponsive_(keepResponsive)
    {
        resize(FirstCapacity);
    }
    ~StateTable() { graph_.Release(capacity_ * sizeof(Entry)); }
    StateTable(const StateTable &) = delete;
    StateTable &operator=(const StateTable &) = delete;

    static std::uint64_t hashOf(int cell, const Cells &ahead)
    {
        std::uint64_t h = static_cast<std::uint64_t>(cell) * 0x9E3779B97F4A7C15u;
        for (const std::uint64_t w : ahead.words) {
            h = (h ^ w) * 0xBF58476D1CE4E5B9u;
            h ^= h >> 31;
        }
        return h;
    }

    void prefetch(std::uint64_t hash) const { __builtin_prefetch(&slot(hash & mask_)); }

    // `hash` is hashOf(cell, ahead).
    RouteGraph::NodeRef find(std::uint64_t hash, int cell, const Cells &ahead) const
    {
        for (std::size_t i = hash & mask_;; i = (i + 1) & mask_) {
            const Entry &entry = slot(i);
            if (entry.node == RouteGraph::NoNode)
                return RouteGraph::NoNode;
            if (entry.cell == cell && entry.ahead == ahead.words)
                return entry.node;
        }
    }

    void insert(std::uint64_t hash, int cell, const Cells &ahead, RouteGraph::NodeRef node)
    {
        if (2 * (size_ + 1) > capacity_)
            resize(2 * capacity_);
        place(hash, Entry{ahead.words, node, cell});
        ++size_;
    }

    // Lets the table go, a segment at a time.
    void release()
    {
        while (!segments_.empty()) {
            segments_.pop_back();
            keepResponsive_();
        }
        graph_.Release(capacity_ * sizeof(Entry));
        capacity_ = mask_ = size_ = 0;
    }

private:
    static constexpr std::size_t FirstCapacity = 64;
    static constexpr unsigned SegmentBits = 16;
    static constexpr std::size_t SegmentSlots = std::size_t{1} << SegmentBits;
    static constexpr std::size_t SlotsBetweenTurns = std::size_t{1} << 10;

    // Left unset when allocated, so that a segment is filled in steps.
    struct Entry {
        std::array<std::uint64_t, Words> ahead;
        RouteGraph::NodeRef node;
        std::int32_t cell;
    };
    using Segment = std::unique_ptr<Entry[]>;

    const Entry &slot(std::size_t i) const
    {
        return segments_[i >> SegmentBits][i & (SegmentSlots - 1)];
    }
    Entry &slot(std::size_t i) { return segments_[i >> SegmentBits][i & (SegmentSlots - 1)]; }

    void place(std::uint64_t hash, const Entry &entry)
    {
        std::size_t i = hash & mask_;
        while (slot(i).node != RouteGraph::NoNode)
            i = (i + 1) & mask_;
        slot(i) = entry;
    }

    // Both tables exist while the entries move; a throw leaves the old one.
    void resize(std::size_t capacity)
    {
        const std::size_t bytes = capacity * sizeof(Entry);
        graph_.Charge(bytes);
        std::vector<Segment> old;
        try {
            const std::size_t slots = std::min(capacity, SegmentSlots);
            std::vector<Segment> grown;
            grown.reserve(capacity / slots);
            for (std::size_t s = 0; s < capacity / slots; ++s) {
                Segment &segment =
                    grown.emplace_back(std::make_unique_for_overwrite<Entry[]>(slots));
                for (std::size_t i = 0; i < slots; ++i) {
                    segment[i].node = RouteGraph::NoNode;
                    if (i % SlotsBetweenTurns == SlotsBetweenTurns - 1)
                        keepResponsive_();
                }
            }
            old = std::exchange(segments_, std::move(grown));
        } catch (...) {
            graph_.Release(bytes);
            throw;
        }
        const std::size_t oldCapacity = std::exchange(capacity_, capacity);
        const std::size_t oldCharge = oldCapacity * sizeof(Entry);
        const std::size_t oldSlots = std::min(oldCapacity, SegmentSlots);
        mask_ = capacity - 1;
        try {
            for (Segment &segment : old) {
                for (std::size_t i = 0; i < oldSlots; ++i) {
                    if (segment[i].node != RouteGraph::NoNode)
                        place(hashOf(segment[i].cell, Cells{segment[i].ahead}), segment[i]);
                    if (i % SlotsBetweenTurns == SlotsBetweenTurns - 1)
                        keepResponsive_();
                }
                segment.reset();
            }
        } catch (...) {
            graph_.Release(oldCharge);
            throw;
        }
        graph_.Release(oldCharge);
    }

    RouteGraph &graph_;
    const std::function<void()> &keepResponsive_;
    std::vector<Segment> segments_;
    std::size_t capacity_ = 0;
    std::size_t mask_ = 0;
    std::size_t size_ = 0;
};
