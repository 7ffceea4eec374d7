// The About box both programs show from their system menu: the program's
// dialog template 100, nothing of its own beyond it.
#pragma once

#include <afxwin.h>

#include "shellresource.h"

class CAboutDlg : public CDialog {
 public:
  CAboutDlg();

  enum { IDD = IDD_ABOUTBOX };

 protected:
  void DoDataExchange(CDataExchange* pDX) override;

  DECLARE_MESSAGE_MAP()
};
