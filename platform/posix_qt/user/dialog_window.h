// A dialog's window: the widget made from its template, its controls in
// template order, and what a modal run needs.
#pragma once

#include <QDialog>
#include <vector>

#include "afxwin.h"
#include "resdata.h"
#include "window_registry.h"

class QEventLoop;
class QPainter;

namespace platform {

struct ModalRun {
  QEventLoop* loop = nullptr;
  bool ended = false;
  int result = IDCANCEL;
};

struct DialogState {
  WindowRec* rec = nullptr;
  class DialogWidget* widget = nullptr;
  std::vector<WindowRec*> controls;  // template order, which is the tab order
  ModalRun* run = nullptr;           // while DoModal runs
  HICON bigIcon = nullptr;
  HICON smallIcon = nullptr;
  CMenu* systemMenu = nullptr;       // made on first GetSystemMenu
  QPainter* painter = nullptr;       // while the window is being painted
  QObject* keyFilter = nullptr;      // the dialog manager, a child of the widget
  bool destroying = false;
};

// The toolkit's half of a dialog window. Every way the toolkit would end or
// close a dialog by itself (Esc, Enter, the title bar's close button) is
// turned into the platform's messages instead.
class DialogWidget : public QDialog {
 public:
  DialogWidget(HWND hwnd, Qt::WindowFlags flags);
  HWND Handle() const { return m_hwnd; }

  void accept() override;
  void reject() override;

 protected:
  void paintEvent(QPaintEvent* e) override;
  void closeEvent(QCloseEvent* e) override;
  void contextMenuEvent(QContextMenuEvent* e) override;

 private:
  HWND m_hwnd;
};

// REQUIRES: UI thread. Makes the dialog's window (hidden) from the
// template, with its controls, for the object dlg; owner may be null.
WindowRec* CreateDialogWindow(CDialog* dlg, const ResDialog& tmpl, QWidget* owner);
// REQUIRES: UI thread. The dialog template of the registered module, or null.
const ResDialog* FindDialogTemplate(UINT nID);
DialogState* DialogOf(HWND hWnd);
// REQUIRES: UI thread. Takes the window and its controls down: WM_DESTROY
// to the object, every handle gone, waiting requests answered 0. The widget
// is deleted now when deleteNow, else from the event loop (the window may be
// inside one of its own handlers).
void DestroyDialogWindow(DialogState* dialog, bool deleteNow);

}  // namespace platform
