/*
 * Provides an application and dialogs that note what reaches them, so that a test can send input
 * from outside and then read public members. The message maps lead commands and messages to
 * handlers, most of which record the call and then let the base class do the default work. Tests
 * put their own code into a running dialog through two function members, one called at the end of
 * initialisation and one from a message.
 */
#include "test_dialogs.h"

BEGIN_MESSAGE_MAP(CTestApp, CWinApp)
ON_COMMAND(ID_HELP, &CTestApp::OnTestHelp)
END_MESSAGE_MAP()

CTestApp::CTestApp() : CWinApp("windows_test") {}

void CTestApp::OnTestHelp() {
  ++m_nHelp;
  CWinApp::OnHelp();
}

BEGIN_MESSAGE_MAP(CKeysDlg, CDialog)
ON_WM_SYSCOMMAND()
ON_WM_PAINT()
ON_WM_QUERYDRAGICON()
ON_BN_CLICKED(IDC_START, &CKeysDlg::OnStart)
ON_BN_CLICKED(IDC_STOP, &CKeysDlg::OnStop)
ON_MESSAGE(WM_TEST_ECHO, &CKeysDlg::OnEcho)
ON_MESSAGE(WM_TEST_SLOW, &CKeysDlg::OnSlow)
END_MESSAGE_MAP()

CKeysDlg::CKeysDlg(CWnd* pParent) : CDialog(IDD_KEYS, pParent), m_hIcon(AfxGetApp()->LoadIcon(IDI_TEST)) {}

// The program's entries go after the standard ones. The test's function runs last, so it finds the
// menu and both icons in place.
BOOL CKeysDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  if (CMenu* pSysMenu = GetSystemMenu(FALSE)) {
    CString strEntry;
    strEntry.LoadString(IDS_MENU_ENTRY);
    pSysMenu->AppendMenu(MF_SEPARATOR);
    pSysMenu->AppendMenu(MF_STRING, IDM_EXTRA, strEntry);
  }
  SetIcon(m_hIcon, TRUE);
  SetIcon(m_hIcon, FALSE);
  if (m_onInit) m_onInit();
  return TRUE;
}

void CKeysDlg::OnOK() {
  m_ended = IDOK;
  CDialog::OnOK();
}

void CKeysDlg::OnCancel() {
  m_ended = IDCANCEL;
  CDialog::OnCancel();
}

// The system uses the low four bits of the command, so they are masked off before comparing:
// 0xF012 counts as 0xF010. The program's own entry stops here.
void CKeysDlg::OnSysCommand(UINT nID, LPARAM lParam) {
  m_sysCommands.push_back(nID);
  if ((nID & 0xFFF0) != IDM_EXTRA) CDialog::OnSysCommand(nID, lParam);
}

void CKeysDlg::OnPaint() {
  ++m_paints;
  if (!IsIconic()) {
    CDialog::OnPaint();
    return;
  }
  CPaintDC dc(this);
  SendMessage(WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc.GetSafeHdc()), 0);
  const int cxIcon = GetSystemMetrics(SM_CXICON);
  const int cyIcon = GetSystemMetrics(SM_CYICON);
  CRect rect;
  GetClientRect(&rect);
  // The added 1 rounds an odd remainder up: a width of 101 gives 70 / 2 = 35.
  const int x = (rect.Width() - cxIcon + 1) / 2;
  const int y = (rect.Height() - cyIcon + 1) / 2;
  m_drawnIcon = dc.DrawIcon(x, y, m_hIcon);
}

HCURSOR CKeysDlg::OnQueryDragIcon() { return static_cast<HCURSOR>(m_hIcon); }

void CKeysDlg::OnStart() { m_clicks.push_back(IDC_START); }
void CKeysDlg::OnStop() { m_clicks.push_back(IDC_STOP); }

// The answer is odd and so never 0, the result of an unhandled message: 5 gives 11.
LRESULT CKeysDlg::OnEcho(WPARAM wParam, LPARAM) {
  m_echoes.push_back(wParam);
  return static_cast<LRESULT>(wParam * 2 + 1);
}

LRESULT CKeysDlg::OnSlow(WPARAM wParam, LPARAM) { return m_onSlow ? m_onSlow(wParam) : 0; }

BEGIN_MESSAGE_MAP(CDefaultDlg, CDialog)
ON_BN_CLICKED(IDC_APPLY, &CDefaultDlg::OnApply)
END_MESSAGE_MAP()
