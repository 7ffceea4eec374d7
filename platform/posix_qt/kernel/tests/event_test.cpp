/*
 * Exercises events through their handles alone: on one thread, across threads and in a forked
 * child. Scripted steps check the state that sets, resets and zero waits leave behind. Other tests
 * block threads in timed or infinite waits, then set or close the event and examine what the waits
 * return. The short sleeps only give waiters time to block: one that starts late still gets the
 * expected result, so a slow machine weakens these tests without failing them.
 */
#include <gtest/gtest.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <signal.h>
#include <stddef.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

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
  // Run from left to right on a single handle, so each step sees the state left by those before
  // it.
  std::string steps;
};

// GoogleTest finds this by argument-dependent lookup and uses it to show the parameter; otherwise
// it would print the struct's raw bytes.
void PrintTo(const Script& s, std::ostream* os) { *os << s.name; }

class EventScript : public testing::TestWithParam<Script> {};

TEST_P(EventScript, WaitsSeeTheExpectedStates) {
  const Script& s = GetParam();
  HANDLE h = CreateEvent(nullptr, s.manualReset, s.initialState, nullptr);
  ASSERT_NE(h, nullptr);
  for (std::size_t i = 0; i < s.steps.size(); ++i) {
    SCOPED_TRACE("step " + std::to_string(i) + " '" + s.steps[i] + "'");
    // There is no default case, so a script may use only these four letters: another one would
    // pass without checking anything.
    switch (s.steps[i]) {
      case 'S': EXPECT_EQ(SetEvent(h), TRUE); break;
      case 'R': EXPECT_EQ(ResetEvent(h), TRUE); break;
      case 'W': EXPECT_EQ(WaitForSingleObject(h, 0), WAIT_OBJECT_0); break;
      case 'T': EXPECT_EQ(WaitForSingleObject(h, 0), WAIT_TIMEOUT); break;
    }
  }
  EXPECT_EQ(CloseHandle(h), TRUE);
}

// For example, TSWWRTT on a manual-reset event: the first wait times out, S sets it, both W waits
// succeed because neither clears it, R clears it, and the last two waits time out.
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
  // Read before the wait begins, so the measured time can only be longer than the wait itself.
  // There is no upper bound, as a busy machine may wake the thread late.
  auto start = steady_clock::now();
  EXPECT_EQ(WaitForSingleObject(h, 60), WAIT_TIMEOUT);
  EXPECT_GE(steady_clock::now() - start, milliseconds(60));
  CloseHandle(h);
}

class WaitWokenBySetEvent : public testing::TestWithParam<DWORD> {};

TEST_P(WaitWokenBySetEvent, FromAnotherThread) {
  HANDLE h = CreateEvent(nullptr, FALSE, FALSE, nullptr);
  // Without launch::async the call could be deferred until get(), and wait_for would then report
  // deferred instead of timeout.
  auto result = std::async(std::launch::async, [&] { return WaitForSingleObject(h, GetParam()); });
  EXPECT_EQ(result.wait_for(milliseconds(50)), std::future_status::timeout);
  SetEvent(h);
  ASSERT_EQ(result.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_EQ(result.get(), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(h, 0), WAIT_TIMEOUT) << "the woken wait consumed the signal";
  CloseHandle(h);
}

// INFINITE takes the wait loop's untimed branch and 30000 its deadline branch. Thirty seconds is
// well beyond the 10 the test allows, so a timed wait cannot pass by merely running out.
INSTANTIATE_TEST_SUITE_P(Kernel, WaitWokenBySetEvent, testing::Values(INFINITE, 30000u));

// The event is manual-reset and signalled when closed, so a wait that still reached it would
// return WAIT_OBJECT_0 and not the WAIT_FAILED that the tests expect.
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
  // The handle must be refused before any sleep: with no event behind it, nothing could end an
  // infinite wait.
  EXPECT_EQ(WaitForSingleObject(h, INFINITE), WAIT_FAILED);
  EXPECT_EQ(CloseHandle(h), FALSE);
}

// Null and all ones are never issued, 3 is not a multiple of 4, and 0x7FFFFFF0 is a multiple of 4
// that would take over 500 million handles to reach. The last was real once.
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
    // The set keeps every number seen, including the first closed one, so a repeat is caught
    // however many handles lie between.
    EXPECT_TRUE(seen.insert(h).second) << "handle " << h << " issued twice";
    CloseHandle(h);
  }
  // Kept open during the next check, so that there is a live event which a reused number could
  // wrongly reach.
  HANDLE live = CreateEvent(nullptr, TRUE, TRUE, nullptr);
  EXPECT_EQ(SetEvent(first), FALSE) << "a new event must not answer to an old handle";
  CloseHandle(live);
}

