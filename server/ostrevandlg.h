// Ostrevan's main window: the endpoint fields, "Štart" and "Stop", and the
// log pane in which every event of the server engine becomes a line.
#pragma once

#include <afxwin.h>

#include "res/resource.h"
#include "serverengine.h"

class COstrevanDlg : public CDialog {
 public:
  explicit COstrevanDlg(CWnd* pParent = NULL);

  enum { IDD = IDD_OSTREVAN_DIALOG };

 protected:
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnInitDialog() override;

  afx_msg void OnSysCommand(UINT nID, LPARAM lParam);
  afx_msg void OnPaint();
  afx_msg HCURSOR OnQueryDragIcon();
  afx_msg void OnStart();
  afx_msg LRESULT OnClientConnected(WPARAM wParam, LPARAM lParam);
  afx_msg LRESULT OnClientDisconnected(WPARAM wParam, LPARAM lParam);
  afx_msg LRESULT OnClientData(WPARAM wParam, LPARAM lParam);
  afx_msg LRESULT OnServerStarted(WPARAM wParam, LPARAM lParam);
  afx_msg LRESULT OnServerStopped(WPARAM wParam, LPARAM lParam);
  afx_msg void OnStop();

  DECLARE_MESSAGE_MAP()

  HICON m_hIcon;
  // Created in OnInitDialog and kept until the program ends: a worker may
  // still be finishing when the dialog goes.
  CServerEngine* m_pEngine;
};
