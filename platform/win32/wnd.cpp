// CWnd and CEdit over the window handles of the platform. A member works
// from any thread: the platform's own calls send to another thread's window
// and wait, and a handle that has gone makes them fail, not crash.
#include <afxwin.h>

#include <cstring>

#include "current_message.h"
#include "log_painting.h"
#include "scrollback.h"
#include "window_map.h"

namespace win32 {
namespace {
// One per thread, so deliveries on different threads don't mix. wnd is NULL while this thread
// delivers nothing, which makes Current answer false.
thread_local CurrentMessage t_current = {NULL, 0, 0, 0};
}

// Deliveries nest: a WM_COMMAND handler that sets its own window's text causes a WM_SETTEXT
// delivery inside its own. Saving and restoring t_current lets a later Default() in the outer
// handler see WM_COMMAND again.
LRESULT Deliver(CWnd* pWnd, UINT message, WPARAM wParam, LPARAM lParam) {
  CurrentMessage saved = t_current;
  t_current = CurrentMessage{pWnd, message, wParam, lParam};
  LRESULT result = pWnd->WindowProc(message, wParam, lParam);
  t_current = saved;
  return result;
}

// Compares pWnd without dereferencing it, and leaves out untouched when it answers false.
bool Current(const CWnd* pWnd, CurrentMessage& out) {
  if (t_current.wnd != pWnd || pWnd == NULL) return false;
  out = t_current;
  return true;
}

// Both lookups come before delivery because the handler may detach the window or delete its
// object; afterwards only hWnd and origProc are used.
LRESULT CALLBACK ClassLibraryWndProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
  CWnd* pWnd = AttachedTo(hWnd);
  WNDPROC origProc = OriginalProc(hWnd);
  if (pWnd == NULL || origProc == NULL) return ::DefWindowProcA(hWnd, message, wParam, lParam);
  LRESULT result = Deliver(pWnd, message, wParam, lParam);
  // WM_NCDESTROY is the last message a window gets. Detaching only after its delivery lets the
  // handler still find its handle.
  if (message == WM_NCDESTROY) {
    ::SetWindowLongPtrA(hWnd, GWLP_WNDPROC, (LONG_PTR)origProc);
    Detach(hWnd);
  }
  return result;
}

}  // namespace win32

using namespace win32;

BEGIN_MESSAGE_MAP(CWnd, CCmdTarget)
END_MESSAGE_MAP()

CWnd::CWnd() : m_hWnd(NULL) { NoteConstructed(this); }
CWnd::~CWnd() {
  // An object that goes before its window leaves the window to the platform.
  HWND hWnd = HandleOf(this);
  // An object made by ObjectFor for a control has a handle but is not attached, so it skips this
  // and leaves the window procedure alone.
  if (hWnd != NULL && AttachedTo(hWnd) == this) {
    // The old procedure has to be fetched before Detach, after which OriginalProc answers NULL.
    if (WNDPROC origProc = OriginalProc(hWnd)) ::SetWindowLongPtrA(hWnd, GWLP_WNDPROC, (LONG_PTR)origProc);
    Detach(hWnd);
  }
  NoteDestroyed(this);
}

// Asks the map and not m_hWnd, so the answer turns to NULL once the window has gone.
HWND CWnd::GetSafeHwnd() const { return HandleOf(this); }
CWnd::operator HWND() const { return HandleOf(this); }

CWnd* CWnd::GetDlgItem(int nID) const {
  HWND hWnd = HandleOf(this);
  if (hWnd == NULL) return NULL;
  return ObjectFor(::GetDlgItem(hWnd, nID));
}

int CWnd::GetDlgCtrlID() const { return ::GetDlgCtrlID(HandleOf(this)); }

void CWnd::SetWindowText(LPCTSTR lpszString) {
  HWND hWnd = HandleOf(this);
  if (hWnd != NULL) ::SetWindowTextA(hWnd, lpszString);
}

int CWnd::GetWindowText(LPTSTR lpszStringBuf, int nMaxCount) const {
  // Terminated first, so the caller gets an empty string even when there is no window. nMaxCount
  // counts the terminator: with 5, "Hello" comes back as "Hell" and the result is 4.
  if (nMaxCount > 0) lpszStringBuf[0] = '\0';
  HWND hWnd = HandleOf(this);
  if (hWnd == NULL || nMaxCount <= 0) return 0;
  return ::GetWindowTextA(hWnd, lpszStringBuf, nMaxCount);
}

int CWnd::GetWindowTextLength() const {
  HWND hWnd = HandleOf(this);
  return hWnd == NULL ? 0 : ::GetWindowTextLengthA(hWnd);
}

// The result tells whether the window was disabled before, so FALSE means either "was enabled" or
// "no window".
BOOL CWnd::EnableWindow(BOOL bEnable) {
  HWND hWnd = HandleOf(this);
  return hWnd == NULL ? FALSE : ::EnableWindow(hWnd, bEnable);
}

BOOL CWnd::IsWindowEnabled() const { return ::IsWindowEnabled(HandleOf(this)); }
BOOL CWnd::IsWindowVisible() const { return ::IsWindowVisible(HandleOf(this)); }

CWnd* CWnd::SetFocus() {
  HWND hWnd = HandleOf(this);
  if (hWnd == NULL) return NULL;
  return ObjectFor(::SetFocus(hWnd));
}

