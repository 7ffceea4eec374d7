// Who is told when a message box or a modal dialog opens: the test support
// watches so that a test can answer a box from inside the box's own loop.
// REQUIRES: UI thread, for every call.
#pragma once

#include <functional>

#include "wintypes.h"

namespace platform {

// Adds a watcher; the number to remove it by.
int AddModalWatcher(std::function<void(HWND window)> watcher);
void RemoveModalWatcher(int id);
// The window is about to run its modal loop: every watcher is called with it
// from inside that loop, once it runs (and not when the window has gone by
// then).
void NoticeModalOpening(HWND window);

}  // namespace platform
