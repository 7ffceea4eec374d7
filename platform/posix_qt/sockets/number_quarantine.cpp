/*
 * Take prefers a freed number that has waited long enough, then a fresh one, then the
 * longest-waiting.
 */
#include "number_quarantine.h"

#include "check.h"

namespace socket_table {

NumberQuarantine::NumberQuarantine(std::uint32_t quarantine, std::uint32_t last)
    : quarantine_(quarantine), last_(last) {
  PLATFORM_CHECK_PRECONDITION(quarantine > 0 && last > 0, "a number quarantine needs numbers and a wait");
}

std::uint32_t NumberQuarantine::Take() {
  std::uint32_t number;
  // With a quarantine of 3, a number freed at count 5 is served from count 8. Counts never
  // decrease along the line, so checking the front suffices.
  const bool served = !waiting_.empty() && givenOut_ - waiting_.front().givenOutBefore >= quarantine_;
  if (!served && nextFresh_ <= last_) {
    number = nextFresh_++;
  } else if (!waiting_.empty()) {
    number = waiting_.front().number;
    waiting_.pop_front();
  } else {
    return 0;
  }
  ++givenOut_;
  return number;
}

void NumberQuarantine::Give(std::uint32_t number) {
  PLATFORM_CHECK_PRECONDITION(number != 0 && number < nextFresh_, "a number returned that was never given out");
  waiting_.push_back({number, givenOut_});
}

}  // namespace socket_table
