// Counts the calls of operator new made on each thread, for tests that a
// path allocates nothing. Linking allocation_count.cpp replaces the global
// operator new and delete of the test program.
#pragma once

namespace allocation_count {

long OnThisThread();

}  // namespace allocation_count
