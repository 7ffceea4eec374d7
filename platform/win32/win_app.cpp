// The program's icon and strings from its resources, and its entry point:
// WinMain runs the one CWinApp object.
#include <afxwin.h>

// At the system's standard icon size: the one handle serves as big and as
// small icon.
HICON CWinApp::LoadIcon(UINT nIDResource) const {
  return ::LoadIconA(::GetModuleHandleA(NULL), MAKEINTRESOURCEA(nIDResource));
}

BOOL CString::LoadString(UINT nID) {
  m_text.clear();
  // A string resource holds at most 4,095 characters.
  char cBuffer[4096];
  int length = ::LoadStringA(::GetModuleHandleA(NULL), nID, cBuffer, sizeof(cBuffer));
  if (length <= 0) return FALSE;
  m_text.assign(cBuffer, (size_t)length);
  return TRUE;
}

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  CWinApp* pApp = AfxGetApp();
  if (pApp == NULL) return 1;
  int exitCode = 0;
  if (pApp->InitInstance()) {
    // An application that keeps running after InitInstance gets the message
    // loop; a dialog application never does.
    MSG msg;
    while (::GetMessageA(&msg, NULL, 0, 0) > 0) {
      ::TranslateMessage(&msg);
      ::DispatchMessageA(&msg);
    }
    exitCode = (int)msg.wParam;
  }
  const int exitInstance = pApp->ExitInstance();
  return exitCode != 0 ? exitCode : exitInstance;
}
