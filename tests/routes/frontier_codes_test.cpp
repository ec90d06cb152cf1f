#include "frontier_codes.h"

#include <algorithm>
#include <cstdint>
#include <gtest/gtest.h>
#include <set>
#include <utility>
#include <vector>

namespace {

using namespace frontier;

template <class Frontier> class FrontierForms : public testing::Test {
};
using Forms = testing::Types<PackedFrontier<4, 1>, PackedFrontier<4, 1, Pairing::ByLabel>,
                             PackedFrontier<8, 3>, PackedFrontier<8, 4>, PackedFrontier<8, 8>,
                             SparseFrontier<16>>;
TYPED_TEST_SUITE(FrontierForms, Forms);

// A layer's slots not done somewhere are those any of its frontiers leaves
// free or holds an end on, up to the last slot; slots past the frontier's
// own never count.
TYPED_TEST(FrontierForms, SlotsNotDoneAreGatheredOverALayer)
{
    const int slots = static_cast<int>(std::min<std::int64_t>(TypeParam::MaxLanes, 14)) + 2;
    // Each frontier: the slots it sets, with their codes.
    const std::vector<std::vector<std::pair<int, unsigned>>> layer = {
        {},
        {{0, Free}},
        {{slots - 1, SourceEnd}},
        {{2, GoalEnd}, {slots - 2, Free}},
    };
    NotDoneSlots<TypeParam> notDone(slots);
    std::set<int> expected;
    for (const auto &codes : layer) {
        TypeParam f = TypeParam::allDone(slots);
        for (const auto &[slot, code] : codes) {
            f.set(slot, code);
            expected.insert(slot);
        }
        notDone.add(f);
    }
    for (int slot = 0; slot < slots; ++slot)
        EXPECT_EQ(notDone.notDone(slot), expected.count(slot) == 1) << "slot " << slot;

    notDone.clear();
    notDone.add(TypeParam::allDone(slots));
    for (int slot = 0; slot < slots; ++slot)
        EXPECT_FALSE(notDone.notDone(slot)) << "slot " << slot << " after clear";
}

template <class Frontier> class PackedForms : public testing::Test {
};
using Packed = testing::Types<PackedFrontier<4, 1>, PackedFrontier<4, 1, Pairing::ByLabel>,
                              PackedFrontier<8, 3>, PackedFrontier<8, 4>, PackedFrontier<16, 65>>;
TYPED_TEST_SUITE(PackedForms, Packed);

// The word-wide sets of slots holding an end, or an end of the source's or
// a goal's piece, name the same slots as reading each code does, whatever
// code stands beside them; counted against a set, they agree too.
TYPED_TEST(PackedForms, SetsOfSlotsAgreeWithTheCodes)
{
    const int slots = static_cast<int>(std::min<std::int64_t>(TypeParam::MaxLanes, 40)) + 2;
    const unsigned top = unsigned{TypeParam::Mask};
    const std::vector<unsigned> codes = {
        Free, Done, SourceEnd, GoalEnd, FirstPartner, FirstPartner + 1, top - 1, top};
    TypeParam evens;
    for (int slot = 0; slot < slots; slot += 2)
        evens.add(TypeParam::SlotBit(slot));
    for (std::size_t shift = 0; shift < codes.size(); ++shift) {
        TypeParam f = TypeParam::allDone(slots);
        for (int slot = 0; slot < slots; ++slot)
            f.set(slot, codes[(static_cast<std::size_t>(slot) + shift) % codes.size()]);
        const TypeParam ends = f.endSlots();
        const TypeParam outer = f.outerEndSlots();
        int evenEnds = 0;
        for (int slot = 0; slot < TypeParam::Capacity; ++slot) {
            const unsigned code = slot < slots ? f.get(slot) : Free;
            const TypeParam one = TypeParam::SlotBit(slot);
            EXPECT_EQ(TypeParam::AnyShared(ends, one), IsEnd(code)) << "slot " << slot;
            EXPECT_EQ(TypeParam::AnyShared(outer, one), code == SourceEnd || code == GoalEnd)
                << "slot " << slot;
            evenEnds += slot % 2 == 0 && slot < slots && IsEnd(code);
        }
        EXPECT_EQ(TypeParam::OddShared(ends, evens), evenEnds % 2 == 1);
        EXPECT_EQ(TypeParam::AnyShared(ends, evens), evenEnds > 0);
    }
}

} // namespace
