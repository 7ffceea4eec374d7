// How the tests drive a modal dialog and read windows back.
#include "afxtest.h"
#include "test_dialogs.h"

INT_PTR RunModal(CDialog& dlg, std::function<void()> act) {
  RunOnUiThreadLater([&dlg, act = std::move(act)] {
    // As a user does, wait for the window to come up and be active.
    PumpUntil([&] { return GetActiveWindow() == dlg.GetSafeHwnd(); }, 2000);
    act();
  });
  return dlg.DoModal();
}

// The count leaves out the terminating null. Text beyond 4095 bytes is cut to fit the buffer.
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
