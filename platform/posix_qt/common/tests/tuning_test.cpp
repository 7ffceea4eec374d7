#include "tuning.h"

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "tuning_seam.h"

namespace {

using platform::tuning::Choice;
using platform::tuning::Clock;
using platform::tuning::kRanOutAllowed;
using platform::tuning::kTallied;
using std::chrono::microseconds;
using std::chrono::milliseconds;

constexpr Choice kLooks[] = {Choice::kUiLooksForNextRequest, Choice::kRequesterLooksForAnswer,
                             Choice::kSelectLooksFirst};

TEST(Tuning, LooksAreOffOnOneCoreAndOnFromTwo) {
  struct Case {
    int cores;
    bool looks;
  };
  for (const Case c : {Case{1, false}, Case{2, true}, Case{3, true}, Case{64, true}}) {
    for (const Choice look : kLooks) EXPECT_EQ(platform::tuning::PaysOn(look, c.cores), c.looks) << c.cores;
    EXPECT_TRUE(platform::tuning::PaysOn(Choice::kUiComesBackAfterSlice, c.cores)) << c.cores;
  }
}

// What Add says at the end of each tally, for tallies that ran out so many
// times, where in the tally they did.
TEST(Tuning, ATallyBacksOffWhenMoreThanItsAllowanceOfLooksRanOut) {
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
    platform::tuning::LookTally tally;
    for (int round = 0; round < 2; ++round) {  // the second tally starts afresh
      for (int i = 0; i < kTallied - 1; ++i) {
        const bool ranOut = c.first ? i < c.ranOut : i >= kTallied - c.ranOut;
        EXPECT_FALSE(tally.Add(ranOut)) << c.name << ", look " << i << " says nothing before the tally ends";
      }
      EXPECT_EQ(tally.Add(c.ranOut > 0 && !c.first), c.backOff) << c.name << ", round " << round;
    }
  }
}

class TuningBackOff : public testing::Test {
 protected:
  void TearDown() override {
    tuning_seam::SetBacksOff(false);  // ends the back-offs the test started
    tuning_seam::SetBacksOff(true);
  }
  // A whole tally of looks of choice that all ran out, ending at at.
  static void RunOut(Choice choice, Clock::time_point at) {
    for (int i = 0; i < kTallied; ++i) platform::tuning::Looked(choice, true, at);
  }
  tuning_seam::Scoped ui{Choice::kUiLooksForNextRequest, true};
  tuning_seam::Scoped requester{Choice::kRequesterLooksForAnswer, true};
  tuning_seam::Scoped select{Choice::kSelectLooksFirst, true};
};

TEST_F(TuningBackOff, LooksThatRunOutTurnTheirKindOffForAWhileAndOnlyTheirKind) {
  const auto at = Clock::now();
  RunOut(Choice::kRequesterLooksForAnswer, at);
  EXPECT_FALSE(platform::tuning::On(Choice::kRequesterLooksForAnswer, at));
  EXPECT_FALSE(platform::tuning::On(Choice::kRequesterLooksForAnswer,
                                    at + platform::tuning::kBackOff - microseconds(1)));
  EXPECT_TRUE(platform::tuning::On(Choice::kRequesterLooksForAnswer, at + platform::tuning::kBackOff));
  EXPECT_TRUE(platform::tuning::On(Choice::kUiLooksForNextRequest, at));
  EXPECT_TRUE(platform::tuning::On(Choice::kSelectLooksFirst, at));

  // Looks that find what they look for keep their kind on.
  for (int i = 0; i < 4 * kTallied; ++i) platform::tuning::Looked(Choice::kSelectLooksFirst, false, at);
  EXPECT_TRUE(platform::tuning::On(Choice::kSelectLooksFirst, at));

  // Another bad tally starts the while again from its end.
  RunOut(Choice::kRequesterLooksForAnswer, at + milliseconds(10));
  EXPECT_FALSE(platform::tuning::On(Choice::kRequesterLooksForAnswer, at + platform::tuning::kBackOff));
  EXPECT_TRUE(platform::tuning::On(Choice::kRequesterLooksForAnswer,
                                   at + milliseconds(10) + platform::tuning::kBackOff));
}

// A benchmark or test that sets a look for a while, made while the look
// backs off, puts back the switch, not the back-off: the look comes back
// when the back-off ends.
TEST_F(TuningBackOff, ALookSetForAWhileDuringABackOffComesBackAfterIt) {
  const auto at = Clock::now();
  RunOut(Choice::kSelectLooksFirst, at);
  ASSERT_FALSE(platform::tuning::On(Choice::kSelectLooksFirst, at));
  { tuning_seam::Scoped forced{Choice::kSelectLooksFirst, false}; }
  EXPECT_TRUE(platform::tuning::On(Choice::kSelectLooksFirst, at + platform::tuning::kBackOff));
}

TEST_F(TuningBackOff, ALookSwitchedOffStaysOffAndOneThatNeverBacksOffStaysOn) {
  const auto at = Clock::now();
  {
    tuning_seam::Scoped off{Choice::kSelectLooksFirst, false};
    EXPECT_FALSE(platform::tuning::On(Choice::kSelectLooksFirst, at + std::chrono::hours(1)));
  }
  tuning_seam::SetBacksOff(false);
  RunOut(Choice::kSelectLooksFirst, at);
  EXPECT_TRUE(platform::tuning::On(Choice::kSelectLooksFirst, at));
  EXPECT_TRUE(platform::tuning::On(Choice::kSelectLooksFirst));
}

}  // namespace
