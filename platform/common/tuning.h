// Where the platform waits awake before it sleeps, and whether it does so on
// the cores this process has.
//
// Three waits look for what they wait for before they block: the UI thread
// for the next request after serving one, a requester for its answer, and
// select for a socket that will be ready in a moment. A look saves the
// sleep and the wake-up only when what it waits for runs meanwhile on
// another core. On one core it takes that core from the very thread it
// waits for, and on two a busy server, its UI thread and the peer beside
// it are already more threads than cores. So each look is on or off once,
// at the first call, from the cores the process may run on
// (sched_getaffinity), by the rule in PaysOn.
//
// The switches change only through the benchmarks' own seam
// (bench/tuning_seam.h), which compares a way with the way it replaces.
#pragma once

#include <sched.h>

#include <atomic>

namespace platform::tuning {

enum class Choice {
  kUiLooksForNextRequest,    // the UI thread, about 120 us after each request
  kRequesterLooksForAnswer,  // each requester, up to 200 us
  kSelectLooksFirst,         // select, up to 50 us before it blocks
  // Not a look: a UI thread whose serving slice runs out comes back after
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

// The rule: whether choice pays with this many usable cores. Measured with
// the serving benchmark, the server, its load and its display on the same
// cores: on one and on two cores the looks cost a busy server half its
// round trips or more (the hand-off's two most, select's a little); from
// three cores on they pay, by a third to four times the round trips.
inline constexpr bool PaysOn(Choice choice, int cores) {
  switch (choice) {
    case Choice::kUiComesBackAfterSlice:
      return true;
    case Choice::kUiLooksForNextRequest:
    case Choice::kRequesterLooksForAnswer:
    case Choice::kSelectLooksFirst:
      return cores >= 3;
  }
  return false;
}

namespace detail {
struct Switches {
  std::atomic<bool> on[kChoices];
  Switches() {
    const int cores = UsableCores();
    for (int i = 0; i < kChoices; ++i) on[i].store(PaysOn(static_cast<Choice>(i), cores));
  }
};
inline Switches& TheSwitches() {
  static Switches switches;
  return switches;
}
}  // namespace detail

// Whether choice is on in this process.
inline bool On(Choice choice) {
  return detail::TheSwitches().on[static_cast<int>(choice)].load(std::memory_order_relaxed);
}

}  // namespace platform::tuning
