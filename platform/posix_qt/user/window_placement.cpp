/*
 * Carries out minimise, maximise, restore and keyboard moves for a dialog by one of two routes,
 * chosen by asking the X server whether a window manager runs. With a manager the work goes
 * through Qt's window states; without one the dialog is hidden or resized directly, and flags
 * remember what was done. The normal geometry and size limits are saved in a Placement just before
 * the dialog leaves its normal state, and are put back when it returns. A keyboard move is a
 * single application-wide event filter, reached through g_move, that takes the keys until it ends.
 */
#include "window_placement.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QWindow>
#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>
#include <cstdlib>
#include <cstring>

#include "icons.h"
#include "system_menu.h"

namespace platform {
namespace {

xcb_atom_t Atom(xcb_connection_t* connection, const char* name) {
  // The 1 asks only for an atom that exists already, so a name nobody has interned gives
  // XCB_ATOM_NONE instead of creating it. A failed request gives the same.
  xcb_intern_atom_reply_t* reply =
      xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 1, std::strlen(name), name), nullptr);
  const xcb_atom_t atom = reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
  std::free(reply);
  return atom;
}

// The window named by a WINDOW property of window, or none.
xcb_window_t WindowProperty(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t property) {
  // Reads one 32-bit unit at most. The type and the length of 4 bytes are checked before the value
  // is read, since an absent property still gets a reply, with neither.
  xcb_get_property_reply_t* reply = xcb_get_property_reply(
      connection, xcb_get_property(connection, 0, window, property, XCB_ATOM_WINDOW, 0, 1), nullptr);
  xcb_window_t value = XCB_WINDOW_NONE;
  if (reply && reply->type == XCB_ATOM_WINDOW && xcb_get_property_value_length(reply) >= 4)
    value = *static_cast<xcb_window_t*>(xcb_get_property_value(reply));
  std::free(reply);
  return value;
}

// The dialog's placement while it is not in its normal state, kept as a
// child of its widget so that it goes with the window.
class Placement : public QObject {
 public:
  explicit Placement(QWidget* widget) : QObject(widget), m_widget(widget) { widget->installEventFilter(this); }
  // The strip is a top-level widget without a parent, so nothing else would delete it when the
  // dialog goes while minimised.
  ~Placement() override { delete strip; }

  // Under a window manager the window leaves the maximised state however
  // the user asks (our Restore, the title bar): its size limits go back then.
  bool eventFilter(QObject*, QEvent* e) override;
  QWidget* m_widget;
  // Set only when a window manager was asked to maximise, and cleared once the limits are back.
  bool limitsLifted = false;

  QRect normal;            // the window's geometry before it left the normal state
  QSize minimum, maximum;  // its size limits then
  bool maximized = false;  // without a window manager
  bool minimized = false;  // without a window manager
  QWidget* strip = nullptr;
};

void PutBackNormal(Placement* p, QWidget* widget, bool move);

// Waits until none of the three states is left. A window minimised while maximised still carries a
// state, so its limits stay lifted until it is really normal again. The event is never swallowed.
bool Placement::eventFilter(QObject*, QEvent* e) {
  if (e->type() == QEvent::WindowStateChange && limitsLifted &&
      !(m_widget->windowState() & (Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen))) {
    // Cleared first, so that a state change caused by the new geometry does not put it back a
    // second time.
    limitsLifted = false;
    PutBackNormal(this, m_widget, true);
  }
  return false;
}

// Found by searching the widget's children, so there is no pointer to keep in step. Null means
// that the dialog has not been minimised or maximised through here yet.
Placement* PlacementOf(const DialogState* dialog) {
  for (QObject* child : dialog->widget->children())
    if (auto* p = dynamic_cast<Placement*>(child)) return p;
  return nullptr;
}

