// The multi-line edit's scrollback over the platform's edit control, whose
// default text limit (30,000 characters) would make a log stop growing
// after about a thousand lines: the limit is raised past the bound, and the
// oldest lines leave when an append would pass it.
#pragma once

#include <afxwin.h>

namespace win32 {

// The text limit a multi-line edit is given: the bound and one trim batch,
// with room for the longest line an append brings.
UINT LogTextLimit();
// Raises hEdit's text limit to LogTextLimit() (a multi-line edit only).
void RaiseLogLimit(HWND hEdit);
// Before text replaces the selection of a multi-line edit: drops the oldest
// whole lines when the result would pass the bound, and moves the selection
// with the text it selected.
void MakeRoomInLog(CEdit& edit, LPCTSTR text);

}  // namespace win32
