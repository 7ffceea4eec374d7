// The window calls of winuser.h, the platform's default handling of
// messages, and window texts by kind of window.
#include <QAbstractButton>
#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QWindow>
#include <algorithm>

#include "dialog_window.h"
#include "edit_controls.h"
#include "icons.h"
#include "painting.h"
#include "qt_text.h"
#include "ui_thread.h"
#include "window_ops.h"
#include "wnd_call.h"

namespace platform {
namespace {

// The message now being delivered, kept so that code running inside a handler can ask for it. A
// null wnd means that no delivery to an object is under way.
struct CurrentMessageRecord {
  const CWnd* wnd = nullptr;
  UINT message = 0;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
};
CurrentMessageRecord g_current;  // UI thread only

// Compares the low 16 bits only, since WM_COMMAND carries an id in one word: an id of -1 matches
// 65535, both being 0xFFFF. When controls share an id, the first in the dialog's list wins.
WindowRec* ControlById(DialogState* dialog, int id) {
  if (!dialog) return nullptr;
  for (WindowRec* control : dialog->controls)
    if (static_cast<WORD>(control->id) == static_cast<WORD>(id)) return control;
  return nullptr;
}

// Acts on the top-level window, so a command sent to a control moves or closes nothing smaller
// than its dialog, except SC_CLOSE, which goes to rec itself. The caller has already masked the
// command.
LRESULT SystemCommand(WindowRec* rec, UINT command) {
  QWidget* window = rec->widget->window();
  switch (command) {
    case SC_MINIMIZE:
      window->showMinimized();
      break;
    case SC_MAXIMIZE:
      window->showMaximized();
      break;
    case SC_RESTORE:
      window->showNormal();
      break;
    case SC_CLOSE:
      // Goes through Deliver rather than DefaultProc so that the object's own WM_CLOSE handling
      // decides. The handler may free rec, so nothing after this touches it.
      Deliver(rec, WM_CLOSE, 0, 0);
      break;
    case SC_MOVE:
      // Only a window manager can move a window; without one nothing happens.
      if (window->windowHandle()) window->windowHandle()->startSystemMove();
      break;
    case SC_SIZE:
      if (window->windowHandle()) window->windowHandle()->startSystemResize(Qt::BottomEdge | Qt::RightEdge);
      break;
    default:
      break;
  }
  return 0;
}

// Returns the handle that was in the slot, as WM_SETICON does; any which other than ICON_BIG uses
// the small slot. With small A and big B set, the window shows B, and clearing the big one brings
// A back.
LRESULT SetIconOf(WindowRec* rec, WPARAM which, HICON icon) {
  DialogState* dialog = rec->dialog;
  if (!dialog) return 0;
  HICON& slot = (which == ICON_BIG) ? dialog->bigIcon : dialog->smallIcon;
  const HICON previous = slot;
  slot = icon;
  // One window icon holds every image; the big icon's when there is one.
  dialog->widget->setWindowIcon(IconOf(dialog->bigIcon ? dialog->bigIcon : dialog->smallIcon));
  return reinterpret_cast<LRESULT>(previous);
}

}  // namespace

// Runs the object's WindowProc, or the default handling for a record without an object. Handlers
// may send further messages, so the outer message is saved on the stack and put back afterwards.
// WindowProc may destroy the window: do not read rec after that call.
LRESULT Deliver(WindowRec* rec, UINT message, WPARAM wParam, LPARAM lParam) {
  if (!rec->wnd) return DefaultProc(rec, message, wParam, lParam);
  const CurrentMessageRecord saved = g_current;
  g_current = CurrentMessageRecord{rec->wnd, message, wParam, lParam};
  const LRESULT result = rec->wnd->WindowProc(message, wParam, lParam);
  g_current = saved;
  return result;
}

// Answers only for the innermost delivery: while a dialog's handler sends to a control, the dialog
// gets false until that call returns. The thread test comes first because g_current has no lock,
// and the null test keeps a null wnd from matching the idle record. On false the outputs are left
// alone.
bool CurrentMessage(const CWnd* wnd, UINT& message, WPARAM& wParam, LPARAM& lParam) {
  if (!OnUiThread() || g_current.wnd != wnd || !wnd) return false;
  message = g_current.message;
  wParam = g_current.wParam;
  lParam = g_current.lParam;
  return true;
}

// What a message does when no object handles it. For WM_GETTEXT, wParam is the buffer's size and
// lParam its address. Messages not listed return 0.
LRESULT DefaultProc(WindowRec* rec, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_SETTEXT:
      SetWindowTextOf(rec, reinterpret_cast<const char*>(lParam));
      return TRUE;
    case WM_GETTEXT:
      return CopyText(WindowText(rec), reinterpret_cast<char*>(lParam), static_cast<int>(wParam));
    case WM_GETTEXTLENGTH:
      return WindowTextLength(rec);
    // A disabled Cancel button blocks this too, because SendDialogCommand drops commands of
    // disabled controls. In the other branch rec may already be deleted on return, hence the
    // immediate return.
    case WM_CLOSE:
      // A dialog closes as if Cancel were pressed; another window goes.
      if (rec->dialog)
        SendDialogCommand(rec->hwnd, IDCANCEL);
      else
        DestroyAnyWindow(rec);
      return 0;
    case WM_SYSCOMMAND:
      // The low four bits of a system command are not part of it: 0xF012 becomes 0xF010, SC_MOVE.
      return SystemCommand(rec, static_cast<UINT>(wParam & 0xFFF0));
    case WM_SETICON:
      return SetIconOf(rec, wParam, reinterpret_cast<HICON>(lParam));
    case WM_ERASEBKGND:
      return 1;
    case WM_ICONERASEBKGND:
      EraseBackground(reinterpret_cast<HDC>(wParam));
      return 1;
    default:
      return 0;  // WM_PAINT: the toolkit has painted the background already
  }
}

