// The stand-in's main. The program defines one CWinApp object; main starts
// the UI, calls its InitInstance and ends the process when that returns.
//
// The end is std::_Exit after ExitInstance and a flush of the C streams: no
// static destructors and no teardown of the toolkit run, so a worker still
// sleeping, connecting or waiting in a notification ends with the process
// and touches nothing (it cannot meet a half-destroyed dialog, Qt or the
// application object). The window system connection closes with the process.
#include <QApplication>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <errno.h>

#include "afxwin.h"
#include "qt_text.h"
#include "ui_application.h"
#include "window_registry.h"

int main(int argc, char** argv) {
  static int s_argc = argc;
  std::unique_ptr<QApplication> app = platform::StartUiApplication(s_argc, argv);
  CWinApp* theApp = AfxGetApp();
  if (!theApp) {
    std::fprintf(stderr, "%s: the program defines no application object\n", program_invocation_short_name);
    std::fflush(nullptr);
    std::_Exit(EXIT_FAILURE);
  }
  if (!theApp->m_pszAppName) theApp->m_pszAppName = program_invocation_short_name;
  // The desktop finds the program's entry and icon by this name (on Wayland
  // it is every window's app id).
  if (theApp->m_pszAppID) QGuiApplication::setDesktopFileName(platform::FromCp1250(theApp->m_pszAppID));

  if (theApp->InitInstance()) {
    // A program that keeps running has a main window; it runs until that
    // window has gone.
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, app.get(), [theApp] {
      if (!theApp->m_pMainWnd || !theApp->m_pMainWnd->GetSafeHwnd()) QApplication::quit();
    });
    watch.start(100);
    app->exec();
  }
  const int code = theApp->ExitInstance();
  std::fflush(nullptr);
  std::_Exit(code);
}
