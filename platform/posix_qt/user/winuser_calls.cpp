// The window calls of winuser.h, from any thread: each reaches its window on
// the UI thread and returns 0 at once for a window that has gone.
// SendMessage stands beside Deliver, in window_registry.cpp.
#include <QApplication>
#include <QScreen>
#include <QWidget>

#include "commctrl.h"
#include "dialog_manager.h"
#include "qt_text.h"
#include "classic_style.h"
#include "system_dpi.h"
#include "ui_thread.h"
#include "window_registry.h"
#include "window_text.h"

using namespace platform;

int GetSystemMetrics(int nIndex) {
  switch (nIndex) {
    // The icon sizes grow with the system DPI, in the steps icons are drawn in.
    case SM_CXICON:
    case SM_CYICON:
      return ScaledToSystemDpi(32, 8);
    case SM_CXSMICON:
    case SM_CYSMICON:
      return ScaledToSystemDpi(16, 4);
    // The scroll bars grow with the system DPI too, pixel by pixel.
    case SM_CXVSCROLL:
    case SM_CYHSCROLL:
      return ScrollBarWidth();
    case SM_CXSCREEN:
    case SM_CYSCREEN:
      return static_cast<int>(OnUi(nullptr, [nIndex]() -> LRESULT {
        QScreen* screen = QGuiApplication::primaryScreen();
        if (!screen) return 0;
        return nIndex == SM_CXSCREEN ? screen->geometry().width() : screen->geometry().height();
      }));
    default:
      return 0;
  }
}

BOOL IsWindow(HWND hWnd) { return IsLiveWindow(hWnd) ? TRUE : FALSE; }

HWND GetFocus() {
  return reinterpret_cast<HWND>(OnUi(nullptr, []() -> LRESULT {
    WindowRec* rec = FocusedWindow();
    return rec ? reinterpret_cast<LRESULT>(rec->hwnd) : 0;
  }));
}

int GetDlgCtrlID(HWND hWnd) {
  return static_cast<int>(WithHandle(hWnd, [](WindowRec* rec) -> LRESULT { return rec->parent ? rec->id : 0; }));
}

HWND GetDlgItem(HWND hDlg, int nIDDlgItem) {
  return reinterpret_cast<HWND>(WithHandle(hDlg, [nIDDlgItem](WindowRec* rec) -> LRESULT {
    WindowRec* control = ControlOf(rec->dialog, nIDDlgItem);
    return control ? reinterpret_cast<LRESULT>(control->hwnd) : 0;
  }));
}

BOOL EnableWindow(HWND hWnd, BOOL bEnable) {
  return static_cast<BOOL>(WithHandle(hWnd, [bEnable](WindowRec* rec) -> LRESULT {
    const bool wasDisabled = !rec->widget->isEnabled();
    EnableControl(rec, bEnable != FALSE);
    return wasDisabled;
  }));
}

BOOL IsWindowEnabled(HWND hWnd) {
  return static_cast<BOOL>(WithHandle(hWnd, [](WindowRec* rec) -> LRESULT { return rec->widget->isEnabled(); }));
}

BOOL SetWindowText(HWND hWnd, LPCSTR lpString) {
  return static_cast<BOOL>(WithHandle(hWnd, [lpString](WindowRec* rec) -> LRESULT {
    SetWindowTextOf(rec, lpString);
    return TRUE;
  }));
}

int GetWindowText(HWND hWnd, LPSTR lpString, int nMaxCount) {
  if (lpString && nMaxCount > 0) lpString[0] = '\0';
  return static_cast<int>(WithHandle(hWnd, [&](WindowRec* rec) -> LRESULT {
    return CopyText(WindowText(rec), lpString, nMaxCount);
  }));
}

int GetWindowTextLength(HWND hWnd) {
  return static_cast<int>(WithHandle(hWnd, [](WindowRec* rec) -> LRESULT { return WindowTextLength(rec); }));
}

BOOL InitCommonControlsEx(const INITCOMMONCONTROLSEX* picce) {
  return (picce && picce->dwSize == sizeof(INITCOMMONCONTROLSEX)) ? TRUE : FALSE;
}
