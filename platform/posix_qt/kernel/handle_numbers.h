// Handle numbers shared by every kind of kernel object.
#pragma once

#include <cstdint>

namespace kernel {

// A number never issued before in this process: a multiple of 4, never 0
// and never the all-ones value the platform reserves as invalid.
std::uintptr_t NextHandleNumber();

}  // namespace kernel
