// Pelluric's main dialog, driven as its user would, with the program's own
// resources and a real client engine talking to a Python peer on loopback.
#include <gtest/gtest.h>

#include <afxtest.h>

#include <string>

#include "dialogdriver.h"
#include "loopback_client.h"
#include "maindialog_behaviour.h"
#include "pelluric.h"
#include "pelluricdlg.h"
#include "test_peer.h"

// Named outside any anonymous namespace: the test names carry it.
struct PelluricTraits {
  using App = CPelluricApp;
  using Dialog = CPelluricDlg;
  static constexpr const char* kCaption = "Pelluric";
  static constexpr const char* kAboutEntry = "&About Pelluric...";
  static constexpr const char* kAboutCaption = "About Pelluric";
  static constexpr int kEditFields[] = {IDC_CLIENT_IP, IDC_CLIENT_PORT, IDC_CLIENT_LOG, IDC_MESSAGE};
  static constexpr int kLog = IDC_CLIENT_LOG;
  static constexpr UINT kLineMessage = WM_CONNECTED;
  static constexpr const char* kLine = "Pripojenie sa server úspešné.\r\n";
};

INSTANTIATE_TYPED_TEST_SUITE_P(Pelluric, MainDialogBehaviour, PelluricTraits);

namespace {

const DWORD kTimeoutMs = 5000;
const char kConnected[] = "Pripojenie sa server úspešné.\r\n";
const char kFailed[] = "Chyba spojenia alebo je server vypnutý.\r\n";

// "Pripojiť", "Odpojiť", "Odoslať" enabled?
struct ButtonStates {
  bool connect, disconnect, send;
  bool operator==(const ButtonStates&) const = default;
};
void PrintTo(const ButtonStates& s, std::ostream* os) {
  *os << "{connect " << s.connect << ", disconnect " << s.disconnect << ", send " << s.send << "}";
}
ButtonStates Buttons(const CWnd& dlg) {
  return {IsControlEnabled(dlg, IDC_CONNECT), IsControlEnabled(dlg, IDC_DISCONNECT), IsControlEnabled(dlg, IDC_SEND)};
}
const ButtonStates kIdle = {true, false, false};
const ButtonStates kActive = {false, true, true};

std::string Hex(const std::string& bytes) { return ToHex(bytes); }

// The bytes the peer received until it was quiet for quietMs, as hex, with
// " EOF" when the client closed its end.
std::string PeerRead(CTestPeer& peer, int quietMs = 300) { return peer.Command("read " + std::to_string(quietMs)); }

// A client connected to the peer; disconnected and closed at the end.
class PelluricConnected : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_peer.Start());
    ASSERT_TRUE(m_dlg.Create(CPelluricDlg::IDD));
    SetControlText(m_dlg, IDC_CLIENT_IP, "127.0.0.1");
    SetControlText(m_dlg, IDC_CLIENT_PORT, std::to_string(m_peer.Port()));
    ClickControl(m_dlg, IDC_CONNECT);
    // The worker reads the fields through the UI thread: pump first, and
    // take the connection from the peer's queue afterwards.
    ASSERT_TRUE(WaitForLines(m_dlg, IDC_CLIENT_LOG, kConnected, 1, kTimeoutMs));
    ASSERT_EQ(m_peer.Command("accept 5000"), "OK");
  }

  void TearDown() override {
    if (IsControlEnabled(m_dlg, IDC_DISCONNECT)) ClickControl(m_dlg, IDC_DISCONNECT);
    // The worker closes its connection as it ends.
    std::string last = PeerRead(m_peer, 2000);
    EXPECT_NE(last.find("EOF"), std::string::npos) << last;
    m_dlg.DestroyWindow();
  }

  std::string Log() { return ControlText(m_dlg, IDC_CLIENT_LOG); }

  CTestPeer m_peer;
  CKeptEngine<CPelluricDlg> m_dlg;
};

}  // namespace

// The buttons follow the clicks, not the connection; Enter right after
// start-up presses "Pripojiť", which has the focus, and does not end the
// program.
TEST(PelluricButtons, FollowTheClicksAndEnterAtStartUpConnects) {
  CTestPeer peer;
  ASSERT_TRUE(peer.Start());
  CKeptEngine<CPelluricDlg> dlg;
  INT_PTR result = RunModal(
      dlg,
      [&] {
        EXPECT_EQ(Buttons(dlg), kIdle);
        SetControlText(dlg, IDC_CLIENT_IP, "127.0.0.1");
        SetControlText(dlg, IDC_CLIENT_PORT, std::to_string(peer.Port()));
        PressKey(VK_RETURN);
        ASSERT_TRUE(IsWindow(dlg.GetSafeHwnd()));
        EXPECT_EQ(Buttons(dlg), kActive);
        ASSERT_TRUE(WaitForLines(dlg, IDC_CLIENT_LOG, kConnected, 1, kTimeoutMs));
        ASSERT_EQ(peer.Command("accept 5000"), "OK");

        ClickControl(dlg, IDC_DISCONNECT);
        EXPECT_EQ(Buttons(dlg), kIdle);
        std::string last = PeerRead(peer, 2000);
        EXPECT_NE(last.find("EOF"), std::string::npos) << last;
        // Odpojiť took the focus with it; a click into a field gives the keys back.
        dlg.GetDlgItem(IDC_CLIENT_IP)->SetFocus();
        PressKey(VK_ESCAPE);
      },
      3 * kTimeoutMs);
  EXPECT_EQ(result, IDCANCEL);
}

