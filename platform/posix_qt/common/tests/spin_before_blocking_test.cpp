#include "spin_before_blocking.h"

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "spin_control.h"

namespace {

using platform::spin::Choice;
using platform::spin::Clock;
using platform::spin::kRanOutAllowed;
using platform::spin::kTallied;
using std::chrono::microseconds;
using std::chrono::milliseconds;

constexpr Choice kSpins[] = {Choice::kUiSpinsForNextRequest, Choice::kRequesterSpinsForAnswer,
                             Choice::kSelectSpinsFirst};

TEST(SpinBeforeBlocking, SpinsAreOffOnOneCoreAndOnFromTwo) {
  struct Case {
    int cores;
    bool spins;
  };
  for (const Case c : {Case{1, false}, Case{2, true}, Case{3, true}, Case{64, true}}) {
    for (const Choice spin : kSpins) EXPECT_EQ(platform::spin::PaysOn(spin, c.cores), c.spins) << c.cores;
    EXPECT_TRUE(platform::spin::PaysOn(Choice::kUiComesBackAfterSlice, c.cores)) << c.cores;
  }
}

// What Add says at the end of each tally, for tallies that ran out so many
// times, where in the tally they did.
TEST(SpinBeforeBlocking, ATallyBacksOffWhenMoreThanItsAllowanceOfSpinsRanOut) {
  struct Case {
    const char* name;
    int ranOut;
    bool first;  // the run-outs at the start of the tally, else at its end
    bool backOff;
  };
  const Case cases[] = {
      {"none", 0, true, false},
      {"the allowance, first", kRanOutAllowed, true, false},
      {"the allowance, last", kRanOutAllowed, false, false},
      {"one more, first", kRanOutAllowed + 1, true, true},
      {"one more, last", kRanOutAllowed + 1, false, true},
      {"all", kTallied, true, true},
  };
  for (const Case& c : cases) {
    platform::spin::SpinTally tally;
    for (int round = 0; round < 2; ++round) {  // the second tally starts afresh
      for (int i = 0; i < kTallied - 1; ++i) {
        const bool ranOut = c.first ? i < c.ranOut : i >= kTallied - c.ranOut;
        EXPECT_FALSE(tally.Add(ranOut)) << c.name << ", spin " << i << " says nothing before the tally ends";
      }
      EXPECT_EQ(tally.Add(c.ranOut > 0 && !c.first), c.backOff) << c.name << ", round " << round;
    }
  }
}

class SpinBackOff : public testing::Test {
 protected:
  void TearDown() override {
    spin_control::SetBacksOff(false);  // ends the back-offs the test started
    spin_control::SetBacksOff(true);
  }
  // A whole tally of spins of choice that all ran out, ending at at.
  static void RunOut(Choice choice, Clock::time_point at) {
    for (int i = 0; i < kTallied; ++i) platform::spin::SpinEnded(choice, true, at);
  }
  spin_control::Scoped ui{Choice::kUiSpinsForNextRequest, true};
  spin_control::Scoped requester{Choice::kRequesterSpinsForAnswer, true};
  spin_control::Scoped select{Choice::kSelectSpinsFirst, true};
};

TEST_F(SpinBackOff, SpinsThatRunOutTurnTheirKindOffForAWhileAndOnlyTheirKind) {
  const auto at = Clock::now();
  RunOut(Choice::kRequesterSpinsForAnswer, at);
  EXPECT_FALSE(platform::spin::On(Choice::kRequesterSpinsForAnswer, at));
  EXPECT_FALSE(platform::spin::On(Choice::kRequesterSpinsForAnswer,
                                    at + platform::spin::kBackOff - microseconds(1)));
  EXPECT_TRUE(platform::spin::On(Choice::kRequesterSpinsForAnswer, at + platform::spin::kBackOff));
  EXPECT_TRUE(platform::spin::On(Choice::kUiSpinsForNextRequest, at));
  EXPECT_TRUE(platform::spin::On(Choice::kSelectSpinsFirst, at));

  // Spins that find what they wait for keep their kind on.
  for (int i = 0; i < 4 * kTallied; ++i) platform::spin::SpinEnded(Choice::kSelectSpinsFirst, false, at);
  EXPECT_TRUE(platform::spin::On(Choice::kSelectSpinsFirst, at));

  // Another bad tally starts the while again from its end.
  RunOut(Choice::kRequesterSpinsForAnswer, at + milliseconds(10));
  EXPECT_FALSE(platform::spin::On(Choice::kRequesterSpinsForAnswer, at + platform::spin::kBackOff));
  EXPECT_TRUE(platform::spin::On(Choice::kRequesterSpinsForAnswer,
                                   at + milliseconds(10) + platform::spin::kBackOff));
}

// A benchmark or test that sets a spin for a while, made while the spin
// backs off, puts back the switch, not the back-off: the spin comes back
// when the back-off ends.
TEST_F(SpinBackOff, ASpinSetForAWhileDuringABackOffComesBackAfterIt) {
  const auto at = Clock::now();
  RunOut(Choice::kSelectSpinsFirst, at);
  ASSERT_FALSE(platform::spin::On(Choice::kSelectSpinsFirst, at));
  { spin_control::Scoped forced{Choice::kSelectSpinsFirst, false}; }
  EXPECT_TRUE(platform::spin::On(Choice::kSelectSpinsFirst, at + platform::spin::kBackOff));
}

TEST_F(SpinBackOff, ASpinSwitchedOffStaysOffAndOneThatNeverBacksOffStaysOn) {
  const auto at = Clock::now();
  {
    spin_control::Scoped off{Choice::kSelectSpinsFirst, false};
    EXPECT_FALSE(platform::spin::On(Choice::kSelectSpinsFirst, at + std::chrono::hours(1)));
  }
  spin_control::SetBacksOff(false);
  RunOut(Choice::kSelectSpinsFirst, at);
  EXPECT_TRUE(platform::spin::On(Choice::kSelectSpinsFirst, at));
  EXPECT_TRUE(platform::spin::On(Choice::kSelectSpinsFirst));
}

}  // namespace
