#include "log_painting.h"

#include <initializer_list>

namespace win32 {
namespace {

// The timer's id on the edit, and the property that says one is running, so
// that a stream of lines does not push the repaint on and on.
constexpr UINT_PTR kRepaintTimer = 0x4C47;
const char kRepaintDue[] = "classlib.LogRepaintDue";

// WM_SETREDRAW as the default window procedure handles it. The edit
// control of Wine takes the message without passing it on, and so stays
// visible and keeps drawing; the default handling is what turns a window's
// drawing off (its WS_VISIBLE bit, which nothing else then shows or hides).
void SetRedraw(HWND hEdit, BOOL on) {
  ::SendMessageA(hEdit, WM_SETREDRAW, (WPARAM)on, 0);
  if (!on == !!::IsWindowVisible(hEdit)) ::DefWindowProcA(hEdit, WM_SETREDRAW, (WPARAM)on, 0);
}

void CALLBACK Repaint(HWND hEdit, UINT, UINT_PTR id, DWORD) {
  ::KillTimer(hEdit, id);
  ::RemovePropA(hEdit, kRepaintDue);
  // The scroll bars' thumbs as the control last set them: a scroll bar whose
  // window could not draw keeps its old picture until set again.
  const LONG style = ::GetWindowLongA(hEdit, GWL_STYLE);
  for (int bar : {SB_VERT, SB_HORZ}) {
    if (!(style & (bar == SB_VERT ? WS_VSCROLL : WS_HSCROLL))) continue;
    SCROLLINFO info = {sizeof info, SIF_ALL, 0, 0, 0, 0, 0};
    if (::GetScrollInfo(hEdit, bar, &info)) ::SetScrollInfo(hEdit, bar, &info, FALSE);
  }
  ::RedrawWindow(hEdit, NULL, NULL, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME);
}

}  // namespace

LogPaintDeferral::LogPaintDeferral(HWND hEdit) : hEdit_(NULL) {
  // A timer belongs to the window's own thread; another thread's call goes
  // through unchanged. A hidden control paints nothing anyway.
  if (hEdit == NULL || ::GetWindowThreadProcessId(hEdit, NULL) != ::GetCurrentThreadId() ||
      !::IsWindowVisible(hEdit))
    return;
  hEdit_ = hEdit;
  SetRedraw(hEdit_, FALSE);
}

LogPaintDeferral::~LogPaintDeferral() {
  if (hEdit_ == NULL) return;
  SetRedraw(hEdit_, TRUE);
  if (::GetPropA(hEdit_, kRepaintDue) != NULL) return;
  if (::SetTimer(hEdit_, kRepaintTimer, kLogRepaintMs, Repaint) != 0) {
    ::SetPropA(hEdit_, kRepaintDue, (HANDLE)1);
  } else {
    // No timer to be had: paint now rather than never.
    ::RedrawWindow(hEdit_, NULL, NULL, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME);
  }
}

}  // namespace win32
