#pragma once

#include "cache_line.h"
#include "count_arithmetic.h"
#include "memory_meter.h"
#include "metered_vector.h"
#include "pace.h"
#include "spill_folder.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <new>
#include <type_traits>
#include <utility>

// The pieces of a LayerTable: a part of a layer, its entries of a key and a
// count each, and a part of the next layer as it grows, with the hash table
// that finds its keys.

// A turn's worth of keys moved (see TurnDue): the caller's turn, or a
// worker's look for a stop, taken every few thousand keys of the longer tasks.
using LayerTick = std::function<void()>;

// One part of a layer: its entries, each a key and then a count of `limbs`
// words, `stride` words in all; in memory, or once the layer is read only,
// on disk.
template <class Key> struct alignas(CacheLine) LayerPart {
    static_assert(std::is_trivially_copyable_v<Key>);
    // The words a key takes at the head of its entry.
    static constexpr std::size_t KeyWords = (sizeof(Key) + 7) / 8;

    static Key KeyAt(const std::uint64_t *entry)
    {
        Key key;
        std::memcpy(static_cast<void *>(&key), entry, sizeof(Key));
        return key;
    }

    explicit LayerPart(MemoryMeter &meter) : words(meter) {}
    void swap(LayerPart &other) noexcept
    {
        words.swap(other.words);
        std::swap(size, other.size);
        std::swap(spilled, other.spilled);
    }
    void clear()
    {
        words.clear();
        spilled.reset();
        size = 0;
    }
    // The entries written to a file of `folder` and read from there, their
    // memory given back.
    void spill(SpillFolder &folder, std::size_t stride, const LayerTick &tick)
    {
        spilled = folder.write(words.data(), size * stride, tick);
        words.releaseGradually(tick);
    }
    // The entries as they are read: from disk where they went there.
    const std::uint64_t *entries() const { return spilled ? spilled.data() : words.data(); }
    void reserve(std::size_t entries, std::size_t stride) { words.reserve(entries * stride); }
    std::size_t capacity(std::size_t stride) const { return words.capacity() / stride; }
    // A new entry: its key, then its count of `limbs` words.
    [[gnu::always_inline]] void append(const Key &key, const std::uint64_t *count,
                                       std::size_t limbs)
    {
        std::uint64_t *entry = words.extend(KeyWords + limbs);
        entry[KeyWords - 1] = 0; // a key's padding, if any
        std::memcpy(static_cast<void *>(entry), &key, sizeof(Key));
        for (std::size_t i = 0; i < limbs; ++i)
            entry[KeyWords + i] = count[i];
        ++size;
    }
    Key key(std::size_t i, std::size_t stride) const { return KeyAt(words.data() + i * stride); }

    MeteredVector<std::uint64_t> words;
    std::size_t size = 0;
    SpilledWords spilled; // the entries, once written to disk; `words` then empty
};