// At most one Placement per dialog: a second would hold its own flags, and PlacementOf would see
// only the first.
Placement* MakePlacement(DialogState* dialog) {
  Placement* p = PlacementOf(dialog);
  return p ? p : new Placement(dialog->widget);
}

// Call it only while the widget has its normal geometry and limits; otherwise the maximised ones
// would be saved over them and Restore could not go back.
void KeepNormal(Placement* p, QWidget* widget) {
  p->normal = widget->geometry();
  p->minimum = widget->minimumSize();
  p->maximum = widget->maximumSize();
}

// The limits go first, so that the saved geometry, which was taken under them, is applied under
// the same ones. With move false the window stays where it is and only its size returns.
void PutBackNormal(Placement* p, QWidget* widget, bool move) {
  widget->setMinimumSize(p->minimum);
  widget->setMaximumSize(p->maximum);
  if (move)
    widget->setGeometry(p->normal);
  else
    widget->resize(p->normal.size());
}

// The available area leaves out what the desktop reserves, such as panels. Empty when there is no
// screen at all.
QRect ScreenArea(const QWidget* widget) {
  const QScreen* screen = widget->screen() ? widget->screen() : QGuiApplication::primaryScreen();
  return screen ? screen->availableGeometry() : QRect();
}

// A minimised window without a window manager: its icon and caption in a
// strip at the bottom left of the screen.
class IconStrip : public QWidget {
 public:
  // Title, icon and font are copied once, when the strip is made; later changes to the dialog do
  // not reach it.
  IconStrip(HWND hwnd, const QWidget* dialog)
      : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint), m_hwnd(hwnd) {
    setWindowTitle(dialog->windowTitle());
    setWindowIcon(dialog->windowIcon());
    setFont(dialog->font());
    QFont bold = font();
    bold.setBold(true);
    setFont(bold);
    setFocusPolicy(Qt::StrongFocus);
    const QRect area = ScreenArea(dialog);
    const int height = fontMetrics().height() + 8;
    // QRect's bottom() is the last row inside, hence the + 1: with rows 0 to 799 and a height of
    // 24 the strip starts at 800 - 24 = 776 and ends on row 799.
    setGeometry(area.left(), area.bottom() + 1 - height, 160, height);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Active, QPalette::Highlight));
    painter.setPen(palette().color(QPalette::Light));
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
    const int icon = 16;
    windowIcon().paint(&painter, QRect(3, (height() - icon) / 2, icon, icon));
    painter.setPen(palette().color(QPalette::Active, QPalette::HighlightedText));
    // The icon covers columns 3 to 18 and the text starts at 22. In a strip 160 wide that leaves
    // 135 pixels, and a longer caption is cut with an ellipsis.
    const QRect text = rect().adjusted(icon + 6, 0, -3, 0);
    painter.drawText(text, Qt::AlignVCenter | Qt::AlignLeft,
                     fontMetrics().elidedText(windowTitle(), Qt::ElideRight, text.width()));
  }
  void mousePressEvent(QMouseEvent* e) override {
    if (e->button() == Qt::RightButton) OpenSystemMenuAt(m_hwnd, e->globalPosition().toPoint());
  }
  void mouseDoubleClickEvent(QMouseEvent*) override { Restore(); }
  void mouseReleaseEvent(QMouseEvent* e) override {
    if (e->button() == Qt::LeftButton) Restore();
  }
  void keyPressEvent(QKeyEvent* e) override {
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
      Restore();
    } else if ((e->key() == Qt::Key_Space && e->modifiers() == Qt::AltModifier) || e->key() == Qt::Key_Menu) {
      OpenSystemMenuAt(m_hwnd, mapToGlobal(QPoint(0, 0)));
    }
  }

 private:
  // The dialog is looked up by handle each time, so a strip whose dialog is no longer found does
  // nothing.
  void Restore() {
    if (DialogState* dialog = DialogOf(m_hwnd)) RestoreWindow(dialog);
  }
  HWND m_hwnd;
};

