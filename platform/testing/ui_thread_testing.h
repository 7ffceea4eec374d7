// What tests of the UI thread's requests see of them beyond ui_thread.h.
// Defined with the requests themselves (ui_thread.cpp), which alone know
// the hand-offs.
#pragma once

#include "wintypes.h"

namespace platform {

// Any thread. How many requests aimed at target are pending now (made and
// not yet being served): lets a test know a worker waits before it acts.
int RequestsWaitingFor(HWND target);

}  // namespace platform
