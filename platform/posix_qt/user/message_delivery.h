// How a message reaches a window's object. REQUIRES: UI thread, for every call.
#pragma once

#include "window_registry.h"

namespace platform {

struct DialogState;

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
