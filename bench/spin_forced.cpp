// Linked into a program built for the serving benchmark: the platform's
// spins before blocking are on or off from the start, whatever this
// machine's cores say, so that runs with and without them compare side by
// side. BENCH_SPIN has a bit for each: 1 the UI thread's, 2 the
// requester's, 4 select's; and 8 keeps them spinning however often they run
// out, instead of backing off.
#include "spin_control.h"

namespace {

const bool g_forced = [] {
  using platform::spin::Choice;
  spin_control::Set(Choice::kUiSpinsForNextRequest, (BENCH_SPIN & 1) != 0);
  spin_control::Set(Choice::kRequesterSpinsForAnswer, (BENCH_SPIN & 2) != 0);
  spin_control::Set(Choice::kSelectSpinsFirst, (BENCH_SPIN & 4) != 0);
  spin_control::SetBacksOff((BENCH_SPIN & 8) == 0);
  return true;
}();

}  // namespace