// Finds the dialog by handle, so a notification arriving after the dialog has gone does nothing.
// The id goes in the low word and the code in the high one: id 1001 with code 0x0300 gives
// 0x030003E9.
void NotifyParent(WindowRec* control, WORD code) {
  WindowRec* dialog = FindWindowRec(control->parent);
  if (!dialog) return;
  Deliver(dialog, WM_COMMAND, MAKEWPARAM(control->id, code), reinterpret_cast<LPARAM>(control->hwnd));
}

// Delivers a command as if the button had been clicked. An id without a control is still
// delivered, with a null lParam, so a dialog that has no Cancel button can be cancelled; a
// disabled control swallows it.
void SendDialogCommand(HWND hwnd, int id) {
  WindowRec* rec = FindWindowRec(hwnd);
  if (!rec || !rec->dialog) return;
  WindowRec* control = ControlById(rec->dialog, id);
  if (control && !control->widget->isEnabled()) return;
  Deliver(rec, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(control ? control->hwnd : nullptr));
}

// The static casts rely on rec->kind matching the widget's real class. Only kStatic covers several
// classes, so it is tested at run time, and one that is neither label nor group box has empty
// text.
std::string WindowText(WindowRec* rec) {
  QWidget* w = rec->widget;
  switch (rec->kind) {
    case WindowKind::kDialog:
    case WindowKind::kMessageBox:
      return ToCp1250(w->windowTitle());
    case WindowKind::kButton:
      return ToCp1250(static_cast<QAbstractButton*>(w)->text());
    case WindowKind::kEdit:
      return ToCp1250(static_cast<QLineEdit*>(w)->text());
    case WindowKind::kMultiEdit:
      return static_cast<LogEdit*>(w)->Text();
    case WindowKind::kStatic:
      if (auto* label = qobject_cast<QLabel*>(w)) return ToCp1250(label->text());
      if (auto* group = qobject_cast<QGroupBox*>(w)) return ToCp1250(group->title());
      return std::string();
    case WindowKind::kOther:
      return rec->text;
  }
  return std::string();
}

// The length in code page bytes, without a terminator. The two edit kinds skip the conversion that
// WindowText would make just to be counted.
int WindowTextLength(WindowRec* rec) {
  if (rec->kind == WindowKind::kMultiEdit) return static_cast<LogEdit*>(rec->widget)->Length();
  // Typed text has passed through the code page, so one UTF-16 unit is one
  // byte of it.
  if (rec->kind == WindowKind::kEdit) return static_cast<int>(static_cast<QLineEdit*>(rec->widget)->text().size());
  return static_cast<int>(WindowText(rec).size());
}

// The counterpart of WindowText and bound by the same kinds. A static that is neither label nor
// group box ignores the text, and kOther keeps the bytes as given, with null stored as empty.
void SetWindowTextOf(WindowRec* rec, const char* text) {
  const QString value = FromCp1250(text);
  QWidget* w = rec->widget;
  switch (rec->kind) {
    case WindowKind::kDialog:
    case WindowKind::kMessageBox:
      w->setWindowTitle(value);
      break;
    case WindowKind::kButton:
      static_cast<QAbstractButton*>(w)->setText(value);
      break;
    case WindowKind::kEdit:
      static_cast<QLineEdit*>(w)->setText(value);
      break;
    case WindowKind::kMultiEdit:
      static_cast<LogEdit*>(w)->SetText(value);
      break;
    case WindowKind::kStatic:
      if (auto* label = qobject_cast<QLabel*>(w)) label->setText(value);
      if (auto* group = qobject_cast<QGroupBox*>(w)) group->setTitle(value);
      break;
    case WindowKind::kOther:
      rec->text = text ? text : "";
      break;
  }
}

