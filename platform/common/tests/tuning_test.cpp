/*
 * Checks the rules that turn waiting looks on and off, without sleeping or depending on the
 * machine's cores or load. Core counts, clock readings and switch counts are passed in, so PaysOn
 * and LookWatch are tested on invented values. The back-off tests instead go through On and
 * Descheduled, whose switches are shared by the whole process, so a fixture sets them and clears
 * up after each test.
 */
#include "tuning.h"

#include <gtest/gtest.h>

#include <chrono>

#include "tuning_seam.h"

namespace {

using platform::tuning::Choice;
using platform::tuning::Clock;
using std::chrono::microseconds;
using std::chrono::milliseconds;

// Leaves out kUiComesBackAfterSlice, which PaysOn allows even on one core.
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

// A stand-in for the thread's count of involuntary switches, and how often
// the watch asked for it.
long g_switches = 0;
int g_asked = 0;
long FakeSwitches() {
  ++g_asked;
  return g_switches;
}

TEST(Tuning, AWatchCountsAGapOnlyWhenAnotherThreadTookTheCore) {
  g_switches = 7;
  g_asked = 0;
  // Negative means no count taken yet; a local here keeps the thread's real count out of the test.
  long seen = -1;
  const auto start = Clock::now();
  auto t = start;
  const auto gap = platform::tuning::kDescheduledGap;
  {
    platform::tuning::LookWatch watch(start, FakeSwitches, &seen);
    // The readings add up to 1 ms, but Tick compares each with the one before, so no step reaches
    // the 30 us gap.
    for (int i = 0; i < 1000; ++i) EXPECT_FALSE(watch.Tick(t += microseconds(1)));
    EXPECT_FALSE(watch.Tick(t += gap - microseconds(1)));
    EXPECT_EQ(g_asked, 0) << "readings close together cost no system call";
    EXPECT_FALSE(watch.Tick(t += gap)) << "the thread's first gap only starts its count";
    EXPECT_EQ(seen, 7);
    EXPECT_FALSE(watch.Tick(t += gap)) << "a gap the scheduler did not make (the host's)";
  }
  {
    // The count carries over to the thread's next look.
    platform::tuning::LookWatch watch(t, FakeSwitches, &seen);
    g_switches = 8;
    EXPECT_FALSE(watch.Tick(t += microseconds(1)));
    // The count of 8 is compared with the 7 the first watch left in seen; starting again from -1
    // would miss this switch.
    EXPECT_TRUE(watch.Tick(t += gap));
    // The answer stays true after a short step, and the count is not read again.
    EXPECT_TRUE(watch.Tick(t += microseconds(1)));
    EXPECT_TRUE(watch.Descheduled());
    EXPECT_EQ(g_asked, 3);
  }
}

class TuningBackOff : public testing::Test {
 protected:
  // A back-off left running would reach into the next test, since its end time is held per
  // process.
  void TearDown() override {
    tuning_seam::SetBacksOff(false);  // ends the back-offs the test started
    tuning_seam::SetBacksOff(true);
  }
  // Forced on because on one core the looks start off and On would be false whatever the back-off.
  tuning_seam::Scoped ui{Choice::kUiLooksForNextRequest, true};
  tuning_seam::Scoped requester{Choice::kRequesterLooksForAnswer, true};
  tuning_seam::Scoped select{Choice::kSelectLooksFirst, true};
};

TEST_F(TuningBackOff, ALookTakenOffItsCoreTurnsItsKindOffForAWhileAndOnlyItsKind) {
  const auto at = Clock::now();
  platform::tuning::Descheduled(Choice::kRequesterLooksForAnswer, at);
  EXPECT_FALSE(platform::tuning::On(Choice::kRequesterLooksForAnswer, at));
  EXPECT_FALSE(platform::tuning::On(Choice::kRequesterLooksForAnswer,
                                    at + platform::tuning::kBackOff - microseconds(1)));
  // The end is inclusive: off at 49.999 ms, on at exactly 50 ms.
  EXPECT_TRUE(platform::tuning::On(Choice::kRequesterLooksForAnswer, at + platform::tuning::kBackOff));
  EXPECT_TRUE(platform::tuning::On(Choice::kUiLooksForNextRequest, at));
  EXPECT_TRUE(platform::tuning::On(Choice::kSelectLooksFirst, at));

  // A second one while it is off starts the while again from then.
  platform::tuning::Descheduled(Choice::kRequesterLooksForAnswer, at + milliseconds(10));
  // The end has moved from 50 ms to 60 ms after at.
  EXPECT_FALSE(platform::tuning::On(Choice::kRequesterLooksForAnswer, at + platform::tuning::kBackOff));
  EXPECT_TRUE(platform::tuning::On(Choice::kRequesterLooksForAnswer,
                                   at + milliseconds(10) + platform::tuning::kBackOff));
}

TEST_F(TuningBackOff, ALookSwitchedOffStaysOffAndOneThatNeverBacksOffStaysOn) {
  const auto at = Clock::now();
  {
    tuning_seam::Scoped off{Choice::kSelectLooksFirst, false};
    EXPECT_FALSE(platform::tuning::On(Choice::kSelectLooksFirst, at + std::chrono::hours(1)));
  }
  tuning_seam::SetBacksOff(false);
  platform::tuning::Descheduled(Choice::kSelectLooksFirst, at);
  EXPECT_TRUE(platform::tuning::On(Choice::kSelectLooksFirst, at));
  // Without a time, On reads the clock only if an end time is stored; here Descheduled returned
  // before storing one.
  EXPECT_TRUE(platform::tuning::On(Choice::kSelectLooksFirst));
}

}  // namespace
