#include "dialog_manager.h"

#include <QPushButton>
#include <QKeyEvent>
#include <QLineEdit>

#include "message_delivery.h"
#include "multiline_edit.h"
#include "system_menu.h"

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

// TRUE when the key was the dialog manager's.
bool HandleKey(HWND hwnd, QObject* target, const QKeyEvent* key) {
  DialogState* dialog = DialogOf(hwnd);
  if (!dialog) return false;
  WindowRec* focus = FindWidgetRec(target);
  const Qt::KeyboardModifiers mods =
      key->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
  switch (key->key()) {
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
      if (mods & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return false;
      MoveTabFocus(dialog, focus, key->key() == Qt::Key_Backtab || (mods & Qt::ShiftModifier));
      return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      if (mods & Qt::AltModifier) return false;
      if (auto* push = focus ? qobject_cast<QPushButton*>(focus->widget) : nullptr) {
        push->click();
        return true;
      }
      if (focus && focus->kind == WindowKind::kMultiEdit && static_cast<MultiLineEdit*>(focus->widget)->WantsReturn())
        return false;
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

class DialogManager : public QObject {
 public:
  DialogManager(HWND hwnd, QObject* parent) : QObject(parent), m_hwnd(hwnd) {}
  bool eventFilter(QObject* watched, QEvent* e) override {
    if (e->type() != QEvent::KeyPress) return false;
    return HandleKey(m_hwnd, watched, static_cast<QKeyEvent*>(e));
  }

 private:
  HWND m_hwnd;
};

}  // namespace

void InstallDialogManager(DialogState* dialog, QWidget* widget) {
  if (!dialog->keyFilter) dialog->keyFilter = new DialogManager(dialog->rec->hwnd, dialog->widget);
  widget->installEventFilter(dialog->keyFilter);
}

void FocusControl(WindowRec* control, Qt::FocusReason reason) {
  control->widget->setFocus(reason);
  if (control->kind == WindowKind::kEdit) static_cast<QLineEdit*>(control->widget)->selectAll();
  if (control->kind == WindowKind::kMultiEdit) static_cast<MultiLineEdit*>(control->widget)->SetSel(0, -1, false);
}

BOOL FocusFirstTabStop(DialogState* dialog) {
  for (WindowRec* control : dialog->controls) {
    if (!CanTakeTabFocus(control, dialog->widget)) continue;
    FocusControl(control, Qt::TabFocusReason);
    return TRUE;
  }
  return FALSE;
}

}  // namespace platform
