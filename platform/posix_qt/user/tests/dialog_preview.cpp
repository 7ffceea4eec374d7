// Shows the tests' dialog as a program would, for a look at it on a real
// display: a few lines in its log pane, its icon, the system-menu entry.
#include "test_dialogs.h"

class CPreviewApp : public CWinApp {
 public:
  BOOL InitInstance() override {
    CKeysDlg dlg;
    dlg.m_onInit = [&dlg] {
      dlg.GetDlgItem(IDC_NAME)->SetWindowText("127.0.0.1");
      auto* log = static_cast<CEdit*>(dlg.GetDlgItem(IDC_LOG));
      for (const char* line : {"Server spustený\r\n", "Klient č.5 sa pripojil\r\n", "Klient č.5 poslal dáta\r\n",
                               "Odpoveď od servera: [joha]\r\n",
                               // Every letter of Slovak, to see each drawn in the dialog face.
                               "Kŕdeľ šťastných ďatľov učí pri ústí Váhu\r\n",
                               "mĺkveho koňa obhrýzať kôru a žrať čerstvé mäso.\r\n"}) {
        const int len = log->GetWindowTextLength();
        log->SetSel(len, len);
        log->ReplaceSel(line);
      }
    };
    m_pMainWnd = &dlg;
    dlg.DoModal();
    return FALSE;
  }
};

CPreviewApp thePreviewApp;
