// The dialog manager: what the keyboard does in a dialog. Tab and Shift+Tab
// walk the tab-stop controls in template order (skipping disabled and
// hidden ones, wrapping round); Enter presses a focused push button, the
// default push button, or else sends IDOK (from a multi-line edit too,
// unless it has ES_WANTRETURN; Ctrl+Enter and Ctrl+Tab put a line break
// and a tab into it); Esc sends IDCANCEL; F1 sends ID_HELP;
// Alt+Space opens the system menu and Alt+F4 closes.
#pragma once

#include <Qt>

#include "dialog_window.h"

class QWidget;

namespace platform {

// REQUIRES: UI thread. Puts the dialog manager in front of the widget's
// own key handling (the dialog itself or one of its controls).
void InstallDialogManager(DialogState* dialog, QWidget* widget);
// Gives the control the focus as the dialog manager does: an edit's text
// is selected whole.
void FocusControl(WindowRec* control, Qt::FocusReason reason);
// Enables or disables a window. A control disabled while it has the focus
// keeps it, as on the platform: keys do nothing there, Tab goes on from it
// in template order, Enter and Esc send the dialog's commands. Enabled again
// while it still has it, it takes the keys again.
void EnableControl(WindowRec* rec, bool enable);
// The control disabled while it had the focus, while it still has it.
WindowRec* ParkedFocus(const DialogState* dialog);
// The window with the keyboard focus as the platform sees it (the parked
// control included), or null.
WindowRec* FocusedWindow();
// The first enabled, visible tab-stop control gets the focus. FALSE when
// there is none.
BOOL FocusFirstTabStop(DialogState* dialog);

}  // namespace platform
