// Dialogs from templates: the window with its controls at the positions the
// dialog units give, the modal run and the modeless life.
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QEventLoop>
#include <QGroupBox>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QWindow>
#include <algorithm>
#include <cctype>
#include <string>

#include "accessible_names.h"
#include "dialog_font.h"
#include "dialog_manager.h"
#include "dialog_window.h"
#include "icons.h"
#include "line_edit.h"
#include "modal_watch.h"
#include "multiline_edit.h"
#include "qt_text.h"
#include "system_menu.h"
#include "ui_thread.h"
#include "window_registry.h"

namespace platform {
namespace {

// A null name gives an empty string. The lambda takes unsigned char because toupper is undefined
// for negative values, which a plain char above 127 may be.
std::string UpperCase(const char* text) {
  std::string upper = text ? text : "";
  std::transform(upper.begin(), upper.end(), upper.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return upper;
}

Qt::WindowFlags DialogFlags(const ResDialog& tmpl, bool owned) {
  const DWORD style = tmpl.style;
  const bool boxes = style & (WS_MINIMIZEBOX | WS_MAXIMIZEBOX);
  // A window of its own (taskbar entry, minimise and maximise buttons) for a
  // dialog that asks for those; an owned dialog box otherwise.
  Qt::WindowFlags flags = (owned && !boxes && !(tmpl.exStyle & WS_EX_APPWINDOW)) ? Qt::Dialog : Qt::Window;
  // Without this hint the toolkit adds its own choice of title bar buttons; with it, the window
  // gets just those the style bits below ask for.
  flags |= Qt::CustomizeWindowHint;
  // WS_CAPTION is two bits, WS_BORDER and WS_DLGFRAME, so the whole mask is compared: a style with
  // WS_BORDER alone stays frameless.
  if ((style & WS_CAPTION) == WS_CAPTION) flags |= Qt::WindowTitleHint;
  else flags |= Qt::FramelessWindowHint;
  if (style & WS_SYSMENU) flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
  if (style & WS_MINIMIZEBOX) flags |= Qt::WindowMinimizeButtonHint;
  if (style & WS_MAXIMIZEBOX) flags |= Qt::WindowMaximizeButtonHint;
  if (tmpl.exStyle & WS_EX_TOPMOST) flags |= Qt::WindowStaysOnTopHint;
  return flags;
}

bool Framed(const ResDialogItem& item) { return (item.style & WS_BORDER) || (item.exStyle & WS_EX_CLIENTEDGE); }

// Makes the widget and sets rec->kind. A group box counts as a static and returns before the click
// handler is connected, so it sends no BN_CLICKED and PressDefault passes over it.
QWidget* MakeButton(const ResDialogItem& item, QWidget* parent, WindowRec* rec) {
  const DWORD type = item.style & BS_TYPEMASK;
  const QString text = FromCp1250(item.text);
  if (type == BS_GROUPBOX) {
    rec->kind = WindowKind::kStatic;
    return new QGroupBox(text, parent);
  }
  QAbstractButton* button;
  if (type == BS_CHECKBOX || type == BS_AUTOCHECKBOX) {
    button = new QCheckBox(text, parent);
  } else {
    auto* push = new QPushButton(text, parent);
    push->setAutoDefault(false);  // the dialog manager decides what Enter does
    push->setDefault(type == BS_DEFPUSHBUTTON);
    button = push;
  }
  rec->kind = WindowKind::kButton;
  button->setFocusPolicy(Qt::StrongFocus);
  const HWND hwnd = rec->hwnd;
  // The handler keeps the handle, not the record: the record can be deleted while the widget still
  // waits for deleteLater, and the lookup then gives null.
  QObject::connect(button, &QAbstractButton::clicked, button, [hwnd] {
    if (WindowRec* r = FindWindowRec(hwnd)) NotifyParent(r, BN_CLICKED);
  });
  return button;
}

// The kind must match the widget class made here: FocusControl and the key handling cast the
// widget by kind, without a check.
QWidget* MakeEdit(const ResDialogItem& item, QWidget* parent, WindowRec* rec) {
  if (item.style & ES_MULTILINE) {
    auto* edit = new MultiLineEdit(item.style, parent);
    if (!Framed(item)) edit->setFrameShape(QFrame::NoFrame);
    if (item.text) edit->SetText(FromCp1250(item.text));
    rec->kind = WindowKind::kMultiEdit;
    return edit;
  }
  auto* edit = new LineEdit(item.style, parent);
  edit->setFrame(Framed(item));
  if (item.text) edit->setText(FromCp1250(item.text));
  rec->kind = WindowKind::kEdit;
  return edit;
}

// geometry is in and out: AddControl passes the template's rectangle and applies what comes back,
// which differs from it for an icon.
QWidget* MakeStatic(const ResDialogItem& item, QWidget* parent, WindowRec* rec, QRect& geometry) {
  auto* label = new QLabel(parent);
  rec->kind = WindowKind::kStatic;
  label->setFocusPolicy(Qt::NoFocus);
  const DWORD type = item.style & SS_TYPEMASK;
  if (type == SS_ICON) {
    const int size = GetSystemMetrics(SM_CXICON);
    label->setPixmap(IconOf(IconFromResource(item.textResourceId)).pixmap(size, size));
    geometry.setSize(QSize(size, size));  // an icon static takes the icon's size
    return label;
  }
  label->setTextFormat(Qt::PlainText);
  label->setText(FromCp1250(item.text));
  Qt::Alignment align = Qt::AlignLeft;
  if (type == SS_CENTER) align = Qt::AlignHCenter;
  if (type == SS_RIGHT) align = Qt::AlignRight;
  align |= (item.style & SS_CENTERIMAGE) ? Qt::AlignVCenter : Qt::AlignTop;
  label->setAlignment(align);
  // Just these three types break lines; the remaining text types stay on one line and are cut off
  // at the control's edge.
  label->setWordWrap(type == SS_LEFT || type == SS_CENTER || type == SS_RIGHT);
  if (item.style & SS_SUNKEN) label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  return label;
}

// Builds one control and appends it to dialog->controls. The order of that list is the template's
// order, and Tab, the default button search and LinkMnemonics all go by it.
void AddControl(DialogState* dialog, const ResDialogItem& item, const BaseUnits& units) {
  auto* rec = new WindowRec;
  rec->hwnd = NewWindowHandle();
  rec->parent = dialog->rec->hwnd;
  rec->id = item.id;
  rec->style = item.style;
  rec->exStyle = item.exStyle;
  QWidget* parent = dialog->widget;
  QRect geometry = DialogUnitsToPixels(units, item.x, item.y, item.cx, item.cy);
  const std::string cls = UpperCase(item.windowClass);
  QWidget* widget;
  if (cls == "BUTTON") {
    widget = MakeButton(item, parent, rec);
  } else if (cls == "EDIT") {
    widget = MakeEdit(item, parent, rec);
  } else if (cls == "STATIC") {
    widget = MakeStatic(item, parent, rec, geometry);
  } else {
    widget = new QWidget(parent);  // a class this stand-in does not draw
    rec->kind = WindowKind::kOther;
  }
  widget->setGeometry(geometry);
  widget->setEnabled(!(item.style & WS_DISABLED));
  // Hiding a child explicitly keeps it hidden when the dialog itself is shown later. It also makes
  // isVisibleTo false, so Tab skips the control.
  widget->setVisible(item.style & WS_VISIBLE);
  rec->widget = widget;
  // The wrapper is made here and not by the program, so ownsWnd tells the teardown to delete it
  // along with the record.
  rec->wnd = (rec->kind == WindowKind::kEdit || rec->kind == WindowKind::kMultiEdit) ? new CEdit : new CWnd;
  rec->ownsWnd = true;
  AddWindow(rec);
  dialog->controls.push_back(rec);
  InstallDialogManager(dialog, widget);
}

// A static's '&' marks the mnemonic of the control after it, as on the
// platform: Alt and the letter move the focus there.
void LinkMnemonics(DialogState* dialog) {
  // Written as i + 1 < size because size - 1 would wrap round for a dialog without controls. The
  // last control has none after it to link to.
  for (size_t i = 0; i + 1 < dialog->controls.size(); ++i) {
    WindowRec* rec = dialog->controls[i];
    auto* label = qobject_cast<QLabel*>(rec->widget);
    if (!label || (rec->style & SS_NOPREFIX) || !label->text().contains(QLatin1Char('&'))) continue;
    label->setBuddy(dialog->controls[i + 1]->widget);
  }
}

// Picks the owner in order: the given parent, the application's main window, the active modal
// widget. self is left out because the main window may be the very dialog being created. The
// result is a top-level widget even when the parent is a control, and may be null.
QWidget* OwnerWidget(CWnd* parent, const CWnd* self) {
  if (parent) {
    if (WindowRec* rec = WndRecord(parent)) return rec->widget->window();
  }
  CWinApp* app = AfxGetApp();
  if (app && app->m_pMainWnd && app->m_pMainWnd != self) {
    if (WindowRec* rec = WndRecord(app->m_pMainWnd)) return rec->widget->window();
  }
  return QApplication::activeModalWidget();
}

// DS_CENTER dialogs come up centred over their owner (or the screen); every
// other one, modal or not, stands where the template puts it: its x and y
// from the owner's client area, or from the screen's corner without one.
// So do the platform's (under Wine, a main dialog of 0, 0 opens in the
// screen's corner and the About box at its owner's).
void PlaceDialog(DialogState* dialog, const ResDialog& tmpl, QWidget* owner, bool) {
  DialogWidget* widget = dialog->widget;
  // Asking for the id creates the native window; before that windowHandle() is null and could not
  // be given a transient parent.
  widget->winId();
  if (owner && owner->windowHandle()) widget->windowHandle()->setTransientParent(owner->windowHandle());
  QScreen* screen = owner ? owner->screen() : QGuiApplication::primaryScreen();
  const QRect area = owner ? owner->frameGeometry() : (screen ? screen->availableGeometry() : QRect());
  if ((tmpl.style & DS_CENTER) || area.isNull()) {
    QRect frame = widget->rect();
    frame.moveCenter(area.center());
    // Keeps the top left corner from going negative. An owner 400 pixels wide at x 100 has its
    // centre at 299; a dialog 700 wide would start at -50 and is moved to 0.
    widget->move(std::max(frame.left(), 0), std::max(frame.top(), 0));
  } else {
    const BaseUnits units = BaseUnitsOf(widget->font());
    const QPoint origin = owner ? owner->geometry().topLeft() : area.topLeft();
    // The offset uses the dialog's own font: with base units of 6 by 13, a template position of
    // 10, 10 is 15 pixels right and 16 down from the origin.
    widget->move(origin + DialogUnitsToPixels(units, tmpl.x, tmpl.y, 0, 0).topLeft());
  }
}

}  // namespace

// The widget gets no toolkit parent even when the dialog has an owner, so deleting the owner's
// widget does not delete this one. PlaceDialog ties the two windows together.
DialogWidget::DialogWidget(HWND hwnd, Qt::WindowFlags flags) : QDialog(nullptr, flags), m_hwnd(hwnd) {
  setSizeGripEnabled(false);
}

// The toolkit's own accept and reject would hide the window at once. Here both become commands,
// and the dialog's handlers decide whether it closes.
void DialogWidget::accept() { SendDialogCommand(m_hwnd, IDOK); }
void DialogWidget::reject() { SendDialogCommand(m_hwnd, IDCANCEL); }

void DialogWidget::paintEvent(QPaintEvent*) {
  WindowRec* rec = FindWindowRec(m_hwnd);
  if (!rec || !rec->wnd) return;
  QPainter painter(this);
  // The painter lives on this stack frame, so the pointer is valid only while WM_PAINT is handled.
  rec->dialog->painter = &painter;
  Deliver(rec, WM_PAINT, 0, 0);
  // Looked up again because a WM_PAINT handler may destroy the window, and rec and its DialogState
  // would then be deleted.
  if (WindowRec* still = FindWindowRec(m_hwnd)) still->dialog->painter = nullptr;
}

void DialogWidget::closeEvent(QCloseEvent* e) {
  // The title bar's close button is the system menu's Close.
  e->ignore();
  if (WindowRec* rec = FindWindowRec(m_hwnd)) Deliver(rec, WM_SYSCOMMAND, SC_CLOSE, 0);
}

void DialogWidget::contextMenuEvent(QContextMenuEvent* e) { OpenSystemMenuAt(m_hwnd, e->globalPos()); }

// Returns a pointer into the resource module's table, which the caller does not own. The first
// entry with the id wins; null means no module or no match.
const ResDialog* FindDialogTemplate(UINT nID) {
  PLATFORM_REQUIRE_UI_THREAD("FindDialogTemplate");
  const ResModule* module = GetResourceModule();
  if (!module) return nullptr;
  for (int i = 0; i < module->dialogCount; ++i)
    if (static_cast<UINT>(module->dialogs[i].id) == nID) return &module->dialogs[i];
  return nullptr;
}

// Builds and registers the window with its controls, but does not place or show it or send
// WM_INITDIALOG; DoModal and Create do that afterwards. dlg stays the caller's.
WindowRec* CreateDialogWindow(CDialog* dlg, const ResDialog& tmpl, QWidget* owner) {
  PLATFORM_REQUIRE_UI_THREAD("CreateDialogWindow");
  auto* rec = new WindowRec;
  rec->hwnd = NewWindowHandle();
  rec->kind = WindowKind::kDialog;
  rec->wnd = dlg;
  rec->style = tmpl.style;
  rec->exStyle = tmpl.exStyle;
  auto* dialog = new DialogState;
  dialog->rec = rec;
  rec->dialog = dialog;
  auto* widget = new DialogWidget(rec->hwnd, DialogFlags(tmpl, owner != nullptr));
  dialog->widget = widget;
  rec->widget = widget;
  widget->setWindowTitle(FromCp1250(tmpl.caption));
  const QFont font = DialogFontOf(tmpl);
  widget->setFont(font);
  const BaseUnits units = BaseUnitsOf(font);
  const QSize size = DialogUnitsToPixels(units, 0, 0, tmpl.cx, tmpl.cy).size();
  if (tmpl.style & WS_THICKFRAME)
    widget->resize(size);
  else
    widget->setFixedSize(size);
  AddWindow(rec);
  // The first call creates the key filter from dialog->rec and dialog->widget, so both must be set
  // by now. The controls then share that filter.
  InstallDialogManager(dialog, widget);
  for (int i = 0; i < tmpl.itemCount; ++i) AddControl(dialog, tmpl.items[i], units);
  // This step and the next look at neighbouring controls, so they run once the whole list is
  // filled.
  LinkMnemonics(dialog);
  NameEditsForScreenReaders(dialog);
  if (tmpl.style & WS_DISABLED) widget->setEnabled(false);
  return rec;
}

// Null for a handle that is gone and also for a control's handle. After a Deliver, callers use it
// to find out whether the dialog survived the handler.
DialogState* DialogOf(HWND hWnd) {
  WindowRec* rec = FindWindowRec(hWnd);
  return rec ? rec->dialog : nullptr;
}

void DestroyDialogWindow(DialogState* dialog, bool deleteNow) {
  PLATFORM_REQUIRE_UI_THREAD("DestroyDialogWindow");
  // A WM_DESTROY handler may ask for destruction again; the flag turns that second call into a
  // no-op instead of a double delete.
  if (dialog->destroying) return;
  dialog->destroying = true;
  WindowRec* rec = dialog->rec;
  const HWND hwnd = rec->hwnd;
  if (rec->wnd) Deliver(rec, WM_DESTROY, 0, 0);
  CloseSystemMenuOf(hwnd);
  std::vector<HWND> gone;
  // All handles are unregistered before anything is deleted, so a lookup made during the rest of
  // the teardown gives null and not a dying record.
  for (WindowRec* control : dialog->controls) {
    gone.push_back(control->hwnd);
    RemoveWindow(control);
  }
  gone.push_back(hwnd);
  RemoveWindow(rec);
  CancelRequestsFor(gone);
  // The run belongs to DoModal's stack frame, so it is only marked and its loop told to exit.
  // DoModal then finds no dialog under the handle and returns the result, still -1 unless
  // EndDialog set one.
  if (dialog->run) {
    dialog->run->ended = true;
    if (dialog->run->loop) dialog->run->loop->exit();
  }
  DialogWidget* widget = dialog->widget;
  widget->hide();
  // Only records and wrappers are deleted here; the control widgets are children of the dialog's
  // widget and go with it.
  for (WindowRec* control : dialog->controls) {
    if (control->ownsWnd) delete control->wnd;
    delete control;
  }
  delete dialog->systemMenu;
  delete dialog;
  delete rec;
  // Deferred deletion lets an event handler of this widget that is still on the stack finish.
  // DoModal passes true once its loop has returned.
  if (deleteNow)
    delete widget;
  else
    widget->deleteLater();
}

}  // namespace platform

using namespace platform;


CDialog::~CDialog() {
  PLATFORM_CHECK_PRECONDITION(OnUiThread(), "a CDialog destroyed off the UI thread: its window cannot be taken down there");
  if (!OnUiThread()) return;
  if (WindowRec* rec = WndRecord(this)) DestroyDialogWindow(rec->dialog, false);
}

// Returns the value given to EndDialog, or -1 when the template is missing, this object already
// has a window, or the dialog was destroyed without EndDialog.
INT_PTR CDialog::DoModal() {
  return OnUi(nullptr, [this]() -> LRESULT {
    const ResDialog* tmpl = FindDialogTemplate(m_nIDTemplate);
    if (!tmpl || WndHandle(this)) return -1;
    QWidget* owner = OwnerWidget(m_pParentWnd, this);
    WindowRec* rec = CreateDialogWindow(this, *tmpl, owner);
    const HWND hwnd = rec->hwnd;
    ModalRun run;
    run.result = -1;
    // Set before WM_INITDIALOG so that an EndDialog in its handler finds the run. With ended set,
    // the dialog is not shown and no loop starts.
    rec->dialog->run = &run;
    const LRESULT focus = Deliver(rec, WM_INITDIALOG, 0, 0);
    DialogState* dialog = DialogOf(hwnd);
    if (dialog && !run.ended) {
      // A nonzero answer asks for the default focus; zero means the handler has placed the focus
      // itself.
      if (focus) FocusFirstTabStop(dialog);
      PlaceDialog(dialog, *tmpl, owner, true);
      dialog->widget->setWindowModality(Qt::ApplicationModal);
      dialog->widget->show();
      dialog->widget->activateWindow();
      QEventLoop loop;
      run.loop = &loop;
      NoticeModalOpening(hwnd);
      loop.exec(QEventLoop::DialogExec);
      run.loop = nullptr;
    }
    if (DialogState* still = DialogOf(hwnd)) {
      // Detached before the teardown, so an EndDialog from a WM_DESTROY handler can no longer
      // change the result.
      still->run = nullptr;
      DestroyDialogWindow(still, true);
    }
    return run.result;
  });
}

// Without a ModalRun the call returns while the dialog lives on. The members are set after the
// checks, so a failed lookup leaves them as they were.
BOOL CDialog::Create(UINT nIDTemplate, CWnd* pParentWnd) {
  return static_cast<BOOL>(OnUi(nullptr, [&]() -> LRESULT {
    const ResDialog* tmpl = FindDialogTemplate(nIDTemplate);
    if (!tmpl || WndHandle(this)) return FALSE;
    m_nIDTemplate = nIDTemplate;
    m_pParentWnd = pParentWnd;
    QWidget* owner = OwnerWidget(pParentWnd, this);
    WindowRec* rec = CreateDialogWindow(this, *tmpl, owner);
    const HWND hwnd = rec->hwnd;
    const LRESULT focus = Deliver(rec, WM_INITDIALOG, 0, 0);
    DialogState* dialog = DialogOf(hwnd);
    // The WM_INITDIALOG handler has destroyed the window, and rec is no longer valid.
    if (!dialog) return FALSE;
    if (focus) FocusFirstTabStop(dialog);
    PlaceDialog(dialog, *tmpl, owner, false);
    if (tmpl->style & WS_VISIBLE) dialog->widget->show();
    return TRUE;
  }));
}

// Does not destroy a modal dialog: it stores the result and stops the loop, and DoModal takes the
// window down. Before the loop exists, ended alone carries the request.
void CDialog::EndDialog(int nResult) {
  WithWindow(this, [nResult](WindowRec* rec) -> LRESULT {
    DialogState* dialog = rec->dialog;
    if (!dialog) return 0;
    if (dialog->run) {
      dialog->run->result = nResult;
      dialog->run->ended = true;
      if (dialog->run->loop) dialog->run->loop->exit();
    } else {
      dialog->widget->hide();  // a modeless dialog: hidden, its window stays
    }
    return 0;
  });
}


// A message map entry for WM_INITDIALOG takes precedence over OnInitDialog. Either result goes
// back to DoModal or Create as the focus answer.
LRESULT CDialog::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    LRESULT result = 0;
    if (DispatchToMap(message, wParam, lParam, &result)) return result;
    return OnInitDialog();
  }
  return CWnd::WindowProc(message, wParam, lParam);
}

