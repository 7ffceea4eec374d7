// Pelluric's main window: the endpoint fields, the message field,
// "Pripojiť", "Odpojiť" and "Odoslať", and the log pane in which every event
// of the client engine becomes a line.
#pragma once

#include <afxwin.h>

#include "clientengine.h"
#include "res/resource.h"

class CPelluricDlg : public CDialog {
 public:
  explicit CPelluricDlg(CWnd* pParent = NULL);

  enum { IDD = IDD_PELLURIC_DIALOG };

 protected:
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnInitDialog() override;

  afx_msg void OnSysCommand(UINT nID, LPARAM lParam);
  afx_msg void OnPaint();
  afx_msg HCURSOR OnQueryDragIcon();
  afx_msg void OnConnect();
  afx_msg LRESULT OnConnectFailed(WPARAM wParam, LPARAM lParam);
  afx_msg LRESULT OnConnected(WPARAM wParam, LPARAM lParam);
  afx_msg LRESULT OnReply(WPARAM wParam, LPARAM lParam);
  afx_msg void OnSend();
  afx_msg void OnDisconnect();
  afx_msg LRESULT OnTextsUnsent(WPARAM wParam, LPARAM lParam);
  afx_msg LRESULT OnTextRefused(WPARAM wParam, LPARAM lParam);

  DECLARE_MESSAGE_MAP()

  HICON m_hIcon;
  // Created in OnInitDialog and kept until the program ends: a worker may
  // still be finishing when the dialog goes.
  CClientEngine* m_pEngine;
};
