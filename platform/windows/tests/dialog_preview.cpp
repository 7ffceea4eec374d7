// Shows the tests' dialog as a program would, for a look at it on a real
// display: a few lines in its log pane, its icon, the system-menu entry.
#include "afxwin.h"
#include "testres.h"

class CPreviewDlg : public CDialog {
 public:
  CPreviewDlg() : CDialog(IDD_KEYS), m_hIcon(AfxGetApp()->LoadIcon(IDI_TEST)) {}

  BOOL OnInitDialog() override {
    CDialog::OnInitDialog();
    if (CMenu* pSysMenu = GetSystemMenu(FALSE)) {
      CString strEntry;
      strEntry.LoadString(IDS_MENU_ENTRY);
      pSysMenu->AppendMenu(MF_SEPARATOR);
      pSysMenu->AppendMenu(MF_STRING, IDM_EXTRA, strEntry);
    }
    SetIcon(m_hIcon, TRUE);
    SetIcon(m_hIcon, FALSE);
    GetDlgItem(IDC_NAME)->SetWindowText("127.0.0.1");
    auto* log = static_cast<CEdit*>(GetDlgItem(IDC_LOG));
    for (const char* line : {"Server spustený\r\n", "Klient č.5 sa pripojil\r\n", "Klient č.5 poslal dáta\r\n",
                             "Odpoveď od servera: [joha]\r\n"}) {
      const int len = log->GetWindowTextLength();
      log->SetSel(len, len);
      log->ReplaceSel(line);
    }
    return TRUE;
  }

 private:
  HICON m_hIcon;
};

class CPreviewApp : public CWinApp {
 public:
  BOOL InitInstance() override {
    CPreviewDlg dlg;
    m_pMainWnd = &dlg;
    dlg.DoModal();
    return FALSE;
  }
};

CPreviewApp theApp;
