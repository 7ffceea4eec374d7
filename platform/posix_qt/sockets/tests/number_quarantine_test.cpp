// The numbers behind socket handles: a freed one waits its turn, first in
// first out, and the same numbers go round for good.
#include "number_quarantine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <vector>

namespace {

using socket_table::NumberQuarantine;

// Holds `held` numbers open while one more is taken and given back again
// and again, far more often than any number could go round if numbers were
// retired: every number comes back only after `quarantine` others, and the
// numbers stay within the quarantine and what is held.
struct Churn {
  std::uint32_t quarantine;
  int held;
};

class NumberQuarantineChurn : public testing::TestWithParam<Churn> {};

TEST_P(NumberQuarantineChurn, GivesNoNumberBackEarlyAndNeverRunsOut) {
  const auto [quarantine, held] = GetParam();
  NumberQuarantine numbers(quarantine, 1000);
  for (int i = 0; i < held; ++i) ASSERT_NE(numbers.Take(), 0u);
  std::map<std::uint32_t, std::uint64_t> freedAt;  // number -> how many were given out before its free
  std::uint64_t givenOut = held;
  std::uint32_t highest = 0;
  for (int round = 0; round < 200000; ++round) {
    const std::uint32_t n = numbers.Take();
    ASSERT_NE(n, 0u) << "ran out after " << givenOut << " numbers";
    if (auto it = freedAt.find(n); it != freedAt.end()) {
      ASSERT_GE(givenOut - it->second, quarantine) << n << " came back early";
    }
    ++givenOut;
    highest = std::max(highest, n);
    numbers.Give(n);
    freedAt[n] = givenOut;
  }
  EXPECT_LE(highest, quarantine + static_cast<std::uint32_t>(held) + 1);
}

INSTANTIATE_TEST_SUITE_P(SocketHandleNumbers, NumberQuarantineChurn,
                         testing::Values(Churn{1, 0}, Churn{4, 0}, Churn{16, 3}, Churn{100, 63}));

TEST(SocketHandleNumbers, FreedNumbersComeBackInTheOrderTheyWereFreed) {
  NumberQuarantine numbers(2, 1000);
  std::vector<std::uint32_t> taken;
  for (int i = 0; i < 5; ++i) taken.push_back(numbers.Take());
  EXPECT_EQ(taken, (std::vector<std::uint32_t>{1, 2, 3, 4, 5}));
  for (std::uint32_t n : {4u, 2u, 5u}) numbers.Give(n);
  // Each has waited its two numbers once two fresh ones are given out.
  EXPECT_EQ(numbers.Take(), 6u);
  EXPECT_EQ(numbers.Take(), 7u);
  EXPECT_EQ(numbers.Take(), 4u);
  EXPECT_EQ(numbers.Take(), 2u);
  EXPECT_EQ(numbers.Take(), 5u);
  EXPECT_EQ(numbers.Take(), 8u);
}

TEST(SocketHandleNumbers, WhenAllAreInUseNoneIsGivenAndAFreedOneComesBackBeforeItsTime) {
  NumberQuarantine numbers(100, 3);
  for (std::uint32_t n = 1; n <= 3; ++n) ASSERT_EQ(numbers.Take(), n);
  EXPECT_EQ(numbers.Take(), 0u);
  numbers.Give(2);
  EXPECT_EQ(numbers.Take(), 2u) << "a full table fails only when nothing is free at all";
  EXPECT_EQ(numbers.Take(), 0u);
}

}  // namespace
