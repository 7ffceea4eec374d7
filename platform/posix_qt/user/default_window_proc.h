// The platform's default handling of messages, for every kind of window the
// stand-in makes. REQUIRES: UI thread, for every call.
#pragma once

#include "window_registry.h"

namespace platform {

// The default handling of a message: texts, WM_CLOSE, the system commands,
// icons, background erasing.
LRESULT DefaultProc(WindowRec* rec, UINT message, WPARAM wParam, LPARAM lParam);
// Removes any window: a dialog with its controls, or one control.
void DestroyAnyWindow(WindowRec* rec);

}  // namespace platform
