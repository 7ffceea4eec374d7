// A program for the stand-in's main: its dialog ends while a detached worker
// is still sending it notifications, and InitInstance returns FALSE. The
// process must end at once, having run ExitInstance and flushed its output,
// whatever the worker is doing.
#include <chrono>
#include <cstdio>
#include <thread>

#include "test_dialogs.h"

class CProbeApp : public CWinApp {
 public:
  BOOL InitInstance() override {
    CKeysDlg dlg;
    m_pMainWnd = &dlg;
    dlg.m_onInit = [&dlg] {
      const HWND hwnd = dlg.GetSafeHwnd();
      std::thread([hwnd] {
        for (WPARAM i = 0; i < 100; ++i) SendMessage(hwnd, WM_TEST_ECHO, i, 0);
        SendMessage(hwnd, WM_TEST_SLOW, 0, 0);
        for (WPARAM i = 100;; ++i) SendMessage(hwnd, WM_TEST_ECHO, i, 0);
      }).detach();
      std::thread([] { std::this_thread::sleep_for(std::chrono::hours(1)); }).detach();
    };
    // The dialog ends from inside one of the worker's notifications.
    dlg.m_onSlow = [&dlg](WPARAM) -> LRESULT {
      dlg.EndDialog(IDOK);
      return 0;
    };
    const INT_PTR result = dlg.DoModal();
    std::printf("DoModal returned %d after %zu notifications\n", static_cast<int>(result), dlg.m_echoes.size());
    return FALSE;
  }
  int ExitInstance() override {
    std::printf("ExitInstance ran\n");  // buffered: shows only if main flushes
    return CWinApp::ExitInstance();
  }
};

CProbeApp theProbeApp;
