// The multi-line edit's scrollback over the platform's edit control, whose
// default text limit (30,000 characters) would make a log stop growing
// after about a thousand lines: the limit is raised past the bound, and the
// oldest lines leave when an append would pass it.
#pragma once

#include <afxwin.h>

namespace win32 {

// How much a log keeps: past lines + trimLines lines or units + trimUnits
// characters, the oldest lines leave, whole, down to lines lines and units
// characters (classlib's bounds, or smaller ones in a test).
struct LogBounds {
  int lines;
  int trimLines;
  int units;
  int trimUnits;
};
// The bounds of every log.
LogBounds TheLogBounds();

// The text limit a multi-line edit is given: the bound and one trim batch,
// with room for the longest line an append brings.
UINT LogTextLimit();
// Raises hEdit's text limit to LogTextLimit() (a multi-line edit only).
void RaiseLogLimit(HWND hEdit);
// Before text replaces the selection of a multi-line edit: drops the oldest
// whole lines when the result would pass the bound, and moves the selection
// with the text it selected. Lines are counted as the control counts
// them: "\r\n" and a lone "\n" end one, a lone "\r" is a character. Only a last line that alone
// outgrows the bound (text put in without a line break) loses its beginning
// too, down to bounds.units characters with the new text, as the Linux
// build's log does.
void MakeRoomInLog(CEdit& edit, LPCTSTR text, const LogBounds& bounds = TheLogBounds());

}  // namespace win32
