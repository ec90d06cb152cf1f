#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>
#include <vector>

// How a frontier sweep writes down one way the cells of its frontier are
// taken by pieces of routes so far. A frontier cell is free (no step through
// it yet), done (no further step may touch it), or the end of a piece: a
// piece whose other end is the source, one whose other end is a goal, or one
// whose other end is another frontier cell (its partner). Each frontier
// form holds one code per slot and knows the pairs of ends; it knows nothing
// of cells or of the rules of a step.
namespace frontier {

enum : unsigned { Free = 0, Done = 1, SourceEnd = 2, GoalEnd = 3, FirstPartner = 4 };

constexpr bool IsEnd(unsigned code)
{
    return code >= SourceEnd;
}

// How the two frontier ends of one piece name each other: each by the
// other's slot, or both by one label, numbered by first appearance along
// the slots. Labels take fewer bits (a piece has two ends, so there are
// half as many labels as slots) at the price of a search for the partner
// and a renumbering per frontier made.
enum class Pairing { BySlot, ByLabel };

// The frontier's codes packed `Bits` to a slot into `Words` words: for
// frontiers of up to a few hundred lanes.
template <int Bits, int Words, Pairing Pairs = Pairing::BySlot> struct PackedFrontier {
    static constexpr int PerWord = 64 / Bits;
    static constexpr int Capacity = PerWord * Words;
    static constexpr std::uint64_t Mask = (std::uint64_t{1} << Bits) - 1;
    // A piece made within one visit takes the top label until the
    // renumbering; the others run up from FirstPartner.
    static constexpr unsigned NewLabel = static_cast<unsigned>(Mask);
    static_assert(Pairs == Pairing::BySlot || Bits == 4);
    // Slots for the lanes, the up-left cell and the cell being visited, and
    // a partner code for each: a slot's or, for as many pieces as half the
    // slots, a label below the new one.
    static constexpr std::int64_t MaxLanes =
        std::min<std::int64_t>(Capacity, Pairs == Pairing::ByLabel
                                             ? 2 * (std::int64_t{NewLabel} - FirstPartner)
                                             : std::int64_t{Mask} - FirstPartner + 1) -
        2;

    std::array<std::uint64_t, Words> words{};

    static constexpr std::uint64_t TopBit = std::uint64_t{1} << (Bits - 1);
    // `field` in every field of a word.
    static constexpr std::uint64_t Fields(std::uint64_t field)
    {
        std::uint64_t w = 0;
        for (int i = 0; i < PerWord; ++i)
            w |= field << (Bits * i);
        return w;
    }
    // The top bit of each field of `w` that is not zero; the fields' low
    // bits add up without a carry into the next field.
    static constexpr std::uint64_t NonZeroFields(std::uint64_t w)
    {
        constexpr std::uint64_t Low = Fields(TopBit - 1);
        return (((w & Low) + Low) | w) & Fields(TopBit);
    }

    static PackedFrontier allDone(int slots)
    {
        PackedFrontier f;
        for (int slot = 0; slot < slots; ++slot)
            f.set(slot, Done);
        return f;
    }
    // Whole bytes are read and written as such: the slot's index is known
    // only at run time, and a word's shifts and masks cost a sweep more than
    // a store to one byte of it (the words are laid out low byte first).
    static constexpr bool ByteCodes =
        (Bits == 8 || Bits == 16) && Words > 1 && std::endian::native == std::endian::little;
    using ByteCode = std::conditional_t<Bits == 8, std::uint8_t, std::uint16_t>;
    unsigned get(int slot) const
    {
        const auto at = static_cast<unsigned>(slot);
        if constexpr (ByteCodes) {
            ByteCode code;
            std::memcpy(&code, reinterpret_cast<const char *>(words.data()) + at * sizeof code,
                        sizeof code);
            return code;
        }
        return static_cast<unsigned>(word(at) >> (Bits * (at % PerWord)) & Mask);
    }
    void set(int slot, unsigned code)
    {
        const auto at = static_cast<unsigned>(slot);
        if constexpr (ByteCodes) {
            const auto narrow = static_cast<ByteCode>(code);
            std::memcpy(reinterpret_cast<char *>(words.data()) + at * sizeof narrow, &narrow,
                        sizeof narrow);
            return;
        }
        std::uint64_t &w = word(at);
        const unsigned shift = Bits * (at % PerWord);
        w = (w & ~(Mask << shift)) | (std::uint64_t{code} << shift);
    }
    std::uint64_t &word(unsigned at)
    {
        if constexpr (Words == 1)
            return words[0];
        else
            return words[at / PerWord];
    }
    std::uint64_t word(unsigned at) const
    {
        if constexpr (Words == 1)
            return words[0];
        else
            return words[at / PerWord];
    }
    // The other end of the piece whose end at `slot` has partner code `code`.
    [[gnu::always_inline]] int partnerOf(int slot, unsigned code) const
    {
        if constexpr (Pairs == Pairing::BySlot) {
            return static_cast<int>(code - FirstPartner);
        } else {
            // The nibble equal to `code`, other than the one at `slot`: the
            // lowest zero nibble of the difference is exact.
            constexpr std::uint64_t Ones = 0x1111111111111111u;
            const auto at = static_cast<unsigned>(slot);
            for (int i = 0; i < Words; ++i) {
                std::uint64_t other = words[static_cast<std::size_t>(i)] ^ (Ones * code);
                if (at / PerWord == static_cast<unsigned>(i))
                    other |= Mask << (Bits * (at % PerWord));
                const std::uint64_t zero = (other - Ones) & ~other & (Ones << 3);
                if (zero != 0)
                    return i * PerWord + __builtin_ctzll(zero) / Bits;
            }
            return -1; // not reached: every label is on two slots
        }
    }
    // Makes the frontier cells `a` and `b` the two ends of one piece: one of
    // them may still carry the label of the piece it ended before.
    [[gnu::always_inline]] void link(int a, int b)
    {
        if constexpr (Pairs == Pairing::BySlot) {
            set(a, FirstPartner + static_cast<unsigned>(b));
            set(b, FirstPartner + static_cast<unsigned>(a));
        } else {
            const unsigned ca = get(a);
            const unsigned cb = get(b);
            const unsigned label = ca >= FirstPartner ? ca : cb >= FirstPartner ? cb : NewLabel;
            set(a, label);
            set(b, label);
        }
    }
    // Labels numbered by first appearance, so that one frontier has one
    // form; needed only after a step joined pieces.
    [[gnu::always_inline]] void renumber()
    {
        if constexpr (Pairs == Pairing::ByLabel) {
            // The nibbles holding labels (4 and up), lowest first.
            constexpr std::uint64_t Ones = 0x1111111111111111u;
            std::uint64_t next = FirstPartner;
            if constexpr (Words == 1) {
                // A label's first nibble names its partner, the one other
                // nibble of that code: both are numbered at once.
                const std::uint64_t w = words[0];
                std::uint64_t labels = ((w >> 2) | (w >> 3)) & Ones;
                std::uint64_t out = w & ~(labels * Mask);
                for (; labels != 0; ++next) {
                    const int shift = __builtin_ctzll(labels);
                    const std::uint64_t other =
                        (w ^ (Ones * (w >> shift & Mask))) | (Mask << shift);
                    const std::uint64_t zero = (other - Ones) & ~other & (Ones << 3);
                    const std::uint64_t both =
                        std::uint64_t{1} << shift | (zero & (0 - zero)) >> 3; // none: a lone end
                    out |= both * next;
                    labels &= ~both;
                }
                words[0] = out;
                return;
            }
            std::array<std::uint8_t, Mask + 1> to{};
            for (std::uint64_t &w : words) {
                std::uint64_t labels = ((w >> 2) | (w >> 3)) & Ones;
                std::uint64_t out = w & ~(labels * Mask);
                for (; labels != 0; labels &= labels - 1) {
                    const int shift = __builtin_ctzll(labels);
                    const auto code = static_cast<unsigned>(w >> shift & Mask);
                    if (to[code] == 0)
                        to[code] = static_cast<std::uint8_t>(next++);
                    out |= std::uint64_t{to[code]} << shift;
                }
                w = out;
            }
        }
    }
    template <class Test> bool any(int slots, Test test) const
    {
        for (int slot = 0; slot < slots; ++slot) {
            if (test(get(slot)))
                return true;
        }
        return false;
    }
    template <class Visit> void forEachNotDone(int slots, Visit visit) const
    {
        for (int slot = 0; slot < slots; ++slot) {
            if (get(slot) != Done)
                visit(slot);
        }
    }
    // Sets of slots in the frontier's own layout, the top bit of each
    // slot's field: a frontier is judged against fixed sets of slots a word
    // at a time instead of a read per slot.
    static PackedFrontier SlotBit(int slot)
    {
        PackedFrontier f;
        f.set(slot, unsigned{1} << (Bits - 1));
        return f;
    }
    // The slots holding an end, and those holding an end of the source's or
    // a goal's piece.
    PackedFrontier endSlots() const
    {
        PackedFrontier out;
        for (std::size_t i = 0; i < words.size(); ++i)
            out.words[i] = NonZeroFields(words[i] & ~Fields(1));
        return out;
    }
    PackedFrontier outerEndSlots() const
    {
        PackedFrontier out;
        for (std::size_t i = 0; i < words.size(); ++i)
            out.words[i] = Fields(TopBit) & ~NonZeroFields((words[i] ^ Fields(2)) & ~Fields(1));
        return out;
    }
    // Whether sets `a` and `b` share an odd count of slots, and any.
    static bool OddShared(const PackedFrontier &a, const PackedFrontier &b)
    {
        std::uint64_t x = 0;
        for (std::size_t i = 0; i < a.words.size(); ++i)
            x ^= a.words[i] & b.words[i];
        return __builtin_parityll(x) != 0;
    }
    static bool AnyShared(const PackedFrontier &a, const PackedFrontier &b)
    {
        std::uint64_t x = 0;
        for (std::size_t i = 0; i < a.words.size(); ++i)
            x |= a.words[i] & b.words[i];
        return x != 0;
    }
    void add(const PackedFrontier &set)
    {
        for (std::size_t i = 0; i < words.size(); ++i)
            words[i] |= set.words[i];
    }
    std::uint64_t hash() const
    {
        std::uint64_t h = 0x9e3779b97f4a7c15u;
        for (const std::uint64_t w : words) {
            h = (h ^ w) * 0xff51afd7ed558ccdu;
            h ^= h >> 32;
        }
        return h;
    }
    friend bool operator==(const PackedFrontier &a, const PackedFrontier &b)
    {
        for (int i = 0; i < Words; ++i) {
            if (a.words[i] != b.words[i])
                return false;
        }
        return true;
    }
};

// Only the slots that are not done, in slot order: for frontiers across
// many lanes of which few can still be part of a route. A frontier with
// more such slots than `Entries` is more than the budget allows.
template <int Entries> struct SparseFrontier {
    static constexpr std::int64_t MaxLanes = 0x7ffffff0;

    std::uint32_t count = 0;
    std::array<std::uint32_t, Entries> slots{};
    std::array<std::uint32_t, Entries> codes{};

    static SparseFrontier allDone(int) { return SparseFrontier{}; }
    int partnerOf(int, unsigned code) const { return static_cast<int>(code - FirstPartner); }
    void link(int a, int b)
    {
        set(a, FirstPartner + static_cast<unsigned>(b));
        set(b, FirstPartner + static_cast<unsigned>(a));
    }
    void renumber() {}
    unsigned get(int slot) const
    {
        const auto wanted = static_cast<std::uint32_t>(slot);
        for (std::uint32_t i = 0; i < count && slots[i] <= wanted; ++i) {
            if (slots[i] == wanted)
                return codes[i];
        }
        return Done;
    }
    void set(int slot, unsigned code)
    {
        const auto wanted = static_cast<std::uint32_t>(slot);
        std::uint32_t at = 0;
        while (at < count && slots[at] < wanted)
            ++at;
        const bool present = at < count && slots[at] == wanted;
        if (code == Done) {
            if (present) {
                std::copy(slots.begin() + at + 1, slots.begin() + count, slots.begin() + at);
                std::copy(codes.begin() + at + 1, codes.begin() + count, codes.begin() + at);
                --count;
                slots[count] = codes[count] = 0;
            }
            return;
        }
        if (!present) {
            if (count == Entries)
                throw std::bad_alloc();
            std::copy_backward(slots.begin() + at, slots.begin() + count,
                               slots.begin() + count + 1);
            std::copy_backward(codes.begin() + at, codes.begin() + count,
                               codes.begin() + count + 1);
            ++count;
            slots[at] = wanted;
        }
        codes[at] = code;
    }
    template <class Test> bool any(int, Test test) const
    {
        for (std::uint32_t i = 0; i < count; ++i) {
            if (test(codes[i]))
                return true;
        }
        return false;
    }
    template <class Visit> void forEachNotDone(int, Visit visit) const
    {
        for (std::uint32_t i = 0; i < count; ++i)
            visit(static_cast<int>(slots[i]));
    }
    std::uint64_t hash() const
    {
        std::uint64_t h = 0x9e3779b97f4a7c15u ^ count;
        for (std::uint32_t i = 0; i < count; ++i) {
            h = (h ^ (std::uint64_t{slots[i]} << 32 | codes[i])) * 0xff51afd7ed558ccdu;
            h ^= h >> 32;
        }
        return h;
    }
    friend bool operator==(const SparseFrontier &a, const SparseFrontier &b)
    {
        return a.count == b.count &&
               std::equal(a.slots.begin(), a.slots.begin() + a.count, b.slots.begin()) &&
               std::equal(a.codes.begin(), a.codes.begin() + a.count, b.codes.begin());
    }
};

// The slots that are not done in some frontier of a set, gathered one
// frontier at a time. Packed frontiers are gathered a word at a time, the
// bits in which each differs from the frontier of every slot done: a slot
// with any such bit is not done somewhere.
template <class Frontier> class NotDoneSlots {
    static constexpr bool Packed = requires(const Frontier &f) { f.words; };

public:
    explicit NotDoneSlots(int slots) : done_(Frontier::allDone(slots)), slots_(slots) { clear(); }

    void clear()
    {
        if constexpr (Packed)
            differ_ = Frontier{};
        else
            notDone_.assign(static_cast<std::size_t>(slots_), 0);
    }
    void add(const Frontier &f)
    {
        if constexpr (Packed) {
            for (std::size_t i = 0; i < f.words.size(); ++i)
                differ_.words[i] |= f.words[i] ^ done_.words[i];
        } else {
            f.forEachNotDone(slots_, [this](int slot) { notDone_[std::size_t(slot)] = 1; });
        }
    }
    bool notDone(int slot) const
    {
        if constexpr (Packed)
            return differ_.get(slot) != 0;
        else
            return notDone_[static_cast<std::size_t>(slot)] != 0;
    }

private:
    Frontier done_;
    int slots_;
    Frontier differ_;
    std::vector<char> notDone_;
};

} // namespace frontier
