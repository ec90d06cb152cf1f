#pragma once

#include "layer_part.h"
#include "memory_meter.h"
#include "pace.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <type_traits>
#include <vector>

// The states of one layer of a sweep with their counts, and the next layer
// as it is built from them: each key once, the counts of a key that comes
// again added up by the arithmetic of `Counts` (count_arithmetic.h). Counts
// are `limbs()` words each, the same for the whole layer; a layer in which
// some count passed its words gets one word more for all. A key and its
// count lie side by side, so that a key met again costs one fetch from
// memory beside its slot's, not two. A layer comes in parts by the keys'
// hash, so that each part of the next layer can be built by one thread
// while others build theirs; within a part nothing is shared. Every table
// is charged to the meter.
//
// `Key` is a trivially copyable value with `hash()` and `==`.
template <class Key, class Counts = ExactCounts> class LayerTable {
    static_assert(std::is_trivially_copyable_v<Key>);
    static constexpr std::size_t KeyWords = LayerPart<Key>::KeyWords;
    using Part = LayerPart<Key>;
    using Growing = GrowingPart<Key>;

public:
    using Tick = LayerTick;

    LayerTable(MemoryMeter &meter, int parts, Counts counts = Counts())
        : counts_(counts), limbs_(counts_.firstWidth())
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
        Key key(std::size_t i) const { return Part::KeyAt(at(i)); }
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

    // How counts add.
    const Counts &counts() const { return counts_; }
    // The layer being read.
    int limbs() const { return limbs_; }
    int parts() const { return layerParts_; }
    std::size_t size() const { return layerSize_; }
    std::size_t bytes() const { return layerSize_ * stride() * sizeof(std::uint64_t); }
    std::size_t partSize(int p) const { return layer_[Index(p)]->size; }
    Entries entries(int p) const
    {
        const Part &part = *layer_[Index(p)];
        return Entries(part.entries(), stride(), part.size);
    }
    // A first layer of the one key, counted once.
    void startWith(const Key &key)
    {
        Part &first = *layer_[0];
        first.clear();
        std::vector<std::uint64_t> one(static_cast<std::size_t>(limbs_), 0);
        counts_.setOne(one.data(), limbs_);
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
    void prepare(int p, const Tick &tick)
    {
        next_[Index(p)]->prepare(expectedPerPart(), stride(), tick);
    }
    // The same with room for about `expected` keys, where the layer read
    // tells nothing of the part's size.
    void prepare(int p, const Tick &tick, std::size_t expected)
    {
        next_[Index(p)]->prepare(expected, stride(), tick);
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
             const Tick &tick, const Admit &admit = {})
    {
        constexpr std::size_t Ring = Inserter::Lookahead - 1;
        next_[Index(p)]->prefetchSlot(hash);
        // The oldest waits where the newest goes once the ring is full.
        typename Inserter::Pending &item = in.items[in.added & Ring];
        if (in.waiting == Inserter::Lookahead)
            insert(item, tick, admit);
        else
            ++in.waiting;
        item = {key, hash, count, p};
        ++in.added;
        constexpr std::size_t Half = Inserter::Lookahead / 2;
        if (in.waiting > Half) {
            const typename Inserter::Pending &soon = in.items[(in.added - 1 - Half) & Ring];
            next_[Index(soon.part)]->fetchEntry(soon.hash, stride());
        }
    }
    template <class Admit = AdmitAll>
    void flush(Inserter &in, const Tick &tick, const Admit &admit = {})
    {
        for (; in.waiting > 0; --in.waiting)
            insert(in.items[(in.added - in.waiting) & (Inserter::Lookahead - 1)], tick, admit);
    }

    // The next layer becomes the one read, its counts a word wider if any
    // passed its words; its size.
    std::size_t finishNext(const Tick &tick)
    {
        widenIfCarried(tick);
        std::size_t size = 0;
        for (const std::unique_ptr<Part> &read : layer_)
            read->spilled.reset(); // the layer read is through
        for (int p = 0; p < nextParts_; ++p) {
            layer_[Index(p)]->swap(next_[Index(p)]->part);
            size += layer_[Index(p)]->size;
        }
        layerParts_ = nextParts_;
        layerSize_ = size;
        return size;
    }

    // The counts of the layer read made `limbs` words wide where they are
    // narrower, in place: layers built apart, as by other processes, must
    // agree on their counts' width before counts of one meet another's.
    void widenTo(int limbs, const Tick &tick)
    {
        if (limbs <= limbs_)
            return;
        if (spilled())
            throw std::logic_error("a layer on disk cannot be widened");
        const std::size_t narrow = stride();
        const std::size_t wider = KeyWords + static_cast<std::size_t>(limbs);
        std::size_t seen = 0;
        for (int p = 0; p < layerParts_; ++p) {
            Part &part = *layer_[Index(p)];
            part.reserve(part.size, wider);
            part.words.append(part.size * (wider - narrow), std::uint64_t{0});
            std::uint64_t *words = part.words.data();
            for (std::size_t i = part.size; i-- > 0;) {
                std::memmove(words + i * wider, words + i * narrow, narrow * sizeof *words);
                std::fill(words + i * wider + narrow, words + (i + 1) * wider, std::uint64_t{0});
                if (TurnDue(++seen))
                    tick();
            }
        }
        limbs_ = limbs;
    }

    // Part `p` of the layer read is through: its memory goes back while the
    // next layer grows. Safe beside the building of the next layer.
    void releasePart(int p)
    {
        layer_[Index(p)]->spilled.reset();
        layer_[Index(p)]->words.releaseGradually([] {});
    }

    // The layer read written to files of `folder`, part by part, and read
    // from there, its memory given back: the next layer then has the room
    // both took. The next layer stays in memory, where its keys are found
    // at random. Throws SpillFolder::Full, the layer kept in memory as far
    // as it was not written.
    void spillLayer(SpillFolder &folder, const Tick &tick)
    {
        for (int p = 0; p < layerParts_; ++p) {
            Part &part = *layer_[Index(p)];
            if (!part.spilled)
                part.spill(folder, stride(), tick);
        }
    }
    // Part `p` of the next layer, filled, written to a file of `folder` and
    // read from there once the layer is finished; its memory and its
    // table's go back, so that other parts of the layer may be built in
    // their room. For counts that never widen: a part on disk cannot.
    void spillNextPart(int p, SpillFolder &folder, const Tick &tick)
    {
        static_assert(!Counts::Widens, "a part on disk cannot widen its counts");
        Growing &growing = *next_[Index(p)];
        growing.part.spill(folder, stride(), tick);
        growing.table.releaseGradually(tick);
    }
    bool spilled() const
    {
        return std::any_of(layer_.begin(), layer_.begin() + layerParts_,
                           [](const std::unique_ptr<Part> &part) { return bool(part->spilled); });
    }
    // The entries of part `p` before `end` are read, and no count of them
    // is waited on: from disk, their pages leave memory as they go by.
    void readThrough(int p, std::size_t end)
    {
        SpilledWords &spilled = layer_[Index(p)]->spilled;
        if (spilled)
            spilled.readThrough(end * stride());
    }
    // Every table given back, with `tick` taken every few MiB: tables of
    // gigabytes take the kernel a while to take back, and a thousand tables
    // of a few MiB each as long as one large one.
    template <class Release> void releaseAll(Release release)
    {
        for (const std::unique_ptr<Growing> &growing : next_) {
            growing->part.spilled.reset();
            release(growing->table);
            release(growing->carries);
            release(growing->part.words);
        }
        for (const std::unique_ptr<Part> &part : layer_) {
            part->spilled.reset();
            release(part->words);
        }
    }

    // The part of the next layer a key goes to, by the hash's top bits: the
    // table's slot comes from its lower half.
    static std::size_t partOf(std::uint64_t hash, std::uint64_t parts)
    {
        return static_cast<std::size_t>(((hash >> 32) * parts) >> 32);
    }

private:
    static std::size_t Index(int i) { return static_cast<std::size_t>(i); }

    // The words of an entry: its key, then its count.
    std::size_t stride() const { return KeyWords + static_cast<std::size_t>(limbs_); }

    // The keys each part of the next layer may expect, its share of a layer
    // as large as this one.
    std::size_t expectedPerPart() const
    {
        return layerSize_ / static_cast<std::size_t>(nextParts_) + 1;
    }

    template <class Pending, class Admit>
    void insert(const Pending &p, const Tick &tick, const Admit &admit)
    {
        next_[Index(p.part)]->insert(p.key, p.hash, p.count, limbs_, tick, admit, counts_);
    }

    // One word more for every count of the layer just made when any passed
    // its words, the carries in it. In place, from the last entry down: a
    // copy would hold the keys twice.
    void widenIfCarried(const Tick &tick)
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
                    tick();
            }
            const MeteredVector<std::uint32_t> &carries = next_[Index(p)]->carries;
            for (std::size_t c = 0; c < carries.size(); ++c)
                ++words[std::size_t{carries[c]} * wider + narrow];
        }
        ++limbs_;
    }

    Counts counts_;
    int limbs_ = 1;
    std::vector<std::unique_ptr<Part>> layer_;
    int layerParts_ = 1;
    std::size_t layerSize_ = 0;
    std::vector<std::unique_ptr<Growing>> next_;
    int nextParts_ = 1;
};
