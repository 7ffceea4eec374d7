// The calls of afxtest.h: the UI thread's event loop and a user's input.
#include "afxtest.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QEventLoop>
#include <QMenu>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <memory>

#include "dialog_window.h"
#include "message_box.h"
#include "modal_watch.h"
#include "multiline_edit.h"
#include "qt_text.h"
#include "system_menu.h"
#include "ui_thread.h"
#include "window_placement.h"

using namespace platform;

namespace {

// The widget that gets a user's keys now.
QWidget* KeyboardTarget() {
  // An open popup takes the keys ahead of any window, and a modal window ahead of the active one.
  // A window without a focus widget gets them itself.
  if (QWidget* popup = QApplication::activePopupWidget()) return popup;
  QWidget* window = QApplication::activeModalWidget();
  if (!window) window = QApplication::activeWindow();
  if (!window) return nullptr;
  QWidget* focus = window->focusWidget();
  return focus ? focus : window;
}

// Letters and digits have the same codes in both sets, so 'A' (0x41) is Qt::Key_A by a plain cast.
// Shift+Tab is a key of its own in Qt, Key_Backtab, hence the shift argument.
Qt::Key KeyOf(int vk, bool shift) {
  if ((vk >= 'A' && vk <= 'Z') || (vk >= '0' && vk <= '9')) return static_cast<Qt::Key>(vk);
  switch (vk) {
    case VK_BACK: return Qt::Key_Backspace;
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
  // Separators are passed over because one without data reads as id 0 and would match a search for
  // 0.
  for (QAction* action : popup->actions())
    if (!action->isSeparator() && action->data().toUInt() == id) return action;
  return nullptr;
}

void Repeat(QWidget* target, Qt::Key key, Qt::KeyboardModifiers mods, int times) {
  for (int i = 0; i < times; ++i) QTest::keyClick(target, key, mods);
}

}  // namespace

BOOL PumpMessages(DWORD ms) {
  PLATFORM_REQUIRE_UI_THREAD("PumpMessages");
  // Whatever is due on this thread meanwhile runs inside this nested loop, so handlers can
  // re-enter the caller's code before the call returns.
  QEventLoop loop;
  QTimer::singleShot(static_cast<int>(ms), &loop, &QEventLoop::quit);
  loop.exec();
  return TRUE;
}

// Tests the condition every 2 ms inside a nested loop. A condition that already holds returns at
// once, with no event served. The final done() catches one that came true between the last tick
// and the timeout.
BOOL PumpUntil(std::function<bool()> done, DWORD timeoutMs) {
  PLATFORM_REQUIRE_UI_THREAD("PumpUntil");
  if (done()) return TRUE;
  QEventLoop loop;
  bool reached = false;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
    if (!reached && done()) {
      reached = true;
      loop.quit();
    }
  });
  poll.start(2);
  QTimer::singleShot(static_cast<int>(timeoutMs), &loop, &QEventLoop::quit);
  loop.exec();
  return (reached || done()) ? TRUE : FALSE;
}

void RunOnUiThreadLater(std::function<void()> fn) { PostToUiThread(std::move(fn)); }

int WatchModalOpening(std::function<void(HWND window)> onOpen) { return AddModalWatcher(std::move(onOpen)); }

void StopWatchingModal(int watch) { RemoveModalWatcher(watch); }

INT_PTR RunModal(CDialog& dlg, std::function<void()> act, DWORD timeoutMs) {
  PLATFORM_REQUIRE_UI_THREAD("RunModal");
  // Cleared when DoModal has returned: a watchdog that fires later finds
  // nothing to watch.
  auto running = std::make_shared<bool>(true);
  // Posted before DoModal, which blocks: the dialog's own loop is what gets to run this.
  RunOnUiThreadLater([&dlg, act = std::move(act), running, timeoutMs] {
    // As a user does, wait for the window to come up and be active.
    PumpUntil([&] { return GetActiveWindow() == dlg.GetSafeHwnd(); }, 2000);
    // Only a failure that act itself adds ends the dialog early with -1. In a test that had failed
    // before, the two cannot be told apart, so act's steps or the watchdog must end it.
    const bool failedBefore = ::testing::Test::HasFailure();
    act();
    if (!*running) return;
    if (!failedBefore && ::testing::Test::HasFailure()) {
      dlg.EndDialog(-1);
      return;
    }
    // A timer fires inside whatever loop runs then, a box's included.
    QTimer::singleShot(static_cast<int>(timeoutMs), [&dlg, running] {
      if (!*running) return;
      ADD_FAILURE() << "the dialog did not end";
      // Boxes over the dialog are dismissed before it is ended. The bound of ten keeps this finite
      // even if a box is still found after its click.
      for (int i = 0; i < 10; ++i)
        if (!DismissMessageBox(FindMessageBox())) break;
      dlg.EndDialog(-1);
    });
  });
  const INT_PTR result = dlg.DoModal();
  *running = false;
  return result;
}

