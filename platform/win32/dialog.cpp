// CDialog over the platform's dialog manager: the window is made from the
// program's template by the platform, then handed to the object's message
// map (the platform's own dialog procedure stays behind it as the default
// handling), and DoModal is the platform's modal loop.
#include <afxwin.h>

#include "current_message.h"
#include "scrollback.h"
#include "window_map.h"

using namespace win32;

namespace {

struct Creation {
  CDialog* dialog;
  bool modal;
};

BOOL CALLBACK RaiseLimitOfChild(HWND hChild, LPARAM) {
  RaiseLogLimit(hChild);
  return TRUE;
}

// The first control that takes the focus from the keyboard, as the
// platform's dialog manager picks it after WM_INITDIALOG.
HWND FirstTabStop(HWND hDlg) { return ::GetNextDlgTabItem(hDlg, NULL, FALSE); }

// The dialog procedure the platform calls. It only attaches the object on
// WM_INITDIALOG; every later message reaches the object through its window
// procedure first, and comes here (answering "not handled") only as the
// default handling.
INT_PTR CALLBACK StartupDialogProc(HWND hDlg, UINT message, WPARAM, LPARAM lParam) {
  if (message != WM_INITDIALOG) return FALSE;
  Creation* creation = reinterpret_cast<Creation*>(lParam);
  CDialog* pDlg = creation->dialog;
  WNDPROC origProc = (WNDPROC)::GetWindowLongPtrA(hDlg, GWLP_WNDPROC);
  Attach(pDlg, hDlg, origProc, creation->modal);
  ::SetWindowLongPtrA(hDlg, GWLP_WNDPROC, (LONG_PTR)&ClassLibraryWndProc);
  ::EnumChildWindows(hDlg, &RaiseLimitOfChild, 0);

  const LRESULT focus = Deliver(pDlg, WM_INITDIALOG, 0, lParam);
  if (focus && ::IsWindow(hDlg)) {
    // The focus goes to the first tab stop through the dialog manager's own
    // message, so that a push button getting it becomes the button Enter
    // presses. Left to the platform's start-up, the focus is set without
    // that step and Enter on the focused button sends IDOK instead.
    HWND hFirst = FirstTabStop(hDlg);
    if (hFirst != NULL) ::SendMessageA(hDlg, WM_NEXTDLGCTL, (WPARAM)hFirst, TRUE);
  }
  return FALSE;
}

HWND OwnerFor(CWnd* pParentWnd, CDialog* pDlg) {
  if (pParentWnd != NULL) return pParentWnd->GetSafeHwnd();
  // Without a parent a dialog is owned by the application's main window, as
  // the About box is: modal to it, not beside it.
  CWinApp* pApp = AfxGetApp();
  if (pApp != NULL && pApp->m_pMainWnd != NULL && pApp->m_pMainWnd != pDlg)
    return pApp->m_pMainWnd->GetSafeHwnd();
  return NULL;
}

}  // namespace


CDialog::~CDialog() {
  HWND hWnd = GetSafeHwnd();
  if (hWnd != NULL) ::DestroyWindow(hWnd);
}

INT_PTR CDialog::DoModal() {
  if (GetSafeHwnd() != NULL) return -1;
  Creation creation{this, true};
  return ::DialogBoxParamA(::GetModuleHandleA(NULL), MAKEINTRESOURCEA(m_nIDTemplate),
                           OwnerFor(m_pParentWnd, this), &StartupDialogProc,
                           reinterpret_cast<LPARAM>(&creation));
}

BOOL CDialog::Create(UINT nIDTemplate, CWnd* pParentWnd) {
  if (GetSafeHwnd() != NULL) return FALSE;
  m_nIDTemplate = nIDTemplate;
  m_pParentWnd = pParentWnd;
  Creation creation{this, false};
  HWND hWnd = ::CreateDialogParamA(::GetModuleHandleA(NULL), MAKEINTRESOURCEA(nIDTemplate),
                                   OwnerFor(pParentWnd, this), &StartupDialogProc,
                                   reinterpret_cast<LPARAM>(&creation));
  return hWnd != NULL ? TRUE : FALSE;
}

void CDialog::EndDialog(int nResult) {
  HWND hWnd = GetSafeHwnd();
  if (hWnd == NULL) return;
  if (IsModal(hWnd))
    ::EndDialog(hWnd, nResult);
  else
    ::ShowWindow(hWnd, SW_HIDE);  // a modeless dialog: hidden, its window stays
}


LRESULT CDialog::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    LRESULT result = 0;
    if (DispatchToMap(message, wParam, lParam, &result)) return result;
    return OnInitDialog();
  }
  if (message == WM_HELP) {
    // F1: the Help command, for the dialog's map and then the application's.
    OnCommand(MAKEWPARAM(ID_HELP, 0), 0);
    return TRUE;
  }
  return CWnd::WindowProc(message, wParam, lParam);
}

