#include "pelluric.h"

#include "maindialog.h"
#include "pelluricdlg.h"

BEGIN_MESSAGE_MAP(CPelluricApp, CWinApp)
  ON_COMMAND(ID_HELP, &CWinApp::OnHelp)
END_MESSAGE_MAP()

CPelluricApp::CPelluricApp() {}

// The one application object; the platform's main finds it.
CPelluricApp theApp;

BOOL CPelluricApp::InitInstance() { return RunMainDialog<CPelluricDlg>(*this); }
