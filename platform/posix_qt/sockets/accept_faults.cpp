/*
 * Holds one process-wide fault setting that Inject replaces and Take consults.
 */
#include "accept_faults.h"

#include <atomic>

namespace accept_faults {
namespace {

std::atomic<int> g_count{0};
std::atomic<int> g_error{0};

}  // namespace

void Inject(int count, int wsaError) {
  // Stored before the count, whose release store pairs with Take's acquire load.
  g_error.store(wsaError, std::memory_order_relaxed);
  g_count.store(count, std::memory_order_release);
}

int Take() {
  int count = g_count.load(std::memory_order_acquire);
  for (;;) {
    if (count == 0) return 0;
    if (count < 0) return g_error.load(std::memory_order_relaxed);
    // On failure count is reloaded, so zero is checked again.
    if (g_count.compare_exchange_weak(count, count - 1, std::memory_order_acquire)) break;
  }
  return g_error.load(std::memory_order_relaxed);
}

}  // namespace accept_faults
