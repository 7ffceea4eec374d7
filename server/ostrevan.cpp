#include "ostrevan.h"

#include "maindialog.h"
#include "ostrevandlg.h"

BEGIN_MESSAGE_MAP(COstrevanApp, CWinApp)
  ON_COMMAND(ID_HELP, &CWinApp::OnHelp)
END_MESSAGE_MAP()

COstrevanApp::COstrevanApp() {}

// The one application object; the platform's main finds it.
COstrevanApp theApp;

BOOL COstrevanApp::InitInstance() { return RunMainDialog<COstrevanDlg>(*this); }
