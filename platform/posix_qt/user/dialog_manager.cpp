#include "dialog_manager.h"

#include <QApplication>
#include <QPushButton>
#include <QKeyEvent>
#include <QLineEdit>

#include "multiline_edit.h"
#include "system_menu.h"
#include "ui_thread.h"
#include "window_registry.h"

namespace platform {
namespace {

bool CanTakeTabFocus(const WindowRec* rec, const QWidget* dialog) {
  return (rec->style & WS_TABSTOP) && rec->widget->isEnabled() && rec->widget->isVisibleTo(dialog);
}

void MoveTabFocus(DialogState* dialog, const WindowRec* current, bool backwards) {
  const auto& controls = dialog->controls;
  const int count = static_cast<int>(controls.size());
  int start = backwards ? count : -1;
  for (int i = 0; i < count; ++i)
    if (controls[i] == current) start = i;
  for (int step = 1; step <= count; ++step) {
    const int i = ((start + (backwards ? -step : step)) % count + count) % count;
    if (CanTakeTabFocus(controls[i], dialog->widget)) {
      FocusControl(controls[i], backwards ? Qt::BacktabFocusReason : Qt::TabFocusReason);
      return;
    }
  }
}

void PressDefault(DialogState* dialog) {
  int id = IDOK;
  for (WindowRec* control : dialog->controls) {
    if (control->kind == WindowKind::kButton && (control->style & BS_TYPEMASK) == BS_DEFPUSHBUTTON) {
      id = control->id;
      break;
    }
  }
  SendDialogCommand(dialog->rec->hwnd, id);
}

// Puts text where a multi-line edit's caret is, as typing it would.
void InsertIntoEdit(WindowRec* edit, const char* text) {
  auto* log = static_cast<MultiLineEdit*>(edit->widget);
  log->UserReplace(log->Anchor(), log->Caret(), QString::fromLatin1(text));
}

// TRUE when the key was the dialog manager's.
bool HandleKey(HWND hwnd, QObject* target, const QKeyEvent* key) {
  DialogState* dialog = DialogOf(hwnd);
  if (!dialog) return false;
  WindowRec* focus = FindWidgetRec(target);
  const Qt::KeyboardModifiers mods =
      key->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
  if (focus == dialog->rec && ParkedFocus(dialog)) {
    // A control disabled while it had the focus left the dialog with none,
    // as on the platform: Tab, Enter and Esc do nothing until a click puts
    // the focus on a control again. The Alt keys (the system menu, Alt+F4)
    // still reach the window.
    switch (key->key()) {
      case Qt::Key_Tab:
      case Qt::Key_Backtab:
      case Qt::Key_Return:
      case Qt::Key_Enter:
      case Qt::Key_Escape:
        if (!(mods & Qt::AltModifier)) return true;
        break;
      default:
        break;
    }
    focus = nullptr;
  }
  const bool inMultiLineEdit = focus && focus->kind == WindowKind::kMultiEdit;
  switch (key->key()) {
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
      // Ctrl+Tab is how a tab gets into a multi-line edit.
      if (inMultiLineEdit && mods == Qt::ControlModifier && key->key() == Qt::Key_Tab) {
        InsertIntoEdit(focus, "\t");
        return true;
      }
      if (mods & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return false;
      MoveTabFocus(dialog, focus, key->key() == Qt::Key_Backtab || (mods & Qt::ShiftModifier));
      return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      if (mods & Qt::AltModifier) return false;
      if (auto* push = focus ? qobject_cast<QPushButton*>(focus->widget) : nullptr; push && push->isEnabled()) {
        push->click();
        return true;
      }
      // Ctrl+Enter puts a line break into a multi-line edit; Enter alone does
      // only with ES_WANTRETURN.
      if (inMultiLineEdit && (mods & Qt::ControlModifier)) {
        InsertIntoEdit(focus, "\r\n");
        return true;
      }
      if (inMultiLineEdit && static_cast<MultiLineEdit*>(focus->widget)->WantsReturn()) return false;
      PressDefault(dialog);
      return true;
    case Qt::Key_Escape:
      SendDialogCommand(hwnd, IDCANCEL);
      return true;
    case Qt::Key_F1:
      if (mods) return false;
      Deliver(dialog->rec, WM_COMMAND, MAKEWPARAM(ID_HELP, 0), 0);
      return true;
    case Qt::Key_Space:
      if (mods != Qt::AltModifier) return false;
      OpenSystemMenuAt(hwnd, dialog->widget->mapToGlobal(QPoint(0, 0)));
      return true;
    case Qt::Key_F4:
      if (mods != Qt::AltModifier) return false;
      Deliver(dialog->rec, WM_SYSCOMMAND, SC_CLOSE, 0);
      return true;
    default:
      return false;
  }
}

}  // namespace

// The dialog manager of one dialog: its key filter, and the control that
// was disabled while it had the focus. The platform then leaves the dialog
// with no focus at all; the toolkit would move it on to another control, so
// the dialog's own widget holds it, answering no keys, until the user
// clicks a control.
class DialogManager : public QObject {
 public:
  DialogManager(HWND hwnd, QWidget* dialog) : QObject(dialog), m_hwnd(hwnd), m_dialog(dialog) {
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
      if (now != m_dialog) m_parked = nullptr;
    });
  }
  bool eventFilter(QObject* watched, QEvent* e) override {
    if (e->type() != QEvent::KeyPress) return false;
    return HandleKey(m_hwnd, watched, static_cast<QKeyEvent*>(e));
  }
  void Park(HWND control) {
    m_dialog->setFocus(Qt::OtherFocusReason);
    m_parked = control;
  }
  HWND Parked() const { return QApplication::focusWidget() == m_dialog ? m_parked : nullptr; }

