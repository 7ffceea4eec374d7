// Events and waits over an annotated mutex and condition variable.
//
// Handles are numbers from a table, never pointers to the objects: a closed or
// made-up handle is simply not found, so every call on it fails instead of
// touching freed memory, and a number once issued is never issued again.
//
// An event's state is an atomic as well as guarded: a wait that only tests
// the event (a zero time-out, as a worker's loop does on every pass) reads
// it from memory and never sleeps in the kernel; a wait that blocks takes
// the event's mutex and sleeps on its condition.
#include "winbase.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <unordered_map>

#include "handle_numbers.h"
#include "mutex.h"
#include "thread_annotations.h"

namespace {

struct Event {
  explicit Event(bool manual, bool initial) : manualReset(manual), signalled(initial) {}

  const bool manualReset;
  // Set under mutex, so a blocked waiter never misses it; taken with a
  // compare-and-swap, so one auto-reset signal goes to exactly one waiter.
  std::atomic<bool> signalled;
  platform::Mutex mutex;
  platform::CondVar changed{&mutex};
  bool closed GUARDED_BY(mutex) = false;

  // Sleeps until changed is signalled (or spuriously), then holds mutex again.
  // changed waits on mutex itself, which the analysis cannot see through
  // CondVar's pointer; the REQUIRES still holds every caller to it.
  void WaitForChange() REQUIRES(mutex) NO_THREAD_SAFETY_ANALYSIS { changed.Wait(); }
  template <class Deadline>
  bool WaitForChangeUntil(const Deadline& deadline) REQUIRES(mutex) NO_THREAD_SAFETY_ANALYSIS {
    return changed.WaitUntil(deadline);
  }

  // Takes the signal if there is one: an auto-reset event is cleared by the
  // waiter that takes it. A plain load first, so an event that is not
  // signalled costs one read.
  bool TakeSignal() {
    if (!signalled.load(std::memory_order_acquire)) return false;
    if (manualReset) return true;
    bool expected = true;
    return signalled.compare_exchange_strong(expected, false, std::memory_order_acquire);
  }
};

// Waiters hold their own reference, so an event whose handle is closed
// under them lives on until the last of them has left (each leaving with
// WAIT_FAILED).
class EventTable {
 public:
  HANDLE Add(std::shared_ptr<Event> event) EXCLUDES(mutex_) {
    std::uintptr_t number = kernel::NextHandleNumber();
    platform::MutexLock lock(&mutex_);
    events_.emplace(number, std::move(event));
    return reinterpret_cast<HANDLE>(number);
  }

  std::shared_ptr<Event> Find(HANDLE h) EXCLUDES(mutex_) {
    platform::MutexLock lock(&mutex_);
    auto it = events_.find(Number(h));
    return it == events_.end() ? nullptr : it->second;
  }

  // Runs use(event) with the table locked, so that the event stays without
  // taking a reference of its own; use(nullptr) for an unknown handle.
  template <typename Use>
  auto WithEvent(HANDLE h, Use use) EXCLUDES(mutex_) {
    platform::MutexLock lock(&mutex_);
    return use(FindLocked(h));
  }

  std::shared_ptr<Event> Remove(HANDLE h) EXCLUDES(mutex_) {
    platform::MutexLock lock(&mutex_);
    auto it = events_.find(Number(h));
    if (it == events_.end()) return nullptr;
    std::shared_ptr<Event> event = std::move(it->second);
    events_.erase(it);
    return event;
  }

 private:
  static std::uintptr_t Number(HANDLE h) { return reinterpret_cast<std::uintptr_t>(h); }

  Event* FindLocked(HANDLE h) REQUIRES(mutex_) {
    auto it = events_.find(Number(h));
    return it == events_.end() ? nullptr : it->second.get();
  }

  platform::Mutex mutex_;
  std::unordered_map<std::uintptr_t, std::shared_ptr<Event>> events_ GUARDED_BY(mutex_);
};

EventTable& Events() {
  static EventTable* table = new EventTable;  // outlives detached threads at exit
  return *table;
}

}  // namespace

HANDLE CreateEvent(void* lpEventAttributes, BOOL bManualReset, BOOL bInitialState, LPCSTR lpName) {
  if (lpEventAttributes != nullptr || lpName != nullptr) return nullptr;
  return Events().Add(std::make_shared<Event>(bManualReset != FALSE, bInitialState != FALSE));
}

BOOL SetEvent(HANDLE hEvent) {
  return Events().WithEvent(hEvent, [](Event* event) {
    if (event == nullptr) return FALSE;
    {
      platform::MutexLock lock(&event->mutex);
      event->signalled.store(true, std::memory_order_release);
    }
    // An auto-reset event still wakes them all: the first to take the
    // signal has it and the rest go back to waiting.
    event->changed.SignalAll();
    return TRUE;
  });
}

BOOL ResetEvent(HANDLE hEvent) {
  return Events().WithEvent(hEvent, [](Event* event) {
    if (event == nullptr) return FALSE;
    event->signalled.store(false, std::memory_order_release);
    return TRUE;
  });
}

DWORD WaitForSingleObject(HANDLE hHandle, DWORD dwMilliseconds) {
  if (dwMilliseconds == 0) {
    // A test only: answered from the event's state, no sleep, no system call.
    return Events().WithEvent(hHandle, [](Event* event) {
      if (event == nullptr) return WAIT_FAILED;
      return event->TakeSignal() ? WAIT_OBJECT_0 : WAIT_TIMEOUT;
    });
  }
  std::shared_ptr<Event> event = Events().Find(hHandle);
  if (!event) return WAIT_FAILED;
  if (event->TakeSignal()) return WAIT_OBJECT_0;
  // A steady clock, so that setting the wall clock neither shortens nor
  // stretches the wait.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(dwMilliseconds);
  platform::MutexLock lock(&event->mutex);
  for (;;) {
    if (event->TakeSignal()) return WAIT_OBJECT_0;
    // Closed under us: fail now rather than wait on what nobody can signal.
    if (event->closed) return WAIT_FAILED;
    if (dwMilliseconds == INFINITE) {
      event->WaitForChange();
    } else if (!event->WaitForChangeUntil(deadline)) {
      if (event->TakeSignal()) return WAIT_OBJECT_0;
      return event->closed ? WAIT_FAILED : WAIT_TIMEOUT;
    }
  }
}

BOOL CloseHandle(HANDLE hObject) {
  std::shared_ptr<Event> event = Events().Remove(hObject);
  if (!event) return FALSE;
  {
    platform::MutexLock lock(&event->mutex);
    event->closed = true;
  }
  event->changed.SignalAll();
  return TRUE;
}
