#include "ui_application.h"

#include <QApplication>
#include <QStyle>

#include "ui_thread.h"

namespace platform {

std::unique_ptr<QApplication> StartUiApplication(int& argc, char** argv) {
  // The programs' manifests ask for no visual styles: the classic controls.
  QApplication::setStyle(QStringLiteral("Windows"));
  auto app = std::make_unique<QApplication>(argc, argv);
  QApplication::setPalette(QApplication::style()->standardPalette());
  // Windows go away through DestroyWindow, never by the toolkit's own close.
  QApplication::setQuitOnLastWindowClosed(false);
  BecomeUiThread();
  return app;
}

}  // namespace platform
