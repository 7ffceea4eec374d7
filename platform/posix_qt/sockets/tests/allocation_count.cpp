/*
 * Replaces global new to count calls per thread; memory comes from malloc and returns through
 * free.
 */
#include "allocation_count.h"

#include <cstdlib>
#include <new>

namespace {

thread_local long t_allocations = 0;

}  // namespace

long allocation_count::OnThisThread() { return t_allocations; }

void* operator new(std::size_t size) {
  ++t_allocations;
  // malloc(0) may return null, which would pass for exhaustion, so a zero size asks for one byte.
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}

void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
