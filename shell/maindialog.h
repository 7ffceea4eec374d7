// What the two programs' main dialogs and application objects do alike:
// start-up, the About entry of the system menu, the icons, painting while
// minimised. Each dialog keeps its own message map and members (m_hIcon,
// m_pEngine) and calls these from its handlers, so nothing is added between
// it and CDialog.
#pragma once

#include <afxwin.h>

#include "shellresource.h"

// The platform registry key name a dialog application sets; nothing is
// stored under it.
#define SHELL_REGISTRY_KEY "Local AppWizard-Generated Applications"

// Prepares the platform for a dialog application: common controls, the
// base start-up, control containment and the registry key name.
void InitDialogApplication(CWinApp& app);

// An application's InitInstance: runs TDialog (constructed with no parent)
// modally as the main window and returns FALSE whatever it returned, so the
// platform ends the program with the dialog.
template <class TDialog>
BOOL RunMainDialog(CWinApp& app) {
  InitDialogApplication(app);
  TDialog dlg;
  app.m_pMainWnd = &dlg;
  INT_PTR nResponse = dlg.DoModal();
  (void)nResponse;  // IDOK and IDCANCEL both end the program
  // dlg ends with this scope; leave the application no pointer to it.
  app.m_pMainWnd = NULL;
  return FALSE;
}

// Appends a separator and the About entry (string IDS_ABOUTBOX, command
// IDM_ABOUTBOX) to the dialog's system menu, when it has one and the string
// is not empty.
void AppendAboutEntry(CWnd& dlg);

// A main dialog's OnInitDialog: the base initialisation, the About entry,
// hIcon as big and small icon, and the program's engine on the heap with the
// dialog as owner (kept until the program ends). TRUE: the first tab-stop
// control gets the focus.
template <class TEngine>
BOOL InitMainDialog(CDialog& dlg, HICON hIcon, TEngine*& pEngine) {
  dlg.CDialog::OnInitDialog();
  AppendAboutEntry(dlg);
  dlg.SetIcon(hIcon, TRUE);
  dlg.SetIcon(hIcon, FALSE);
  pEngine = new TEngine(&dlg);
  return TRUE;
}

// Runs the About box when nID is the About entry's command (the platform's
// low four bits masked off). FALSE for every other command, which the caller
// passes on to the platform's default handling.
BOOL RunAboutCommand(UINT nID);

// Paints a minimised dialog: its background, and hIcon centred in the
// client area. REQUIRES: inside the dialog's WM_PAINT handling.
void PaintMinimizedIcon(CWnd& dlg, HICON hIcon);
