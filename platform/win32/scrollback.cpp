/*
 * Keeps a log in an edit control within a character and a line bound. MakeRoomInLog raises the
 * control's text limit, measures what the new text would add, and cuts whole lines off the top
 * once a bound plus its trim batch would be passed. It cuts down to the bound itself, so appends
 * that follow have a batch of room.
 */
#include "scrollback.h"

#include <algorithm>
#include <cstring>

#include "log_scrollback.h"

using namespace classlib;

namespace win32 {

UINT LogTextLimit() { return (UINT)(kLogScrollbackUnits + kLogTrimUnits + 64 * 1024); }

void RaiseLogLimit(HWND hEdit) {
  if (!(::GetWindowLongA(hEdit, GWL_STYLE) & ES_MULTILINE)) return;
  if ((UINT)::SendMessageA(hEdit, EM_GETLIMITTEXT, 0, 0) < LogTextLimit())
    ::SendMessageA(hEdit, EM_SETLIMITTEXT, LogTextLimit(), 0);
}

void MakeRoomInLog(CEdit& edit, LPCTSTR text) {
  HWND hEdit = edit.GetSafeHwnd();
  RaiseLogLimit(hEdit);
  const int adding = (int)strlen(text);
  const int breaks = (int)std::count(text, text + adding, '\n');
  const int length = edit.GetWindowTextLength();
  const int lines = edit.GetLineCount();
  if (lines + breaks <= kLogScrollbackLines + kLogTrimLines &&
      length + adding <= kLogScrollbackUnits + kLogTrimUnits)
    return;

  // The first line kept: enough lines gone for the count, and enough
  // characters for the size, rounded up to a whole line.
  auto lineStart = [&](int line) -> int {
    // EM_LINEINDEX answers -1 past the last line, so the text's end stands in.
    if (line >= lines) return length;
    return (int)edit.SendMessage(EM_LINEINDEX, (WPARAM)line, 0);
  };
  int cut = lineStart(std::max(0, lines + breaks - kLogScrollbackLines));
  const int unitsOver = length + adding - kLogScrollbackUnits;
  // With unitsOver 120 inside a line that starts at 100, cut is first 100, too little, then the
  // next line's start.
  if (cut < unitsOver) {
    const int line = (int)edit.SendMessage(EM_LINEFROMCHAR, (WPARAM)std::min(unitsOver, length), 0);
    cut = lineStart(line);
    if (cut < unitsOver) cut = lineStart(line + 1);
  }
  if (cut <= 0) return;

  int start = 0, end = 0;
  edit.GetSel(start, end);
  edit.SendMessage(EM_SETSEL, 0, (LPARAM)cut);
  edit.SendMessage(EM_REPLACESEL, FALSE, (LPARAM)"");
  edit.SendMessage(EM_SETSEL, (WPARAM)std::max(0, start - cut), (LPARAM)std::max(0, end - cut));
}

}  // namespace win32