 private:
  HWND m_hwnd;
  QWidget* m_dialog;
  HWND m_parked = nullptr;
};

namespace {
DialogManager* ManagerOf(const DialogState* dialog) { return static_cast<DialogManager*>(dialog->keyFilter); }
}  // namespace

WindowRec* ParkedFocus(const DialogState* dialog) {
  const DialogManager* manager = dialog ? ManagerOf(dialog) : nullptr;
  WindowRec* parked = manager ? FindWindowRec(manager->Parked()) : nullptr;
  return (parked && parked->parent == dialog->rec->hwnd) ? parked : nullptr;
}

void EnableControl(WindowRec* rec, bool enable) {
  DialogState* dialog = DialogOf(rec->parent);
  if (!dialog || !ManagerOf(dialog)) {
    rec->widget->setEnabled(enable);
    return;
  }
  // The window's focus control, also while another window is active.
  if (!enable && rec->widget->window()->focusWidget() == rec->widget) {
    // Left to itself the toolkit would move the focus on; the platform
    // takes it away, and enabling the control again does not give it back.
    ManagerOf(dialog)->Park(rec->hwnd);
  }
  rec->widget->setEnabled(enable);
}

WindowRec* FocusedWindow() {
  for (QWidget* w = QApplication::focusWidget(); w; w = w->parentWidget()) {
    WindowRec* rec = FindWidgetRec(w);
    if (!rec) continue;
    // No control has the focus after the focused one was disabled.
    if (rec->dialog && ParkedFocus(rec->dialog)) return nullptr;
    return rec;
  }
  return nullptr;
}

void InstallDialogManager(DialogState* dialog, QWidget* widget) {
  PLATFORM_REQUIRE_UI_THREAD("InstallDialogManager");
  if (!dialog->keyFilter) dialog->keyFilter = new DialogManager(dialog->rec->hwnd, dialog->widget);
  widget->installEventFilter(dialog->keyFilter);
}

void FocusControl(WindowRec* control, Qt::FocusReason reason) {
  PLATFORM_REQUIRE_UI_THREAD("FocusControl");
  control->widget->setFocus(reason);
  if (control->kind == WindowKind::kEdit) static_cast<QLineEdit*>(control->widget)->selectAll();
  if (control->kind == WindowKind::kMultiEdit) {
    // The user's own move: the selection shows at once, not at the log's
    // next frame.
    auto* log = static_cast<MultiLineEdit*>(control->widget);
    log->SelectUnits(0, log->Length());
  }
}

void RefocusAfterBox(DialogState* dialog) {
  PLATFORM_REQUIRE_UI_THREAD("RefocusAfterBox");
  QWidget* window = dialog->widget;
  if (dialog->destroying) return;
  // Another modal window over it (an About box opened meanwhile) is the one
  // activated, as the platform activates a disabled window's last popup;
  // the dialog's turn comes when that one closes.
  if (QWidget* modal = QApplication::activeModalWidget(); modal && modal->window() != window) {
    if (modal->window()->isVisible()) modal->window()->activateWindow();
    return;
  }
  // The owner of a box that closed is the active window again.
  if (window->isVisible() && !window->isMinimized()) window->activateWindow();
  // The window's focus control, also while it is not active yet.
  const QWidget* focus = window->focusWidget();
  if (focus && focus != window && focus->isEnabled()) return;
  for (WindowRec* control : dialog->controls) {
    if (!CanTakeTabFocus(control, window)) continue;
    control->widget->setFocus(Qt::OtherFocusReason);
    return;
  }
}

BOOL FocusFirstTabStop(DialogState* dialog) {
  PLATFORM_REQUIRE_UI_THREAD("FocusFirstTabStop");
  for (WindowRec* control : dialog->controls) {
    if (!CanTakeTabFocus(control, dialog->widget)) continue;
    FocusControl(control, Qt::TabFocusReason);
    return TRUE;
  }
  return FALSE;
}

}  // namespace platform
