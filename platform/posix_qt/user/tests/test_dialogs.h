// The windows tests' application object and dialogs, made from the tests'
// own resource script.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "afxwin.h"
#include "testres.h"

#define WM_TEST_ECHO (WM_APP + 1)
#define WM_TEST_SLOW (WM_APP + 2)

// Counts the help commands that reach it.
class CTestApp : public CWinApp {
 public:
  CTestApp();
  int m_nHelp = 0;

 protected:
  afx_msg void OnTestHelp();
  DECLARE_MESSAGE_MAP()
};
extern CTestApp theApp;  // in test_app.cpp: a program links its own

// The dialog with every kind of control; records what reaches its handlers.
class CKeysDlg : public CDialog {
 public:
  explicit CKeysDlg(CWnd* pParent = NULL);
  BOOL OnInitDialog() override;

  HICON m_hIcon;
  std::vector<int> m_clicks;        // BN_CLICKED from the buttons
  std::vector<UINT> m_sysCommands;  // every WM_SYSCOMMAND
  std::vector<WPARAM> m_echoes;     // WM_TEST_ECHO, in arrival order
  int m_paints = 0;
  int m_ended = 0;                  // IDOK or IDCANCEL once OnOK or OnCancel ran
  BOOL m_drawnIcon = FALSE;
  std::function<LRESULT(WPARAM)> m_onSlow;
  std::function<void()> m_onInit;  // last in OnInitDialog

 protected:
  void OnOK() override;
  void OnCancel() override;
  afx_msg void OnSysCommand(UINT nID, LPARAM lParam);
  afx_msg void OnPaint();
  afx_msg HCURSOR OnQueryDragIcon();
  afx_msg void OnStart();
  afx_msg void OnStop();
  afx_msg LRESULT OnEcho(WPARAM wParam, LPARAM lParam);
  afx_msg LRESULT OnSlow(WPARAM wParam, LPARAM lParam);
  DECLARE_MESSAGE_MAP()
};

// The dialog with a default push button.
class CDefaultDlg : public CDialog {
 public:
  CDefaultDlg() : CDialog(IDD_DEFAULT) {}

 protected:
  afx_msg void OnApply() { EndDialog(IDC_APPLY); }
  DECLARE_MESSAGE_MAP()
};

// The window's text, read with GetWindowText.
std::string TextOf(HWND hWnd);
std::string TextOf(CWnd* pWnd);
// The identifier of the control with the focus, 0 for none.
int FocusedId();