// Dialogs and message boxes have their own teardown; the rest is for controls, whose record is
// freed here, so callers must not use rec afterwards.
void DestroyAnyWindow(WindowRec* rec) {
  if (rec->dialog) {
    DestroyDialogWindow(rec->dialog, false);
    return;
  }
  if (rec->kind == WindowKind::kMessageBox) {
    rec->widget->close();  // its MessageBox call returns and cleans up
    return;
  }
  // Unlisted before the record is freed, or ControlById would walk over a dangling pointer.
  if (DialogState* dialog = DialogOf(rec->parent)) {
    auto& controls = dialog->controls;
    controls.erase(std::remove(controls.begin(), controls.end(), rec), controls.end());
  }
  // The handle is unregistered before waiting requests are released, so a worker that wakes with 0
  // already finds the window gone.
  RemoveWindow(rec);
  CancelRequestsFor({rec->hwnd});
  rec->widget->hide();
  // Deferred because the call may come from one of the widget's own event handlers. The
  // platform-made object goes after RemoveWindow, which still writes its m_hWnd.
  rec->widget->deleteLater();
  if (rec->ownsWnd) delete rec->wnd;
  delete rec;
}

WindowRec* ControlOf(DialogState* dialog, int id) { return ControlById(dialog, id); }

}  // namespace platform

using namespace platform;

// The lambdas given to WithHandle here use rec without a null test: they count on not being run
// when the handle names no window.
LRESULT SendMessage(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
  return WithHandle(hWnd, [&](WindowRec* rec) { return Deliver(rec, Msg, wParam, lParam); });
}

int GetSystemMetrics(int nIndex) {
  switch (nIndex) {
    case SM_CXICON:
    case SM_CYICON:
      return 32;
    case SM_CXSMICON:
    case SM_CYSMICON:
      return 16;
    // Icon sizes are constants, but the screen must be asked on the UI thread. No window is
    // involved, so the request has no target; without a screen the result is 0.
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

// Reads the locked registry without a trip to the UI thread, so on another thread the window may
// go right after the answer.
BOOL IsWindow(HWND hWnd) { return IsLiveWindow(hWnd) ? TRUE : FALSE; }

HWND GetFocus() {
  return reinterpret_cast<HWND>(OnUi(nullptr, []() -> LRESULT {
    // Focus may sit on an inner widget that has no record, so the nearest registered ancestor is
    // reported.
    for (QWidget* w = QApplication::focusWidget(); w; w = w->parentWidget())
      if (WindowRec* rec = FindWidgetRec(w)) return reinterpret_cast<LRESULT>(rec->hwnd);
    return 0;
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

// Returns the state before the call, so it is read first: enabling a disabled button gives TRUE,
// enabling it again FALSE.
BOOL EnableWindow(HWND hWnd, BOOL bEnable) {
  return static_cast<BOOL>(WithHandle(hWnd, [bEnable](WindowRec* rec) -> LRESULT {
    const bool wasDisabled = !rec->widget->isEnabled();
    rec->widget->setEnabled(bEnable != FALSE);
    return wasDisabled;
  }));
}

BOOL IsWindowEnabled(HWND hWnd) {
  return static_cast<BOOL>(WithHandle(hWnd, [](WindowRec* rec) -> LRESULT { return rec->widget->isEnabled(); }));
}

// Sets the text directly, without a WM_SETTEXT, so an object's WindowProc does not see the change.
BOOL SetWindowText(HWND hWnd, LPCSTR lpString) {
  return static_cast<BOOL>(WithHandle(hWnd, [lpString](WindowRec* rec) -> LRESULT {
    SetWindowTextOf(rec, lpString);
    return TRUE;
  }));
}

int GetWindowText(HWND hWnd, LPSTR lpString, int nMaxCount) {
  // Emptied up front, so the caller has a valid string even when the window has gone and the
  // lambda does not run.
  if (lpString && nMaxCount > 0) lpString[0] = '\0';
  return static_cast<int>(WithHandle(hWnd, [&](WindowRec* rec) -> LRESULT {
    return CopyText(WindowText(rec), lpString, nMaxCount);
  }));
}

int GetWindowTextLength(HWND hWnd) {
  return static_cast<int>(WithHandle(hWnd, [](WindowRec* rec) -> LRESULT { return WindowTextLength(rec); }));
}

// Nothing needs loading; only the structure's size is checked, and null gives FALSE.
BOOL InitCommonControlsEx(const INITCOMMONCONTROLSEX* picce) {
  return (picce && picce->dwSize == sizeof(INITCOMMONCONTROLSEX)) ? TRUE : FALSE;
}
