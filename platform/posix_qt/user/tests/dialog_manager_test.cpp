// The keyboard in a dialog, as the dialog manager handles it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "afxtest.h"
#include "test_dialogs.h"

namespace {

constexpr INT_PTR kStillOpen = 77;

struct KeyCase {
  const char* name;
  int focus;   // control given the focus first
  int vk;
  INT_PTR result;  // how the modal run ended
  std::vector<int> clicks;
};

void PrintTo(const KeyCase& c, std::ostream* os) { *os << c.name; }

class DialogKeys : public testing::TestWithParam<KeyCase> {};

TEST_P(DialogKeys, EndTheDialogOrPressTheButton) {
  const KeyCase& c = GetParam();
  CKeysDlg dlg;
  int logLength = -1;
  const INT_PTR result = RunModal(dlg, [&] {
    dlg.GetDlgItem(c.focus)->SetFocus();
    PressKey(c.vk);
    logLength = dlg.GetDlgItem(IDC_LOG)->GetWindowTextLength();
    if (!dlg.m_ended) dlg.EndDialog(kStillOpen);
  });
  EXPECT_EQ(result, c.result);
  EXPECT_EQ(dlg.m_clicks, c.clicks);
  EXPECT_EQ(logLength, 0);  // Enter in the log pane adds no line break
}

INSTANTIATE_TEST_SUITE_P(
    Keys, DialogKeys,
    testing::Values(KeyCase{"EnterInSingleLineEdit", IDC_NAME, VK_RETURN, IDOK, {}},
                    KeyCase{"EnterInMultiLineEdit", IDC_LOG, VK_RETURN, IDOK, {}},
                    KeyCase{"EscInEdit", IDC_NAME, VK_ESCAPE, IDCANCEL, {}},
                    KeyCase{"EscOnButton", IDC_START, VK_ESCAPE, IDCANCEL, {}},
                    KeyCase{"EnterOnButtonPressesIt", IDC_START, VK_RETURN, kStillOpen, {IDC_START}},
                    KeyCase{"SpaceOnButtonPressesIt", IDC_START, VK_SPACE, kStillOpen, {IDC_START}}),
    [](const testing::TestParamInfo<KeyCase>& info) { return std::string(info.param.name); });

TEST(DialogManager, TabWalksTheEnabledVisibleTabStopsInTemplateOrderBothWays) {
  CKeysDlg dlg;
  std::vector<int> forward, backward;
  RunModal(dlg, [&] {
    forward.push_back(FocusedId());  // OnInitDialog returned TRUE: the first tab stop
    for (int i = 0; i < 3; ++i) {
      PressKey(VK_TAB);
      forward.push_back(FocusedId());
    }
    for (int i = 0; i < 3; ++i) {
      PressKey(VK_TAB, TRUE);
      backward.push_back(FocusedId());
    }
    dlg.EndDialog(IDOK);
  });
  // Stop is disabled and the hidden edit invisible: both are skipped.
  EXPECT_EQ(forward, (std::vector<int>{IDC_START, IDC_NAME, IDC_LOG, IDC_START}));
  EXPECT_EQ(backward, (std::vector<int>{IDC_LOG, IDC_NAME, IDC_START}));
}

TEST(DialogManager, CtrlEnterAndCtrlTabPutALineBreakAndATabIntoTheLogPane) {
  CKeysDlg dlg;
  std::string log;
  const INT_PTR result = RunModal(dlg, [&] {
    dlg.GetDlgItem(IDC_LOG)->SetFocus();
    TypeText("ab");
    PressKey(VK_RETURN, FALSE, FALSE, TRUE);
    TypeText("c");
    PressKey(VK_TAB, FALSE, FALSE, TRUE);
    TypeText("d");
    log = TextOf(dlg.GetDlgItem(IDC_LOG));
    EXPECT_EQ(FocusedId(), IDC_LOG);
    if (!dlg.m_ended) dlg.EndDialog(kStillOpen);
  });
  EXPECT_EQ(result, kStillOpen);  // neither key ended the dialog
  EXPECT_EQ(log, "ab\r\nc\td");
}

TEST(DialogManager, CtrlEnterInASingleLineEditStillSendsIdOk) {
  CKeysDlg dlg;
  const INT_PTR result = RunModal(dlg, [&] {
    dlg.GetDlgItem(IDC_NAME)->SetFocus();
    PressKey(VK_RETURN, FALSE, FALSE, TRUE);
    if (!dlg.m_ended) dlg.EndDialog(kStillOpen);
  });
  EXPECT_EQ(result, IDOK);
}

// A button that disables itself while it has the focus leaves the dialog
// with none, as on the platform: typed keys go nowhere and Tab moves
// nothing, until a click puts the focus on a control again.
TEST(DialogManager, AControlDisabledWhileFocusedLeavesTheDialogWithoutFocus) {
  CKeysDlg dlg;
  std::string name, log;
  int focusAfterDisable = -1, focusAfterTab = -1, focusAfterClick = -1;
  RunModal(dlg, [&] {
    dlg.GetDlgItem(IDC_NAME)->SetWindowText("127.0.0.1");
    dlg.GetDlgItem(IDC_START)->SetFocus();
    PressKey(VK_RETURN);
    dlg.GetDlgItem(IDC_START)->EnableWindow(FALSE);
    focusAfterDisable = FocusedId();
    TypeText("xy");
    PressKey(VK_SPACE);
    name = TextOf(dlg.GetDlgItem(IDC_NAME));
    log = TextOf(dlg.GetDlgItem(IDC_LOG));
    PressKey(VK_TAB);
    focusAfterTab = FocusedId();
    dlg.GetDlgItem(IDC_NAME)->SetFocus();  // what a click into the field does
    focusAfterClick = FocusedId();
    dlg.EndDialog(IDOK);
  });
  EXPECT_EQ(focusAfterDisable, 0);
  EXPECT_EQ(name, "127.0.0.1");
  EXPECT_EQ(log, "");
  EXPECT_EQ(dlg.m_clicks, std::vector<int>{IDC_START});  // Space after the disabling pressed nothing
  EXPECT_EQ(focusAfterTab, 0);
  EXPECT_EQ(focusAfterClick, IDC_NAME);
}

// A box that closes gives the focus back as the platform does. Its opener
// then disables the button that had it, as a button that turns itself off
// does after its boxes:
// once the opener has returned, the first tab stop that can take the focus
// has it, a field with nothing selected (typing goes before its text), and
// Enter on a button there presses it.
TEST(DialogManager, AfterABoxTheFirstTabStopThatCanTakeTheFocusHasIt) {
  struct Case {
    bool stopEnabled;
    int focused;
  };
  for (const Case& c : {Case{true, IDC_STOP}, Case{false, IDC_NAME}}) {
    SCOPED_TRACE(c.focused);
    CKeysDlg dlg;
    int focused = -1, start = -1, end = -1;
    std::string name;
    RunModal(dlg, [&] {
      dlg.GetDlgItem(IDC_START)->SetFocus();
      const int watch = WatchModalOpening([](HWND box) { DismissMessageBox(box); });
      dlg.MessageBox("Zadajte adresu", "CHYBA");
      StopWatchingModal(watch);
      dlg.GetDlgItem(IDC_NAME)->SetWindowText("127.0.0.1");
      dlg.GetDlgItem(IDC_START)->EnableWindow(FALSE);
      if (c.stopEnabled) dlg.GetDlgItem(IDC_STOP)->EnableWindow(TRUE);
      RunOnUiThreadLater([&] {
        PumpUntil([] { return FocusedId() != 0; }, 2000);
        focused = FocusedId();
        static_cast<CEdit*>(dlg.GetDlgItem(IDC_NAME))->GetSel(start, end);
        if (c.stopEnabled) {
          PressKey(VK_RETURN);
        } else {
          TypeText("x");
          name = TextOf(dlg.GetDlgItem(IDC_NAME));
        }
        dlg.EndDialog(IDOK);
      });
    });
    EXPECT_EQ(focused, c.focused);
    if (c.stopEnabled) {
      EXPECT_EQ(dlg.m_clicks, std::vector<int>{IDC_STOP});
    } else {
      EXPECT_EQ(start, 0);
      EXPECT_EQ(end, 0);
      EXPECT_EQ(name, "x127.0.0.1");
    }
  }
}

// A control that kept the focus through the box keeps it, and its
// selection with it.
TEST(DialogManager, AFieldThatHadTheFocusBeforeABoxKeepsItAndItsSelection) {
  CKeysDlg dlg;
  int focused = -1, start = -1, end = -1;
  RunModal(dlg, [&] {
    CEdit* name = static_cast<CEdit*>(dlg.GetDlgItem(IDC_NAME));
    name->SetWindowText("127.0.0.1");
    name->SetFocus();
    name->SetSel(2, 5);
    const int watch = WatchModalOpening([](HWND box) { DismissMessageBox(box); });
    dlg.MessageBox("Zadajte port", "CHYBA");
    StopWatchingModal(watch);
    RunOnUiThreadLater([&, name] {
      PumpUntil([] { return FocusedId() != 0; }, 2000);
      focused = FocusedId();
      name->GetSel(start, end);
      dlg.EndDialog(IDOK);
    });
  });
  EXPECT_EQ(focused, IDC_NAME);
  EXPECT_EQ(start, 2);
  EXPECT_EQ(end, 5);
}

// A box over a dialog that closes while another modal dialog stands over
// that one (a worker's box under an About box) leaves the keyboard with the
// modal dialog on top.
TEST(DialogManager, ABoxClosingUnderAnotherModalDialogLeavesItTheKeyboard) {
  CKeysDlg dlg;
  HWND top = nullptr, active = nullptr;
  int focused = -1;
  RunModal(dlg, [&] {
    dlg.GetDlgItem(IDC_START)->SetFocus();
    dlg.GetDlgItem(IDC_START)->EnableWindow(FALSE);  // no control of it has the focus
    CKeysDlg about(&dlg);
    RunModal(about, [&] {
      top = about.GetSafeHwnd();
      const int watch = WatchModalOpening([](HWND box) { DismissMessageBox(box); });
      dlg.MessageBox("Socket accept error !!!", "CHYBA");
      StopWatchingModal(watch);
      RunOnUiThreadLater([&] {
        PumpUntil([] { return false; }, 300);
        active = GetActiveWindow();
        focused = FocusedId();
        about.EndDialog(IDOK);
      });
    });
    dlg.EndDialog(IDOK);
  });
  EXPECT_EQ(active, top);
  EXPECT_EQ(focused, IDC_START);  // the top dialog's own first tab stop
}

struct NoFocusKeyCase {
  const char* name;
  int vk;
};
void PrintTo(const NoFocusKeyCase& c, std::ostream* os) { *os << c.name; }
class KeysWithoutAFocusedControl : public testing::TestWithParam<NoFocusKeyCase> {};

// Enter and Esc no longer end the dialog (the log of a program would go
// with it), and nothing is pressed, also once the button is enabled again.
TEST_P(KeysWithoutAFocusedControl, DoNothing) {
  const NoFocusKeyCase& c = GetParam();
  for (bool enabledAgain : {false, true}) {
    CKeysDlg dlg;
    const INT_PTR result = RunModal(dlg, [&] {
      dlg.GetDlgItem(IDC_START)->SetFocus();
      dlg.GetDlgItem(IDC_START)->EnableWindow(FALSE);
      if (enabledAgain) dlg.GetDlgItem(IDC_START)->EnableWindow(TRUE);
      PressKey(c.vk);
      if (!dlg.m_ended) dlg.EndDialog(kStillOpen);
    });
    EXPECT_EQ(result, kStillOpen) << (enabledAgain ? "enabled again" : "disabled");
    EXPECT_TRUE(dlg.m_clicks.empty()) << (enabledAgain ? "enabled again" : "disabled");
  }
}

INSTANTIATE_TEST_SUITE_P(Keys, KeysWithoutAFocusedControl,
                         testing::Values(NoFocusKeyCase{"Enter", VK_RETURN}, NoFocusKeyCase{"Esc", VK_ESCAPE},
                                         NoFocusKeyCase{"Tab", VK_TAB}, NoFocusKeyCase{"Space", VK_SPACE}),
                         [](const testing::TestParamInfo<NoFocusKeyCase>& info) { return std::string(info.param.name); });

TEST(DialogManager, TabIntoAnEditSelectsItsText) {
  CKeysDlg dlg;
  int start = -1, end = -1;
  RunModal(dlg, [&] {
    dlg.GetDlgItem(IDC_NAME)->SetWindowText("Peter");
    PressKey(VK_TAB);
    static_cast<CEdit*>(dlg.GetDlgItem(IDC_NAME))->GetSel(start, end);
    dlg.EndDialog(IDOK);
  });
  EXPECT_EQ(start, 0);
  EXPECT_EQ(end, 5);
}

TEST(DialogManager, EnterInAnEditPressesTheDefaultButtonAndEscCancels) {
  CDefaultDlg withEnter;
  EXPECT_EQ(RunModal(withEnter,
                     [&] {
                       EXPECT_EQ(FocusedId(), IDC_FIELD);
                       PressKey(VK_RETURN);
                     }),
            IDC_APPLY);
  CDefaultDlg withEsc;
  EXPECT_EQ(RunModal(withEsc, [&] { PressKey(VK_ESCAPE); }), IDCANCEL);
}

TEST(DialogManager, F1IssuesTheHelpCommandToTheApplication) {
  CKeysDlg dlg;
  const int before = theApp.m_nHelp;
  const INT_PTR result = RunModal(dlg, [&] {
    PressKey(VK_F1);
    EXPECT_EQ(theApp.m_nHelp, before + 1);
    EXPECT_FALSE(dlg.m_ended);
    dlg.EndDialog(kStillOpen);
  });
  EXPECT_EQ(result, kStillOpen);
}

TEST(DialogManager, AltAndTheMnemonicLetterPressesTheButton) {
  CKeysDlg dlg;
  RunModal(dlg, [&] {
    dlg.GetDlgItem(IDC_NAME)->SetFocus();
    PressKey('T', FALSE, TRUE);
    EXPECT_TRUE(PumpUntil([&] { return !dlg.m_clicks.empty(); }, 2000));
    dlg.EndDialog(IDOK);
  });
  EXPECT_EQ(dlg.m_clicks, std::vector<int>{IDC_START});
}

TEST(DialogManager, AClickedButtonSendsItsCommand) {
  CKeysDlg dlg;
  RunModal(dlg, [&] {
    ClickButton(dlg.GetDlgItem(IDC_START)->GetSafeHwnd());
    ClickButton(dlg.GetDlgItem(IDC_STOP)->GetSafeHwnd());  // disabled: nothing
    dlg.EndDialog(IDOK);
  });
  EXPECT_EQ(dlg.m_clicks, std::vector<int>{IDC_START});
}

}  // namespace
