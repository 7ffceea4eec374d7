// Linked into a program built for the serving benchmark: the platform's
// looks before sleeping are on or off from the start, whatever this
// machine's cores say, so that runs with and without them compare side by
// side. BENCH_LOOKS has a bit for each: 1 the UI thread's, 2 the
// requester's, 4 select's; and 8 keeps them looking however often they run
// out, instead of backing off.
#include "tuning_seam.h"

namespace {

const bool g_forced = [] {
  using platform::tuning::Choice;
  tuning_seam::Set(Choice::kUiLooksForNextRequest, (BENCH_LOOKS & 1) != 0);
  tuning_seam::Set(Choice::kRequesterLooksForAnswer, (BENCH_LOOKS & 2) != 0);
  tuning_seam::Set(Choice::kSelectLooksFirst, (BENCH_LOOKS & 4) != 0);
  tuning_seam::SetBacksOff((BENCH_LOOKS & 8) == 0);
  return true;
}();

}  // namespace
