#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <future>
#include <thread>

#include "winbase.h"

namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;

struct Start {
  int value;
  std::promise<std::thread::id> ran;
};

void Routine(void* arg) {
  Start* s = static_cast<Start*>(arg);
  s->value *= 2;
  s->ran.set_value(std::this_thread::get_id());
}

TEST(Kernel, BeginthreadRunsTheRoutineWithItsArgumentOnANewThread) {
  Start s{21, {}};
  auto ran = s.ran.get_future();
  ASSERT_NE(_beginthread(Routine, 0, &s), static_cast<uintptr_t>(-1));
  ASSERT_EQ(ran.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_NE(ran.get(), std::this_thread::get_id());
  EXPECT_EQ(s.value, 42);
}

TEST(Kernel, BeginthreadWithoutRoutineStartsNothing) {
  EXPECT_EQ(_beginthread(nullptr, 0, nullptr), static_cast<uintptr_t>(-1));
}

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
// Leaves the process 1 MB of address space beyond what it uses: no room for
// a thread's stack. (The sanitizers' shadow memory makes this meaningless.)
void ExhaustAddressSpace() {
  long pages = 0;
  std::ifstream("/proc/self/statm") >> pages;
  rlim_t room = static_cast<rlim_t>(pages) * sysconf(_SC_PAGESIZE) + (1u << 20);
  rlimit limit{room, room};
  setrlimit(RLIMIT_AS, &limit);
}

// std::thread throws when no thread can start; the call must turn that into
// -1 rather than end the process.
TEST(KernelDeathTest, BeginthreadReturnsMinusOneWhenNoThreadCanStart) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        ExhaustAddressSpace();
        _exit(_beginthread([](void*) {}, 0, nullptr) == static_cast<uintptr_t>(-1) ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}
#endif

extern "C" void Ignore(int) {}

TEST(Kernel, SleepIsNotCutShortBySignals) {
  struct sigaction sa {};
  sa.sa_handler = Ignore;  // no SA_RESTART: an unguarded nanosleep would return early
  struct sigaction old {};
  sigaction(SIGUSR1, &sa, &old);
  pthread_t sleeper = pthread_self();
  std::thread interrupter([sleeper] {
    for (int i = 0; i < 5; ++i) {
      std::this_thread::sleep_for(milliseconds(20));
      pthread_kill(sleeper, SIGUSR1);
    }
  });
  auto start = steady_clock::now();
  Sleep(200);
  auto slept = steady_clock::now() - start;
  interrupter.join();
  sigaction(SIGUSR1, &old, nullptr);
  EXPECT_GE(slept, milliseconds(200));
}

}  // namespace
