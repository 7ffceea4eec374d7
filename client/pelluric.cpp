#include "pelluric.h"

#include "maindialog.h"
#include "pelluricdlg.h"

BEGIN_MESSAGE_MAP(CPelluricApp, CWinApp)
  ON_COMMAND(ID_HELP, &CWinApp::OnHelp)
END_MESSAGE_MAP()

// APP_ID, from the build, names the program's desktop entry; the desktop
// matches the program's windows to that entry and its icon.
CPelluricApp::CPelluricApp() { SetAppID(APP_ID); }

// The one application object; the platform's main finds it.
CPelluricApp theApp;

BOOL CPelluricApp::InitInstance() { return RunMainDialog<CPelluricDlg>(*this); }
