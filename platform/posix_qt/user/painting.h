// Device contexts: a CPaintDC made inside a window's painting wraps the
// painter the toolkit opened on it; made anywhere else it paints nothing.
#pragma once

#include "wintypes.h"

namespace platform {

// REQUIRES: UI thread. Fills the window's background when hdc is a live
// device context that can paint; does nothing otherwise.
void EraseBackground(HDC hdc);

}  // namespace platform
