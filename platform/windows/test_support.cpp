// The calls of afxtest.h: the UI thread's event loop and a user's input.
#include "afxtest.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QEventLoop>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include "dialog_window.h"
#include "message_box.h"
#include "multiline_edit.h"
#include "qt_text.h"
#include "system_menu.h"
#include "ui_thread.h"

using namespace platform;

namespace {

// The widget that gets a user's keys now.
QWidget* KeyboardTarget() {
  // An open popup takes the keys ahead of any window, and a modal window ahead of the active one,
  // so the order of these lookups matters.
  if (QWidget* popup = QApplication::activePopupWidget()) return popup;
  QWidget* window = QApplication::activeModalWidget();
  if (!window) window = QApplication::activeWindow();
  if (!window) return nullptr;
  QWidget* focus = window->focusWidget();
  return focus ? focus : window;
}

Qt::Key KeyOf(int vk, bool shift) {
  // Qt's codes for A to Z and 0 to 9 are the ASCII values, as the virtual-key codes are, so a cast
  // is enough here.
  if ((vk >= 'A' && vk <= 'Z') || (vk >= '0' && vk <= '9')) return static_cast<Qt::Key>(vk);
  switch (vk) {
    case VK_BACK: return Qt::Key_Backspace;
    // Qt reports Shift+Tab as a key of its own, Key_Backtab, and not as Key_Tab with a modifier.
    case VK_TAB: return shift ? Qt::Key_Backtab : Qt::Key_Tab;
    case VK_RETURN: return Qt::Key_Return;
    case VK_ESCAPE: return Qt::Key_Escape;
    case VK_SPACE: return Qt::Key_Space;
    case VK_END: return Qt::Key_End;
    case VK_HOME: return Qt::Key_Home;
    case VK_LEFT: return Qt::Key_Left;
    case VK_UP: return Qt::Key_Up;
    case VK_RIGHT: return Qt::Key_Right;
    case VK_DOWN: return Qt::Key_Down;
    case VK_DELETE: return Qt::Key_Delete;
    case VK_F1: return Qt::Key_F1;
    case VK_F4: return Qt::Key_F4;
    default: return Qt::Key_unknown;
  }
}

QAction* ActionOf(QMenu* popup, UINT id) {
  // Separators are passed over because an action without data reads as 0 and would otherwise match
  // an id of 0.
  for (QAction* action : popup->actions())
    if (!action->isSeparator() && action->data().toUInt() == id) return action;
  return nullptr;
}

void Repeat(QWidget* target, Qt::Key key, Qt::KeyboardModifiers mods, int times) {
  for (int i = 0; i < times; ++i) QTest::keyClick(target, key, mods);
}

}  // namespace

BOOL PumpMessages(DWORD ms) {
  QEventLoop loop;
  // Only this timer quits the loop, so the call lasts about ms milliseconds even when no event is
  // waiting.
  QTimer::singleShot(static_cast<int>(ms), &loop, &QEventLoop::quit);
  loop.exec();
  return TRUE;
}

BOOL PumpUntil(std::function<bool()> done, DWORD timeoutMs) {
  // A condition that already holds returns at once, with no event handled.
  if (done()) return TRUE;
  QEventLoop loop;
  bool reached = false;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
    // quit() only asks the loop to end, so reached keeps a later tick from running done() again
    // after it has succeeded.
    if (!reached && done()) {
      reached = true;
      loop.quit();
    }
  });
  poll.start(2);
  // The loop is the timer's context object, so a timeout still pending when done() succeeds early
  // is dropped with the loop.
  QTimer::singleShot(static_cast<int>(timeoutMs), &loop, &QEventLoop::quit);
  loop.exec();
  // The condition may have come true between the last poll and the timeout, so it is tried once
  // more; after a success the short circuit skips that call.
  return (reached || done()) ? TRUE : FALSE;
}

void RunOnUiThreadLater(std::function<void()> fn) { PostToUiThread(std::move(fn)); }

HWND GetActiveWindow() {
  QWidget* w = QApplication::activeWindow();
  // The active widget may have no record of its own, so the walk goes up to the nearest ancestor
  // that has one.
  for (; w; w = w->parentWidget())
    if (WindowRec* rec = FindWidgetRec(w)) return rec->hwnd;
  return nullptr;
}

HWND FindMessageBox() { return TopMessageBox(); }

int GetMessageBoxText(HWND box, char* text, int n) {
  // The buffer is emptied first, so a caller that ignores the 0 returned for a wrong handle still
  // reads a terminated string.
  if (text && n > 0) text[0] = '\0';
  WindowRec* rec = FindWindowRec(box);
  if (!rec || rec->kind != WindowKind::kMessageBox) return 0;
  return CopyText(rec->text, text, n);
}

BOOL DismissMessageBox(HWND box) {
  WindowRec* rec = FindWindowRec(box);
  if (!rec || rec->kind != WindowKind::kMessageBox) return FALSE;
  // The cast relies on the kind check above. button() gives null when the box has no OK button,
  // which is reported as FALSE.
  QAbstractButton* ok = static_cast<QMessageBox*>(rec->widget)->button(QMessageBox::Ok);
  if (!ok) return FALSE;
  ok->click();
  return TRUE;
}

