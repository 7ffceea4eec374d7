// What every main dialog does alike, checked on each program's real dialog
// class with that program's own compiled resources. A program's test
// instantiates the suite with a traits type:
//
//   struct Traits {
//     using App = ...;                    // the application class (its object linked in)
//     using Dialog = ...;                 // the main dialog class
//     static constexpr const char* kCaption;
//     static constexpr const char* kAboutEntry, *kAboutCaption;
//     static constexpr int kEditFields[]; // every edit control, log pane included
//     static constexpr int kLog;          // the log pane
//     static constexpr UINT kLineMessage; // a notification logged without a worker
//     static constexpr const char* kLine; // the line it logs
//   };
//   INSTANTIATE_TYPED_TEST_SUITE_P(Name, MainDialogBehaviour, Traits);
//
// Include it in one file of the test executable only.
#pragma once

#include <gtest/gtest.h>

#include <afxtest.h>
#include <afxwin.h>

#include <string>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include "dialogdriver.h"
#include "shellresource.h"

// The real dialog; its engine is kept when it goes, as the program keeps it.
template <class TDialog>
class CKeptEngine : public TDialog {
 public:
  ~CKeptEngine() override { KeepUntilExit(this->m_pEngine); }
};

template <class Traits>
class MainDialogBehaviour : public ::testing::Test {};
TYPED_TEST_SUITE_P(MainDialogBehaviour);

const DWORD kWindowTimeoutMs = 5000;

// Start-up runs the dialog as the main window and returns FALSE, so that
// the platform ends the program with the dialog.
TYPED_TEST_P(MainDialogBehaviour, StartUpRunsTheDialogAndReturnsFalse) {
  CWinApp* pApp = AfxGetApp();
  ASSERT_NE(dynamic_cast<typename TypeParam::App*>(pApp), nullptr);
  bool bShown = false;
  RunWhen(
      [pApp] { return pApp->m_pMainWnd != NULL && GetActiveWindow() == pApp->m_pMainWnd->GetSafeHwnd(); },
      [&] {
        bShown = true;
        EXPECT_EQ(WindowText(pApp->m_pMainWnd->GetSafeHwnd()), TypeParam::kCaption);
        PressKey(VK_ESCAPE);
      },
      kWindowTimeoutMs,
      [pApp] {
        ADD_FAILURE() << "no active main window";
        if (CDialog* pDlg = dynamic_cast<CDialog*>(pApp->m_pMainWnd)) pDlg->EndDialog(IDCANCEL);
      });
  {
#if defined(__SANITIZE_ADDRESS__)
    // The engine of a dialog on InitInstance's stack is kept until the
    // program ends, out of the test's reach.
    __lsan::ScopedDisabler keepEngine;
#endif
    EXPECT_EQ(pApp->InitInstance(), FALSE);
  }
  EXPECT_TRUE(bShown);
  EXPECT_STREQ(pApp->m_pszRegistryKey, "Local AppWizard-Generated Applications");
}

TYPED_TEST_P(MainDialogBehaviour, SystemMenuEndsWithTheAboutEntryThatOpensTheAboutBox) {
  CKeptEngine<typename TypeParam::Dialog> dlg;
  bool bAboutShown = false;
  INT_PTR result = RunModal(dlg, [&] {
    HWND hDlg = dlg.GetSafeHwnd();
    HMENU menu = OpenSystemMenu(hDlg);
    ASSERT_NE(menu, nullptr);
    std::vector<MenuEntry> entries = GetMenuEntries(menu);
    ASSERT_GE(entries.size(), 3u);
    EXPECT_TRUE(entries[entries.size() - 2].separator);
    EXPECT_EQ(entries.back().id, (UINT)IDM_ABOUTBOX);
    EXPECT_EQ(entries.back().text, TypeParam::kAboutEntry);
    EXPECT_TRUE(entries.back().enabled);

    RunWhen([] { return ActiveCaptionIs(TypeParam::kAboutCaption); },
            [&] {
              bAboutShown = true;
              ClickButton(GetDlgItem(GetActiveWindow(), IDOK));
            },
            kWindowTimeoutMs,
            [] {
              ADD_FAILURE() << "no About box";
              PressKey(VK_ESCAPE);
            });
    ASSERT_TRUE(ChooseMenuEntry(menu, IDM_ABOUTBOX));
    ASSERT_TRUE(PumpUntil([&] { return bAboutShown && !ActiveCaptionIs(TypeParam::kAboutCaption); },
                          kWindowTimeoutMs));
    ASSERT_TRUE(IsWindow(hDlg)) << "the About box must not end the main dialog";

    // Every other command still gets the platform's handling.
    menu = OpenSystemMenu(hDlg);
    ASSERT_TRUE(ChooseMenuEntry(menu, SC_MINIMIZE));
    EXPECT_TRUE(PumpUntil([&] { return IsMinimized(hDlg) != FALSE; }, kWindowTimeoutMs));
    PumpMessages(50);  // painted minimised
    menu = OpenSystemMenu(hDlg);
    ASSERT_TRUE(ChooseMenuEntry(menu, SC_CLOSE));
  });
  EXPECT_TRUE(bAboutShown);
  EXPECT_EQ(result, IDCANCEL);
}