TEST(Kernel, EventsWithAttributesOrNamesAreRefused) {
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
  // Polls for up to about 5 seconds (1000 times 5 ms) and stops at the first wake.
  for (int i = 0; i < 1000 && woken == 0; ++i) std::this_thread::sleep_for(milliseconds(5));
  std::this_thread::sleep_for(milliseconds(100));  // room for a wrong second wake
  EXPECT_EQ(woken, 1);
  // The first signal was consumed by one waiter, so the other needs its own, or join would never
  // return.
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
  std::this_thread::sleep_for(milliseconds(50));
  EXPECT_EQ(CloseHandle(h), TRUE);
  for (auto& w : waits) {
    ASSERT_EQ(w.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_EQ(w.get(), WAIT_FAILED);
  }
}

// From here on the process is killed by any futex call: the one system call
// a wait that sleeps or locks against another thread would make.
bool ForbidFutex() {
  // The jump operands count instructions to skip, for true and then false. Another architecture
  // falls through to the first ALLOW, because system call numbers differ there; on x86-64 that is
  // skipped and the number is compared, with SYS_futex falling into KILL_PROCESS and the rest
  // jumping over it.
  sock_filter filter[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AUDIT_ARCH_X86_64, 1, 0),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_futex, 0, 1),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_KILL_PROCESS),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  sock_fprog program{static_cast<unsigned short>(sizeof filter / sizeof filter[0]), filter};
  // An unprivileged process may install a filter only after setting no_new_privs, so the order
  // matters.
  return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
         prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

// A worker tests its stop event on every pass: that test must be answered
// from memory, not by a sleep in the kernel that times out at once.
TEST(Kernel, AZeroTimeoutWaitMakesNoFutexCall) {
#if !defined(__x86_64__)
  GTEST_SKIP() << "the filter is written for x86-64";
#endif
  HANDLE autoReset = CreateEvent(nullptr, FALSE, FALSE, nullptr);
  HANDLE manualReset = CreateEvent(nullptr, TRUE, FALSE, nullptr);
  HANDLE signalled = CreateEvent(nullptr, FALSE, TRUE, nullptr);
  // A seccomp filter cannot be removed, so it goes into a child that ends with the test. The child
  // has only the forking thread, so no other thread contends for the locks.
  pid_t child = fork();
  ASSERT_NE(child, -1);
  if (child == 0) {
    // Exit code 77 means that the filter could not be installed, which the parent turns into a
    // skip; 1 to 5 tell which check failed. _exit leaves without running the parent's exit
    // handlers in the child.
    if (!ForbidFutex()) _exit(77);
    for (int i = 0; i < 1000; ++i) {
      if (WaitForSingleObject(autoReset, 0) != WAIT_TIMEOUT) _exit(1);
      if (WaitForSingleObject(manualReset, 0) != WAIT_TIMEOUT) _exit(2);
    }
    if (WaitForSingleObject(signalled, 0) != WAIT_OBJECT_0) _exit(3);
    if (WaitForSingleObject(signalled, 0) != WAIT_TIMEOUT) _exit(4);
    if (WaitForSingleObject(reinterpret_cast<HANDLE>(0x7FFFFFF0), 0) != WAIT_FAILED) _exit(5);
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  if (WIFEXITED(status) && WEXITSTATUS(status) == 77) GTEST_SKIP() << "no seccomp filters here";
  // A process killed by the filter is reported to its parent as ended by SIGSYS, which separates a
  // futex call from a wrong result.
  EXPECT_FALSE(WIFSIGNALED(status) && WTERMSIG(status) == SIGSYS) << "the wait made a futex call";
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
  for (HANDLE h : {autoReset, manualReset, signalled}) CloseHandle(h);
}

// Zero-time-out tests and blocking waits race for each signal of an
// auto-reset event: every signal goes to exactly one of them.
TEST(Kernel, EachAutoResetSignalGoesToExactlyOneOfManyWaiters) {
  HANDLE h = CreateEvent(nullptr, FALSE, FALSE, nullptr);
  constexpr int kSignals = 2000;
  std::atomic<int> taken{0};
  std::atomic<bool> stop{false};
  std::vector<std::thread> waiters;
  for (int i = 0; i < 4; ++i) {
    waiters.emplace_back([&, i] {
      while (!stop) {
        // Threads 0 and 1 poll; 2 and 3 block for at most 20 ms, so they notice stop without a
        // further signal.
        DWORD rc = WaitForSingleObject(h, i < 2 ? 0 : 20);
        if (rc == WAIT_OBJECT_0 && !stop) ++taken;
      }
    });
  }
  for (int i = 1; i <= kSignals; ++i) {
    ASSERT_EQ(SetEvent(h), TRUE);
    // Each signal must be taken before the next is set: setting an event that is already signalled
    // adds nothing, so two quick signals could yield one take.
    auto limit = steady_clock::now() + std::chrono::seconds(10);
    while (taken < i && steady_clock::now() < limit) std::this_thread::yield();
    ASSERT_GE(taken, i) << "a signal was lost";
  }
  // Leaves time for a surplus take to be counted before stop ends the counting.
  std::this_thread::sleep_for(milliseconds(50));
  stop = true;
  for (auto& t : waiters) t.join();
  EXPECT_EQ(taken, kSignals) << "a signal went to more than one waiter";
  CloseHandle(h);
}

}  // namespace
