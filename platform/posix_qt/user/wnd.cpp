// CWnd and CEdit: every member reaches its window through the registry, so a
// worker holding a pointer to a destroyed object gets 0 instead of touching
// freed memory.
#include <QApplication>
#include <QLineEdit>
#include <QWidget>
#include <unistd.h>

#include "default_window_proc.h"
#include "dialog_manager.h"
#include "dialog_window.h"
#include "icons.h"
#include "multiline_edit.h"
#include "qt_text.h"
#include "system_menu.h"
#include "ui_thread.h"
#include "window_placement.h"
#include "window_registry.h"
#include "window_text.h"

using namespace platform;

BEGIN_MESSAGE_MAP(CWnd, CCmdTarget)
END_MESSAGE_MAP()

CWnd::CWnd() : m_hWnd(nullptr) {
  PLATFORM_CHECK_PRECONDITION(OnUiThread(), "a CWnd made off the UI thread");
  // From here the object counts as live, but WndHandle gives null for it until AddWindow attaches
  // a window.
  RegisterWnd(this);
}

CWnd::~CWnd() {
  // Off the UI thread the window cannot be taken down; a release build
  // leaves it to the program's end.
  PLATFORM_CHECK_PRECONDITION(OnUiThread(), "a CWnd destroyed off the UI thread: its window cannot be taken down there");
  if (OnUiThread()) {
    WindowRec* rec = WndRecord(this);
    // This must come before UnregisterWnd, because WndRecord finds only live objects. A control's
    // object made by the platform (ownsWnd) leaves its window alone here.
    if (rec && !rec->ownsWnd) DestroyAnyWindow(rec);
  }
  UnregisterWnd(this);
}

// Read through the registry rather than m_hWnd: safe from any thread, and
// null once the object or its window has gone.
HWND CWnd::GetSafeHwnd() const { return WndHandle(this); }
CWnd::operator HWND() const { return WndHandle(this); }

// Gives the object registered for the control, or null when this window has gone or has no such
// control.
CWnd* CWnd::GetDlgItem(int nID) const {
  return reinterpret_cast<CWnd*>(WithWindow(this, [nID](WindowRec* rec) -> LRESULT {
    WindowRec* control = ControlOf(rec->dialog, nID);
    return control ? reinterpret_cast<LRESULT>(control->wnd) : 0;
  }));
}

// A window without a parent, such as a dialog, answers 0 whatever its record's id holds.
int CWnd::GetDlgCtrlID() const {
  return static_cast<int>(WithWindow(this, [](WindowRec* rec) -> LRESULT { return rec->parent ? rec->id : 0; }));
}

void CWnd::SetWindowText(LPCTSTR lpszString) {
  WithWindow(this, [lpszString](WindowRec* rec) -> LRESULT {
    SetWindowTextOf(rec, lpszString);
    return 0;
  });
}

int CWnd::GetWindowText(LPTSTR lpszStringBuf, int nMaxCount) const {
  // Emptied first, because the lambda never runs for a window that has gone and the caller would
  // then read stale text.
  if (lpszStringBuf && nMaxCount > 0) lpszStringBuf[0] = '\0';
  return static_cast<int>(WithWindow(this, [&](WindowRec* rec) -> LRESULT {
    return CopyText(WindowText(rec), lpszStringBuf, nMaxCount);
  }));
}

int CWnd::GetWindowTextLength() const {
  return static_cast<int>(WithWindow(this, [](WindowRec* rec) -> LRESULT { return WindowTextLength(rec); }));
}

// The result is the earlier state, not success: nonzero when the window was disabled before the
// call. 0 means it was enabled, or that there is no window.
BOOL CWnd::EnableWindow(BOOL bEnable) {
  return static_cast<BOOL>(WithWindow(this, [bEnable](WindowRec* rec) -> LRESULT {
    // Has to be read before EnableControl changes it.
    const bool wasDisabled = !rec->widget->isEnabled();
    EnableControl(rec, bEnable != FALSE);
    return wasDisabled;
  }));
}

BOOL CWnd::IsWindowEnabled() const {
  return static_cast<BOOL>(WithWindow(this, [](WindowRec* rec) -> LRESULT { return rec->widget->isEnabled(); }));
}

// Qt counts a widget as visible only while its ancestors are shown too, so a control in a hidden
// dialog answers FALSE.
BOOL CWnd::IsWindowVisible() const {
  return static_cast<BOOL>(WithWindow(this, [](WindowRec* rec) -> LRESULT { return rec->widget->isVisible(); }));
}

