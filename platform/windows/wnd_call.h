// How a CWnd member reaches its window from any thread.
#pragma once

#include "ui_thread.h"
#include "window_registry.h"

namespace platform {

// Runs f(record of wnd's window) on the UI thread. 0 at once when the object
// has been destroyed or has no window, and 0 when the window goes before the
// request is served. wnd itself is never dereferenced off the UI thread.
template <class F>
LRESULT WithWindow(const CWnd* wnd, F&& f) {
  const HWND hwnd = WndHandle(wnd);
  if (!hwnd) return 0;
  return OnUi(hwnd, [&]() -> LRESULT {
    WindowRec* rec = WndRecord(wnd);
    return rec ? f(rec) : 0;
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

}  // namespace platform
