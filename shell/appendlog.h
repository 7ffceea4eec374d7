// Writing a line into a main dialog's log pane.
#pragma once

#include <afxwin.h>

// Appends text (a line ending in "\r\n") at the very end of the dialog's edit
// control logControlId and scrolls it into view, wherever the user left the
// caret or a selection; text the user typed into the pane stays. Without
// undo record. Does nothing when the control is missing.
// REQUIRES: UI thread (it runs inside the handler of a notification).
void AppendLog(CWnd* pDialog, int logControlId, LPCTSTR text);
