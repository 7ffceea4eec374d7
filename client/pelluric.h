// Pelluric, the client program: its application object.
#pragma once

#include <afxwin.h>

class CPelluricApp : public CWinApp {
 public:
  CPelluricApp();

  // Runs the main dialog; FALSE, so the program ends with it.
  BOOL InitInstance() override;

  DECLARE_MESSAGE_MAP()
};

extern CPelluricApp theApp;
