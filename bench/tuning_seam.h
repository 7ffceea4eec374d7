// The benchmarks' switches for the platform's looks before sleeping
// (tuning.h): a benchmark turns one on or off to put a way side by side
// with the way it replaces, and a test of a look's own bounds turns it on
// whatever this machine's cores say.
#pragma once

#include "tuning.h"

namespace tuning_seam {

// Turns choice on or off for the whole process until it is set again.
inline void Set(platform::tuning::Choice choice, bool on) {
  platform::tuning::detail::TheSwitches().on[static_cast<int>(choice)].store(on, std::memory_order_relaxed);
}

// Whether choice is switched on, backing off or not (tuning::On says whether
// it looks just now).
inline bool IsSet(platform::tuning::Choice choice) {
  return platform::tuning::detail::TheSwitches().on[static_cast<int>(choice)].load(std::memory_order_relaxed);
}

// Whether looks that run out too often turn their kind off for a while (as
// they do unless a benchmark says otherwise); turning that off also ends
// any back-off under way.
inline void SetBacksOff(bool backsOff) {
  auto& switches = platform::tuning::detail::TheSwitches();
  switches.backsOff.store(backsOff, std::memory_order_relaxed);
  if (!backsOff)
    for (auto& until : switches.offUntil) until.store(0, std::memory_order_relaxed);
}

// Sets choice for the life of this object, then puts back what it was.
class Scoped {
 public:
  // The switch is what goes back: a kind backing off when this is made is
  // still switched on.
  Scoped(platform::tuning::Choice choice, bool on) : choice_(choice), was_(IsSet(choice)) {
    Set(choice, on);
  }
  ~Scoped() { Set(choice_, was_); }
  Scoped(const Scoped&) = delete;
  Scoped& operator=(const Scoped&) = delete;

 private:
  platform::tuning::Choice choice_;
  bool was_;
};

}  // namespace tuning_seam
