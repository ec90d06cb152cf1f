#pragma once

#include <array>
#include <cstdint>

// A set of the cells of a small map, cell y * width + x at bit of that index.
template <int Words> struct CellSet {
    std::array<std::uint64_t, Words> words{};

    bool any() const
    {
        std::uint64_t all = 0;
        for (const std::uint64_t w : words)
            all |= w;
        return all != 0;
    }
    bool test(int cell) const { return (words[cell >> 6] >> (cell & 63) & 1) != 0; }
    void set(int cell) { words[cell >> 6] |= std::uint64_t{1} << (cell & 63); }
    void reset(int cell) { words[cell >> 6] &= ~(std::uint64_t{1} << (cell & 63)); }
    // The three cells from index `first` on as bits; none outside the set.
    unsigned threeAt(int first) const
    {
        if (first <= -3 || first >= 64 * Words)
            return 0;
        if (first < 0)
            return static_cast<unsigned>(words[0] << -first) & 7u;
        const int word = first >> 6;
        const int bit = first & 63;
        std::uint64_t value = words[word] >> bit;
        if (bit > 61 && word + 1 < Words)
            value |= words[word + 1] << (64 - bit);
        return static_cast<unsigned>(value) & 7u;
    }
    friend bool operator==(const CellSet &, const CellSet &) = default;
    friend CellSet operator&(CellSet a, const CellSet &b)
    {
        for (int i = 0; i < Words; ++i)
            a.words[i] &= b.words[i];
        return a;
    }
    friend CellSet operator~(CellSet a)
    {
        for (std::uint64_t &w : a.words)
            w = ~w;
        return a;
    }
    friend CellSet operator|(CellSet a, const CellSet &b)
    {
        for (int i = 0; i < Words; ++i)
            a.words[i] |= b.words[i];
        return a;
    }
    // Every cell moved `by` indices up (towards higher indices) or down.
    CellSet up(int by) const
    {
        CellSet moved;
        const int wordShift = by >> 6;
        const int bitShift = by & 63;
        for (int i = Words - 1; i >= wordShift; --i) {
            std::uint64_t w = words[i - wordShift] << bitShift;
            if (bitShift != 0 && i - wordShift - 1 >= 0)
                w |= words[i - wordShift - 1] >> (64 - bitShift);
            moved.words[i] = w;
        }
        return moved;
    }
    CellSet down(int by) const
    {
        CellSet moved;
        const int wordShift = by >> 6;
        const int bitShift = by & 63;
        for (int i = 0; i + wordShift < Words; ++i) {
            std::uint64_t w = words[i + wordShift] >> bitShift;
            if (bitShift != 0 && i + wordShift + 1 < Words)
                w |= words[i + wordShift + 1] << (64 - bitShift);
            moved.words[i] = w;
        }
        return moved;
    }
};

// The rectangle a CellSet lays out, row by row, `width` cells a row: what a
// set's neighbours are.
template <int Words> class CellGrid {
public:
    using Cells = CellSet<Words>;

    CellGrid(int width, int height) : width_(width)
    {
        for (int cell = 0; cell < width * height; ++cell) {
            if (cell % width > 0)
                notFirstColumn_.set(cell);
            if (cell % width < width - 1)
                notLastColumn_.set(cell);
        }
    }

    // The cells next to any of `cells`, and those cells; a row's ends do not
    // touch the next row's. Bits past the last cell may come up: callers mask.
    Cells spread(const Cells &cells) const
    {
        const Cells row =
            cells | (cells & notLastColumn_).up(1) | (cells & notFirstColumn_).down(1);
        return row | row.up(width_) | row.down(width_);
    }

private:
    int width_;
    Cells notFirstColumn_;
    Cells notLastColumn_;
};
