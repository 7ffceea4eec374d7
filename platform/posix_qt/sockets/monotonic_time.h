// Deadlines on the monotonic clock, for the waits of send and select: a
// bound is turned into a deadline once, and every wait after an interrupted
// one takes only what is left of it.
#pragma once

#include <time.h>

namespace monotonic_time {

inline timespec Now() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t;
}

// A span of microseconds (not negative) as the poll calls take it.
inline timespec Span(long long microseconds) {
  return {static_cast<time_t>(microseconds / 1000000), static_cast<long>(microseconds % 1000000) * 1000};
}

// The moment that many microseconds from now.
inline timespec After(long long microseconds) {
  const timespec span = Span(microseconds);
  timespec deadline = Now();
  deadline.tv_sec += span.tv_sec;
  deadline.tv_nsec += span.tv_nsec;
  if (deadline.tv_nsec >= 1000000000) {
    deadline.tv_sec += 1;
    deadline.tv_nsec -= 1000000000;
  }
  return deadline;
}

// How long ago the moment was, in microseconds.
inline long long MicrosecondsSince(const timespec& moment) {
  const timespec now = Now();
  return (now.tv_sec - moment.tv_sec) * 1000000LL + (now.tv_nsec - moment.tv_nsec) / 1000;
}

// What is left until the deadline, in microseconds; 0 once it has passed.
inline long long MicrosecondsUntil(const timespec& deadline) {
  const timespec now = Now();
  const long long left = (deadline.tv_sec - now.tv_sec) * 1000000LL + (deadline.tv_nsec - now.tv_nsec) / 1000;
  return left > 0 ? left : 0;
}

}  // namespace monotonic_time
