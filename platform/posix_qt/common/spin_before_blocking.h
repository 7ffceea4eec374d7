// Spinning before blocking (adaptive spinning, as in glibc's adaptive
// mutexes and Linux's busy polling): where the platform waits awake before
// it blocks, and whether it does so just now.
//
// Three waits spin before they block: the UI thread for the next request
// after serving one, a requester for its answer, and select for a socket
// that will be ready in a moment. A spin saves the sleep and the wake-up
// only when what it waits for runs meanwhile on another core. On one core
// it takes that core from the very thread it waits for, so there the
// spins are off (the rule in PaysOn, from the cores the process may run
// on, sched_getaffinity, at the first call).
//
// Measured here: a ping-pong round trip through select costs 31 us with
// select's spin against 47 us blocking at once (bench/select_bench), and
// the serving benchmark puts the server with all spins on beside it with
// them off (bench/spin_forced.cpp) to show what they pay under load.
//
// With more cores, whether a core is free depends on what else runs, which
// no affinity tells: the server's peers and its display may share its two
// cores, or have cores of their own. Where they have, nearly every spin
// finds what it waits for; where the spins take the cores the peers need,
// a spin often runs out, since what it waits for cannot run meanwhile. So
// each kind of spin keeps a tally of how its spins end (SpinTally), and a
// kind whose spins run out too often stays off for a while (kBackOff), in
// every thread, and then tries again.
//
// The switches change only through the tests' and benchmarks' one control
// (platform/testing/spin_control.h), which compares a way with the way it
// replaces.
#pragma once

#include <sched.h>

#include <atomic>
#include <chrono>
#include <cstdint>

namespace platform::spin {

enum class Choice {
  kUiSpinsForNextRequest,    // the UI thread, about 120 us after each request
  kRequesterSpinsForAnswer,  // each requester, up to 200 us
  kSelectSpinsFirst,         // select, up to 50 us before it blocks
  // Not a spin: a UI thread whose serving slice runs out comes back after
  // its event loop's turn instead of waiting to be woken. On everywhere.
  kUiComesBackAfterSlice,
};
inline constexpr int kChoices = 4;

// The cores this process may run on, at least 1.
inline int UsableCores() {
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
  const int count = CPU_COUNT(&set);
  return count > 0 ? count : 1;
}

// The rule: whether choice may pay with this many usable cores. On one core
// a spin only delays the thread it waits for.
inline constexpr bool PaysOn(Choice choice, int cores) {
  switch (choice) {
    case Choice::kUiComesBackAfterSlice:
      return true;
    case Choice::kUiSpinsForNextRequest:
    case Choice::kRequesterSpinsForAnswer:
    case Choice::kSelectSpinsFirst:
      return cores >= 2;
  }
  return false;
}

// Measured with the serving benchmark, the server on two cores: with its
// load on other cores about 1 spin in 100 runs out (the UI thread's; the
// others fewer); with the load on the same two cores half the UI thread's
// spins and a third of select's. A kind backs off when more than
// kRanOutAllowed of a block of kTallied spins ran out. (A spin also runs
// out when its peer is quiet a moment; that is rare in a busy spell.)
inline constexpr int kTallied = 64;
inline constexpr int kRanOutAllowed = 8;
// How long a kind of spin then stays off: hundreds of requests, against the
// few milliseconds of spinning a tally takes.
inline constexpr std::chrono::milliseconds kBackOff{50};

using Clock = std::chrono::steady_clock;

// How the spins of one kind ended, kTallied at a time. Shared by every
// thread that spins, on relaxed counters: threads that race at the end of
// a tally may end it early or late, or both end it, so a tally now and then
// counts more or fewer spins than kTallied and a rare back-off starts or is
// missed. Nothing else depends on the counts.
class SpinTally {
 public:
  // One more spin, which ran out or found what it waited for. True when
  // it completes a tally with too many run out: the kind should back off.
  bool Add(bool ranOut) {
    if (ranOut) ranOut_.fetch_add(1, std::memory_order_relaxed);
    if (spins_.fetch_add(1, std::memory_order_relaxed) + 1 < kTallied) return false;
    const int out = ranOut_.exchange(0, std::memory_order_relaxed);
    spins_.store(0, std::memory_order_relaxed);
    return out > kRanOutAllowed;
  }

 private:
  std::atomic<int> spins_{0};
  std::atomic<int> ranOut_{0};
};

namespace detail {
struct Switches {
  std::atomic<bool> on[kChoices];
  // Until when (the clock's count) each kind is off after its spins ran
  // out too often; 0 while they never did.
  std::atomic<std::int64_t> offUntil[kChoices];
  SpinTally tally[kChoices];
  std::atomic<bool> backsOff{true};
  Switches() {
    const int cores = UsableCores();
    for (int i = 0; i < kChoices; ++i) {
      on[i].store(PaysOn(static_cast<Choice>(i), cores));
      offUntil[i].store(0);
    }
  }
};
inline Switches& TheSwitches() {
  static Switches switches;
  return switches;
}
}  // namespace detail

// Whether choice is on in this process at now: switched on, and not
// backing off.
inline bool On(Choice choice, Clock::time_point now) {
  const detail::Switches& s = detail::TheSwitches();
  const int i = static_cast<int>(choice);
  if (!s.on[i].load(std::memory_order_relaxed)) return false;
  const std::int64_t until = s.offUntil[i].load(std::memory_order_relaxed);
  return until == 0 || now.time_since_epoch().count() >= until;
}
inline bool On(Choice choice) {
  const detail::Switches& s = detail::TheSwitches();
  const int i = static_cast<int>(choice);
  if (!s.on[i].load(std::memory_order_relaxed)) return false;
  if (s.offUntil[i].load(std::memory_order_relaxed) == 0) return true;
  return On(choice, Clock::now());
}

// A spin of kind choice ended at now, having run out its time or found
// what it waited for. A spin cut short for another reason (its caller's
// own time-out, the UI thread's slice) tells nothing and is not told.
inline void SpinEnded(Choice choice, bool ranOut, Clock::time_point now) {
  detail::Switches& s = detail::TheSwitches();
  const int i = static_cast<int>(choice);
  if (!s.tally[i].Add(ranOut) || !s.backsOff.load(std::memory_order_relaxed)) return;
  const auto until = now + std::chrono::duration_cast<Clock::duration>(kBackOff);
  s.offUntil[i].store(until.time_since_epoch().count(), std::memory_order_relaxed);
}

}  // namespace platform::spin
