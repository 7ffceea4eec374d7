// Message boxes the stand-in has open.
#pragma once

#include "wintypes.h"

namespace platform {

// REQUIRES: UI thread. The newest message box still shown, or null.
HWND TopMessageBox();

}  // namespace platform
