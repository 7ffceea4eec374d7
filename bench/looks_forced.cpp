// Linked into a program built for the serving benchmark: the platform's
// looks before sleeping are all on (BENCH_LOOKS 1) or all off (0) from the
// start, whatever this machine's cores say, so that runs with and without
// them compare side by side.
#include "tuning_seam.h"

namespace {

const bool g_forced = [] {
  using platform::tuning::Choice;
  for (Choice look : {Choice::kUiLooksForNextRequest, Choice::kRequesterLooksForAnswer, Choice::kSelectLooksFirst})
    tuning_seam::Set(look, BENCH_LOOKS != 0);
  return true;
}();

}  // namespace