HWND GetActiveWindow() {
  PLATFORM_REQUIRE_UI_THREAD("GetActiveWindow");
  // Climbs from Qt's active window through its parents to the first widget with a record, so a
  // window without one is reported as the nearest parent that has.
  QWidget* w = QApplication::activeWindow();
  for (; w; w = w->parentWidget())
    if (WindowRec* rec = FindWidgetRec(w)) return rec->hwnd;
  return nullptr;
}

HWND FindMessageBox() { return TopMessageBox(); }

int GetMessageBoxText(HWND box, char* text, int n) {
  PLATFORM_REQUIRE_UI_THREAD("GetMessageBoxText");
  // Emptied first, so that a handle that is no message box leaves an empty string rather than old
  // text.
  if (text && n > 0) text[0] = '\0';
  WindowRec* rec = FindWindowRec(box);
  if (!rec || rec->kind != WindowKind::kMessageBox) return 0;
  return CopyText(rec->text, text, n);
}

BOOL DismissMessageBox(HWND box) {
  PLATFORM_REQUIRE_UI_THREAD("DismissMessageBox");
  WindowRec* rec = FindWindowRec(box);
  // The kind is what makes the cast to QMessageBox below valid. A box without an Ok button is left
  // open and gives FALSE.
  if (!rec || rec->kind != WindowKind::kMessageBox) return FALSE;
  QAbstractButton* ok = static_cast<QMessageBox*>(rec->widget)->button(QMessageBox::Ok);
  if (!ok) return FALSE;
  ok->click();
  return TRUE;
}

void PressKey(int vk, BOOL shift, BOOL alt, BOOL ctrl) {
  PLATFORM_REQUIRE_UI_THREAD("PressKey");
  QWidget* target = KeyboardTarget();
  if (!target) return;
  Qt::KeyboardModifiers mods;
  if (shift) mods |= Qt::ShiftModifier;
  if (alt) mods |= Qt::AltModifier;
  if (ctrl) mods |= Qt::ControlModifier;
  QTest::keyClick(target, KeyOf(vk, shift), mods);
}

void TypeText(const char* cp1250) {
  PLATFORM_REQUIRE_UI_THREAD("TypeText");
  const QString text = FromCp1250(cp1250);
  // "\r\n" makes one Return, as the '\r' is dropped. The target is looked up anew for each
  // character, because a key such as Tab may move the focus or close the window.
  for (QChar ch : text) {
    if (ch == QLatin1Char('\r')) continue;
    if (ch == QLatin1Char('\n')) {
      PressKey(VK_RETURN);
      continue;
    }
    if (ch == QLatin1Char('\t')) {
      PressKey(VK_TAB);
      continue;
    }
    QWidget* target = KeyboardTarget();
    if (!target) return;
    // The key code comes from the upper-case letter while the text sent keeps its case: 'a' goes
    // as Key_A with "a". Punctuation has no key code here and is carried by its text alone.
    const Qt::Key key = ch.isLetterOrNumber() ? static_cast<Qt::Key>(ch.toUpper().unicode()) : Qt::Key_unknown;
    QTest::sendKeyEvent(QTest::Click, target, key, QString(ch), Qt::NoModifier);
  }
}

void ClickButton(HWND button) {
  PLATFORM_REQUIRE_UI_THREAD("ClickButton");
  WindowRec* rec = FindWindowRec(button);
  if (!rec || rec->kind != WindowKind::kButton) return;
  QWidget* w = rec->widget;
  // A press and release at the centre, so the click passes through the widget's own mouse handling
  // instead of calling click() directly.
  QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, w->rect().center());
}

