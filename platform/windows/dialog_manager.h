// The dialog manager: what the keyboard does in a dialog. Tab and Shift+Tab
// walk the tab-stop controls in template order (skipping disabled and
// hidden ones, wrapping round); Enter presses a focused push button, the
// default push button, or else sends IDOK (from a multi-line edit too,
// unless it has ES_WANTRETURN); Esc sends IDCANCEL; F1 sends ID_HELP;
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
// The first enabled, visible tab-stop control gets the focus. FALSE when
// there is none.
BOOL FocusFirstTabStop(DialogState* dialog);

}  // namespace platform