// Move or Size from the keyboard: every key is its own until it ends.
class KeyboardMove : public QObject {
 public:
  // Both geometry() and pos() are kept because they differ by the frame: move() takes a position
  // that includes it, so going back with geometry()'s corner would shift a framed window.
  KeyboardMove(QWidget* widget, bool size) : m_widget(widget), m_size(size), m_start(widget->geometry()), m_startPos(widget->pos()) {
    // On the application the filter sees events before their targets do, whichever widget has the
    // focus.
    qApp->installEventFilter(this);
    connect(widget, &QObject::destroyed, this, [this] { End(); });
  }
  ~KeyboardMove() override;

  bool eventFilter(QObject*, QEvent* e) override {
    switch (e->type()) {
      case QEvent::ShortcutOverride:
        e->accept();  // no shortcut or mnemonic either
        return true;
      case QEvent::KeyRelease:
        return true;
      case QEvent::KeyPress:
        Key(static_cast<QKeyEvent*>(e)->key());
        return true;
      case QEvent::MouseButtonPress:
        End();
        return true;
      default:
        return false;
    }
  }

 private:
  // Takes one step or ends the move; other keys are ignored, though eventFilter still swallows
  // them.
  void Key(int key) {
    if (!m_widget) return End();
    QPoint step;
    switch (key) {
      case Qt::Key_Left: step = QPoint(-kKeyboardMoveStep, 0); break;
      case Qt::Key_Right: step = QPoint(kKeyboardMoveStep, 0); break;
      case Qt::Key_Up: step = QPoint(0, -kKeyboardMoveStep); break;
      case Qt::Key_Down: step = QPoint(0, kKeyboardMoveStep); break;
      case Qt::Key_Return:
      case Qt::Key_Enter:
        return End();
      case Qt::Key_Escape:
        // A move never changed the size, so only a sizing puts it back.
        if (m_size) m_widget->resize(m_start.size());
        m_widget->move(m_startPos);
        return End();
      default:
        return;
    }
    if (m_size) {
      // The step is added to the size, so Left and Up shrink. From a width of 300, Left asks for
      // 292; with a minimum of 296 the result is 296.
      const QSize wanted = m_widget->size() + QSize(step.x(), step.y());
      m_widget->resize(wanted.expandedTo(m_widget->minimumSize()).boundedTo(m_widget->maximumSize()));
    } else {
      m_widget->move(m_widget->pos() + step);
    }
  }
  void End();

  QPointer<QWidget> m_widget;
  bool m_size;
  QRect m_start;
  QPoint m_startPos;
};

KeyboardMove* g_move = nullptr;  // UI thread only

// A new move may have started between End and the deferred deletion; the test keeps its pointer.
KeyboardMove::~KeyboardMove() {
  if (g_move == this) g_move = nullptr;
}

// May run inside this object's own eventFilter, so deletion is deferred. The filter and g_move are
// dropped at once, which frees the keys and lets another move start. It does not touch the widget,
// which may be going.
void KeyboardMove::End() {
  qApp->removeEventFilter(this);
  if (g_move == this) g_move = nullptr;
  deleteLater();
}

// Leaves p->maximized alone, so a window minimised while maximised comes back maximised, with the
// geometry it had when hidden.
void EndMinimized(DialogState* dialog, Placement* p) {
  p->minimized = false;
  delete p->strip;
  p->strip = nullptr;
  dialog->widget->show();
  dialog->widget->raise();
  dialog->widget->activateWindow();
}

}  // namespace

// Asked anew on every call, as a manager can start or stop while the program runs. Without an X11
// connection the answer is false.
bool WindowManagerRunning() {
  auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
  if (!connection) return false;
  const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
  const xcb_atom_t check = Atom(connection, "_NET_SUPPORTING_WM_CHECK");
  if (!screen || check == XCB_ATOM_NONE) return false;
  // The manager names a window of its own on the root, and that window
  // names itself: a stale property of a manager that has gone does not.
  const xcb_window_t child = WindowProperty(connection, screen->root, check);
  return child != XCB_WINDOW_NONE && WindowProperty(connection, child, check) == child;
}

