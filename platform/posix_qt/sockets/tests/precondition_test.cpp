// In debug and sanitizer builds a broken precondition of the layer stops the
// program with its message instead of going on with nonsense.
#include <gtest/gtest.h>

#include "check.h"
#include "posix_sockets.h"

namespace {

#if PLATFORM_CHECKS_ENABLED
TEST(SocketsDeathTest, AWaitOnMoreHandlesThanASetHoldsStopsWithItsReason) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  int fds[65] = {};
  bool ready[65];
  EXPECT_DEATH(posix_sockets::WaitReadable(fds, 65, 0, ready), "at most 64 descriptors in one wait");
}
#else
TEST(SocketsDeathTest, AWaitOnMoreHandlesThanASetHoldsStopsWithItsReason) {
  GTEST_SKIP() << "preconditions are checked in debug and sanitizer builds";
}
#endif

}  // namespace
