/*
 * Tests the event calls through their handles: which waits succeed, time out or fail, and what
 * each leaves for the next. The scripted cases run on one thread with zero waits, so their results
 * depend on no timing. The threaded tests start waits elsewhere, give them 50 ms to block, then
 * signal or close the event and look at how the waits ended. The rest cover handles that name no
 * event, numbers that must not come back, and arguments CreateEvent refuses.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "winbase.h"

namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;

// A script of steps on one event: S SetEvent, R ResetEvent, W a zero wait that
// must see the event signalled, T one that must time out.
struct Script {
  const char* name;
  BOOL manualReset;
  BOOL initialState;
  std::string steps;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in Script's namespace;
// without it a failure would print the struct's raw bytes.
void PrintTo(const Script& s, std::ostream* os) { *os << s.name; }

class EventScript : public testing::TestWithParam<Script> {};

TEST_P(EventScript, WaitsSeeTheExpectedStates) {
  const Script& s = GetParam();
  HANDLE h = CreateEvent(nullptr, s.manualReset, s.initialState, nullptr);
  ASSERT_NE(h, nullptr);
  for (std::size_t i = 0; i < s.steps.size(); ++i) {
    // The steps share four expectation lines, so a failure needs the index and letter to tell
    // which step it was.
    SCOPED_TRACE("step " + std::to_string(i) + " '" + s.steps[i] + "'");
    switch (s.steps[i]) {
      case 'S': EXPECT_EQ(SetEvent(h), TRUE); break;
      case 'R': EXPECT_EQ(ResetEvent(h), TRUE); break;
      case 'W': EXPECT_EQ(WaitForSingleObject(h, 0), WAIT_OBJECT_0); break;
      case 'T': EXPECT_EQ(WaitForSingleObject(h, 0), WAIT_TIMEOUT); break;
    }
  }
  EXPECT_EQ(CloseHandle(h), TRUE);
}

// In "SSSWT" three sets leave one true flag, the W clears it and the T finds nothing. In "TSWWRTT"
// the event is manual, so both Ws pass and only the R ends the signal.
INSTANTIATE_TEST_SUITE_P(
    Kernel, EventScript,
    testing::Values(Script{"AutoInitiallySetIsConsumedByOneWait", FALSE, TRUE, "WTT"},
                    Script{"AutoSetIsConsumedByOneWait", FALSE, FALSE, "TSWT"},
                    Script{"AutoSignalsDoNotAccumulate", FALSE, FALSE, "SSSWT"},
                    Script{"AutoResetClearsPendingSignal", FALSE, FALSE, "SRT"},
                    Script{"ManualInitiallySetStays", TRUE, TRUE, "WWW"},
                    Script{"ManualSetStaysUntilReset", TRUE, FALSE, "TSWWRTT"},
                    Script{"ManualResetThenSetAgain", TRUE, TRUE, "RTSW"}));

TEST(Kernel, FiniteWaitTimesOutNoEarlierThanAsked) {
  HANDLE h = CreateEvent(nullptr, FALSE, FALSE, nullptr);
  auto start = steady_clock::now();
  EXPECT_EQ(WaitForSingleObject(h, 60), WAIT_TIMEOUT);
  // Only the lower bound is checked, since a busy machine may wake the thread late. The start is
  // read before the call, so the span covers the whole wait.
  EXPECT_GE(steady_clock::now() - start, milliseconds(60));
  CloseHandle(h);
}

class WaitWokenBySetEvent : public testing::TestWithParam<DWORD> {};

TEST_P(WaitWokenBySetEvent, FromAnotherThread) {
  HANDLE h = CreateEvent(nullptr, FALSE, FALSE, nullptr);
  auto result = std::async(std::launch::async, [&] { return WaitForSingleObject(h, GetParam()); });
  // Shows the wait does not return early. If the thread starts late the test still holds, because
  // the flag stays set until a wait takes it.
  EXPECT_EQ(result.wait_for(milliseconds(50)), std::future_status::timeout);
  SetEvent(h);
  ASSERT_EQ(result.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_EQ(result.get(), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(h, 0), WAIT_TIMEOUT) << "the woken wait consumed the signal";
  CloseHandle(h);
}

// INFINITE and a finite time take different branches in WaitForSingleObject. 30000 ms outlasts the
// 10 s limit above, so a time-out cannot pass for a wake.
INSTANTIATE_TEST_SUITE_P(Kernel, WaitWokenBySetEvent, testing::Values(INFINITE, 30000u));

// The event is created signalled, so a wait that still reached it would return WAIT_OBJECT_0 and
// not WAIT_FAILED.
HANDLE ClosedHandle() {
  HANDLE h = CreateEvent(nullptr, TRUE, TRUE, nullptr);
  CloseHandle(h);
  return h;
}

class UnusableHandle : public testing::TestWithParam<HANDLE> {};

TEST_P(UnusableHandle, MakesEveryCallFail) {
  HANDLE h = GetParam();
  EXPECT_EQ(SetEvent(h), FALSE);
  EXPECT_EQ(ResetEvent(h), FALSE);
  EXPECT_EQ(WaitForSingleObject(h, 0), WAIT_FAILED);
  // Must return at once: the lookup fails before the time-out is considered.
  EXPECT_EQ(WaitForSingleObject(h, INFINITE), WAIT_FAILED);
  EXPECT_EQ(CloseHandle(h), FALSE);
}

INSTANTIATE_TEST_SUITE_P(Kernel, UnusableHandle,
                         testing::Values(nullptr, reinterpret_cast<HANDLE>(-1),
                                         reinterpret_cast<HANDLE>(0x7FFFFFF0),
                                         reinterpret_cast<HANDLE>(3), ClosedHandle()));

TEST(Kernel, ClosedHandlesAreNeverIssuedAgain) {
  HANDLE first = ClosedHandle();
  std::set<HANDLE> seen{first};
  for (int i = 0; i < 1000; ++i) {
    HANDLE h = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    ASSERT_NE(h, nullptr);
    EXPECT_TRUE(seen.insert(h).second) << "handle " << h << " issued twice";
    // Closing before the next round gives a table that reuses freed numbers the chance to repeat
    // one.
    CloseHandle(h);
  }
  HANDLE live = CreateEvent(nullptr, TRUE, TRUE, nullptr);
  EXPECT_EQ(SetEvent(first), FALSE) << "a new event must not answer to an old handle";
  CloseHandle(live);
}

TEST(Kernel, EventsWithAttributesOrNamesAreRefused) {
  // Any non-null pointer will do, as CreateEvent compares it with null and does not read it.
  int attributes = 0;
  EXPECT_EQ(CreateEvent(&attributes, FALSE, FALSE, nullptr), nullptr);
  EXPECT_EQ(CreateEvent(nullptr, FALSE, FALSE, "stop"), nullptr);
}

TEST(Kernel, OneSetEventWakesExactlyOneOfTwoWaiters) {
  HANDLE h = CreateEvent(nullptr, FALSE, FALSE, nullptr);
  std::atomic<int> woken{0};
  auto waiter = [&] {
    if (WaitForSingleObject(h, INFINITE) == WAIT_OBJECT_0) ++woken;
  };
  std::thread a(waiter), b(waiter);
  std::this_thread::sleep_for(milliseconds(50));  // let both block
  SetEvent(h);
  // Polls for the first wake for up to 1000 times 5 ms, about 5 s, so a slow machine is not failed
  // early.
  for (int i = 0; i < 1000 && woken == 0; ++i) std::this_thread::sleep_for(milliseconds(5));
  std::this_thread::sleep_for(milliseconds(100));  // room for a wrong second wake
  EXPECT_EQ(woken, 1);
  // Has to come before the joins: the remaining waiter has no time-out and would keep its join
  // from returning.
  SetEvent(h);  // release the other
  a.join();
  b.join();
  EXPECT_EQ(woken, 2);
  CloseHandle(h);
}

TEST(Kernel, ClosingAnEventFailsTheWaitsStillOnIt) {
  HANDLE h = CreateEvent(nullptr, FALSE, FALSE, nullptr);
  std::vector<std::future<DWORD>> waits;
  for (int i = 0; i < 3; ++i)
    waits.push_back(std::async(std::launch::async, [h] { return WaitForSingleObject(h, INFINITE); }));
  // The waits must have looked up the handle before it closes; a later one would also get
  // WAIT_FAILED, but from the failed lookup and not from being woken.
  std::this_thread::sleep_for(milliseconds(50));
  EXPECT_EQ(CloseHandle(h), TRUE);
  for (auto& w : waits) {
    ASSERT_EQ(w.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_EQ(w.get(), WAIT_FAILED);
  }
}

}  // namespace
