#pragma once

#include "system/gradual_release.h"

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <stdexcept>
#include <vector>

// A cell of the map: X the column, Y the row, both from 0.
struct TPoint {
    std::int32_t X = 0;
    std::int32_t Y = 0;

    friend bool operator==(const TPoint &, const TPoint &) = default;
};

// A path: each point a neighbour of the one before, no point twice. It is
// kept as its first point and three bits for each step after it: a route may
// pass every cell of a huge map, one byte of the map file each, and at eight
// bytes a point it would take eight times the map. A route of a hundred
// million points takes 36 MiB.
class THistorie {
public:
    using value_type = TPoint;
    using size_type = std::size_t;
    class const_iterator;
    using iterator = const_iterator;

    THistorie() = default;
    THistorie(std::initializer_list<TPoint> points)
    {
        reserve(points.size());
        for (const TPoint &p : points)
            push_back(p);
    }

    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    TPoint front() const { return first_; }
    TPoint back() const { return last_; }

    // Throws std::invalid_argument when `p` is not a neighbour of the last point.
    void push_back(TPoint p)
    {
        if (size_ > 0) {
            const unsigned code = codeOf(p.X - last_.X, p.Y - last_.Y);
            const std::size_t step = size_ - 1;
            if (step % StepsPerWord == 0)
                words_.push_back(0);
            words_.back() |= std::uint64_t{code} << (step % StepsPerWord * StepBits);
        } else {
            first_ = p;
        }
        last_ = p;
        ++size_;
    }
    void reserve(std::size_t points) { words_.reserve(wordsFor(points)); }
    void clear()
    {
        words_.clear();
        size_ = 0;
    }

    // What the steps of a path of `points` points take in memory.
    static std::size_t BytesFor(std::size_t points)
    {
        return wordsFor(points) * sizeof(std::uint64_t);
    }

    // Empties the path and gives its memory back a stretch at a time, with
    // `tick` after each (see ReleasePagesGradually).
    template <class Tick> void releaseGradually(Tick tick)
    {
        std::vector<std::uint64_t> words;
        words.swap(words_);
        size_ = 0;
        ReleasePagesGradually(words.data(), words.capacity() * sizeof(std::uint64_t), tick);
    }

    const_iterator begin() const;
    const_iterator end() const;

    friend bool operator==(const THistorie &a, const THistorie &b)
    {
        return a.size_ == b.size_ &&
               (a.size_ == 0 || (a.first_ == b.first_ && a.words_ == b.words_));
    }

private:
    static constexpr unsigned StepBits = 3;
    static constexpr std::size_t StepsPerWord = 64 / StepBits;
    struct Offset {
        std::int8_t dx;
        std::int8_t dy;
    };
    static constexpr Offset Offsets[] = {{1, 0}, {0, 1},   {-1, 0}, {0, -1},
                                         {1, 1}, {-1, -1}, {-1, 1}, {1, -1}};

    static std::size_t wordsFor(std::size_t points)
    {
        return points < 2 ? 0 : (points - 1 + StepsPerWord - 1) / StepsPerWord;
    }
    static unsigned codeOf(std::int32_t dx, std::int32_t dy)
    {
        for (unsigned code = 0; code < std::size(Offsets); ++code) {
            if (Offsets[code].dx == dx && Offsets[code].dy == dy)
                return code;
        }
        throw std::invalid_argument("a path's point must be a neighbour of the one before");
    }

    std::vector<std::uint64_t> words_; // the steps, the first in the lowest bits
    std::size_t size_ = 0;
    TPoint first_;
    TPoint last_;
};

// The points in order, each made from the one before and its step.
class THistorie::const_iterator {
public:
    using iterator_category = std::input_iterator_tag;
    using iterator_concept = std::forward_iterator_tag;
    using value_type = TPoint;
    using difference_type = std::ptrdiff_t;
    using reference = TPoint;
    using pointer = void;

    const_iterator() = default;

    TPoint operator*() const { return at_; }
    const_iterator &operator++()
    {
        if (index_ + 1 < path_->size_) {
            const std::uint64_t word = path_->words_[index_ / StepsPerWord];
            const auto code =
                static_cast<unsigned>(word >> (index_ % StepsPerWord * StepBits)) & 7u;
            at_.X += Offsets[code].dx;
            at_.Y += Offsets[code].dy;
        }
        ++index_;
        return *this;
    }
    const_iterator operator++(int)
    {
        const_iterator before = *this;
        ++*this;
        return before;
    }
    friend bool operator==(const const_iterator &a, const const_iterator &b)
    {
        return a.index_ == b.index_;
    }

private:
    friend class THistorie;
    const_iterator(const THistorie &path, std::size_t index, TPoint at)
        : path_(&path), index_(index), at_(at)
    {
    }

    const THistorie *path_ = nullptr;
    std::size_t index_ = 0;
    TPoint at_;
};

inline THistorie::const_iterator THistorie::begin() const
{
    return const_iterator(*this, 0, first_);
}

inline THistorie::const_iterator THistorie::end() const
{
    return const_iterator(*this, size_, last_);
}
