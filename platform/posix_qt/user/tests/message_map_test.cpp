// Static message maps and the routing of commands.
#include <gtest/gtest.h>

#include "afxtest.h"
#include "test_dialogs.h"

namespace {

// Each handler logs its name in m_calls, so a test can tell which row ran and in which order, even
// for handlers that return nothing.
class CBaseTarget : public CCmdTarget {
 public:
  std::vector<std::string> m_calls;

 protected:
  afx_msg LRESULT OnShared(WPARAM, LPARAM) {
    m_calls.push_back("base shared");
    return 1;
  }
  // Returns the sum of both parameters, so the caller can check that they and the result pass
  // through the map: 3 and 4 give 7.
  afx_msg LRESULT OnBaseOnly(WPARAM wParam, LPARAM lParam) {
    m_calls.push_back("base only");
    return static_cast<LRESULT>(wParam + lParam);
  }
  afx_msg void OnRange() { m_calls.push_back("range"); }
  DECLARE_MESSAGE_MAP()
};

// The row in braces is written out because it covers a range of identifiers, 300 to 309 with both
// ends included, for the one code BN_CLICKED. Its handler returns nothing, so the row answers 0
// itself.
BEGIN_MESSAGE_MAP(CBaseTarget, CCmdTarget)
ON_MESSAGE(WM_APP + 10, &CBaseTarget::OnShared)
ON_MESSAGE(WM_APP + 11, &CBaseTarget::OnBaseOnly)
{WM_COMMAND, BN_CLICKED, 300, 309, AFX_MAP_THUNK(static_cast<ThisClass*>(pTarget)->OnRange(); return 0;)},
END_MESSAGE_MAP()

class CDerivedTarget : public CBaseTarget {
 protected:
  // Not virtual: that this one runs instead of the base's OnShared is due to the map's row alone.
  afx_msg LRESULT OnShared(WPARAM, LPARAM) {
    m_calls.push_back("derived shared");
    return 2;
  }
  afx_msg void OnCommand305() { m_calls.push_back("derived 305"); }
  DECLARE_MESSAGE_MAP()
};

// Identifier 305 also lies in the base map's range 300 to 309. The row here wins because the
// class's own map is searched before the base's.
BEGIN_MESSAGE_MAP(CDerivedTarget, CBaseTarget)
ON_MESSAGE(WM_APP + 10, &CDerivedTarget::OnShared)
ON_COMMAND(305, &CDerivedTarget::OnCommand305)
END_MESSAGE_MAP()

TEST(MessageMap, TheClassRowWinsAndTheBaseMapIsWalkedNext) {
  CDerivedTarget target;
  LRESULT result = 0;
  EXPECT_TRUE(target.DispatchToMap(WM_APP + 10, 0, 0, &result));
  EXPECT_EQ(result, 2);
  EXPECT_TRUE(target.DispatchToMap(WM_APP + 11, 3, 4, &result));
  EXPECT_EQ(result, 7);
  // Neither map has a row for this number, so the walk ends unhandled and nothing is logged.
  EXPECT_FALSE(target.DispatchToMap(WM_APP + 12, 0, 0, &result));
  EXPECT_EQ(target.m_calls, (std::vector<std::string>{"derived shared", "base only"}));
}

TEST(MessageMap, CommandRowsMatchCodeAndIdentifierRange) {
  struct Case {
    WPARAM wParam;
    bool handled;
    const char* call;
  };
  const Case cases[] = {
      {MAKEWPARAM(305, BN_CLICKED), true, "derived 305"},  // the class's own row first
      {MAKEWPARAM(300, BN_CLICKED), true, "range"},
      {MAKEWPARAM(309, BN_CLICKED), true, "range"},
      {MAKEWPARAM(310, BN_CLICKED), false, nullptr},
      {MAKEWPARAM(301, 5), false, nullptr},  // another notification code
  };
  for (const Case& c : cases) {
    // A new target for each case, so m_calls[0] can only come from this case's command.
    CDerivedTarget target;
    SCOPED_TRACE(LOWORD(c.wParam));
    EXPECT_EQ(target.DispatchToMap(WM_COMMAND, c.wParam, 0, nullptr), c.handled ? TRUE : FALSE);
    // An unhandled case has no call, and both sides then read as the empty string.
    EXPECT_EQ(target.m_calls.empty() ? std::string() : target.m_calls[0], std::string(c.call ? c.call : ""));
  }
}

TEST(MessageMap, CommandsTheDialogLeavesGoToTheApplicationAndOkCancelToTheirDefaults) {
  CKeysDlg dlg;
  // The application object outlives the dialogs, so the test compares with the count found here
  // rather than with 0.
  const int help = theApp.m_nHelp;
  // Starts at -1 so that the 0 expected later must come from SendMessage.
  LRESULT unknown = -1;
  const INT_PTR result = RunModal(dlg, [&] {
    dlg.SendMessage(WM_COMMAND, MAKEWPARAM(ID_HELP, 0), 0);
    unknown = dlg.SendMessage(WM_COMMAND, MAKEWPARAM(4321, 0), 0);  // nobody's: harmless
    dlg.SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
  });
  EXPECT_EQ(theApp.m_nHelp, help + 1);
  EXPECT_EQ(unknown, 0);
  EXPECT_EQ(result, IDOK);
  EXPECT_EQ(dlg.m_ended, IDOK);
}

// SC_CLOSE reaches CKeysDlg::OnSysCommand, which hands it to the base. The default handling ends
// in OnCancel, which sets m_ended.
TEST(MessageMap, ClosingADialogCancelsIt) {
  CKeysDlg dlg;
  EXPECT_EQ(RunModal(dlg, [&] { dlg.SendMessage(WM_SYSCOMMAND, SC_CLOSE, 0); }), IDCANCEL);
  EXPECT_EQ(dlg.m_ended, IDCANCEL);
}

TEST(MessageMap, DefaultMessagesWithoutHandlersAreHarmless) {
  CKeysDlg dlg;
  RunModal(dlg, [&] {
    // The old content "x" shows that WM_GETTEXT really filled the buffer; its result of 4 leaves
    // out the terminator.
    char text[32] = "x";
    EXPECT_EQ(dlg.GetDlgItem(IDC_NAME)->SendMessage(WM_SETTEXT, 0, reinterpret_cast<LPARAM>("Ahoj")), TRUE);
    EXPECT_EQ(dlg.GetDlgItem(IDC_NAME)->SendMessage(WM_GETTEXTLENGTH), 4);
    EXPECT_EQ(dlg.GetDlgItem(IDC_NAME)->SendMessage(WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text)), 4);
    EXPECT_STREQ(text, "Ahoj");
#ifndef _WIN32
    // (Wine's dialog answers 0 here: which the platform gives is not settled.)
    EXPECT_EQ(dlg.SendMessage(WM_ICONERASEBKGND, 0, 0), 1);  // no device context: nothing drawn
#endif
    EXPECT_EQ(reinterpret_cast<HICON>(dlg.SendMessage(WM_QUERYDRAGICON)), dlg.m_hIcon);
    EXPECT_EQ(dlg.SendMessage(WM_USER + 99, 1, 2), 0);
    dlg.EndDialog(IDOK);
  });
}

}  // namespace
