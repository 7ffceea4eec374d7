// Where the platform waits awake before it sleeps, and whether it does so
// just now.
//
// Three waits look for what they wait for before they block: the UI thread
// for the next request after serving one, a requester for its answer, and
// select for a socket that will be ready in a moment. A look saves the
// sleep and the wake-up only when what it waits for runs meanwhile on
// another core. On one core it takes that core from the very thread it
// waits for, so there the looks are off (the rule in PaysOn, from the cores
// the process may run on, sched_getaffinity, at the first call).
//
// With more cores, whether a core is free depends on what else runs, which
// no affinity tells: the server's peers and its display may share its two
// cores, or have cores of their own. So a look watches for being taken off
// its core while it looks, for another thread that wanted the core
// (LookWatch), and then that kind of look stays off for a while (kBackOff),
// in every thread, and comes back by itself. On cores shared with busy
// peers the looks are off nearly all the time; on free ones they stay on.
//
// The switches change only through the benchmarks' own seam
// (bench/tuning_seam.h), which compares a way with the way it replaces.
#pragma once

#include <sched.h>
#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <cstdint>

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

// The rule: whether choice may pay with this many usable cores. On one core
// a look only delays the thread it waits for.
inline constexpr bool PaysOn(Choice choice, int cores) {
  switch (choice) {
    case Choice::kUiComesBackAfterSlice:
      return true;
    case Choice::kUiLooksForNextRequest:
    case Choice::kRequesterLooksForAnswer:
    case Choice::kSelectLooksFirst:
      return cores >= 2;
  }
  return false;
}

// A look reads the clock every microsecond or so; readings this far apart
// mean its thread was off its core in between. That alone is not enough: a
// virtual machine's host takes the whole machine away for tens of
// microseconds dozens of times a second, which no other thread here asked
// for. So a gap is also checked against the thread's count of involuntary
// switches, which only this machine's scheduler raises, to run another
// thread in its place.
inline constexpr std::chrono::microseconds kDescheduledGap{30};
// How long a kind of look stays off once one was taken off its core:
// hundreds of requests, against the few looks each return costs.
inline constexpr std::chrono::milliseconds kBackOff{50};

using Clock = std::chrono::steady_clock;

// How many times the scheduler has put the calling thread off its core for
// another one, so far.
inline long InvoluntarySwitches() {
  rusage usage;
  return getrusage(RUSAGE_THREAD, &usage) == 0 ? usage.ru_nivcsw : 0;
}

// What a look keeps while it looks: Tick() with each clock reading tells
// whether its thread was put off its core for another since the last one.
// The count it compares with is the thread's own, kept from one look to the
// next (the first gap a thread sees only starts it), so a look costs no
// system call until a gap.
class LookWatch {
 public:
  explicit LookWatch(Clock::time_point start, long (*switches)() = InvoluntarySwitches,
                     long* seen = &ThreadSwitchesSeen())
      : last_(start), switches_(switches), seen_(seen) {}
  // True once a gap of kDescheduledGap or more came with a switch; the
  // reading is the latest from then on.
  bool Tick(Clock::time_point now) {
    if (!descheduled_ && now - last_ >= kDescheduledGap) {
      const long count = switches_();
      descheduled_ = *seen_ >= 0 && count > *seen_;
      *seen_ = count;
    }
    last_ = now;
    return descheduled_;
  }
  bool Descheduled() const { return descheduled_; }

 private:
  static long& ThreadSwitchesSeen() {
    thread_local long seen = -1;
    return seen;
  }

  Clock::time_point last_;
  long (*switches_)();
  long* seen_;
  bool descheduled_ = false;
};

namespace detail {
struct Switches {
  std::atomic<bool> on[kChoices];
  // Until when (the clock's count) each kind is off after a look was taken
  // off its core; 0 while none was.
  std::atomic<std::int64_t> offUntil[kChoices];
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
  detail::Switches& s = detail::TheSwitches();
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

// A look of kind choice was taken off its core at about now: that kind
// stays off for kBackOff.
inline void Descheduled(Choice choice, Clock::time_point now) {
  detail::Switches& s = detail::TheSwitches();
  if (!s.backsOff.load(std::memory_order_relaxed)) return;
  const auto until = now + std::chrono::duration_cast<Clock::duration>(kBackOff);
  s.offUntil[static_cast<int>(choice)].store(until.time_since_epoch().count(), std::memory_order_relaxed);
}

}  // namespace platform::tuning