CWnd* CWnd::SetFocus() {
  return reinterpret_cast<CWnd*>(WithWindow(this, [](WindowRec* rec) -> LRESULT {
    WindowRec* focused = FocusedWindow();
    // Taken before the focus moves, since it is the return value. Null when nothing had the focus,
    // or when a window without an object had it.
    CWnd* previous = focused ? focused->wnd : nullptr;
    // A dialog is activated as a whole window; any other kind takes the keyboard focus itself.
    if (rec->dialog) rec->widget->activateWindow();
    else rec->widget->setFocus(Qt::OtherFocusReason);
    return reinterpret_cast<LRESULT>(previous);
  }));
}

LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam) const {
  // Capturing by reference holds because the call waits for Deliver's result, so the arguments
  // outlive the request.
  return WithWindow(this, [&](WindowRec* rec) { return Deliver(rec, message, wParam, lParam); });
}

static const char* AppTitle() {
  CWinApp* app = AfxGetApp();
  if (app && app->m_pszAppName) return app->m_pszAppName;
  return program_invocation_short_name;
}

// Returns 0 without showing a box when the window has gone; no button has that identifier. A null
// caption becomes the application's name, or the program's file name when there is none.
int CWnd::MessageBox(LPCTSTR lpszText, LPCTSTR lpszCaption, UINT nType) const {
  const HWND hwnd = WndHandle(this);
  if (!hwnd) return 0;
  return ::MessageBox(hwnd, lpszText, lpszCaption ? lpszCaption : AppTitle(), nType);
}

CMenu* CWnd::GetSystemMenu(BOOL bRevert) const {
  return reinterpret_cast<CMenu*>(WithWindow(this, [bRevert](WindowRec* rec) -> LRESULT {
    return rec->dialog ? reinterpret_cast<LRESULT>(SystemMenuOf(rec->dialog, bRevert != FALSE)) : 0;
  }));
}

HICON CWnd::SetIcon(HICON hIcon, BOOL bBigIcon) {
  // Goes straight to the default handling, so the object's message map does not see this
  // WM_SETICON.
  return reinterpret_cast<HICON>(WithWindow(this, [&](WindowRec* rec) {
    return DefaultProc(rec, WM_SETICON, bBigIcon ? ICON_BIG : ICON_SMALL, reinterpret_cast<LPARAM>(hIcon));
  }));
}

HICON CWnd::GetIcon(BOOL bBigIcon) const {
  return reinterpret_cast<HICON>(WithWindow(this, [bBigIcon](WindowRec* rec) -> LRESULT {
    if (!rec->dialog) return 0;
    return reinterpret_cast<LRESULT>(bBigIcon ? rec->dialog->bigIcon : rec->dialog->smallIcon);
  }));
}

BOOL CWnd::IsIconic() const {
  // A dialog answers from its own placement state; any other window reports that of the top-level
  // window it sits in.
  return static_cast<BOOL>(WithWindow(this, [](WindowRec* rec) -> LRESULT { return rec->dialog ? IsWindowMinimized(rec->dialog) : rec->widget->window()->isMinimized(); }));
}

BOOL CWnd::IsZoomed() const {
  return static_cast<BOOL>(WithWindow(this, [](WindowRec* rec) -> LRESULT { return rec->dialog ? IsWindowMaximized(rec->dialog) : rec->widget->window()->isMaximized(); }));
}

void CWnd::GetClientRect(LPRECT lpRect) const {
  if (!lpRect) return;
  *lpRect = RECT{0, 0, 0, 0};
  // The rectangle was zeroed above, so a window that has gone leaves it empty. A widget 200 by 100
  // gives {0, 0, 200, 100}.
  WithWindow(this, [lpRect](WindowRec* rec) -> LRESULT {
    *lpRect = RECT{0, 0, rec->widget->width(), rec->widget->height()};
    return 0;
  });
}

