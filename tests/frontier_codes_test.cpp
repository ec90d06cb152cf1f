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
                             PackedFrontier<8, 4>, PackedFrontier<8, 8>, SparseFrontier<16>>;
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

} // namespace
