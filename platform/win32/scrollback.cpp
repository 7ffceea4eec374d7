#include "scrollback.h"

#include <algorithm>
#include <cstring>

#include "log_scrollback.h"

using namespace classlib;

namespace win32 {
namespace {

// The lines text adds as the control counts them: each "\r\n" and each
// lone "\n" ends a line; a lone "\r" is a character of its line.
int CountLineBreaks(const char* text, int length) { return (int)std::count(text, text + length, '\n'); }

}  // namespace

LogBounds TheLogBounds() {
  return LogBounds{kLogScrollbackLines, kLogTrimLines, kLogScrollbackUnits, kLogTrimUnits};
}

UINT LogTextLimit() { return (UINT)(kLogScrollbackUnits + kLogTrimUnits + 64 * 1024); }

void RaiseLogLimit(HWND hEdit) {
  if (!(::GetWindowLongA(hEdit, GWL_STYLE) & ES_MULTILINE)) return;
  if ((UINT)::SendMessageA(hEdit, EM_GETLIMITTEXT, 0, 0) < LogTextLimit())
    ::SendMessageA(hEdit, EM_SETLIMITTEXT, LogTextLimit(), 0);
}

void MakeRoomInLog(CEdit& edit, LPCTSTR text, const LogBounds& bounds) {
  HWND hEdit = edit.GetSafeHwnd();
  RaiseLogLimit(hEdit);
  const int adding = (int)strlen(text);
  const int breaks = CountLineBreaks(text, adding);
  const int length = edit.GetWindowTextLength();
  const int lines = edit.GetLineCount();
  if (lines + breaks <= bounds.lines + bounds.trimLines && length + adding <= bounds.units + bounds.trimUnits)
    return;

  // The first line kept: enough lines gone for the count, and enough
  // characters for the size, rounded up to a whole line, but never past the
  // start of the last line.
  auto lineStart = [&](int line) -> int {
    if (line >= lines) return length;
    return (int)edit.SendMessage(EM_LINEINDEX, (WPARAM)line, 0);
  };
  const int lastLineStart = lineStart(lines - 1);
  int cut = lineStart(std::min(std::max(0, lines + breaks - bounds.lines), lines - 1));
  const int unitsOver = length + adding - bounds.units;
  if (cut < unitsOver) {
    const int line = (int)edit.SendMessage(EM_LINEFROMCHAR, (WPARAM)std::min(unitsOver, length), 0);
    cut = std::max(cut, lineStart(line));
    if (cut < unitsOver) cut = std::max(cut, std::min(lineStart(line + 1), lastLineStart));
  }
  // The last line alone, with the text, is past the bound: it keeps its
  // newest part (it holds no line break, so no break is split).
  if (length + adding - cut > bounds.units + bounds.trimUnits) cut = std::min(unitsOver, length);
  if (cut <= 0) return;

  int start = 0, end = 0;
  edit.GetSel(start, end);
  edit.SendMessage(EM_SETSEL, 0, (LPARAM)cut);
  edit.SendMessage(EM_REPLACESEL, FALSE, (LPARAM)"");
  edit.SendMessage(EM_SETSEL, (WPARAM)std::max(0, start - cut), (LPARAM)std::max(0, end - cut));
}

}  // namespace win32