// A part of the next layer as it grows: its entries, a table of them by
// hash, and the places of the keys whose count passed its words, once each
// time (one word more then takes them all).
template <class Key> struct alignas(CacheLine) GrowingPart {
    // Past these many keys a part is more than any table holds.
    static constexpr std::size_t MaxStates = 0xc0000000u;

    explicit GrowingPart(MemoryMeter &meter) : part(meter), table(meter), carries(meter) {}

    // Emptied, with room for about `expected` keys: grown while empty, its
    // storage need not be copied on the way, which would keep the window
    // waiting.
    void prepare(std::size_t expected, std::size_t stride, const LayerTick &tick)
    {
        part.clear();
        carries.clear();
        // Less than a part may come to hold: it grows in place past that, and
        // the meter need not hold room that stays unused.
        part.reserve(expected / 4 * 3 + 16, stride);
        sizeTable(std::max<std::size_t>(16, expected / 2 * 3), stride, tick);
    }

    // The first slot `hash` looks at, on its way from memory.
    void prefetchSlot(std::uint64_t hash) const
    {
        __builtin_prefetch(table.data() + slotOf(hash, table.size()));
    }

    // The key already in the table where `hash` would look first: most often
    // the one it adds to.
    void fetchEntry(std::uint64_t hash, std::size_t stride) const
    {
        const std::size_t slots = table.size();
        std::size_t at = slotOf(hash, slots);
        // A few slots on: those further are seldom reached and seldom fetched.
        for (int probe = 0;; ++probe) {
            const TableSlot slot = table[at];
            if (slot.empty() || probe == 4)
                return;
            if (slot.tagged(tagOf(hash), indexMask_))
                break; // the first whose tag matches: its entry is read only then
            if (++at == slots)
                at = 0;
        }
        // An entry of three words or more lies across two lines now and then.
        const std::uint64_t *entry = part.words.data() + table[at].index(indexMask_) * stride;
        __builtin_prefetch(entry, 1);
        __builtin_prefetch(entry + stride - 1, 1);
    }

    // Adds `count` of `limbs` words to `key`'s by the arithmetic of
    // `counts`, or puts `key` in with it if `admit` lets it.
    template <class Admit, class Counts>
    void insert(const Key &key, std::uint64_t hash, const std::uint64_t *count, int limbs,
                const LayerTick &tick, const Admit &admit, const Counts &counts)
    {
        const std::size_t stride = LayerPart<Key>::KeyWords + static_cast<std::size_t>(limbs);
        const std::size_t slots = table.size();
        std::size_t at = slotOf(hash, slots);
        const std::uint32_t tag = tagOf(hash);
        for (;;) {
            const TableSlot slot = table[at];
            if (slot.empty())
                break;
            const std::size_t found = slot.index(indexMask_);
            if (slot.tagged(tag, indexMask_) && part.key(found, stride) == key) {
                if (counts.add(part.words.data() + found * stride + LayerPart<Key>::KeyWords, count,
                               limbs))
                    carries.push_back(static_cast<std::uint32_t>(found));
                return;
            }
            if (++at == slots)
                at = 0;
        }
        if (!admit(key))
            return;
        const std::size_t index = part.size;
        if (index >= MaxStates)
            throw std::bad_alloc();
        // Past the room made for it, a part grows by a quarter: large
        // buffers grow in place, and a doubling would charge far more than
        // the layer needs.
        if (index == part.capacity(stride))
            part.reserve(index + index / 4 + 64, stride);
        table[at] = TableSlot::of(index, tag);
        part.append(key, count, static_cast<std::size_t>(limbs));
        // Full to four fifths: a probe's slots mostly share one cache line,
        // and a table half empty held an eighth of a state's memory.
        if ((index + 1) * 5 > slots * 4)
            sizeTable(std::min(slots / 2 * 3, std::size_t{1} << 32), stride, tick);
    }

    LayerPart<Key> part;

private:
    // A part's keys by hash in one word each: a key's place in the part,
    // counted from 1 so that 0 is an empty slot, in the low bits the table's
    // size needs, and in the bits above them a tag of the hash, so that most
    // probes need not read a key. The table is most of a state's memory
    // after its count: a place and a whole 32-bit tag side by side took a
    // sixth more memory a state on open 12 x 12. (Small keys kept in the slots
    // themselves saved a few per cent of the time of open maps for a fifth
    // more memory.)
    struct TableSlot {
        std::uint32_t code = 0;
        static TableSlot of(std::size_t index, std::uint32_t tag)
        {
            return {tag | static_cast<std::uint32_t>(index + 1)};
        }
        bool empty() const { return code == 0; }
        bool tagged(std::uint32_t tag, std::uint32_t indexMask) const
        {
            return (code & ~indexMask) == tag;
        }
        std::size_t index(std::uint32_t indexMask) const { return (code & indexMask) - 1; }
    };

    // The tag of `hash` in a slot's bits above the places: the top bits of
    // the hash mixed once more, which hang on every bit of it, unlike the
    // hash's own bits beside the part's.
    std::uint32_t tagOf(std::uint64_t hash) const
    {
        return static_cast<std::uint32_t>((hash * 0x9e3779b97f4a7c15u) >> 32) & ~indexMask_;
    }

    static std::size_t slotOf(std::uint64_t hash, std::size_t slots)
    {
        return static_cast<std::size_t>(((hash & 0xffffffffu) * slots) >> 32);
    }

    // Empties the table to `slots` slots and puts back the keys already in
    // the part.
    void sizeTable(std::size_t slots, std::size_t stride, const LayerTick &tick)
    {
        if (slots > (std::size_t{1} << 32))
            throw std::bad_alloc();
        // Room for every place up to the size that makes the table grow.
        indexBits_ = std::min(32, static_cast<int>(std::bit_width(slots)));
        indexMask_ = static_cast<std::uint32_t>((std::uint64_t{1} << indexBits_) - 1);
        // Emptied a stretch at a time, so that the window gets its turns.
        constexpr std::size_t Stretch = std::size_t{1} << 16;
        table.clear();
        table.reserve(slots);
        for (std::size_t done = 0; done < slots; done += Stretch) {
            table.append(std::min(Stretch, slots - done), TableSlot{});
            if (slots > Stretch)
                tick();
        }
        for (std::size_t i = 0; i < part.size; ++i) {
            const Key key = part.key(i, stride);
            const std::uint64_t hash = key.hash();
            std::size_t at = slotOf(hash, slots);
            while (!table[at].empty()) {
                if (++at == slots)
                    at = 0;
            }
            table[at] = TableSlot::of(i, tagOf(hash));
            if (TurnDue(i + 1))
                tick();
        }
    }

    int indexBits_ = 32;
    std::uint32_t indexMask_ = 0xffffffffu;

public:
    MeteredVector<TableSlot> table;
    MeteredVector<std::uint32_t> carries;
};
