// The numbers behind socket handles: small, and a freed one is given out
// again only after many others have been.
//
// Numbers run from 1 up to a last one. A freed number waits in a first-in
// first-out line and comes back only once `quarantine` numbers have been
// given out since it was freed; until then fresh numbers are taken. So the
// numbers in use stay within about `quarantine` plus twice the most ever in
// use at once, and there is no lifetime limit: the same numbers go round
// for as long as the process runs.
//
// Not thread-safe: the caller serialises.
#pragma once

#include <cstdint>
#include <deque>

namespace socket_table {

class NumberQuarantine {
 public:
  // REQUIRES: 0 < quarantine, 0 < last.
  NumberQuarantine(std::uint32_t quarantine, std::uint32_t last);

  // A number from 1 to last, or 0 when every one of them is in use. When
  // all of them are in use or waiting, the longest-waiting one comes back
  // before its time rather than fail: that takes about (last - quarantine)
  // / 2 numbers in use at once.
  std::uint32_t Take();
  // Returns a number Take gave out. REQUIRES: it is in use.
  void Give(std::uint32_t number);

 private:
  struct Waiting {
    std::uint32_t number;
    std::uint64_t givenOutBefore;  // Take's count when the number was freed
  };
  const std::uint32_t quarantine_;
  const std::uint32_t last_;
  std::deque<Waiting> waiting_;
  std::uint64_t givenOut_ = 0;
  std::uint32_t nextFresh_ = 1;
};

}  // namespace socket_table
