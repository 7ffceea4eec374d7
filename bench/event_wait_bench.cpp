// A worker's test of its stop event on every pass: WaitForSingleObject with
// a zero time-out on an auto-reset event that is not signalled, against the
// wait it replaces (a table under a mutex, a reference taken, and a timed
// condition wait that asks the kernel and times out at once).
#include <benchmark/benchmark.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "side_by_side.h"
#include "winbase.h"

namespace {

namespace replaced {

struct Event {
  std::mutex lock;
  std::condition_variable changed;
  bool manualReset = false;
  bool signalled = false;
  bool closed = false;
};

std::mutex g_tableLock;
std::unordered_map<std::uintptr_t, std::shared_ptr<Event>> g_events;

std::shared_ptr<Event> Find(std::uintptr_t h) {
  std::lock_guard<std::mutex> guard(g_tableLock);
  auto it = g_events.find(h);
  return it == g_events.end() ? nullptr : it->second;
}

DWORD WaitForSingleObject(std::uintptr_t h, DWORD milliseconds) {
  std::shared_ptr<Event> event = Find(h);
  if (!event) return WAIT_FAILED;
  std::unique_lock<std::mutex> guard(event->lock);
  auto ready = [&] { return event->signalled || event->closed; };
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  event->changed.wait_until(guard, deadline, ready);
  if (event->signalled) {
    if (!event->manualReset) event->signalled = false;
    return WAIT_OBJECT_0;
  }
  return event->closed ? WAIT_FAILED : WAIT_TIMEOUT;
}

}  // namespace replaced

void BM_ZeroTimeoutWait(benchmark::State& state) {
  HANDLE stop = CreateEvent(nullptr, FALSE, FALSE, nullptr);
  for (auto _ : state) {
    if (WaitForSingleObject(stop, 0) != WAIT_TIMEOUT) state.SkipWithError("signalled");
  }
  CloseHandle(stop);
}
BENCHMARK(BM_ZeroTimeoutWait);

void BM_ZeroTimeoutWaitAsReplaced(benchmark::State& state) {
  replaced::g_events.emplace(4, std::make_shared<replaced::Event>());
  for (auto _ : state) {
    if (replaced::WaitForSingleObject(4, 0) != WAIT_TIMEOUT) state.SkipWithError("signalled");
  }
  replaced::g_events.clear();
}
BENCHMARK(BM_ZeroTimeoutWaitAsReplaced);

}  // namespace

int main(int argc, char** argv) {
  return side_by_side::Run(argc, argv,
                           {{"zero-timeout wait, now / as replaced", "BM_ZeroTimeoutWait",
                             "BM_ZeroTimeoutWaitAsReplaced"}});
}
