// How a CWnd member reaches its window from any thread.
#pragma once

#include "ui_thread.h"
#include "window_registry.h"

namespace platform {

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

}  // namespace platform
