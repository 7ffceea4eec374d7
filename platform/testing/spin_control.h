// The one control of the platform's spinning before blocking
// (spin_before_blocking.h) for tests and benchmarks: a benchmark turns a
// spin on or off to put a way side by side with the way it replaces, and a
// test of a spin's own bounds turns it on whatever this machine's cores say.
#pragma once

#include "spin_before_blocking.h"

namespace spin_control {

// Turns choice on or off for the whole process until it is set again.
inline void Set(platform::spin::Choice choice, bool on) {
  platform::spin::detail::TheSwitches().on[static_cast<int>(choice)].store(on, std::memory_order_relaxed);
}

// Whether choice is switched on, backing off or not (spin::On says whether
// it spins just now).
inline bool IsSet(platform::spin::Choice choice) {
  return platform::spin::detail::TheSwitches().on[static_cast<int>(choice)].load(std::memory_order_relaxed);
}

// Whether spins that run out too often turn their kind off for a while (as
// they do unless a benchmark says otherwise); turning that off also ends
// any back-off under way.
inline void SetBacksOff(bool backsOff) {
  auto& switches = platform::spin::detail::TheSwitches();
  switches.backsOff.store(backsOff, std::memory_order_relaxed);
  if (!backsOff)
    for (auto& until : switches.offUntil) until.store(0, std::memory_order_relaxed);
}

// Sets choice for the life of this object, then puts back what it was.
class Scoped {
 public:
  // The switch is what goes back: a kind backing off when this is made is
  // still switched on.
  Scoped(platform::spin::Choice choice, bool on) : choice_(choice), was_(IsSet(choice)) { Set(choice, on); }
  ~Scoped() { Set(choice_, was_); }
  Scoped(const Scoped&) = delete;
  Scoped& operator=(const Scoped&) = delete;

 private:
  platform::spin::Choice choice_;
  bool was_;
};

}  // namespace spin_control
