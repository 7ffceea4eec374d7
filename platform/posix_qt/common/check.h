// Preconditions that check themselves. A broken one is a programmer's error,
// not a runtime failure: debug and sanitizer builds stop there with the
// message; release builds compile the check away.
#pragma once

#include <cstdio>
#include <cstdlib>

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define PLATFORM_CHECKS_SANITIZER 1
#endif
#endif

#if !defined(NDEBUG) || defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__) || \
    defined(PLATFORM_CHECKS_SANITIZER)
#define PLATFORM_CHECKS_ENABLED 1
#define PLATFORM_CHECK_PRECONDITION(condition, message)                                         \
  do {                                                                                          \
    if (!(condition)) {                                                                         \
      std::fprintf(stderr, "precondition failed: %s (%s:%d)\n", message, __FILE__, __LINE__); \
      std::abort();                                                                             \
    }                                                                                           \
  } while (0)
#else
#define PLATFORM_CHECKS_ENABLED 0
#define PLATFORM_CHECK_PRECONDITION(condition, message) \
  do {                                                  \
  } while (0)
#endif
