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
// takes it away from the dialog, as on the platform: no control has the
// focus then, Tab, Enter and Esc do nothing, and enabling the control again
// does not give it back; a click on a control does.
void EnableControl(WindowRec* rec, bool enable);
// The control disabled while it had the focus, while the dialog has had no
// focused control since.
WindowRec* ParkedFocus(const DialogState* dialog);
// The window with the keyboard focus as the platform sees it, or null (also
// while a dialog has lost its focused control to EnableControl).
WindowRec* FocusedWindow();
// The first enabled, visible tab-stop control gets the focus. FALSE when
// there is none.
BOOL FocusFirstTabStop(DialogState* dialog);
// REQUIRES: UI thread. A message box over the dialog has closed, and the
// code that opened it has returned. A dialog left with no focused control
// (the one that had it was disabled, before the box or after it) gets the
// focus back on its first tab stop, as the platform gives it: no text
// selected, the caret where it was, and Enter on a push button there
// presses it. A dialog whose control kept the focus keeps it.
void RefocusAfterBox(DialogState* dialog);

}  // namespace platform
