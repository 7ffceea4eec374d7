// Message boxes: OK only, the caption and text read as CP1250, modal on the
// UI thread however many threads ask.
#include <QGuiApplication>
#include <QMessageBox>
#include <QPointer>
#include <QScreen>
#include <QShowEvent>
#include <QTimer>
#include <algorithm>
#include <vector>

#include "dialog_font.h"
#include "dialog_manager.h"
#include "message_box.h"
#include "modal_watch.h"
#include "qt_text.h"
#include "ui_thread.h"
#include "window_registry.h"

namespace platform {
namespace {

std::vector<HWND> g_openBoxes;  // UI thread only, oldest first

// A message box stands in the middle of its owner's screen (its work area),
// wherever the owner is, as the platform's do; the toolkit's own would
// centre it over the owner. Placed once its size is final, before it maps.
class PlatformMessageBox : public QMessageBox {
 public:
  using QMessageBox::QMessageBox;

 protected:
  void showEvent(QShowEvent* event) override {
    QMessageBox::showEvent(event);
    if (event->spontaneous()) return;
    const QWidget* owner = parentWidget();
    const QScreen* screen = owner && owner->screen() ? owner->screen() : QGuiApplication::primaryScreen();
    if (!screen) return;
    QRect frame = frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    move(frame.topLeft());
  }
};

int ShowMessageBox(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
  QWidget* parent = nullptr;
  if (owner) {
    WindowRec* rec = FindWindowRec(owner);
    if (!rec) return 0;
    parent = rec->widget->window();
  }
  auto* box = new PlatformMessageBox(parent);
  box->setFont(ShellDialogFont());  // the dialogs' face and size
  box->setWindowTitle(FromCp1250(caption ? caption : "Error"));
  box->setTextFormat(Qt::PlainText);
  QString body = FromCp1250(text);
  body.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  box->setText(body);
  box->setIcon((type & MB_ICONERROR) ? QMessageBox::Critical : QMessageBox::NoIcon);
  box->setStandardButtons(QMessageBox::Ok);
  box->setDefaultButton(QMessageBox::Ok);
  box->setEscapeButton(QMessageBox::Ok);

  auto* rec = new WindowRec;
  rec->hwnd = NewWindowHandle();
  rec->kind = WindowKind::kMessageBox;
  rec->widget = box;
  rec->text = text ? text : "";
  AddWindow(rec);
  g_openBoxes.push_back(rec->hwnd);

  // The owner going takes the box with it; exec returns then too.
  QPointer<QMessageBox> guard(box);
  QPointer<QWidget> ownerWindow(parent);
  NoticeModalOpening(rec->hwnd);
  box->exec();

  g_openBoxes.erase(std::remove(g_openBoxes.begin(), g_openBoxes.end(), rec->hwnd), g_openBoxes.end());
  RemoveWindow(rec);
  CancelRequestsFor({rec->hwnd});
  delete rec;
  delete guard.data();
  // The owner's window takes the focus back as the platform gives it, once
  // the UI thread is free again: for a box the UI thread opened, after the
  // code that opened it has returned (it may disable the control that had
  // the focus, as a button that turns itself off does); for a worker's,
  // at the next turn of the loop.
  if (ownerWindow) {
    QWidget* window = ownerWindow.data();
    QTimer::singleShot(0, window, [window] {
      if (!g_openBoxes.empty()) return;
      WindowRec* top = FindWidgetRec(window);
      if (DialogState* dialog = top ? DialogOf(top->hwnd) : nullptr) RefocusAfterBox(dialog);
    });
  }
  return IDOK;
}

}  // namespace

HWND TopMessageBox() {
  PLATFORM_REQUIRE_UI_THREAD("TopMessageBox");
  for (auto it = g_openBoxes.rbegin(); it != g_openBoxes.rend(); ++it) {
    WindowRec* rec = FindWindowRec(*it);
    if (rec && rec->widget->isVisible()) return *it;
  }
  return nullptr;
}

}  // namespace platform

int MessageBox(HWND hWnd, LPCSTR lpText, LPCSTR lpCaption, UINT uType) {
  if (hWnd && !platform::IsLiveWindow(hWnd)) return 0;
  return static_cast<int>(platform::OnUi(hWnd, [&]() -> LRESULT {
    return platform::ShowMessageBox(hWnd, lpText, lpCaption, uType);
  }));
}
