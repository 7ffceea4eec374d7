// Ostrevan, the server program: its application object.
#pragma once

#include <afxwin.h>

class COstrevanApp : public CWinApp {
 public:
  COstrevanApp();

  // Runs the main dialog; FALSE, so the program ends with it.
  BOOL InitInstance() override;

  DECLARE_MESSAGE_MAP()
};

extern COstrevanApp theApp;