// Selects with keys, as a user would: the caret goes to the start, Right moves it to from, and
// Shift with an arrow extends to to. An end before start selects backwards: 5 and 2 in a
// single-line edit give five Rights, then three Shift+Lefts, leaving the caret at 2.
void SelectText(HWND edit, int start, int end) {
  PLATFORM_REQUIRE_UI_THREAD("SelectText");
  WindowRec* rec = FindWindowRec(edit);
  if (!rec) return;
  QWidget* w = rec->widget;
  w->setFocus(Qt::MouseFocusReason);
  int from = start;
  int to = end;
  if (rec->kind == WindowKind::kMultiEdit) {
    // Offsets here are converted to caret positions before they serve as counts of key presses.
    // Ctrl+Home is needed because Home alone stops at the start of the current line.
    auto* log = static_cast<MultiLineEdit*>(w);
    from = log->PositionFromUnits(start);
    to = log->PositionFromUnits(end);
    QTest::keyClick(w, Qt::Key_Home, Qt::ControlModifier);
  } else if (rec->kind == WindowKind::kEdit) {
    QTest::keyClick(w, Qt::Key_Home);
  } else {
    return;
  }
  Repeat(w, Qt::Key_Right, Qt::NoModifier, from);
  if (to >= from)
    Repeat(w, Qt::Key_Right, Qt::ShiftModifier, to - from);
  else
    Repeat(w, Qt::Key_Left, Qt::ShiftModifier, from - to);
}

BOOL IsMinimized(HWND hWnd) {
  PLATFORM_REQUIRE_UI_THREAD("IsMinimized");
  WindowRec* rec = FindWindowRec(hWnd);
  DialogState* dialog = rec ? DialogOf(rec->hwnd) : nullptr;
  return (dialog && IsWindowMinimized(dialog)) ? TRUE : FALSE;
}

int CountTopLevelWindows() {
  PLATFORM_REQUIRE_UI_THREAD("CountTopLevelWindows");
  // Widgets handed to deleteLater are destroyed first; otherwise a dialog that is already on its
  // way out would be counted.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  int count = 0;
  // A hidden dialog counts as well, so one that was closed but never destroyed still shows up;
  // other widgets count only while visible.
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->isVisible() || qobject_cast<QDialog*>(w)) ++count;
  return count;
}

HMENU OpenSystemMenu(HWND hDlg) {
  PLATFORM_REQUIRE_UI_THREAD("OpenSystemMenu");
  DialogState* dialog = DialogOf(hDlg);
  if (!dialog) return nullptr;
  // Opens at the dialog's top left corner. The handle is read back right after, so the menu has to
  // be open by the time this call returns.
  OpenSystemMenuAt(hDlg, dialog->widget->mapToGlobal(QPoint(0, 0)));
  return OpenMenuHandle();
}

HMENU FindOpenMenu() { return OpenMenuHandle(); }

std::vector<MenuEntry> GetMenuEntries(HMENU menu) {
  PLATFORM_REQUIRE_UI_THREAD("GetMenuEntries");
  std::vector<MenuEntry> entries;
  QMenu* popup = OpenMenuPopup(menu);
  if (!popup) return entries;
  // Separators are listed too, with id 0 and empty text, so that an entry's index matches its
  // place in the menu.
  for (QAction* action : popup->actions()) {
    if (action->isSeparator())
      entries.push_back(MenuEntry{0, std::string(), TRUE, TRUE});
    else
      entries.push_back(MenuEntry{action->data().toUInt(), ToCp1250(action->text()), action->isEnabled(), FALSE});
  }
  return entries;
}

BOOL ChooseMenuEntry(HMENU menu, UINT id) {
  PLATFORM_REQUIRE_UI_THREAD("ChooseMenuEntry");
  QMenu* popup = OpenMenuPopup(menu);
  if (!popup) return FALSE;
  QAction* action = ActionOf(popup, id);
  // Refused before anything closes: an unknown or disabled entry gives FALSE and leaves the menu
  // open.
  if (!action || !action->isEnabled()) return FALSE;
  // As a click does: the menu closes, then the entry's command goes.
  popup->close();
  action->trigger();
  return TRUE;
}

BOOL CloseMenu(HMENU menu) {
  PLATFORM_REQUIRE_UI_THREAD("CloseMenu");
  QMenu* popup = OpenMenuPopup(menu);
  if (!popup) return FALSE;
  popup->close();
  return TRUE;
}
