// Thread start and sleeping over std::thread.
#include <chrono>
#include <cstdint>
#include <system_error>
#include <thread>

#include "handle_numbers.h"
#include "winbase.h"

void Sleep(DWORD dwMilliseconds) {
  if (dwMilliseconds == INFINITE) {
    for (;;) std::this_thread::sleep_for(std::chrono::hours(24));
  }
  if (dwMilliseconds == 0) {
    std::this_thread::yield();
    return;
  }
  // sleep_for resumes nanosleep after a signal, so the full time passes.
  std::this_thread::sleep_for(std::chrono::milliseconds(dwMilliseconds));
}

uintptr_t _beginthread(void (*start_address)(void*), unsigned stack_size, void* arglist) {
  // The C++ thread library takes no stack size; its default (the process's
  // stack limit, 8 MB here) is larger than the programs ask for.
  (void)stack_size;
  if (start_address == nullptr) return static_cast<uintptr_t>(-1);
  try {
    std::thread(start_address, arglist).detach();
  } catch (const std::system_error&) {
    return static_cast<uintptr_t>(-1);
  }
  // The platform closes this handle itself when the thread ends, so callers
  // may only compare it with -1; it is a fresh number that names no object.
  return kernel::NextHandleNumber();
}
