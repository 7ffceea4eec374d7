/*
 * Polls a caller's descriptors for reading and moves the ready ones to the front of the same
 * array. Entries are checked first, then waited on against a monotonic deadline, then compacted. A
 * negative timeout waits without limit, and a timeout that runs out gives 0.
 */
#include "select_replaced.h"

#include <poll.h>
#include <time.h>

#include <cerrno>
#include <climits>
#include <vector>

namespace {

timespec Now() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t;
}

long long MicrosecondsUntil(const timespec& deadline) {
  timespec now = Now();
  long long left = (deadline.tv_sec - now.tv_sec) * 1000000LL + (deadline.tv_nsec - now.tv_nsec) / 1000;
  // A deadline already passed gives 0, as ppoll rejects a negative timeout.
  return left > 0 ? left : 0;
}

int WaitReadable(const int* fds, int count, long long timeoutMicroseconds, bool* ready) {
  std::vector<pollfd> polled(count);
  for (int i = 0; i < count; ++i) polled[i] = {fds[i], POLLIN, 0};
  timespec deadline = Now();
  if (timeoutMicroseconds >= 0) {
    deadline.tv_sec += timeoutMicroseconds / 1000000;
    deadline.tv_nsec += (timeoutMicroseconds % 1000000) * 1000;
    if (deadline.tv_nsec >= 1000000000) {
      deadline.tv_sec += 1;
      deadline.tv_nsec -= 1000000000;
    }
  }
  for (;;) {
    timespec left;
    timespec* limit = nullptr;
    // Worked out anew on each turn, so a wait cut by a signal resumes with only the time left.
    if (timeoutMicroseconds >= 0) {
      long long us = MicrosecondsUntil(deadline);
      left = {static_cast<time_t>(us / 1000000), static_cast<long>(us % 1000000) * 1000};
      limit = &left;
    }
    if (ppoll(polled.data(), polled.size(), limit, nullptr) >= 0) break;
    if (errno != EINTR) return -1;
  }
  int readyCount = 0;
  for (int i = 0; i < count; ++i) {
    if (polled[i].revents & POLLNVAL) return -1;
    // A hang-up or error counts as ready, since a read would not block.
    ready[i] = (polled[i].revents & (POLLIN | POLLHUP | POLLERR)) != 0;
    readyCount += ready[i];
  }
  return readyCount;
}

}  // namespace

int SelectAsReplaced(unsigned* entries, unsigned count, long long micros) {
  // The fixed arrays hold 64 entries, so count must not exceed that.
  int fds[64] = {};
  bool ready[64] = {};
  for (unsigned i = 0; i < count; ++i) {
    fds[i] = entries[i] < 3 || entries[i] > INT_MAX ? -1 : static_cast<int>(entries[i]);
    if (fds[i] < 0) return -1;
  }
  if (WaitReadable(fds, static_cast<int>(count), micros, ready) < 0) return -1;
  // kept never passes i, so no entry is overwritten before it is read.
  unsigned kept = 0;
  for (unsigned i = 0; i < count; ++i)
    if (ready[i]) entries[kept++] = entries[i];
  return static_cast<int>(kept);
}