// Neither main dialog has an OK or Cancel button: Enter in an edit field
// (the log pane too), Esc and Close end it, and with it the program; F1
// does not.
TYPED_TEST_P(MainDialogBehaviour, EnterInAFieldEscAndCloseEndTheDialog) {
  struct Case {
    std::string name;
    int focus;  // a field to type into and press Enter in, or 0
    int key;    // VK_RETURN or VK_ESCAPE, or 0 for the system menu's Close
    INT_PTR result;
  };
  std::vector<Case> cases;
  for (int id : TypeParam::kEditFields)
    cases.push_back({"Enter in field " + std::to_string(id), id, VK_RETURN, IDOK});
  cases.push_back({"Esc on the first button", 0, VK_ESCAPE, IDCANCEL});
  cases.push_back({"Close in the system menu", 0, 0, IDCANCEL});

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CKeptEngine<typename TypeParam::Dialog> dlg;
    INT_PTR result = RunModal(dlg, [&] {
      // Help goes to the application object, which has no help file to show.
      PressKey(VK_F1);
      ASSERT_TRUE(IsWindow(dlg.GetSafeHwnd()));
      if (c.focus != 0) {
        dlg.GetDlgItem(c.focus)->SetFocus();
        TypeText("7777");
      }
      if (c.key != 0) {
        PressKey(c.key);
      } else {
        HMENU menu = OpenSystemMenu(dlg.GetSafeHwnd());
        ASSERT_NE(menu, nullptr);
        ASSERT_TRUE(ChooseMenuEntry(menu, SC_CLOSE));
      }
    });
    EXPECT_EQ(result, c.result);
  }
}

TYPED_TEST_P(MainDialogBehaviour, WindowAndDragIconAreTheApplicationIcon) {
  CKeptEngine<typename TypeParam::Dialog> dlg;
  ASSERT_TRUE(dlg.Create(TypeParam::Dialog::IDD));
  HICON hIcon = dlg.GetIcon(TRUE);
  EXPECT_NE(hIcon, nullptr);
  EXPECT_EQ(dlg.GetIcon(FALSE), hIcon);
  EXPECT_EQ(dlg.SendMessage(WM_QUERYDRAGICON), (LRESULT)hIcon);
  dlg.DestroyWindow();
}

// A line goes to the end, wherever the user left the caret or a selection,
// and what the user typed into the pane stays.
TYPED_TEST_P(MainDialogBehaviour, ALineGoesToTheEndWhateverIsSelected) {
  const std::string before = "prvý riadok\r\ndruhý riadok\r\n";
  const std::string line = TypeParam::kLine;
  struct Case {
    const char* name;
    int start, end;
    const char* typed;  // by the user, over the selection, before the line comes
    std::string after;
  };
  const Case cases[] = {
      {"a selection in the middle", 3, 16, "", before + line + line},
      {"the caret at the start", 0, 0, "", before + line + line},
      {"everything selected", 0, (int)before.size(), "", before + line + line},
      {"typed over a selection", 0, 4, "xy", "xy" + before.substr(4) + line + line},
  };
  CKeptEngine<typename TypeParam::Dialog> dlg;
  INT_PTR result = RunModal(dlg, [&] {
    HWND hLog = GetDlgItem(dlg.GetSafeHwnd(), TypeParam::kLog);
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      SetWindowText(hLog, before.c_str());
      SelectText(hLog, c.start, c.end);
      TypeText(c.typed);
      dlg.SendMessage(TypeParam::kLineMessage, 0, 0);
      dlg.SendMessage(TypeParam::kLineMessage, 0, 0);
      EXPECT_EQ(WindowText(hLog), c.after);
    }
    PressKey(VK_ESCAPE);
  });
  EXPECT_EQ(result, IDCANCEL);
}

REGISTER_TYPED_TEST_SUITE_P(MainDialogBehaviour, StartUpRunsTheDialogAndReturnsFalse,
                            SystemMenuEndsWithTheAboutEntryThatOpensTheAboutBox,
                            EnterInAFieldEscAndCloseEndTheDialog, WindowAndDragIconAreTheApplicationIcon,
                            ALineGoesToTheEndWhateverIsSelected);
