/*
 * Each call atomically claims the next count, giving 4, 8, 12.
 */
#include "handle_numbers.h"

#include <atomic>

std::uintptr_t kernel::NextHandleNumber() {
  static std::atomic<std::uintptr_t> next{0};
  return (next.fetch_add(1, std::memory_order_relaxed) + 1) * 4;
}