// Without a window the result is 0, which a caller can't tell from a message that answered 0.
LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam) const {
  HWND hWnd = HandleOf(this);
  return hWnd == NULL ? 0 : ::SendMessageA(hWnd, message, wParam, lParam);
}

// Without a window the box still opens, only with no owner. A NULL caption becomes the
// application's name; with no application object it stays NULL and the platform uses its own
// default title.
int CWnd::MessageBox(LPCTSTR lpszText, LPCTSTR lpszCaption, UINT nType) const {
  HWND hWnd = HandleOf(this);
  if (lpszCaption == NULL) {
    CWinApp* pApp = AfxGetApp();
    lpszCaption = pApp != NULL ? pApp->m_pszAppName : NULL;
  }
  return ::MessageBoxA(hWnd, lpszText, lpszCaption, nType);
}

CMenu* CWnd::GetSystemMenu(BOOL bRevert) const {
  HWND hWnd = HandleOf(this);
  if (hWnd == NULL || !(::GetWindowLongA(hWnd, GWL_STYLE) & WS_SYSMENU)) return NULL;
  return MenuFor(::GetSystemMenu(hWnd, bRevert));
}

HICON CWnd::SetIcon(HICON hIcon, BOOL bBigIcon) {
  return (HICON)SendMessage(WM_SETICON, bBigIcon ? ICON_BIG : ICON_SMALL, (LPARAM)hIcon);
}

HICON CWnd::GetIcon(BOOL bBigIcon) const {
  return (HICON)SendMessage(WM_GETICON, bBigIcon ? ICON_BIG : ICON_SMALL, 0);
}

BOOL CWnd::IsIconic() const { return ::IsIconic(HandleOf(this)); }
BOOL CWnd::IsZoomed() const { return ::IsZoomed(HandleOf(this)); }

void CWnd::GetClientRect(LPRECT lpRect) const {
  // On failure the caller gets an empty rectangle instead of whatever its variable held.
  if (!::GetClientRect(HandleOf(this), lpRect)) ::SetRectEmpty(lpRect);
}

void CWnd::GetWindowRect(LPRECT lpRect) const {
  if (!::GetWindowRect(HandleOf(this), lpRect)) ::SetRectEmpty(lpRect);
}

BOOL CWnd::DestroyWindow() {
  HWND hWnd = HandleOf(this);
  return hWnd == NULL ? FALSE : ::DestroyWindow(hWnd);
}


// Repeats the message being delivered to this object with its original parameters. It goes
// straight to DefWindowProc, not WindowProc, so the handler isn't entered again. Outside a
// delivery, or during one to another object, it returns 0.
LRESULT CWnd::Default() {
  CurrentMessage current;
  if (!Current(this, current)) return 0;
  return DefWindowProc(current.message, current.wParam, current.lParam);
}

LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  HWND hWnd = HandleOf(this);
  if (hWnd == NULL) return 0;
  WNDPROC origProc = OriginalProc(hWnd);
  if (origProc != NULL) return ::CallWindowProcA(origProc, hWnd, message, wParam, lParam);
  return ::DefWindowProcA(hWnd, message, wParam, lParam);
}


void CWnd::OnPaint() { DefWindowProc(WM_PAINT, 0, 0); }
HCURSOR CWnd::OnQueryDragIcon() { return (HCURSOR)DefWindowProc(WM_QUERYDRAGICON, 0, 0); }

// CEdit: the edit control's own messages.

void CEdit::SetSel(int nStartChar, int nEndChar, BOOL bNoScroll) {
  // Passing 0 and -1 selects the whole text. The message itself does not scroll, hence the
  // separate EM_SCROLLCARET.
  SendMessage(EM_SETSEL, (WPARAM)nStartChar, (LPARAM)nEndChar);
  if (!bNoScroll) SendMessage(EM_SCROLLCARET, 0, 0);
}

void CEdit::GetSel(int& nStartChar, int& nEndChar) const {
  // The positions come through the pointers because the message's return value has just 16 bits
  // for each, too few for a position such as 70000. Starting at 0 gives an empty selection when
  // there is no window.
  DWORD start = 0, end = 0;
  SendMessage(EM_GETSEL, (WPARAM)&start, (LPARAM)&end);
  nStartChar = (int)start;
  nEndChar = (int)end;
}

void CEdit::ReplaceSel(LPCTSTR lpszNewText, BOOL bCanUndo) {
  HWND hWnd = HandleOf(this);
  if (hWnd == NULL) return;
  if (!(::GetWindowLongA(hWnd, GWL_STYLE) & ES_MULTILINE)) {
    SendMessage(EM_REPLACESEL, (WPARAM)bCanUndo, (LPARAM)lpszNewText);
    return;
  }
  // A log's lines go in at once and are painted together (log_painting.h).
  LogPaintDeferral deferral(hWnd);
  MakeRoomInLog(*this, lpszNewText);
  SendMessage(EM_REPLACESEL, (WPARAM)bCanUndo, (LPARAM)lpszNewText);
}

// An empty edit still counts one line, so 0 means there is no window.
int CEdit::GetLineCount() const { return (int)SendMessage(EM_GETLINECOUNT, 0, 0); }
