// The UI thread and the synchronous requests other threads make to it.
//
// A worker's request waits in a reusable per-thread hand-off (a mutex for
// its fields, an atomic word to sleep on) while one posted event carries it
// to the UI thread, which serves queued requests one per event, so a request
// is served inside any nested loop the UI thread runs (a message box, a
// modal dialog). A request aimed at a window is answered 0 without running
// when the window has gone before it is served, and at once when the window
// goes while it waits.
#pragma once

#include <functional>
#include <type_traits>
#include <vector>

#include "check.h"
#include "window_registry.h"
#include "wintypes.h"

// Stops a debug or sanitizer build when the calling function, named by the
// literal, is called off the UI thread.
#define PLATFORM_REQUIRE_UI_THREAD(function) \
  PLATFORM_CHECK_PRECONDITION(::platform::OnUiThread(), function ": called off the UI thread")

namespace platform {

// REQUIRES: called once, on the thread that created the application.
void BecomeUiThread();
// Requests from now on are answered 0 at once; those waiting return 0.
void StopServingRequests();
bool OnUiThread();

typedef LRESULT (*UiCall)(void* context);
// Runs call(context) on the UI thread and returns its result. REQUIRES: not
// on the UI thread. 0 without running when target is non-null and names a
// window that has gone, or when no UI thread serves requests.
LRESULT CallOnUiThread(HWND target, UiCall call, void* context);

// Runs f() on the UI thread: directly when already there (a blocking hop to
// oneself would hang), else as a synchronous request aimed at target.
template <class F>
LRESULT OnUi(HWND target, F&& f) {
  if (OnUiThread()) return f();
  using Fn = std::remove_reference_t<F>;
  return CallOnUiThread(
      target, [](void* c) -> LRESULT { return (*static_cast<Fn*>(c))(); }, &f);
}

// How a CWnd member or a call on a handle reaches its window from any thread.
// Runs f(record of wnd's window) on the UI thread. 0 at once when the object
// has been destroyed or has no window, and 0 when the window goes before the
// request is served. wnd itself is never dereferenced off the UI thread.
// The object's address is looked up once, here; from then on the request
// holds the window's handle, which is never reused, so it can reach no
// other window, also not one of a new object made at the same address.
template <class F>
LRESULT WithWindow(const CWnd* wnd, F&& f) {
  const HWND hwnd = WndHandle(wnd);
  if (!hwnd) return 0;
  return OnUi(hwnd, [&]() -> LRESULT {
    WindowRec* rec = FindWindowRec(hwnd);
    return (rec && rec->wnd == wnd) ? f(rec) : 0;
  });
}

// The same for a handle.
template <class F>
LRESULT WithHandle(HWND hwnd, F&& f) {
  if (!hwnd) return 0;
  return OnUi(hwnd, [&]() -> LRESULT {
    WindowRec* rec = FindWindowRec(hwnd);
    return rec ? f(rec) : 0;
  });
}

// REQUIRES: UI thread. These windows have gone: requests waiting for them
// return 0 now.
void CancelRequestsFor(const std::vector<HWND>& gone);

// Queues fn to run on the UI thread from its event loop, after what is
// queued already. Any thread.
void PostToUiThread(std::function<void()> fn);

}  // namespace platform
