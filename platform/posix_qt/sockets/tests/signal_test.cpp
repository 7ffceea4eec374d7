/*
 * Checks that blocking socket calls outlast signals whose handler merely returns. The
 * parameterised test runs a call on a second thread, signals that thread while it waits, then has
 * the test thread cause the awaited event and compares the call's result. The last test instead
 * signals its own thread from a helper, to measure how long select really waits.
 */
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <string>
#include <thread>

#include "loopback.h"
#include "winsock2.h"

namespace {

using std::chrono::milliseconds;

// Empty, but needed: an ignored signal would interrupt nothing, and SIGUSR1's default action ends
// the process.
extern "C" void NoteSignal(int) {}

// While installed, SIGUSR1 interrupts blocking calls (no SA_RESTART), as
// any signal a program or its libraries install may.
class InterruptingSignal {
 public:
  InterruptingSignal() {
    // The braces zero sa_flags, which is what leaves SA_RESTART out.
    struct sigaction sa {};
    sa.sa_handler = NoteSignal;
    sigaction(SIGUSR1, &sa, &old_);
  }
  ~InterruptingSignal() { sigaction(SIGUSR1, &old_, nullptr); }

 private:
  struct sigaction old_ {};
};

// A blocking call on one end, and what makes it return on the other.
struct Blocking {
  const char* name;
  std::function<int(Loopback&, std::pair<SOCKET, SOCKET>)> call;
  std::function<void(Loopback&, std::pair<SOCKET, SOCKET>)> release;
  // What call returns once released: 4 bytes for recv, 1 ready socket for select, closesocket's 0
  // for accept.
  int expected;
};
void PrintTo(const Blocking& b, std::ostream* os) { *os << b.name; }

class ResumedAfterSignal : public testing::TestWithParam<Blocking> {};

TEST_P(ResumedAfterSignal, BlockingCallGoesOnUntilItsEvent) {
  InterruptingSignal signal;
  Loopback net;
  auto pair = net.Connect();
  // Hands over the thread's id before the call blocks, so the signals hit that thread and no
  // other.
  std::promise<pthread_t> started;
  auto result = std::async(std::launch::async, [&] {
    started.set_value(pthread_self());
    return GetParam().call(net, pair);
  });
  pthread_t caller = started.get_future().get();
  // Five signals over about 100 ms; the sleep before each gives the call time to block again.
  for (int i = 0; i < 5; ++i) {
    std::this_thread::sleep_for(milliseconds(20));
    pthread_kill(caller, SIGUSR1);
  }
  EXPECT_EQ(result.wait_for(milliseconds(50)), std::future_status::timeout) << "returned early";
  GetParam().release(net, pair);
  ASSERT_EQ(result.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_EQ(result.get(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Sockets, ResumedAfterSignal,
    testing::Values(
        Blocking{"Recv",
                 [](Loopback&, std::pair<SOCKET, SOCKET> p) {
                   char buf[16];
                   return recv(p.second, buf, sizeof buf, 0);
                 },
                 [](Loopback&, std::pair<SOCKET, SOCKET> p) { send(p.first, "ahoj", 4, 0); }, 4},
        Blocking{"Select",
                 [](Loopback&, std::pair<SOCKET, SOCKET> p) {
                   fd_set fdReadSet;
                   FD_ZERO(&fdReadSet);
                   FD_SET(p.second, &fdReadSet);
                   // Longer than all the waits of the test together, so running out of time (0)
                   // can't pass for the event (1).
                   const timeval tv{20, 0};
                   return select(0, &fdReadSet, nullptr, nullptr, &tv);
                 },
                 [](Loopback&, std::pair<SOCKET, SOCKET> p) { send(p.first, "x", 1, 0); }, 1},
        Blocking{"Accept",
                 [](Loopback& net, std::pair<SOCKET, SOCKET>) {
                   SOCKET s = accept(net.listener(), nullptr, nullptr);
                   return s == INVALID_SOCKET ? -1 : closesocket(s);
                 },
                 [](Loopback& net, std::pair<SOCKET, SOCKET>) { net.ConnectClient(); }, 0}));

TEST(Sockets, SelectTimeOutIsNotStretchedOrCutBySignals) {
  InterruptingSignal signal;
  Loopback net;
  auto pair = net.Connect();
  pthread_t self = pthread_self();
  std::atomic<bool> done{false};
  std::thread interrupter([&] {
    while (!done) {
      std::this_thread::sleep_for(milliseconds(10));
      pthread_kill(self, SIGUSR1);
    }
  });
  fd_set fdReadSet;
  FD_ZERO(&fdReadSet);
  FD_SET(pair.second, &fdReadSet);
  // 200 ms, with a signal about every 10 ms: some twenty interruptions within one wait.
  const timeval tv{0, 200000};
  auto start = std::chrono::steady_clock::now();
  int n = select(0, &fdReadSet, nullptr, nullptr, &tv);
  auto waited = std::chrono::steady_clock::now() - start;
  done = true;
  // Joined before signal is destroyed: a late SIGUSR1 would otherwise meet the restored action.
  interrupter.join();
  EXPECT_EQ(n, 0);
  EXPECT_GE(waited, milliseconds(200));
  // Restarting with the full time at each signal would never end here; the
  // upper bound is loose, only there to catch that.
  EXPECT_LT(waited, std::chrono::seconds(5));
}

}  // namespace
