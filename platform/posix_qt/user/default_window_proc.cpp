// The platform's default handling of a message, for a message no map took.
#include "default_window_proc.h"

#include <QWidget>
#include <algorithm>

#include "dialog_window.h"
#include "icons.h"
#include "painting.h"
#include "qt_text.h"
#include "ui_thread.h"
#include "window_placement.h"
#include "window_registry.h"
#include "window_text.h"

namespace platform {
namespace {

// The system keeps the four low bits of a WM_SYSCOMMAND's wParam for its own
// use; the command is what is left.
constexpr WPARAM kSystemCommandMask = 0xFFF0;

LRESULT SystemCommand(WindowRec* rec, UINT command) {
  if (command == SC_CLOSE) {
    Deliver(rec, WM_CLOSE, 0, 0);
    return 0;
  }
  // A control's command acts on its dialog, the window it stands in.
  DialogState* dialog = rec->dialog ? rec->dialog : DialogOf(rec->parent);
  if (!dialog) return 0;
  switch (command) {
    case SC_MINIMIZE:
      MinimizeWindow(dialog);
      break;
    case SC_MAXIMIZE:
      MaximizeWindow(dialog);
      break;
    case SC_RESTORE:
      RestoreWindow(dialog);
      break;
    case SC_MOVE:
      StartKeyboardMove(dialog, false);
      break;
    case SC_SIZE:
      StartKeyboardMove(dialog, true);
      break;
    default:
      break;
  }
  return 0;
}

LRESULT SetIconOf(WindowRec* rec, WPARAM which, HICON icon) {
  // A control's command acts on its dialog, the window it stands in.
  DialogState* dialog = rec->dialog ? rec->dialog : DialogOf(rec->parent);
  if (!dialog) return 0;
  HICON& slot = (which == ICON_BIG) ? dialog->bigIcon : dialog->smallIcon;
  const HICON previous = slot;
  slot = icon;
  // One window icon holds every image; the big icon's when there is one.
  dialog->widget->setWindowIcon(IconOf(dialog->bigIcon ? dialog->bigIcon : dialog->smallIcon));
  return reinterpret_cast<LRESULT>(previous);
}

}  // namespace

LRESULT DefaultProc(WindowRec* rec, UINT message, WPARAM wParam, LPARAM lParam) {
  PLATFORM_REQUIRE_UI_THREAD("DefaultProc");
  switch (message) {
    case WM_SETTEXT:
      SetWindowTextOf(rec, reinterpret_cast<const char*>(lParam));
      return TRUE;
    case WM_GETTEXT:
      return CopyText(WindowText(rec), reinterpret_cast<char*>(lParam), static_cast<int>(wParam));
    case WM_GETTEXTLENGTH:
      return WindowTextLength(rec);
    case WM_CLOSE:
      // A dialog closes as if Cancel were pressed; another window goes.
      if (rec->dialog)
        SendDialogCommand(rec->hwnd, IDCANCEL);
      else
        DestroyAnyWindow(rec);
      return 0;
    case WM_SYSCOMMAND:
      return SystemCommand(rec, static_cast<UINT>(wParam & kSystemCommandMask));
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

void DestroyAnyWindow(WindowRec* rec) {
  PLATFORM_REQUIRE_UI_THREAD("DestroyAnyWindow");
  if (rec->dialog) {
    DestroyDialogWindow(rec->dialog, false);
    return;
  }
  if (rec->kind == WindowKind::kMessageBox) {
    rec->widget->close();  // its MessageBox call returns and cleans up
    return;
  }
  if (DialogState* dialog = DialogOf(rec->parent)) {
    auto& controls = dialog->controls;
    controls.erase(std::remove(controls.begin(), controls.end(), rec), controls.end());
  }
  RemoveWindow(rec);
  CancelRequestsFor({rec->hwnd});
  rec->widget->hide();
  rec->widget->deleteLater();
  if (rec->ownsWnd) delete rec->wnd;
  delete rec;
}

}  // namespace platform
