// How a requester takes its answer from the UI thread's hand-off, modelled
// on two threads: the answering thread records the answer under the
// hand-off's lock, lets the lock go and raises the finished word; the
// requester spins on that word and then either takes the lock again to read
// the answer (the way it replaces) or reads it at once, ordered by the
// acquire load of the word (the way the stand-in does now). The requester
// asks again after a round trip's pause, so the lines are where a server's
// worker finds them. The time is from the request to the answer in hand.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <thread>

#include "side_by_side.h"

namespace {

using Clock = std::chrono::steady_clock;

void CpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#endif
}

struct Handoff {
  std::mutex mutex;
  long request = 0;  // guarded by mutex
  long result = 0;   // guarded by mutex
  std::atomic<std::uint64_t> asked{0};
  std::atomic<std::uint32_t> finished{0};
};

void Answer(Handoff& h, std::atomic<bool>& stop) {
  std::uint64_t seen = 0;
  while (!stop.load(std::memory_order_relaxed)) {
    if (h.asked.load(std::memory_order_acquire) == seen) {
      CpuRelax();
      continue;
    }
    ++seen;
    {
      std::lock_guard<std::mutex> lock(h.mutex);
      h.result = h.request + 1;
    }
    h.finished.store(1, std::memory_order_release);
  }
}

template <bool kRelock>
void BM_TakeAnswer(benchmark::State& state) {
  Handoff h;
  std::atomic<bool> stop{false};
  std::thread answerer(Answer, std::ref(h), std::ref(stop));
  const auto gap = std::chrono::microseconds(30);
  long i = 0;
  for (auto _ : state) {
    const auto start = Clock::now();
    {
      std::lock_guard<std::mutex> lock(h.mutex);
      h.request = i;
      h.finished.store(0, std::memory_order_relaxed);
    }
    h.asked.fetch_add(1, std::memory_order_release);
    while (!h.finished.load(std::memory_order_acquire)) CpuRelax();
    long result;
    if (kRelock) {
      std::lock_guard<std::mutex> lock(h.mutex);
      result = h.result;
    } else {
      result = h.result;
    }
    const auto answered = Clock::now();
    state.SetIterationTime(std::chrono::duration<double>(answered - start).count());
    if (result != i + 1) state.SkipWithError("a wrong answer");
    ++i;
    while (Clock::now() < answered + gap) {
    }
  }
  stop = true;
  answerer.join();
}
BENCHMARK_TEMPLATE(BM_TakeAnswer, true)->UseManualTime()->Iterations(100000);
BENCHMARK_TEMPLATE(BM_TakeAnswer, false)->UseManualTime()->Iterations(100000);

}  // namespace

int main(int argc, char** argv) {
  return side_by_side::Run(argc, argv,
                           {{"answer read at once / under the lock again", "BM_TakeAnswer<false>/iterations:100000/manual_time",
                             "BM_TakeAnswer<true>/iterations:100000/manual_time"}});
}
