/*
 * Connects the dialog's buttons and log pane to the server engine. OnInitDialog has to run first,
 * since the click handlers use the engine it creates. The engine's worker reports through
 * SendMessage, the message map picks the handler on the UI thread, and the handler appends one
 * line to IDC_SERVER_LOG. The worker waits for each handler to return, so a slow one holds up all
 * clients.
 */
#include "ostrevandlg.h"

#include <cstdio>

#include "appendlog.h"
#include "maindialog.h"

COstrevanDlg::COstrevanDlg(CWnd* pParent) : CDialog(COstrevanDlg::IDD, pParent) {
  m_hIcon = AfxGetApp()->LoadIcon(IDR_MAINFRAME);
  m_pEngine = NULL;
}

// No control is bound to a member: the engine reads the address and port fields itself at the
// start of each run.
void COstrevanDlg::DoDataExchange(CDataExchange* pDX) { CDialog::DoDataExchange(pDX); }

BEGIN_MESSAGE_MAP(COstrevanDlg, CDialog)
  ON_WM_SYSCOMMAND()
  ON_WM_PAINT()
  ON_WM_QUERYDRAGICON()
  ON_BN_CLICKED(IDC_START, &COstrevanDlg::OnStart)
  ON_MESSAGE(WM_CLIENT_CONNECTED, &COstrevanDlg::OnClientConnected)
  ON_MESSAGE(WM_CLIENT_DISCONNECTED, &COstrevanDlg::OnClientDisconnected)
  ON_MESSAGE(WM_CLIENT_DATA, &COstrevanDlg::OnClientData)
  ON_MESSAGE(WM_SERVER_STARTED, &COstrevanDlg::OnServerStarted)
  ON_MESSAGE(WM_SERVER_STOPPED, &COstrevanDlg::OnServerStopped)
  ON_BN_CLICKED(IDC_STOP, &COstrevanDlg::OnStop)
END_MESSAGE_MAP()

BOOL COstrevanDlg::OnInitDialog() { return InitMainDialog(*this, m_hIcon, m_pEngine); }

void COstrevanDlg::OnSysCommand(UINT nID, LPARAM lParam) {
  if (!RunAboutCommand(nID)) CDialog::OnSysCommand(nID, lParam);
}

void COstrevanDlg::OnPaint() {
  if (IsIconic())
    PaintMinimizedIcon(*this, m_hIcon);
  else
    CDialog::OnPaint();
}

HCURSOR COstrevanDlg::OnQueryDragIcon() { return static_cast<HCURSOR>(m_hIcon); }

// The buttons follow the clicks, not the worker: the engine's own lines
// say when it has really started or stopped.
void COstrevanDlg::OnStart() {
  m_pEngine->Start();
  GetDlgItem(IDC_START)->EnableWindow(FALSE);
  GetDlgItem(IDC_STOP)->EnableWindow(TRUE);
}

void COstrevanDlg::OnStop() {
  // The worker tests its stop event between waits of up to 300 ms, so client lines can still
  // follow the click.
  m_pEngine->Stop();
  GetDlgItem(IDC_START)->EnableWindow(TRUE);
  GetDlgItem(IDC_STOP)->EnableWindow(FALSE);
}

// A client is named by its socket handle, printed as a signed number.
LRESULT COstrevanDlg::OnClientConnected(WPARAM wParam, LPARAM) {
  char cTextBuffer[100];
  snprintf(cTextBuffer, sizeof(cTextBuffer), "Klient č.%d sa pripojil\r\n", (int)wParam);
  AppendLog(this, IDC_SERVER_LOG, cTextBuffer);
  return 0;
}

// The socket is already closed when this arrives, so the number only labels the line and a later
// client may carry it again.
LRESULT COstrevanDlg::OnClientDisconnected(WPARAM wParam, LPARAM) {
  char cTextBuffer[100];
  snprintf(cTextBuffer, sizeof(cTextBuffer), "Klient č.%d sa odpojil\r\n", (int)wParam);
  AppendLog(this, IDC_SERVER_LOG, cTextBuffer);
  return 0;
}

// Only the handle arrives, not the bytes; the worker sends its reply to the client after this
// handler has returned.
LRESULT COstrevanDlg::OnClientData(WPARAM wParam, LPARAM) {
  char cTextBuffer[1024];
  snprintf(cTextBuffer, sizeof(cTextBuffer), "Klient č.%d poslal dáta\r\n", (int)wParam);
  AppendLog(this, IDC_SERVER_LOG, cTextBuffer);
  return 0;
}

LRESULT COstrevanDlg::OnServerStarted(WPARAM, LPARAM) {
  char cTextBuffer[1024];
  snprintf(cTextBuffer, sizeof(cTextBuffer), "Server spustený\r\n");
  AppendLog(this, IDC_SERVER_LOG, cTextBuffer);
  return 0;
}

LRESULT COstrevanDlg::OnServerStopped(WPARAM, LPARAM) {
  char cTextBuffer[1024];
  snprintf(cTextBuffer, sizeof(cTextBuffer), "Server zastavený\r\n");
  AppendLog(this, IDC_SERVER_LOG, cTextBuffer);
  return 0;
}
