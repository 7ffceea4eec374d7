// Preconditions that check themselves. In debug and sanitizer builds a
// broken precondition prints its message and aborts, as a programming error
// should; in release builds the check compiles away.
#pragma once

#if !defined(NDEBUG) || defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define PLATFORM_CHECKS_PRECONDITIONS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define PLATFORM_CHECKS_PRECONDITIONS 1
#endif
#endif

#if defined(PLATFORM_CHECKS_PRECONDITIONS)
#include <cstdio>
#include <cstdlib>
#define PLATFORM_CHECK_PRECONDITION(condition, message)                                            \
  do {                                                                                             \
    if (!(condition)) {                                                                            \
      std::fprintf(stderr, "%s:%d: precondition failed: %s (%s)\n", __FILE__, __LINE__, message, \
                   #condition);                                                                    \
      std::abort();                                                                                \
    }                                                                                              \
  } while (0)
#else
#define PLATFORM_CHECK_PRECONDITION(condition, message) \
  do {                                                  \
    (void)sizeof(!(condition));                         \
  } while (0)
#endif