void PressKey(int vk, BOOL shift, BOOL alt) {
  QWidget* target = KeyboardTarget();
  if (!target) return;
  Qt::KeyboardModifiers mods;
  if (shift) mods |= Qt::ShiftModifier;
  if (alt) mods |= Qt::AltModifier;
  QTest::keyClick(target, KeyOf(vk, shift), mods);
}

void TypeText(const char* cp1250) {
  const QString text = FromCp1250(cp1250);
  for (QChar ch : text) {
    // A "\r\n" pair must give one Return, so the '\r' is skipped and the '\n' presses the key:
    // "a\r\nb" types a, Return, b.
    if (ch == QLatin1Char('\r')) continue;
    if (ch == QLatin1Char('\n')) {
      PressKey(VK_RETURN);
      continue;
    }
    if (ch == QLatin1Char('\t')) {
      PressKey(VK_TAB);
      continue;
    }
    // The target is looked up for each character, since the key before it may have moved the focus
    // or closed the window.
    QWidget* target = KeyboardTarget();
    if (!target) return;
    // The key code is that of the capital, while the text carries the character itself: 'a' goes
    // out as key 0x41 with the text "a". That is why capitals need no Shift modifier.
    const Qt::Key key = ch.isLetterOrNumber() ? static_cast<Qt::Key>(ch.toUpper().unicode()) : Qt::Key_unknown;
    QTest::sendKeyEvent(QTest::Click, target, key, QString(ch), Qt::NoModifier);
  }
}

void ClickButton(HWND button) {
  WindowRec* rec = FindWindowRec(button);
  if (!rec || rec->kind != WindowKind::kButton) return;
  QWidget* w = rec->widget;
  QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, w->rect().center());
}

void SelectText(HWND edit, int start, int end) {
  WindowRec* rec = FindWindowRec(edit);
  if (!rec) return;
  QWidget* w = rec->widget;
  w->setFocus(Qt::MouseFocusReason);
  int from = start;
  int to = end;
  if (rec->kind == WindowKind::kMultiEdit) {
    auto* log = static_cast<MultiLineEdit*>(w);
    // The offsets count a line break as two, but the Right key crosses it in one step, so they
    // become document positions first: in "ab\r\ncd", offset 4 is position 3.
    from = log->PositionFromUnits(start);
    to = log->PositionFromUnits(end);
    // Home alone would stop at the start of the current line; with Ctrl it reaches the start of
    // the text, which the steps below count from.
    QTest::keyClick(w, Qt::Key_Home, Qt::ControlModifier);
  } else if (rec->kind == WindowKind::kEdit) {
    QTest::keyClick(w, Qt::Key_Home);
  } else {
    return;
  }
  // The plain steps put the anchor at from, then Shift with an arrow stretches the selection to
  // to. With from = 5 and to = 2 that is five Right and three Shift+Left, leaving the caret at 2.
  Repeat(w, Qt::Key_Right, Qt::NoModifier, from);
  if (to >= from)
    Repeat(w, Qt::Key_Right, Qt::ShiftModifier, to - from);
  else
    Repeat(w, Qt::Key_Left, Qt::ShiftModifier, from - to);
}

BOOL IsMinimized(HWND hWnd) {
  WindowRec* rec = FindWindowRec(hWnd);
  return (rec && rec->widget->window()->isMinimized()) ? TRUE : FALSE;
}

int CountTopLevelWindows() {
  // A widget given to deleteLater() stays in the top-level list until its deferred delete is
  // delivered, so those due are delivered before the count.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  int count = 0;
  // A dialog counts even while hidden, so one that was closed but not destroyed still shows up;
  // other widgets count only when visible.
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->isVisible() || qobject_cast<QDialog*>(w)) ++count;
  return count;
}

HMENU OpenSystemMenu(HWND hDlg) {
  DialogState* dialog = DialogOf(hDlg);
  if (!dialog) return nullptr;
  OpenSystemMenuAt(hDlg, dialog->widget->mapToGlobal(QPoint(0, 0)));
  return OpenMenuHandle();
}

HMENU FindOpenMenu() { return OpenMenuHandle(); }

std::vector<MenuEntry> GetMenuEntries(HMENU menu) {
  std::vector<MenuEntry> entries;
  QMenu* popup = OpenMenuPopup(menu);
  if (!popup) return entries;
  for (QAction* action : popup->actions()) {
    // Separators are kept as entries with id 0 and no text, so an index in the result matches the
    // position in the menu.
    if (action->isSeparator())
      entries.push_back(MenuEntry{0, std::string(), TRUE, TRUE});
    else
      entries.push_back(MenuEntry{action->data().toUInt(), ToCp1250(action->text()), action->isEnabled(), FALSE});
  }
  return entries;
}

BOOL ChooseMenuEntry(HMENU menu, UINT id) {
  QMenu* popup = OpenMenuPopup(menu);
  if (!popup) return FALSE;
  QAction* action = ActionOf(popup, id);
  // An unknown or disabled entry is refused before the menu is closed, so the menu stays open.
  if (!action || !action->isEnabled()) return FALSE;
  // As a click does: the menu closes, then the entry's command goes.
  popup->close();
  action->trigger();
  return TRUE;
}

BOOL CloseMenu(HMENU menu) {
  QMenu* popup = OpenMenuPopup(menu);
  if (!popup) return FALSE;
  popup->close();
  return TRUE;
}
