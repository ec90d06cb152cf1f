#include "system/gradual_release.h"

#include <cstddef>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

struct Stop {};

// Bytes that differ from their neighbours, so that a stretch copied to the
// wrong place shows.
std::string Pattern(std::size_t size)
{
    std::string text(size, ' ');
    for (std::size_t i = 0; i < size; ++i)
        text[i] = static_cast<char>('a' + i * 7 % 26 + i / 4096 % 3);
    return text;
}

// A text moved to a new buffer a stretch at a time comes out whole, in room
// for what was asked, whether it grows or shrinks, across the edges of the
// stretches; the caller gets a turn after each stretch but the last.
TEST(GradualRelease, ATextMovedInStretchesComesOutWhole)
{
    const std::size_t Copy = GradualCopyBytes;
    const struct {
        std::size_t size;
        std::size_t capacity;
    } cases[] = {
        {0, 100},
        {1, 1},
        {Copy - 1, Copy},
        {Copy, 3 * Copy},
        {Copy + 1, 0},
        {3 * Copy + 5, 0},
        {2 * Copy, 9 * Copy},
        {5000, 1 << 20},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.size << " bytes into room for " << c.capacity);
        const std::string expected = Pattern(c.size);
        std::string text = expected;
        std::size_t turns = 0;
        ReserveStringGradually(text, c.capacity, [&] { ++turns; });
        EXPECT_EQ(text, expected);
        EXPECT_GE(text.capacity(), c.capacity);
        EXPECT_GE(turns, c.size == 0 ? 0 : (c.size - 1) / Copy);
    }
}

// A turn that throws while the bytes move ends the move, the text left as it
// was.
TEST(GradualRelease, ATurnThatThrowsPassesOnAndLeavesTheTextWhole)
{
    const std::string expected = Pattern(3 * GradualCopyBytes + 11);
    for (const std::size_t throwAt : {std::size_t{1}, std::size_t{2}}) {
        SCOPED_TRACE(testing::Message() << "throws at turn " << throwAt);
        std::string text = expected;
        std::size_t turns = 0;
        EXPECT_THROW(ReserveStringGradually(text, text.size() * 2,
                                            [&] {
                                                if (++turns == throwAt)
                                                    throw Stop{};
                                            }),
                     Stop);
        EXPECT_EQ(text, expected);
        EXPECT_EQ(turns, throwAt) << "no turn after the one that threw, while the bytes move";
    }
}

// Many texts, large and small, are all emptied, with a turn for each stretch
// of their bytes; a turn that throws passes on once, after all are empty,
// and the turns still come meanwhile.
TEST(GradualRelease, TextsReleasedTogetherAreAllEmptiedWithTurnsBetween)
{
    const std::size_t Stretch = GradualStretchBytes;
    for (const bool throwing : {false, true}) {
        SCOPED_TRACE(throwing ? "a turn throws" : "no turn throws");
        std::vector<std::string> texts;
        for (int i = 0; i < 24; ++i)
            texts.emplace_back(std::size_t{3} << 20, 'x');
        texts.emplace_back(3 * Stretch + 12345, 'y');
        texts.emplace_back("small");
        texts.emplace_back();
        std::size_t bytes = 0;
        for (const std::string &text : texts)
            bytes += text.size();

        std::size_t turns = 0;
        const auto turn = [&] {
            ++turns;
            if (throwing)
                throw Stop{};
        };
        if (throwing)
            EXPECT_THROW(ReleaseStringsGradually(texts, turn), Stop);
        else
            ReleaseStringsGradually(texts, turn);
        for (const std::string &text : texts) {
            EXPECT_TRUE(text.empty());
            EXPECT_LT(text.capacity(), 64u) << "its buffer freed";
        }
        EXPECT_GE(turns, bytes / Stretch - 1);
    }
}

} // namespace