bool IsWindowMinimized(const DialogState* dialog) {
  const Placement* p = PlacementOf(dialog);
  return (p && p->minimized) || dialog->widget->isMinimized();
}

// While our strip stands in for the window, the answer is the state it will come back to, not what
// the hidden widget says.
bool IsWindowMaximized(const DialogState* dialog) {
  const Placement* p = PlacementOf(dialog);
  if (p && (p->maximized || p->minimized)) return p->maximized;
  return dialog->widget->isMaximized();
}

void MinimizeWindow(DialogState* dialog) {
  // A second Minimize would make a second strip and lose the pointer to the first.
  if (IsWindowMinimized(dialog)) return;
  QWidget* widget = dialog->widget;
  if (WindowManagerRunning()) {
    widget->showMinimized();
    return;
  }
  Placement* p = MakePlacement(dialog);
  // When already maximised here, the normal geometry was saved then; the present one is the
  // maximised one.
  if (!p->maximized) KeepNormal(p, widget);
  p->minimized = true;
  widget->hide();
  p->strip = new IconStrip(dialog->rec->hwnd, widget);
  p->strip->show();
  p->strip->activateWindow();
}

void MaximizeWindow(DialogState* dialog) {
  QWidget* widget = dialog->widget;
  Placement* p = MakePlacement(dialog);
  // Shown again first. If it was maximised before it was minimised, the next test ends the call
  // and the saved normal geometry survives.
  if (p->minimized) EndMinimized(dialog, p);
  if (IsWindowMaximized(dialog)) return;
  KeepNormal(p, widget);
  // A fixed frame does not grow: the face does, the controls stay put.
  widget->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
  if (WindowManagerRunning()) {
    // Set before the request, so that the filter is ready whenever the state changes back.
    p->limitsLifted = true;
    widget->showMaximized();
    return;
  }
  p->maximized = true;
  // setGeometry places the area inside the frame. With a 1000 by 800 screen and margins of 4, and
  // 24 at the top, the inside is 992 by 772 at (4, 24). Before the native window exists the
  // margins count as zero.
  const QMargins frame = widget->windowHandle() ? widget->windowHandle()->frameMargins() : QMargins();
  widget->setGeometry(ScreenArea(widget).marginsRemoved(frame));
}

// Goes by the recorded flags before Qt's states, so what was done without a manager is undone the
// same way even if one has started since.
void RestoreWindow(DialogState* dialog) {
  QWidget* widget = dialog->widget;
  Placement* p = PlacementOf(dialog);
  if (p && p->minimized) {
    EndMinimized(dialog, p);  // back to what it was, maximised or not
    return;
  }
  if (p && p->maximized) {
    p->maximized = false;
    PutBackNormal(p, widget, true);
    return;
  }
  if (widget->isMinimized()) {
    // Clears only the minimised bit; a maximised bit stays, so the window returns to that state.
    widget->setWindowState(widget->windowState() & ~Qt::WindowMinimized);
    widget->show();
    widget->activateWindow();
    return;
  }
  if (widget->isMaximized()) widget->showNormal();  // the size limits follow (Placement::eventFilter)
}

// Ignored while another move runs or the window is not in its normal state. Sizing also needs the
// WS_THICKFRAME style.
void StartKeyboardMove(DialogState* dialog, bool size) {
  if (g_move || IsWindowMinimized(dialog) || IsWindowMaximized(dialog)) return;
  if (size && !(dialog->rec->style & WS_THICKFRAME)) return;
  g_move = new KeyboardMove(dialog->widget, size);
}

bool KeyboardMoveRunning() { return g_move != nullptr; }

}  // namespace platform
