// How the tests read windows back.
#include "afxtest.h"
#include "test_dialogs.h"

// The count leaves out the terminator, so an empty window gives an empty string; text beyond 4095
// bytes is cut.
std::string TextOf(HWND hWnd) {
  char text[4096];
  const int count = GetWindowText(hWnd, text, sizeof text);
  return std::string(text, static_cast<size_t>(count));
}

std::string TextOf(CWnd* pWnd) { return pWnd ? TextOf(pWnd->GetSafeHwnd()) : std::string(); }

int FocusedId() {
  const HWND focus = GetFocus();
  return focus ? GetDlgCtrlID(focus) : 0;
}
