// Every window the stand-in made, by handle, and every live CWnd object.
//
// Handles are numbers that are never reused, so a handle kept after its
// window has gone is recognised as gone and never reaches another window.
// The object registry lets a member called on a destroyed CWnd (from a
// worker that still holds the pointer) return at once without touching the
// freed object. A message reaches a window's object through Deliver, on the
// UI thread (SendMessage, in the same file, brings it there).
#pragma once

#include <string>

#include "afxwin.h"

class QObject;
class QWidget;

namespace platform {

struct DialogState;

enum class WindowKind { kDialog, kButton, kEdit, kMultiEdit, kStatic, kMessageBox, kOther };

// Owned and touched by the UI thread only.
struct WindowRec {
  HWND hwnd = nullptr;
  WindowKind kind = WindowKind::kOther;
  QWidget* widget = nullptr;
  CWnd* wnd = nullptr;    // handles its messages; null for a message box
  bool ownsWnd = false;   // a control's object, made by the platform
  HWND parent = nullptr;  // a control's dialog
  int id = 0;
  DWORD style = 0;
  DWORD exStyle = 0;
  DialogState* dialog = nullptr;  // for kDialog
  std::string text;               // for kMessageBox: the text shown
};

// A handle never issued before in this process (counted up, like the
// kernel's handles), never 0: a handle kept after its window has gone can
// never name a newer window.
HWND NewWindowHandle();
// REQUIRES: UI thread. Registers the record under rec->hwnd and attaches its
// object (rec->wnd->m_hWnd).
void AddWindow(WindowRec* rec);
// REQUIRES: UI thread. The window has gone: unregisters and detaches the
// record, which stays the caller's to delete.
void RemoveWindow(WindowRec* rec);
// REQUIRES: UI thread. Null for a window that has gone.
WindowRec* FindWindowRec(HWND hWnd);
// REQUIRES: UI thread. The record of a widget that is a window, or null.
WindowRec* FindWidgetRec(const QObject* widget);
// Any thread.
bool IsLiveWindow(HWND hWnd);

void RegisterWnd(const CWnd* wnd);
void UnregisterWnd(const CWnd* wnd);
// Any thread: the window of a live object, null when the object has been
// destroyed or has no window.
HWND WndHandle(const CWnd* wnd);
// REQUIRES: UI thread. The record of a live object's window, or null.
WindowRec* WndRecord(const CWnd* wnd);

// How a message reaches a window's object. REQUIRES: UI thread, for every call.
// Hands the message to the window's object (WindowProc: its message map,
// then the default handling), remembering it for CWnd::Default.
LRESULT Deliver(WindowRec* rec, UINT message, WPARAM wParam, LPARAM lParam);
// The message being delivered to wnd now, if any.
bool CurrentMessage(const CWnd* wnd, UINT& message, WPARAM& wParam, LPARAM& lParam);
// Sends WM_COMMAND for a control's notification to its dialog.
void NotifyParent(WindowRec* control, WORD code);
// Sends a command to a dialog as the dialog manager does (IDOK for Enter,
// IDCANCEL for Esc): with the control of that identifier as lParam, and not
// at all when that control exists and is disabled.
void SendDialogCommand(HWND dialog, int id);
// The dialog's control with that identifier, or null.
WindowRec* ControlOf(DialogState* dialog, int id);

}  // namespace platform
