// Where a dialog stands and how big it is: the default handling of the
// system commands that move, size, minimise, maximise and restore it, with a
// window manager and without one.
//
// With a window manager the window's state is the manager's: Minimize
// iconifies (the manager gives the window back), Maximize and Restore ask
// it. Without one the stand-in does what the manager would: Maximize lays
// the window over the whole screen, Minimize hides it and shows its icon
// and caption in a strip at the screen's bottom left (a click or Enter
// there restores it, a right click opens its system menu). A dialog with a
// fixed frame that is maximised keeps its controls where they are; its face
// fills the rest. Move and Size are the keyboard's: the arrow keys move the
// window (or its right and bottom edges), Enter keeps the new place, Esc
// goes back, and no key reaches the dialog until one of them (or a click)
// ends it. REQUIRES: UI thread, for every call.
#pragma once

#include "dialog_window.h"

namespace platform {

// Pixels an arrow key moves a window or its edge.
inline constexpr int kKeyboardMoveStep = 8;

// True when a window manager runs on the display (an EWMH one: it names
// itself through _NET_SUPPORTING_WM_CHECK). Never on the offscreen platform.
bool WindowManagerRunning();

void MinimizeWindow(DialogState* dialog);
void MaximizeWindow(DialogState* dialog);
void RestoreWindow(DialogState* dialog);
// SC_MOVE and SC_SIZE from the keyboard; ends by itself with Enter, Esc or a
// click, or when the window goes.
void StartKeyboardMove(DialogState* dialog, bool size);

bool IsWindowMinimized(const DialogState* dialog);
bool IsWindowMaximized(const DialogState* dialog);
// True while a keyboard move or size runs (the keys are its own).
bool KeyboardMoveRunning();

}  // namespace platform
