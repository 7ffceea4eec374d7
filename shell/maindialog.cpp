/*
 * Sets up a dialog program and gives its main window an icon centred while minimised and an About
 * entry, which RunAboutCommand recognises by the IDM_ABOUTBOX that AppendAboutEntry stored.
 */
#include "maindialog.h"

#include "aboutdlg.h"

void InitDialogApplication(CWinApp& app) {
  INITCOMMONCONTROLSEX InitCtrls;
  InitCtrls.dwSize = sizeof(InitCtrls);
  InitCtrls.dwICC = ICC_WIN95_CLASSES;
  InitCommonControlsEx(&InitCtrls);

  // The qualified call goes straight to the base class; a virtual one from an overriding
  // InitInstance would recurse here.
  app.CWinApp::InitInstance();
  AfxEnableControlContainer();
  app.SetRegistryKey(SHELL_REGISTRY_KEY);
}

void AppendAboutEntry(CWnd& dlg) {
  CMenu* pSysMenu = dlg.GetSystemMenu(FALSE);
  if (pSysMenu == NULL) return;
  CString strAboutMenu;
  strAboutMenu.LoadString(IDS_ABOUTBOX);
  if (strAboutMenu.IsEmpty()) return;
  pSysMenu->AppendMenu(MF_SEPARATOR);
  pSysMenu->AppendMenu(MF_STRING, IDM_ABOUTBOX, strAboutMenu);
}

BOOL RunAboutCommand(UINT nID) {
  if ((nID & 0xFFF0) != IDM_ABOUTBOX) return FALSE;
  CAboutDlg dlgAbout;
  dlgAbout.DoModal();
  return TRUE;
}

void PaintMinimizedIcon(CWnd& dlg, HICON hIcon) {
  CPaintDC dc(&dlg);
  dlg.SendMessage(WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc.GetSafeHdc()), 0);

  int cxIcon = GetSystemMetrics(SM_CXICON);
  int cyIcon = GetSystemMetrics(SM_CYICON);
  CRect rect;
  dlg.GetClientRect(&rect);
  // Adding 1 rounds an odd gap up: width 37 and icon 32 give x = 3.
  int x = (rect.Width() - cxIcon + 1) / 2;
  int y = (rect.Height() - cyIcon + 1) / 2;
  dc.DrawIcon(x, y, hIcon);
}
