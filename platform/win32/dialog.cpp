// CDialog over the platform's dialog manager: the window is made from the
// program's template by the platform, then handed to the object's message
// map (the platform's own dialog procedure stays behind it as the default
// handling), and DoModal is the platform's modal loop.
#include <afxwin.h>
#include <commctrl.h>

#include "current_message.h"
#include "scrollback.h"
#include "window_map.h"

using namespace win32;

namespace {

struct Creation {
  CDialog* dialog;
  bool modal;
};

bool IsClass(HWND hWnd, const char* name) {
  char className[16];
  return ::GetClassNameA(hWnd, className, sizeof(className)) != 0 && lstrcmpiA(className, name) == 0;
}

// The dialog keyboard as the dialog manager defines it, where some
// realisations of the platform fall short.
constexpr UINT_PTR kDialogKeyboardSubclass = 1;

// A push button with the focus is the one Enter presses and is drawn so,
// however it got the focus: by Tab, a click, or the dialog giving it back
// after a message box (that last way some realisations skip). It is the
// default button while it has the focus, and a plain one again after.
LRESULT CALLBACK PushButtonProc(HWND hButton, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR) {
  const LRESULT result = ::DefSubclassProc(hButton, message, wParam, lParam);
  const LONG type = ::GetWindowLongA(hButton, GWL_STYLE) & BS_TYPEMASK;
  if (message == WM_NCDESTROY) {
    ::RemoveWindowSubclass(hButton, &PushButtonProc, kDialogKeyboardSubclass);
  } else if (message == WM_SETFOCUS && type == BS_PUSHBUTTON) {
    ::SendMessageA(hButton, BM_SETSTYLE, BS_DEFPUSHBUTTON, TRUE);
  } else if (message == WM_KILLFOCUS && type == BS_DEFPUSHBUTTON) {
    const LRESULT defId = ::SendMessageA(::GetParent(hButton), DM_GETDEFID, 0, 0);
    if (HIWORD(defId) != DC_HASDEFID || (int)LOWORD(defId) != ::GetDlgCtrlID(hButton))
      ::SendMessageA(hButton, BM_SETSTYLE, BS_PUSHBUTTON, TRUE);
  }
  return result;
}

// Enter in a multi-line edit that does not want it is the dialog's, which
// presses the default button or sends IDOK, as from a single-line field;
// Ctrl+Enter, the edit's line break, stays with it. Some realisations let
// the edit take Enter and do nothing with it when the dialog has no
// default button. The answer to WM_GETDLGCODE, the dialog manager's
// question of what a control takes, says so.
LRESULT CALLBACK LogPaneProc(HWND hEdit, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR) {
  LRESULT result = ::DefSubclassProc(hEdit, message, wParam, lParam);
  if (message == WM_GETDLGCODE) {
    const MSG* pMsg = reinterpret_cast<const MSG*>(lParam);
    if (pMsg != NULL && pMsg->message == WM_KEYDOWN && pMsg->wParam == VK_RETURN && ::GetKeyState(VK_CONTROL) >= 0)
      result &= ~(LRESULT)DLGC_WANTALLKEYS;
  } else if (message == WM_NCDESTROY) {
    ::RemoveWindowSubclass(hEdit, &LogPaneProc, kDialogKeyboardSubclass);
  }
  return result;
}

void FollowTheDialogKeyboard(HWND hChild) {
  const LONG style = ::GetWindowLongA(hChild, GWL_STYLE);
  if (IsClass(hChild, "Button") && (style & BS_TYPEMASK) == BS_PUSHBUTTON)
    ::SetWindowSubclass(hChild, &PushButtonProc, kDialogKeyboardSubclass, 0);
  else if (IsClass(hChild, "Edit") && (style & ES_MULTILINE) && !(style & ES_WANTRETURN))
    ::SetWindowSubclass(hChild, &LogPaneProc, kDialogKeyboardSubclass, 0);
}

BOOL CALLBACK PrepareChild(HWND hChild, LPARAM) {
  RaiseLogLimit(hChild);
  FollowTheDialogKeyboard(hChild);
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
  ::EnumChildWindows(hDlg, &PrepareChild, 0);

  const LRESULT focus = Deliver(pDlg, WM_INITDIALOG, 0, lParam);
  if (focus && ::IsWindow(hDlg)) {
    // The focus goes to the first tab stop through the dialog manager's own
    // message, as the platform's start-up gives it: a push button there is
    // the one Enter presses, an edit has its text selected.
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

