// Numbers claimed among processes by socket names: the lowest free one, held
// while the claim or its process lives.

#include "system/numbered_claim.h"

#include <csignal>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// A key of this test and process alone, as tests run side by side.
std::string TestKey()
{
    return "cestomer-claim-test-" + std::to_string(getpid()) + "-" +
           testing::UnitTest::GetInstance()->current_test_info()->name();
}

TEST(NumberedClaim, EachTakesTheLowestNumberNoneHolds)
{
    const std::string key = TestKey();
    std::vector<std::unique_ptr<NumberedClaim>> claims;
    for (int expected = 0; expected < 4; ++expected) {
        claims.push_back(std::make_unique<NumberedClaim>(key, 4));
        EXPECT_EQ(claims.back()->Number(), expected);
    }
    EXPECT_EQ(NumberedClaim(key, 4).Number(), -1) << "all four taken";
    EXPECT_EQ(NumberedClaim(key + "-other", 4).Number(), 0) << "another key's numbers";

    claims[1].reset();
    EXPECT_EQ(NumberedClaim(key, 4).Number(), 1) << "a number given up is free again";
    claims[0].reset();
    const NumberedClaim first(key, 4);
    EXPECT_EQ(first.Number(), 0);
    EXPECT_EQ(NumberedClaim(key, 4).Number(), 1);
}

TEST(NumberedClaim, AKeyTooLongForASocketNameClaimsNothing)
{
    EXPECT_EQ(NumberedClaim(std::string(200, 'k'), 4).Number(), -1);
}

// A process killed outright holds its number no longer.
TEST(NumberedClaim, AKilledProcessLeavesItsNumberFree)
{
    const std::string key = TestKey();
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(ready[0]);
        const NumberedClaim held(key, 4);
        const char number = static_cast<char>('0' + held.Number());
        if (write(ready[1], &number, 1) != 1)
            _exit(1);
        pause();
        _exit(0);
    }
    close(ready[1]);
    char number = 0;
    ASSERT_EQ(read(ready[0], &number, 1), 1);
    close(ready[0]);
    EXPECT_EQ(number, '0');
    EXPECT_EQ(NumberedClaim(key, 4).Number(), 1) << "the child holds 0";

    kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_EQ(NumberedClaim(key, 4).Number(), 0);
}

} // namespace
