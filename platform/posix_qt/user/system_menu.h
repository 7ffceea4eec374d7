// The system menu. Window managers on this platform own their title bar's
// menu, so the stand-in opens its own (Alt+Space, a right click on the
// dialog's background): the standard commands, each enabled as the
// window's state and styles allow, then what the program appended.
// Choosing an entry sends WM_SYSCOMMAND with its command, after the menu has
// closed. REQUIRES: UI thread, for every call.
#pragma once

#include <QPoint>

#include "dialog_window.h"

class QMenu;

namespace platform {

// The dialog's system menu, made with the standard commands on first use;
// revert puts it back to them (and returns null). Null without WS_SYSMENU.
CMenu* SystemMenuOf(DialogState* dialog, bool revert);
void OpenSystemMenuAt(HWND dialog, const QPoint& globalPos);
void CloseSystemMenuOf(HWND dialog);
// The menu open now and its popup, or null.
HMENU OpenMenuHandle();
QMenu* OpenMenuPopup(HMENU menu);

}  // namespace platform
