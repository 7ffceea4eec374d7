// Ostrevan's main dialog, driven as its user would, with the program's own
// resources and a real server engine on loopback.
#include <gtest/gtest.h>

#include <afxtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "dialogdriver.h"
#include "loopback_client.h"
#include "maindialog_behaviour.h"
#include "ostrevan.h"
#include "ostrevandlg.h"
#include "testowner.h"

// Named outside any anonymous namespace: the test names carry it.
struct OstrevanTraits {
  using App = COstrevanApp;
  using Dialog = COstrevanDlg;
  static constexpr const char* kCaption = "Ostrevan";
  static constexpr const char* kAboutEntry = "&About Ostrevan...";
  static constexpr const char* kAboutCaption = "About Ostrevan";
  static constexpr int kEditFields[] = {IDC_SERVER_LOG, IDC_SERVER_IP, IDC_SERVER_PORT};
  static constexpr int kLog = IDC_SERVER_LOG;
  static constexpr UINT kLineMessage = WM_SERVER_STARTED;
  static constexpr const char* kLine = "Server spustený\r\n";
};

INSTANTIATE_TYPED_TEST_SUITE_P(Ostrevan, MainDialogBehaviour, OstrevanTraits);

namespace {

const DWORD kTimeoutMs = 5000;
const char kStarted[] = "Server spustený\r\n";
const char kStopped[] = "Server zastavený\r\n";

// The number after "č." in a line that names a client, or -1.
int ClientNumber(const std::string& line) {
  size_t at = line.find("č.");
  return at == std::string::npos ? -1 : atoi(line.c_str() + at + 2);
}

// A started server on a free loopback port; stopped and closed at the end.
class OstrevanRunning : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_dlg.Create(COstrevanDlg::IDD));
    m_port = FindFreePort();
    ASSERT_NE(m_port, 0);
    SetControlText(m_dlg, IDC_SERVER_IP, "127.0.0.1");
    SetControlText(m_dlg, IDC_SERVER_PORT, std::to_string(m_port));
    ClickControl(m_dlg, IDC_START);
    ASSERT_TRUE(WaitForLines(m_dlg, IDC_SERVER_LOG, kStarted, 1, kTimeoutMs));
  }

  void TearDown() override {
    if (IsControlEnabled(m_dlg, IDC_STOP)) ClickControl(m_dlg, IDC_STOP);
    EXPECT_TRUE(WaitForLines(m_dlg, IDC_SERVER_LOG, kStopped, 1, kTimeoutMs));
    m_dlg.DestroyWindow();
  }

  std::vector<std::string> Log() { return SplitLines(ControlText(m_dlg, IDC_SERVER_LOG)); }

  CKeptEngine<COstrevanDlg> m_dlg;
  int m_port = 0;
};

}  // namespace

TEST_F(OstrevanRunning, ButtonsFollowTheClicks) {
  EXPECT_FALSE(IsControlEnabled(m_dlg, IDC_START));
  EXPECT_TRUE(IsControlEnabled(m_dlg, IDC_STOP));
  ClickControl(m_dlg, IDC_STOP);
  EXPECT_TRUE(IsControlEnabled(m_dlg, IDC_START));
  EXPECT_FALSE(IsControlEnabled(m_dlg, IDC_STOP));
}

// One client's connect, data and disconnect lines name it by one number.
TEST_F(OstrevanRunning, AClientSessionGivesThreeLinesWithOneNumber) {
  CLoopbackClient client;
  ASSERT_TRUE(client.Connect(m_port));
  ASSERT_TRUE(client.SendAll("abc"));
  EXPECT_TRUE(PumpUntil([&] { return client.Poll() >= 3; }, kTimeoutMs));
  EXPECT_EQ(client.received(), "cba");
  client.Close();
  ASSERT_TRUE(WaitForText(
      m_dlg, IDC_SERVER_LOG,
      [](const std::string& text) { return text.find("sa odpojil") != std::string::npos; }, kTimeoutMs));

  std::vector<std::string> lines = Log();
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0] + "\r\n", kStarted);
  int n = ClientNumber(lines[1]);
  EXPECT_GT(n, 0);
  EXPECT_EQ(lines[1], "Klient č." + std::to_string(n) + " sa pripojil");
  EXPECT_EQ(lines[2], "Klient č." + std::to_string(n) + " poslal dáta");
  EXPECT_EQ(lines[3], "Klient č." + std::to_string(n) + " sa odpojil");
}

// The stop line stands for every connection the stop closed.
TEST_F(OstrevanRunning, StopWithClientsLogsOnlyTheStop) {
  CLoopbackClient first, second;
  ASSERT_TRUE(first.Connect(m_port));
  ASSERT_TRUE(second.Connect(m_port));
  ASSERT_TRUE(WaitForText(
      m_dlg, IDC_SERVER_LOG,
      [](const std::string& text) { return SplitLines(text).size() == 3; }, kTimeoutMs));

  ClickControl(m_dlg, IDC_STOP);
  ASSERT_TRUE(WaitForLines(m_dlg, IDC_SERVER_LOG, kStopped, 1, kTimeoutMs));
  EXPECT_TRUE(first.WaitForEnd(kTimeoutMs));
  EXPECT_TRUE(second.WaitForEnd(kTimeoutMs));
  PumpMessages(100);
  std::vector<std::string> lines = Log();
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[3] + "\r\n", kStopped);
  EXPECT_EQ(ControlText(m_dlg, IDC_SERVER_LOG).find("sa odpojil"), std::string::npos);
}

