#include "pelluricdlg.h"

#include <cstdio>
#include <cstring>

#include "appendlog.h"
#include "maindialog.h"

CPelluricDlg::CPelluricDlg(CWnd* pParent) : CDialog(CPelluricDlg::IDD, pParent) {
  m_hIcon = AfxGetApp()->LoadIcon(IDR_MAINFRAME);
  m_pEngine = NULL;
}

void CPelluricDlg::DoDataExchange(CDataExchange* pDX) { CDialog::DoDataExchange(pDX); }

BEGIN_MESSAGE_MAP(CPelluricDlg, CDialog)
  ON_WM_SYSCOMMAND()
  ON_WM_PAINT()
  ON_WM_QUERYDRAGICON()
  ON_BN_CLICKED(IDC_CONNECT, &CPelluricDlg::OnConnect)
  ON_MESSAGE(WM_CONNECT_FAILED, &CPelluricDlg::OnConnectFailed)
  ON_MESSAGE(WM_CONNECTED, &CPelluricDlg::OnConnected)
  ON_MESSAGE(WM_REPLY, &CPelluricDlg::OnReply)
  ON_BN_CLICKED(IDC_SEND, &CPelluricDlg::OnSend)
  ON_BN_CLICKED(IDC_DISCONNECT, &CPelluricDlg::OnDisconnect)
  ON_MESSAGE(WM_TEXTS_UNSENT, &CPelluricDlg::OnTextsUnsent)
  ON_MESSAGE(WM_TEXT_REFUSED, &CPelluricDlg::OnTextRefused)
END_MESSAGE_MAP()

BOOL CPelluricDlg::OnInitDialog() { return InitMainDialog(*this, m_hIcon, m_pEngine); }

void CPelluricDlg::OnSysCommand(UINT nID, LPARAM lParam) {
  if (!RunAboutCommand(nID)) CDialog::OnSysCommand(nID, lParam);
}

void CPelluricDlg::OnPaint() {
  if (IsIconic())
    PaintMinimizedIcon(*this, m_hIcon);
  else
    CDialog::OnPaint();
}

HCURSOR CPelluricDlg::OnQueryDragIcon() { return static_cast<HCURSOR>(m_hIcon); }

// The buttons follow the clicks, not the connection: "Odoslať" is enabled
// while the worker is still trying to connect.
void CPelluricDlg::OnConnect() {
  m_pEngine->Start();
  GetDlgItem(IDC_CONNECT)->EnableWindow(FALSE);
  GetDlgItem(IDC_DISCONNECT)->EnableWindow(TRUE);
  GetDlgItem(IDC_SEND)->EnableWindow(TRUE);
}

void CPelluricDlg::OnDisconnect() {
  m_pEngine->Stop();
  GetDlgItem(IDC_CONNECT)->EnableWindow(TRUE);
  GetDlgItem(IDC_DISCONNECT)->EnableWindow(FALSE);
  GetDlgItem(IDC_SEND)->EnableWindow(FALSE);
}

// The text goes out as typed, without terminator; an empty field gives a
// send of no bytes, which puts nothing on the wire. The result is not
// looked at: without a connection the send simply fails, and a text the
// engine cannot take is told by the engine itself (WM_TEXT_REFUSED).
void CPelluricDlg::OnSend() {
  char cTextBuffer[1024];
  memset(cTextBuffer, 0, sizeof(cTextBuffer));
  GetDlgItem(IDC_MESSAGE)->GetWindowText(cTextBuffer, sizeof(cTextBuffer));
  int length = (int)strlen(cTextBuffer);
  m_pEngine->SendText(cTextBuffer, length);
}

LRESULT CPelluricDlg::OnConnectFailed(WPARAM, LPARAM) {
  char cTextBuffer[1024];
  snprintf(cTextBuffer, sizeof(cTextBuffer), "Chyba spojenia alebo je server vypnutý.\r\n");
  AppendLog(this, IDC_CLIENT_LOG, cTextBuffer);
  return 0;
}

LRESULT CPelluricDlg::OnConnected(WPARAM, LPARAM) {
  char cTextBuffer[1024];
  snprintf(cTextBuffer, sizeof(cTextBuffer), "Pripojenie sa server úspešné.\r\n");
  AppendLog(this, IDC_CLIENT_LOG, cTextBuffer);
  return 0;
}

#define REPLY_LINE_FORMAT "Odpoveď od servera: [%s]\r\n"

LRESULT CPelluricDlg::OnReply(WPARAM, LPARAM) {
  char cData[1024];
  m_pEngine->CopyReply(cData, sizeof(cData));
  // A reply can fill all 1023 characters of cData; the line is sized to
  // hold it whole with the text around it ("%s" itself takes no room).
  char cTextBuffer[sizeof(cData) - 1 + sizeof(REPLY_LINE_FORMAT) - 2];
  snprintf(cTextBuffer, sizeof(cTextBuffer), REPLY_LINE_FORMAT, cData);
  AppendLog(this, IDC_CLIENT_LOG, cTextBuffer);
  return 0;
}

// The count agrees with its noun as Slovak wants: 1 správa, 2 to 4 správy,
// 5 and more správ.
LRESULT CPelluricDlg::OnTextsUnsent(WPARAM wParam, LPARAM) {
  char cTextBuffer[1024];
  unsigned long nTexts = (unsigned long)wParam;
  if (nTexts == 1)
    snprintf(cTextBuffer, sizeof(cTextBuffer), "Spojenie sa skončilo, 1 správa sa neodoslala.\r\n");
  else if (nTexts >= 2 && nTexts <= 4)
    snprintf(cTextBuffer, sizeof(cTextBuffer), "Spojenie sa skončilo, %lu správy sa neodoslali.\r\n", nTexts);
  else
    snprintf(cTextBuffer, sizeof(cTextBuffer), "Spojenie sa skončilo, %lu správ sa neodoslalo.\r\n", nTexts);
  AppendLog(this, IDC_CLIENT_LOG, cTextBuffer);
  return 0;
}

LRESULT CPelluricDlg::OnTextRefused(WPARAM, LPARAM) {
  char cTextBuffer[1024];
  snprintf(cTextBuffer, sizeof(cTextBuffer),
           "Správa sa neodoslala: server neprijíma a na odoslanie čaká priveľa správ.\r\n");
  AppendLog(this, IDC_CLIENT_LOG, cTextBuffer);
  return 0;
}
