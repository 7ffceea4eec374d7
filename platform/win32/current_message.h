// The message a window's object is handling now, on this thread: what
// CWnd::Default hands to the platform's default handling.
#pragma once

#include <afxwin.h>

namespace win32 {

struct CurrentMessage {
  const CWnd* wnd;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
};

// Delivers the message to pWnd->WindowProc with it recorded as current.
LRESULT Deliver(CWnd* pWnd, UINT message, WPARAM wParam, LPARAM lParam);
// The message pWnd is handling on this thread, if any.
bool Current(const CWnd* pWnd, CurrentMessage& out);

// The window procedure of every attached window: the object's WindowProc.
LRESULT CALLBACK ClassLibraryWndProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);

}  // namespace win32
