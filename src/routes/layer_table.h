#pragma once

#include "cache_line.h"
#include "memory_meter.h"
#include "metered_vector.h"
#include "pace.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <gmp.h>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

// Adds `limbs` words of `from` into `into`; true when a carry leaves the
// top. Long counts take GMP's own loop: a count's words pass through it for
// every state a state leads to, hundreds of them on long maps.
[[gnu::always_inline]] inline bool AddLimbs(std::uint64_t *into, const std::uint64_t *from,
                                            int limbs)
{
    static_assert(sizeof(mp_limb_t) == sizeof(std::uint64_t));
    if (limbs > 4)
        return mpn_add_n(reinterpret_cast<mp_limb_t *>(into), reinterpret_cast<mp_limb_t *>(into),
                         reinterpret_cast<const mp_limb_t *>(from), limbs) != 0;
    // A call costs more than the few words of most counts.
    bool carry = false;
    for (int i = 0; i < limbs; ++i) {
        std::uint64_t sum = 0;
        const bool first = __builtin_add_overflow(into[i], from[i], &sum);
        const bool second = __builtin_add_overflow(sum, std::uint64_t{carry}, &sum);
        into[i] = sum;
        carry = first || second;
    }
    return carry;
}

// The states of one layer of a sweep with their exact counts, and the next
// layer as it is built from them: each key once, the counts of a key that
// comes again added up. Counts are `limbs()` words each, the same for the
// whole layer; a layer in which some count passed its words gets one word
// more for all. A key and its count lie side by side, so that a key met
// again costs one fetch from memory beside its slot's, not two. A layer
// comes in parts by the keys' hash, so that each part of the next layer can
// be built by one thread while others build theirs; within a part nothing
// is shared. Every table is charged to the meter.
//
// `Key` is a trivially copyable value with `hash()` and `==`.
template <class Key> class LayerTable {
    static_assert(std::is_trivially_copyable_v<Key>);
    // The words a key takes at the head of its entry.
    static constexpr std::size_t KeyWords = (sizeof(Key) + 7) / 8;

public:
    // The caller's turn, taken every few thousand keys of the longer tasks.
    using Pace = std::function<void()>;

    LayerTable(MemoryMeter &meter, int parts)
    {
        for (int p = 0; p < std::max(1, parts); ++p) {
            layer_.push_back(std::make_unique<Part>(meter));
            next_.push_back(std::make_unique<Growing>(meter));
        }
    }

    // A part of a layer as it is read: its keys and their counts, each
    // count `limbs()` words.
    class Entries {
    public:
        std::size_t size() const { return size_; }
        Key key(std::size_t i) const { return KeyAt(at(i)); }
        const std::uint64_t *count(std::size_t i) const { return at(i) + KeyWords; }

    private:
        friend class LayerTable;
        Entries(const std::uint64_t *words, std::size_t stride, std::size_t size)
            : words_(words), stride_(stride), size_(size)
        {
        }
        const std::uint64_t *at(std::size_t i) const { return words_ + i * stride_; }
        const std::uint64_t *words_;
        std::size_t stride_;
        std::size_t size_;
    };

    // The layer being read.
    int limbs() const { return limbs_; }
    int parts() const { return layerParts_; }
    std::size_t size() const { return layerSize_; }
    std::size_t partSize(int p) const { return layer_[Index(p)]->size; }
    Entries entries(int p) const
    {
        const Part &part = *layer_[Index(p)];
        return Entries(part.words.data(), stride(), part.size);
    }
    // A first layer of the one key, counted once.
    void startWith(const Key &key)
    {
        Part &first = *layer_[0];
        first.clear();
        std::vector<std::uint64_t> one(static_cast<std::size_t>(limbs_), 0);
        one[0] = 1;
        first.append(key, one.data(), one.size());
        layerParts_ = 1;
        layerSize_ = 1;
    }

    // The next layer in `parts` parts, at most as many as the table was made
    // with; each part is then prepared, filled and, when all are, finished.
    void beginNext(int parts) { nextParts_ = std::clamp(parts, 1, static_cast<int>(next_.size())); }
    int nextParts() const { return nextParts_; }
    // Empties part `p` of the next layer and makes room in it, so that it
    // seldom grows halfway: grown while empty, its storage need not be
    // copied on the way, which would keep the window waiting.
    void prepare(int p, const Pace &pace)
    {
        Growing &growing = *next_[Index(p)];
        Part &part = growing.part;
        part.clear();
        growing.carries.clear();
        // Less than a part may come to hold: it grows in place past that, and
        // the meter need not hold room that stays unused.
        const std::size_t expected = expectedPerPart();
        part.reserve(expected / 4 * 3 + 16, stride());
        sizeTable(p, std::max<std::size_t>(16, expected * 2), pace);
    }

    // Keys on their way into one thread's parts of the next layer: each
    // key's slot is fetched from memory while those before it go in, and
    // halfway the key and the count that slot names.
    class Inserter {
        friend class LayerTable;
        struct Pending {
            Key key;
            std::uint64_t hash = 0;
            const std::uint64_t *count = nullptr;
            int part = 0;
        };
        static constexpr std::size_t Lookahead = 16; // a power of two
        std::array<Pending, Lookahead> items;
        std::size_t added = 0;   // keys given so far, of which
        std::size_t waiting = 0; // the last so many wait here
    };
    // Whether a key not yet in the next layer goes in: a test that keys
    // already there have passed, so that a key met again is not judged again.
    struct AdmitAll {
        bool operator()(const Key &) const { return true; }
    };
    // Adds `count` (of `limbs()` words, kept in place until the inserter is
    // flushed) to `key` in part `p` of the next layer; `hash` is the key's.
    // A key new to the layer goes in only if `admit` lets it: the same test
    // for every key given until the flush.
    template <class Admit = AdmitAll>
    void add(Inserter &in, int p, const Key &key, std::uint64_t hash, const std::uint64_t *count,
             const Pace &pace, const Admit &admit = {})
    {
        constexpr std::size_t Ring = Inserter::Lookahead - 1;
        const MeteredVector<TableSlot> &table = next_[Index(p)]->table;
        __builtin_prefetch(table.data() + slotOf(hash, table.size()));
        // The oldest waits where the newest goes once the ring is full.
        typename Inserter::Pending &item = in.items[in.added & Ring];
        if (in.waiting == Inserter::Lookahead)
            insert(item, pace, admit);
        else
            ++in.waiting;
        item = {key, hash, count, p};
        ++in.added;
        constexpr std::size_t Half = Inserter::Lookahead / 2;
        if (in.waiting > Half)
            fetchEntry(in.items[(in.added - 1 - Half) & Ring]);
    }
    template <class Admit = AdmitAll>
    void flush(Inserter &in, const Pace &pace, const Admit &admit = {})
    {
        for (; in.waiting > 0; --in.waiting)
            insert(in.items[(in.added - in.waiting) & (Inserter::Lookahead - 1)], pace, admit);
    }

    // The next layer becomes the one read, its counts a word wider if any
    // passed its words; its size.
    std::size_t finishNext(const Pace &pace)
    {
        widenIfCarried(pace);
        std::size_t size = 0;
        for (int p = 0; p < nextParts_; ++p) {
            layer_[Index(p)]->swap(next_[Index(p)]->part);
            size += layer_[Index(p)]->size;
        }
        layerParts_ = nextParts_;
        layerSize_ = size;
        return size;
    }

    // Part `p` of the layer read is through: its memory goes back while the
    // next layer grows. Safe beside the building of the next layer.
    void releasePart(int p)
    {
        layer_[Index(p)]->words.releaseGradually([] {});
    }
    // Every table given back, with `pace` taken every few MiB: tables of
    // gigabytes take the kernel a while to take back, and a thousand tables
    // of a few MiB each as long as one large one.
    template <class Release> void releaseAll(Release release)
    {
        for (const std::unique_ptr<Growing> &growing : next_) {
            release(growing->table);
            release(growing->carries);
            release(growing->part.words);
        }
        for (const std::unique_ptr<Part> &part : layer_)
            release(part->words);
    }

    // The part of the next layer a key goes to, by the hash's top bits: the
    // table's slot comes from its lower half.
    static std::size_t partOf(std::uint64_t hash, std::uint64_t parts)
    {
        return static_cast<std::size_t>(((hash >> 32) * parts) >> 32);
    }

    // Past these many keys a part is more than any table holds.
    static constexpr std::size_t MaxStates = 0xc0000000u;

private:
    static constexpr std::uint32_t EmptySlot = 0xffffffffu;

    static std::size_t Index(int i) { return static_cast<std::size_t>(i); }

    static Key KeyAt(const std::uint64_t *entry)
    {
        Key key;
        std::memcpy(static_cast<void *>(&key), entry, sizeof(Key));
        return key;
    }
    // The words of an entry: its key, then its count.
    std::size_t stride() const { return KeyWords + static_cast<std::size_t>(limbs_); }

    // One part of a layer: its entries, each a key and a count of `limbs_`
    // words.
    struct alignas(CacheLine) Part {
        explicit Part(MemoryMeter &meter) : words(meter) {}
        void swap(Part &other) noexcept
        {
            words.swap(other.words);
            std::swap(size, other.size);
        }
        void clear()
        {
            words.clear();
            size = 0;
        }
        void reserve(std::size_t entries, std::size_t stride) { words.reserve(entries * stride); }
        std::size_t capacity(std::size_t stride) const { return words.capacity() / stride; }
        // A new entry: its key, then its count of `limbs` words.
        void append(const Key &key, const std::uint64_t *count, std::size_t limbs)
        {
            std::uint64_t *entry = words.extend(KeyWords + limbs);
            entry[KeyWords - 1] = 0; // a key's padding, if any
            std::memcpy(static_cast<void *>(entry), &key, sizeof(Key));
            for (std::size_t i = 0; i < limbs; ++i)
                entry[KeyWords + i] = count[i];
            ++size;
        }
        Key key(std::size_t i, std::size_t stride) const
        {
            return KeyAt(words.data() + i * stride);
        }
        MeteredVector<std::uint64_t> words;
        std::size_t size = 0;
    };
    // A part's keys by hash, as their places in the part and the hash's
    // upper half, so that most probes need not read a key. (Small keys kept
    // in the slots themselves saved a few per cent of the time of open maps
    // for a fifth more memory.)
    struct TableSlot {
        std::uint32_t index = EmptySlot;
        std::uint32_t tag = 0;
        static TableSlot of(std::uint32_t index, std::uint64_t hash)
        {
            return {index, static_cast<std::uint32_t>(hash >> 32)};
        }
        bool holds(const Part &part, std::size_t stride, const Key &key, std::uint64_t hash) const
        {
            return tag == static_cast<std::uint32_t>(hash >> 32) && part.key(index, stride) == key;
        }
    };
    // A part of the next layer as it grows: its table, and the places in
    // it of the keys whose count passed its words, once each time (one word
    // more then takes them all).
    struct alignas(CacheLine) Growing {
        explicit Growing(MemoryMeter &meter) : part(meter), table(meter), carries(meter) {}
        Part part;
        MeteredVector<TableSlot> table;
        MeteredVector<std::uint32_t> carries;
    };

    static std::size_t slotOf(std::uint64_t hash, std::size_t slots)
    {
        return static_cast<std::size_t>(((hash & 0xffffffffu) * slots) >> 32);
    }

    // The keys each part of the next layer may expect, its share of a layer
    // as large as this one.
    std::size_t expectedPerPart() const
    {
        return layerSize_ / static_cast<std::size_t>(nextParts_) + 1;
    }

    // The key already in the table where `p` would look first: most often
    // the one `p` adds to.
    template <class Pending> void fetchEntry(const Pending &p) const
    {
        const Growing &growing = *next_[Index(p.part)];
        const MeteredVector<TableSlot> &table = growing.table;
        const Part &into = growing.part;
        const std::size_t slots = table.size();
        std::size_t at = slotOf(p.hash, slots);
        // A few slots on: those further are seldom reached and seldom fetched.
        for (int probe = 0;; ++probe) {
            const TableSlot &slot = table[at];
            if (slot.index == EmptySlot || probe == 4)
                return;
            if (slot.tag == static_cast<std::uint32_t>(p.hash >> 32))
                break; // the first whose tag matches: its entry is read only then
            if (++at == slots)
                at = 0;
        }
        // An entry of three words or more lies across two lines now and then.
        const std::size_t stride = this->stride();
        const std::uint64_t *entry = into.words.data() + std::size_t{table[at].index} * stride;
        __builtin_prefetch(entry, 1);
        __builtin_prefetch(entry + stride - 1, 1);
    }

    template <class Pending, class Admit>
    void insert(const Pending &p, const Pace &pace, const Admit &admit)
    {
        Growing &growing = *next_[Index(p.part)];
        MeteredVector<TableSlot> &table = growing.table;
        Part &into = growing.part;
        const std::size_t stride = this->stride();
        const std::size_t slots = table.size();
        std::size_t at = slotOf(p.hash, slots);
        for (;;) {
            TableSlot &slot = table[at];
            if (slot.index == EmptySlot)
                break;
            if (slot.holds(into, stride, p.key, p.hash)) {
                if (AddLimbs(into.words.data() + std::size_t{slot.index} * stride + KeyWords,
                             p.count, limbs_))
                    growing.carries.push_back(slot.index);
                return;
            }
            if (++at == slots)
                at = 0;
        }
        if (!admit(p.key))
            return;
        const std::size_t index = into.size;
        if (index >= MaxStates)
            throw std::bad_alloc();
        // Past the room made for it, a part grows by a quarter: large
        // buffers grow in place, and a doubling would charge far more than
        // the layer needs.
        if (index == into.capacity(stride))
            into.reserve(index + index / 4 + 64, stride);
        table[at] = TableSlot::of(static_cast<std::uint32_t>(index), p.hash);
        into.append(p.key, p.count, static_cast<std::size_t>(limbs_));
        if ((index + 1) * 4 > slots * 3)
            sizeTable(p.part, slots * 2, pace);
    }

    // Empties part `p`'s table to `slots` slots and puts back the keys
    // already in the part.
    void sizeTable(int p, std::size_t slots, const Pace &pace)
    {
        if (slots > (std::size_t{1} << 32))
            throw std::bad_alloc();
        MeteredVector<TableSlot> &table = next_[Index(p)]->table;
        const Part &part = next_[Index(p)]->part;
        const std::size_t stride = this->stride();
        // Emptied a stretch at a time, so that the window gets its turns.
        constexpr std::size_t Stretch = std::size_t{1} << 16;
        table.clear();
        table.reserve(slots);
        for (std::size_t done = 0; done < slots; done += Stretch) {
            table.append(std::min(Stretch, slots - done), TableSlot{});
            if (slots > Stretch)
                pace();
        }
        for (std::size_t i = 0; i < part.size; ++i) {
            const Key key = part.key(i, stride);
            const std::uint64_t hash = key.hash();
            std::size_t at = slotOf(hash, slots);
            while (table[at].index != EmptySlot) {
                if (++at == slots)
                    at = 0;
            }
            table[at] = TableSlot::of(static_cast<std::uint32_t>(i), hash);
            if (TurnDue(i + 1))
                pace();
        }
    }

    // One word more for every count of the layer just made when any passed
    // its words, the carries in it. In place, from the last entry down: a
    // copy would hold the keys twice.
    void widenIfCarried(const Pace &pace)
    {
        if (std::all_of(next_.begin(), next_.begin() + nextParts_,
                        [](const std::unique_ptr<Growing> &g) { return g->carries.empty(); }))
            return;
        const std::size_t narrow = stride();
        const std::size_t wider = narrow + 1;
        std::size_t seen = 0;
        for (int p = 0; p < nextParts_; ++p) {
            Part &part = next_[Index(p)]->part;
            part.reserve(part.size, wider);
            part.words.append(part.size, std::uint64_t{0});
            std::uint64_t *words = part.words.data();
            for (std::size_t i = part.size; i-- > 0;) {
                std::memmove(words + i * wider, words + i * narrow, narrow * sizeof *words);
                words[i * wider + narrow] = 0;
                if (TurnDue(++seen))
                    pace();
            }
            const MeteredVector<std::uint32_t> &carries = next_[Index(p)]->carries;
            for (std::size_t c = 0; c < carries.size(); ++c)
                ++words[std::size_t{carries[c]} * wider + narrow];
        }
        ++limbs_;
    }

    int limbs_ = 1;
    std::vector<std::unique_ptr<Part>> layer_;
    int layerParts_ = 1;
    std::size_t layerSize_ = 0;
    std::vector<std::unique_ptr<Growing>> next_;
    int nextParts_ = 1;
};
