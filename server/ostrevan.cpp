#include "ostrevan.h"

#include "maindialog.h"
#include "ostrevandlg.h"

BEGIN_MESSAGE_MAP(COstrevanApp, CWinApp)
  ON_COMMAND(ID_HELP, &CWinApp::OnHelp)
END_MESSAGE_MAP()

// APP_ID, from the build, names the program's desktop entry; the desktop
// matches the program's windows to that entry and its icon.
COstrevanApp::COstrevanApp() { SetAppID(APP_ID); }

// The one application object; the platform's main finds it.
COstrevanApp theApp;

BOOL COstrevanApp::InitInstance() { return RunMainDialog<COstrevanDlg>(*this); }
