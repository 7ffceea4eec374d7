// Delivering a message to a window's object, and the commands controls and
// the dialog manager send to their dialog.
#include "message_delivery.h"

#include "default_window_proc.h"
#include "dialog_window.h"
#include "ui_thread.h"

namespace platform {
namespace {

// One delivery in progress; a null wnd means there is none.
struct CurrentMessageRecord {
  const CWnd* wnd = nullptr;
  UINT message = 0;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
};
CurrentMessageRecord g_current;  // UI thread only

}  // namespace

WindowRec* ControlOf(DialogState* dialog, int id) {
  PLATFORM_REQUIRE_UI_THREAD("ControlOf");
  if (!dialog) return nullptr;
  // Only the low 16 bits are compared, the part WM_COMMAND can carry, so -1 finds a control
  // numbered 65535. Among duplicates the first in the list wins.
  for (WindowRec* control : dialog->controls)
    if (static_cast<WORD>(control->id) == static_cast<WORD>(id)) return control;
  return nullptr;
}

LRESULT Deliver(WindowRec* rec, UINT message, WPARAM wParam, LPARAM lParam) {
  PLATFORM_REQUIRE_UI_THREAD("Deliver");
  if (!rec->wnd) return DefaultProc(rec, message, wParam, lParam);
  // A handler may deliver further messages before it returns; the copy makes the outer message
  // current again afterwards.
  const CurrentMessageRecord saved = g_current;
  g_current = CurrentMessageRecord{rec->wnd, message, wParam, lParam};
  const LRESULT result = rec->wnd->WindowProc(message, wParam, lParam);
  g_current = saved;
  return result;
}

bool CurrentMessage(const CWnd* wnd, UINT& message, WPARAM& wParam, LPARAM& lParam) {
  // Only the innermost delivery counts: while a nested one runs for another window, the outer
  // window gets false and its arguments stay untouched.
  if (!OnUiThread() || g_current.wnd != wnd || !wnd) return false;
  message = g_current.message;
  wParam = g_current.wParam;
  lParam = g_current.lParam;
  return true;
}

void NotifyParent(WindowRec* control, WORD code) {
  PLATFORM_REQUIRE_UI_THREAD("NotifyParent");
  WindowRec* dialog = FindWindowRec(control->parent);
  if (!dialog) return;
  // The identifier goes in the low word and the code in the high one: control 5 with code 2 gives
  // 0x00020005.
  Deliver(dialog, WM_COMMAND, MAKEWPARAM(control->id, code), reinterpret_cast<LPARAM>(control->hwnd));
}

void SendDialogCommand(HWND hwnd, int id) {
  PLATFORM_REQUIRE_UI_THREAD("SendDialogCommand");
  WindowRec* rec = FindWindowRec(hwnd);
  if (!rec || !rec->dialog) return;
  WindowRec* control = ControlOf(rec->dialog, id);
  // An identifier without a control still goes out, with a null lParam, so Esc works in a dialog
  // that has no Cancel button.
  if (control && !control->widget->isEnabled()) return;
  Deliver(rec, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(control ? control->hwnd : nullptr));
}

}  // namespace platform
