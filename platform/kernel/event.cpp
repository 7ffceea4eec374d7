// Events and waits over std::mutex and std::condition_variable.
//
// Handles are numbers from a table, never pointers to the objects: a closed or
// made-up handle is simply not found, so every call on it fails instead of
// touching freed memory, and a number once issued is never issued again.
#include "winbase.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "handle_numbers.h"

namespace {

struct Event {
  std::mutex lock;
  std::condition_variable changed;
  bool manualReset;
  bool signalled;
  bool closed = false;

  Event(bool manual, bool initial) : manualReset(manual), signalled(initial) {}
};

// Waiters hold their own reference, so an event whose handle is closed
// under them lives on until the last of them has left (each leaving with
// WAIT_FAILED).
class EventTable {
 public:
  HANDLE Add(std::shared_ptr<Event> event) {
    std::uintptr_t number = kernel::NextHandleNumber();
    std::lock_guard<std::mutex> guard(lock_);
    events_.emplace(number, std::move(event));
    return reinterpret_cast<HANDLE>(number);
  }

  std::shared_ptr<Event> Find(HANDLE h) {
    std::lock_guard<std::mutex> guard(lock_);
    auto it = events_.find(reinterpret_cast<std::uintptr_t>(h));
    return it == events_.end() ? nullptr : it->second;
  }

  std::shared_ptr<Event> Remove(HANDLE h) {
    std::lock_guard<std::mutex> guard(lock_);
    auto it = events_.find(reinterpret_cast<std::uintptr_t>(h));
    if (it == events_.end()) return nullptr;
    std::shared_ptr<Event> event = std::move(it->second);
    events_.erase(it);
    return event;
  }

 private:
  std::mutex lock_;
  std::unordered_map<std::uintptr_t, std::shared_ptr<Event>> events_;
};

EventTable& Events() {
  static EventTable* table = new EventTable;  // outlives detached threads at exit
  return *table;
}

// Called with event->lock held.
bool TakeSignal(Event& event) {
  if (!event.signalled) return false;
  if (!event.manualReset) event.signalled = false;  // auto-reset: this waiter consumes it
  return true;
}

}  // namespace

HANDLE CreateEvent(void* lpEventAttributes, BOOL bManualReset, BOOL bInitialState, LPCSTR lpName) {
  if (lpEventAttributes != nullptr || lpName != nullptr) return nullptr;
  return Events().Add(std::make_shared<Event>(bManualReset != FALSE, bInitialState != FALSE));
}

BOOL SetEvent(HANDLE hEvent) {
  std::shared_ptr<Event> event = Events().Find(hEvent);
  if (!event) return FALSE;
  {
    std::lock_guard<std::mutex> guard(event->lock);
    event->signalled = true;
  }
  // An auto-reset event still wakes them all: the first to retake the lock
  // consumes the signal and the rest go back to waiting.
  event->changed.notify_all();
  return TRUE;
}

BOOL ResetEvent(HANDLE hEvent) {
  std::shared_ptr<Event> event = Events().Find(hEvent);
  if (!event) return FALSE;
  std::lock_guard<std::mutex> guard(event->lock);
  event->signalled = false;
  return TRUE;
}

DWORD WaitForSingleObject(HANDLE hHandle, DWORD dwMilliseconds) {
  std::shared_ptr<Event> event = Events().Find(hHandle);
  if (!event) return WAIT_FAILED;
  std::unique_lock<std::mutex> guard(event->lock);
  auto ready = [&] { return event->signalled || event->closed; };
  if (dwMilliseconds == INFINITE) {
    event->changed.wait(guard, ready);
  } else {
    // A steady clock, so that setting the wall clock neither shortens nor
    // stretches the wait.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(dwMilliseconds);
    event->changed.wait_until(guard, deadline, ready);
  }
  if (TakeSignal(*event)) return WAIT_OBJECT_0;
  // Closed under us: fail now rather than wait on what nobody can signal.
  return event->closed ? WAIT_FAILED : WAIT_TIMEOUT;
}

BOOL CloseHandle(HANDLE hObject) {
  std::shared_ptr<Event> event = Events().Remove(hObject);
  if (!event) return FALSE;
  {
    std::lock_guard<std::mutex> guard(event->lock);
    event->closed = true;
  }
  event->changed.notify_all();
  return TRUE;
}
