// The multi-line edit's painting while lines go into it. Drawing a line in
// costs far more than putting it in: under Wine the edit redraws its scroll
// bar inside every EM_REPLACESEL (about 6 ms) and its text on the next pass
// of the message loop (about 0.7 ms), against about 0.15 ms for the
// insertion itself. A log that takes a line per served chunk would be held
// to that pace, so, as the Linux realisation does, it is painted at most
// about 30 times a second instead; the text, its length and the caret are
// the control's at once, only its picture follows a little later.
#pragma once

#include <windows.h>

namespace win32 {

// Turns hEdit's drawing off for the scope (when it is visible and the
// calling thread's), and on again after it, with a repaint of the whole
// control, frame and scroll bars included, at most kLogRepaintMs later.
// Lines put in meanwhile share that one repaint. Between scopes the control
// is visible as ever, so clicks, focus and the caret behave as without.
class LogPaintDeferral {
 public:
  explicit LogPaintDeferral(HWND hEdit);
  ~LogPaintDeferral();
  LogPaintDeferral(const LogPaintDeferral&) = delete;
  LogPaintDeferral& operator=(const LogPaintDeferral&) = delete;

 private:
  HWND hEdit_;  // NULL when nothing was held
};

// The longest a log's picture waits after its text changed.
constexpr UINT kLogRepaintMs = 33;

}  // namespace win32
