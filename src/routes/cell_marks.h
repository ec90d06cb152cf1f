#pragma once

#include "memory_meter.h"
#include "point.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <unordered_map>

// A few bits for each cell of a map, 0 until set, kept in pages of a row's
// stretch of cells that exist only where a cell was set: a search that
// reaches a small part of a huge map pays for that part. Pages are charged
// to the meter.
template <int Bits> class CellMarks {
    static_assert(64 % Bits == 0, "a cell's marks never straddle two words");

public:
    explicit CellMarks(MemoryMeter &memory) : memory_(memory) {}
    ~CellMarks() { memory_.release(charged_); }
    CellMarks(const CellMarks &) = delete;
    CellMarks &operator=(const CellMarks &) = delete;

    unsigned get(TPoint p) const
    {
        const std::uint64_t *page = find(pageOf(p));
        if (page == nullptr)
            return 0;
        const unsigned bit = Bits * static_cast<unsigned>(p.X % CellsPerPage);
        return static_cast<unsigned>(page[bit / 64] >> (bit % 64) & Mask);
    }
    // Sets bits of the cell's marks (they are only ever added to).
    void add(TPoint p, unsigned marks) { set(pageFor(pageOf(p)), p.X, marks); }

    // Sets `marks` on cells (left .. right, y), a page at a time and the
    // words inside a page whole: a run of a hundred million cells takes a
    // millisecond.
    void addRun(std::int32_t y, std::int32_t left, std::int32_t right, unsigned marks)
    {
        constexpr std::int32_t CellsPerWord = 64 / Bits;
        std::uint64_t pattern = 0;
        for (int i = 0; i < CellsPerWord; ++i)
            pattern |= std::uint64_t{marks & Mask} << (i * Bits);
        for (std::int32_t x = left; x <= right;) {
            std::uint64_t *page = pageFor(pageOf({x, y}));
            const std::int32_t pageEnd = std::min(right, (x / CellsPerPage + 1) * CellsPerPage - 1);
            for (; x <= pageEnd && x % CellsPerWord != 0; ++x)
                set(page, x, marks);
            for (; x + CellsPerWord - 1 <= pageEnd; x += CellsPerWord)
                page[x % CellsPerPage / CellsPerWord] |= pattern;
            for (; x <= pageEnd; ++x)
                set(page, x, marks);
        }
    }

private:
    static constexpr std::int32_t CellsPerPage = 4096;
    static constexpr std::size_t WordsPerPage = CellsPerPage * Bits / 64;
    static constexpr std::uint64_t Mask = (std::uint64_t{1} << Bits) - 1;
    // What a page costs, its share of the table included.
    static constexpr std::size_t PageBytes = WordsPerPage * sizeof(std::uint64_t) + 64;

    static std::uint64_t pageOf(TPoint p)
    {
        return std::uint64_t{static_cast<std::uint32_t>(p.Y)} << 32 |
               static_cast<std::uint32_t>(p.X / CellsPerPage);
    }
    // The page last looked up on each of the map's rows, or that it has none
    // there: a walk along a row, or down a column, mostly stays on pages
    // already found.
    struct Recent {
        std::uint64_t key = ~std::uint64_t{0};
        std::uint64_t *page = nullptr;
    };
    Recent &recentFor(std::uint64_t key) const { return recent_[(key >> 32) % RecentRows]; }

    std::uint64_t *find(std::uint64_t key) const
    {
        Recent &recent = recentFor(key);
        if (recent.key != key) {
            const auto it = pages_.find(key);
            recent = {key, it == pages_.end() ? nullptr : it->second.get()};
        }
        return recent.page;
    }
    std::uint64_t *pageFor(std::uint64_t key)
    {
        std::uint64_t *page = find(key);
        return page != nullptr ? page : create(key);
    }
    static void set(std::uint64_t *page, std::int32_t x, unsigned marks)
    {
        const unsigned bit = Bits * static_cast<unsigned>(x % CellsPerPage);
        page[bit / 64] |= std::uint64_t{marks & Mask} << (bit % 64);
    }
    std::uint64_t *create(std::uint64_t key)
    {
        memory_.charge(PageBytes);
        charged_ += PageBytes;
        auto page = std::make_unique<std::uint64_t[]>(WordsPerPage);
        std::uint64_t *words = page.get();
        pages_.emplace(key, std::move(page));
        recentFor(key) = {key, words};
        return words;
    }

    static constexpr std::size_t RecentRows = 256;

    MemoryMeter &memory_;
    std::size_t charged_ = 0;
    std::unordered_map<std::uint64_t, std::unique_ptr<std::uint64_t[]>> pages_;
    mutable std::array<Recent, RecentRows> recent_{};
};