TEST(PelluricButtons, ConnectingWithoutAServerSaysSo) {
  CKeptEngine<CPelluricDlg> dlg;
  ASSERT_TRUE(dlg.Create(CPelluricDlg::IDD));
  SetControlText(dlg, IDC_CLIENT_IP, "127.0.0.1");
  SetControlText(dlg, IDC_CLIENT_PORT, std::to_string(FindFreePort()));
  ClickControl(dlg, IDC_CONNECT);
  EXPECT_EQ(Buttons(dlg), kActive) << "\"Odoslať\" is on while the worker still tries";
  EXPECT_TRUE(WaitForLines(dlg, IDC_CLIENT_LOG, kFailed, 1, kTimeoutMs));
  ClickControl(dlg, IDC_DISCONNECT);
  EXPECT_EQ(Buttons(dlg), kIdle);
  // The worker ends after its 5 s pause, by itself; the engine stays kept.
  dlg.DestroyWindow();
}

// What "Odoslať" puts on the wire: the field as typed, no terminator, at most
// 1023 characters, and nothing at all for an empty field; nothing is logged
// for it and the field keeps its text.
TEST_F(PelluricConnected, SendsTheMessageFieldAsTyped) {
  struct Case {
    const char* name;
    std::string field;
    std::string sent;
  };
  const Case cases[] = {
      {"empty", "", ""},
      {"ahoj", "ahoj", "ahoj"},
      {"Slovak letters, one byte each", "čaká", "čaká"},
      {"longer than 1023", std::string(1100, 'y'), std::string(1023, 'y')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetControlText(m_dlg, IDC_MESSAGE, c.field);
    ClickControl(m_dlg, IDC_SEND);
    EXPECT_EQ(PeerRead(m_peer), "DATA " + Hex(c.sent));
    EXPECT_EQ(ControlText(m_dlg, IDC_MESSAGE), c.field);
  }
  EXPECT_EQ(SplitLines(Log()).size(), 1u) << Log();
}

TEST_F(PelluricConnected, AhojComesBackAsJoha) {
  SetControlText(m_dlg, IDC_MESSAGE, "ahoj");
  ClickControl(m_dlg, IDC_SEND);
  std::string got = PeerRead(m_peer);
  ASSERT_EQ(got, "DATA " + Hex("ahoj"));
  ASSERT_EQ(m_peer.Command("send " + Hex("joha")), "OK");
  EXPECT_TRUE(WaitForLines(m_dlg, IDC_CLIENT_LOG, "Odpoveď od servera: [joha]\r\n", 1, kTimeoutMs)) << Log();
}

// A reply is shown up to its first zero byte, and a long one whole: the line
// is built in a buffer that holds all 1023 characters a reply can give.
TEST_F(PelluricConnected, RepliesAreShownWholeUpToTheirFirstZero) {
  struct Case {
    const char* name;
    std::string reply;
    std::string shown;
  };
  const Case cases[] = {
      {"a zero byte inside", std::string("ab\0cd", 5), "ab"},
      {"999 characters, the last that fit 1024 bytes", std::string(999, 'a'), std::string(999, 'a')},
      {"1000 characters", std::string(1000, 'b'), std::string(1000, 'b')},
      {"1023 characters", std::string(1023, 'c'), std::string(1023, 'c')},
      {"a full read of 1024", std::string(1024, 'd'), std::string(1023, 'd')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(m_peer.Command("send " + Hex(c.reply)), "OK");
    EXPECT_TRUE(WaitForLines(m_dlg, IDC_CLIENT_LOG, "Odpoveď od servera: [" + c.shown + "]\r\n", 1,
                             kTimeoutMs));
  }
  EXPECT_EQ(SplitLines(Log()).size(), 1u + std::size(cases));
}

// What the engine reports of texts that did not go, as log lines: the count
// agrees with its noun (1 správa, 2 to 4 správy, from 5 správ).
TEST(PelluricLog, TextsThatDidNotGoAreSaid) {
  CKeptEngine<CPelluricDlg> dlg;
  ASSERT_TRUE(dlg.Create(CPelluricDlg::IDD));
  struct Case {
    UINT message;
    WPARAM wParam;
    const char* line;
  };
  const Case cases[] = {
      {WM_TEXTS_UNSENT, 1, "Spojenie sa skončilo, 1 správa sa neodoslala.\r\n"},
      {WM_TEXTS_UNSENT, 2, "Spojenie sa skončilo, 2 správy sa neodoslali.\r\n"},
      {WM_TEXTS_UNSENT, 4, "Spojenie sa skončilo, 4 správy sa neodoslali.\r\n"},
      {WM_TEXTS_UNSENT, 5, "Spojenie sa skončilo, 5 správ sa neodoslalo.\r\n"},
      {WM_TEXTS_UNSENT, 22, "Spojenie sa skončilo, 22 správ sa neodoslalo.\r\n"},
      {WM_TEXTS_UNSENT, 8200, "Spojenie sa skončilo, 8200 správ sa neodoslalo.\r\n"},
      {WM_TEXT_REFUSED, 0, "Správa sa neodoslala: server neprijíma a na odoslanie čaká priveľa správ.\r\n"},
  };
  std::string expected;
  for (const Case& c : cases) {
    EXPECT_EQ(::SendMessage(dlg.GetSafeHwnd(), c.message, c.wParam, 0), 0);
    expected += c.line;
  }
  EXPECT_EQ(ControlText(dlg, IDC_CLIENT_LOG), expected);
  dlg.DestroyWindow();
}
