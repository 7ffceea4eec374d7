// A window's text by kind of window, as 8-bit text. REQUIRES: UI thread, for
// every call.
#pragma once

#include <string>

#include "window_registry.h"

namespace platform {

std::string WindowText(WindowRec* rec);
// In characters; a multi-line edit counts each line break as two.
int WindowTextLength(WindowRec* rec);
void SetWindowTextOf(WindowRec* rec, const char* text);

}  // namespace platform