void CWnd::GetWindowRect(LPRECT lpRect) const {
  if (!lpRect) return;
  *lpRect = RECT{0, 0, 0, 0};
  WithWindow(this, [lpRect](WindowRec* rec) -> LRESULT {
    QWidget* w = rec->widget;
    // A top-level window is measured with its frame, a control by its own area moved to screen
    // coordinates. The right and bottom edges are exclusive, so they are added up: QRect::right()
    // is one less. With left 10 and width 300 the result is 310, where right() gives 309.
    const QRect r = w->isWindow() ? w->frameGeometry() : QRect(w->mapToGlobal(QPoint(0, 0)), w->size());
    *lpRect = RECT{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
    return 0;
  });
}

BOOL CWnd::DestroyWindow() {
  return static_cast<BOOL>(WithWindow(this, [](WindowRec* rec) -> LRESULT {
    DestroyAnyWindow(rec);
    return TRUE;
  }));
}


// Lets a handler pass on the message it is handling with the parameters it arrived with. REQUIRES:
// UI thread, as CurrentMessage does. Outside a delivery it returns 0.
LRESULT CWnd::Default() {
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  if (!CurrentMessage(this, message, wParam, lParam)) return 0;
  return DefWindowProc(message, wParam, lParam);
}

LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  // Unlike the other members this one does not move to the UI thread: WndRecord may be used only
  // there, so a worker gets 0 and nothing happens.
  if (!OnUiThread()) return 0;
  WindowRec* rec = WndRecord(this);
  return rec ? DefaultProc(rec, message, wParam, lParam) : 0;
}



// The base handlers call the default handling directly. Sending the message through Deliver would
// reach the message map, and so the same handler, again.
void CWnd::OnPaint() { DefWindowProc(WM_PAINT, 0, 0); }

HCURSOR CWnd::OnQueryDragIcon() { return reinterpret_cast<HCURSOR>(DefWindowProc(WM_QUERYDRAGICON, 0, 0)); }

// CEdit: a line break counts as "\r\n" in every position.

void CEdit::SetSel(int nStartChar, int nEndChar, BOOL bNoScroll) {
  WithWindow(this, [&](WindowRec* rec) -> LRESULT {
    if (rec->kind == WindowKind::kMultiEdit) {
      static_cast<MultiLineEdit*>(rec->widget)->SetSel(nStartChar, nEndChar, bNoScroll != FALSE);
    } else if (rec->kind == WindowKind::kEdit) {
      auto* edit = static_cast<QLineEdit*>(rec->widget);
      const int length = static_cast<int>(edit->text().size());
      // A start of -1 removes the selection, whatever the end is.
      if (nStartChar == -1) {
        edit->deselect();
        return 0;
      }
      // A negative end, or one past the text, means the end of the text: (0, -1) on "hello" gives
      // start 0 and end 5, which selects it all.
      const int end = (nEndChar < 0 || nEndChar > length) ? length : nEndChar;
      const int start = std::clamp(nStartChar, 0, length);
      // The length may be negative, which QLineEdit accepts: (4, 1) selects three characters
      // backwards from 4.
      edit->setSelection(start, end - start);
    }
    return 0;
  });
}

void CEdit::GetSel(int& nStartChar, int& nEndChar) const {
  // Both stay 0 when the window has gone or is not an edit.
  nStartChar = 0;
  nEndChar = 0;
  WithWindow(this, [&](WindowRec* rec) -> LRESULT {
    if (rec->kind == WindowKind::kMultiEdit) {
      static_cast<MultiLineEdit*>(rec->widget)->GetSel(nStartChar, nEndChar);
    } else if (rec->kind == WindowKind::kEdit) {
      auto* edit = static_cast<QLineEdit*>(rec->widget);
      // Without a selection selectionStart() is -1, so the caret's position is reported as both
      // ends instead. With "ell" selected in "hello" the result is 1 and 4.
      if (edit->hasSelectedText()) {
        nStartChar = edit->selectionStart();
        nEndChar = edit->selectionEnd();
      } else {
        nStartChar = nEndChar = edit->cursorPosition();
      }
    }
    return 0;
  });
}

// The undo flag is ignored. With nothing selected the text goes in at the caret; empty or null
// text just deletes the selection.
void CEdit::ReplaceSel(LPCTSTR lpszNewText, BOOL) {
  WithWindow(this, [lpszNewText](WindowRec* rec) -> LRESULT {
    if (rec->kind == WindowKind::kMultiEdit)
      static_cast<MultiLineEdit*>(rec->widget)->ReplaceSel(std::string_view(lpszNewText ? lpszNewText : ""));
    else if (rec->kind == WindowKind::kEdit)
      static_cast<QLineEdit*>(rec->widget)->insert(FromCp1250(lpszNewText));
    return 0;
  });
}

int CEdit::GetLineCount() const {
  return static_cast<int>(WithWindow(this, [](WindowRec* rec) -> LRESULT {
    if (rec->kind == WindowKind::kMultiEdit) return static_cast<MultiLineEdit*>(rec->widget)->LineCount();
    // Any window that is not a multi-line edit has one line, so 0 comes from a window that has
    // gone.
    return 1;
  }));
}