// Both fields empty: the address box, then the field shows the default,
// then the port box and its default, then the server starts there. 7777
// may be taken on this machine; then the engine says so instead.
TEST(OstrevanFields, BothEmptyGiveTwoBoxesAddressFirstThenTheDefaults) {
  CKeptEngine<COstrevanDlg> dlg;
  ASSERT_TRUE(dlg.Create(COstrevanDlg::IDD));
  // Each box as the user sees it: its text, its caption and the two fields
  // behind it.
  std::vector<std::string> boxes;
  CBoxAnswerer answerer([&](HWND box, const std::string& text) {
    boxes.push_back(text + " | " + WindowText(box) + " | " + ControlText(dlg, IDC_SERVER_IP) + " " +
                    ControlText(dlg, IDC_SERVER_PORT));
  });
  ClickControl(dlg, IDC_START);
  ASSERT_TRUE(WaitForText(
      dlg, IDC_SERVER_LOG, [](const std::string& text) { return !text.empty(); }, kTimeoutMs));
  EXPECT_EQ(ControlText(dlg, IDC_SERVER_LOG), kStarted);
  ClickControl(dlg, IDC_STOP);
  EXPECT_TRUE(WaitForLines(dlg, IDC_SERVER_LOG, kStopped, 1, kTimeoutMs));

  ASSERT_GE(boxes.size(), 2u);
  EXPECT_EQ(boxes[0], "IP adresa nie je vyplnená.\nPoužije sa 127.0.0.1 | CHYBA |  ");
  EXPECT_EQ(boxes[1], "Port nie je vyplnený.\nPoužije sa 7777 | CHYBA | 127.0.0.1 ");
  EXPECT_EQ(ControlText(dlg, IDC_SERVER_IP), "127.0.0.1");
  EXPECT_EQ(ControlText(dlg, IDC_SERVER_PORT), "7777");
  // Port 7777 may be busy here: then the failed start has a box of its own.
  if (boxes.size() > 2) {
    EXPECT_EQ(boxes[2].find("Server sa nepodarilo spustiť na 127.0.0.1:7777."), 0u);
  }
  EXPECT_LE(boxes.size(), 3u);
  dlg.DestroyWindow();
}

// A start that cannot listen, as its user sees it: the start line, then the
// box that says why over it, then the stop line, and nothing else.
TEST(OstrevanFailedStart, TheBoxSaysWhyBetweenTheStartAndTheStopLine) {
  CKeptEngine<COstrevanDlg> dlg;
  ASSERT_TRUE(dlg.Create(COstrevanDlg::IDD));
  int port = 0;
  int held = HoldListeningPort(&port);
  ASSERT_GE(held, 0);
  std::vector<std::string> boxes;
  CBoxAnswerer answerer([&](HWND, const std::string& text) {
    boxes.push_back(text + " | " + ControlText(dlg, IDC_SERVER_LOG));
  });
  SetControlText(dlg, IDC_SERVER_IP, "127.0.0.1");
  SetControlText(dlg, IDC_SERVER_PORT, std::to_string(port));
  ClickControl(dlg, IDC_START);
  EXPECT_TRUE(WaitForLines(dlg, IDC_SERVER_LOG, kStopped, 1, kTimeoutMs));
  PumpMessages(100);
  EXPECT_EQ(ControlText(dlg, IDC_SERVER_LOG), std::string(kStarted) + kStopped);
  std::string where = "127.0.0.1:" + std::to_string(port);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], "Server sa nepodarilo spustiť na " + where + ".\nPort " + std::to_string(port) +
                          " už používa iný program. Zatvorte ho alebo zadajte iný port. | " + kStarted);
  CloseDescriptor(held);
  dlg.DestroyWindow();
}

// After start-up the focus is on "Štart": Enter starts the server instead of
// ending the program, which Esc still does.
TEST(OstrevanKeys, EnterRightAfterStartUpPressesStart) {
  CKeptEngine<COstrevanDlg> dlg;
  int port = FindFreePort();
  ASSERT_NE(port, 0);
  INT_PTR result = RunModal(
      dlg,
      [&] {
        SetControlText(dlg, IDC_SERVER_IP, "127.0.0.1");
        SetControlText(dlg, IDC_SERVER_PORT, std::to_string(port));
        PressKey(VK_RETURN);
        ASSERT_TRUE(IsWindow(dlg.GetSafeHwnd()));
        EXPECT_FALSE(IsControlEnabled(dlg, IDC_START));
        ASSERT_TRUE(WaitForLines(dlg, IDC_SERVER_LOG, kStarted, 1, kTimeoutMs));
        ClickControl(dlg, IDC_STOP);
        ASSERT_TRUE(WaitForLines(dlg, IDC_SERVER_LOG, kStopped, 1, kTimeoutMs));
        // Stop took the focus with it; a click into a field gives the keys back.
        dlg.GetDlgItem(IDC_SERVER_IP)->SetFocus();
        PressKey(VK_ESCAPE);
      },
      3 * kTimeoutMs);
  EXPECT_EQ(result, IDCANCEL);
}
