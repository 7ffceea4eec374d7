// The class library over the real Win32 API: which object stands for which
// window, dialogs made from templates with their message map in front of
// the platform's dialog procedure, and the log pane's scrollback.
#include <afxwin.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "res/win32_test_resource.h"
#include "scrollback.h"
#include "window_map.h"

namespace {

constexpr UINT WM_TEST_PING = WM_APP + 1;
constexpr UINT WM_TEST_END = WM_APP + 2;

class CTestDialog : public CDialog {
 public:
  CTestDialog() : CDialog(IDD_WIN32_TEST) {}

  int m_initCalls = 0;
  int m_pressed = 0;
  int m_pings = 0;
  bool m_endFromInit = false;

 protected:
  BOOL OnInitDialog() override {
    CDialog::OnInitDialog();
    ++m_initCalls;
    if (m_endFromInit) PostMessageA(m_hWnd, WM_TEST_END, 7, 0);
    return TRUE;
  }
  void OnPress() { ++m_pressed; }
  LRESULT OnPing(WPARAM wParam, LPARAM) {
    ++m_pings;
    return (LRESULT)(wParam + 1);
  }
  LRESULT OnEnd(WPARAM wParam, LPARAM) {
    EndDialog((int)wParam);
    return 0;
  }
  // The map answers IDCANCEL itself: the platform's dialog procedure, which
  // would end a modal run, never sees it.
  void OnCancel() override { ++m_cancels; }
  void OnOK() override { ++m_oks; }

 public:
  int m_cancels = 0;
  int m_oks = 0;

  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CTestDialog, CDialog)
  ON_BN_CLICKED(IDC_WIN32_BUTTON, &CTestDialog::OnPress)
  ON_MESSAGE(WM_TEST_PING, &CTestDialog::OnPing)
  ON_MESSAGE(WM_TEST_END, &CTestDialog::OnEnd)
END_MESSAGE_MAP()

void Pump() {
  MSG msg;
  while (PeekMessageA(&msg, NULL, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
}

TEST(DialogFromTemplate, ItsMessageMapComesBeforeThePlatformsDialogProcedure) {
  CTestDialog dlg;
  ASSERT_TRUE(dlg.Create(IDD_WIN32_TEST));
  EXPECT_EQ(dlg.m_initCalls, 1);
  // The first tab stop has the focus, from OnInitDialog's TRUE.
  EXPECT_EQ(::GetFocus(), ::GetDlgItem(dlg.m_hWnd, IDC_WIN32_FIELD));

  EXPECT_EQ(dlg.SendMessage(WM_TEST_PING, 41, 0), 42);
  EXPECT_EQ(dlg.m_pings, 1);
  ::SendMessageA(::GetDlgItem(dlg.m_hWnd, IDC_WIN32_BUTTON), BM_CLICK, 0, 0);
  Pump();
  EXPECT_EQ(dlg.m_pressed, 1);
  dlg.SendMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
  EXPECT_EQ(dlg.m_cancels, 1);
  EXPECT_TRUE(::IsWindow(dlg.m_hWnd));
  // An edit control's object is a CEdit, the same one every time.
  CWnd* pLog = dlg.GetDlgItem(IDC_WIN32_LOG);
  ASSERT_NE(pLog, nullptr);
  EXPECT_NE(dynamic_cast<CEdit*>(pLog), nullptr);
  EXPECT_EQ(dlg.GetDlgItem(IDC_WIN32_LOG), pLog);
  dlg.DestroyWindow();
}

TEST(DialogFromTemplate, RunsModallyUntilAHandlerEndsIt) {
  CTestDialog dlg;
  dlg.m_endFromInit = true;
  EXPECT_EQ(dlg.DoModal(), 7);
  EXPECT_EQ(dlg.m_initCalls, 1);
  EXPECT_EQ(dlg.GetSafeHwnd(), (HWND)NULL);
}

// Enter pressed in a control, as the message loop hands it to the dialog.
MSG EnterIn(HWND hControl) {
  MSG msg = {};
  msg.hwnd = hControl;
  msg.message = WM_KEYDOWN;
  msg.wParam = VK_RETURN;
  msg.lParam = 0x001C0001;  // one press of the Enter key's scan code
  return msg;
}

// Ctrl held or not, as the dialog manager reads it from the thread's keys.
void HoldControl(bool held) {
  BYTE keys[256];
  ::GetKeyboardState(keys);
  keys[VK_CONTROL] = held ? 0x80 : 0;
  ::SetKeyboardState(keys);
}

TEST(DialogKeyboard, EnterInAFieldSendsIdokAndOnAFocusedButtonPressesIt) {
  CTestDialog dlg;
  ASSERT_TRUE(dlg.Create(IDD_WIN32_TEST));
  for (int id : {IDC_WIN32_FIELD, IDC_WIN32_LOG}) {
    SCOPED_TRACE(id);
    HWND hControl = ::GetDlgItem(dlg.m_hWnd, id);
    ::SetFocus(hControl);
    MSG enter = EnterIn(hControl);
    const int before = dlg.m_oks;
    EXPECT_TRUE(::IsDialogMessageA(dlg.m_hWnd, &enter));
    EXPECT_EQ(dlg.m_oks, before + 1);
  }
  // Ctrl+Enter is the log pane's line break: the dialog does not see it,
  // the pane puts it where its caret is.
  HWND hLog = ::GetDlgItem(dlg.m_hWnd, IDC_WIN32_LOG);
  ::SendMessageA(hLog, EM_SETREADONLY, FALSE, 0);
  ::SetWindowTextA(hLog, "ab");
  ::SendMessageA(hLog, EM_SETSEL, 1, 1);
  HoldControl(true);
  MSG enter = EnterIn(hLog);
  EXPECT_TRUE(::IsDialogMessageA(dlg.m_hWnd, &enter));
  Pump();
  HoldControl(false);
  EXPECT_EQ(dlg.m_oks, 2);
  char text[16] = "";
  ::GetWindowTextA(hLog, text, sizeof(text));
  EXPECT_STREQ(text, "a\r\nb");

  // A push button given the focus without the dialog manager's own step,
  // as when the dialog gives it back after a message box: Enter presses it.
  HWND hButton = ::GetDlgItem(dlg.m_hWnd, IDC_WIN32_BUTTON);
  ::SetFocus(hButton);
  enter = EnterIn(hButton);
  EXPECT_TRUE(::IsDialogMessageA(dlg.m_hWnd, &enter));
  Pump();
  EXPECT_EQ(dlg.m_pressed, 1);
  EXPECT_EQ(dlg.m_oks, 2);
  dlg.DestroyWindow();
}

// The focused push button is drawn as the default, however it got the
// focus, and is a plain one again once the focus has moved on.
TEST(DialogKeyboard, AFocusedPushButtonIsTheDefaultUntilTheFocusMovesOn) {
  CTestDialog dlg;
  ASSERT_TRUE(dlg.Create(IDD_WIN32_TEST));
  HWND hButton = ::GetDlgItem(dlg.m_hWnd, IDC_WIN32_BUTTON);
  HWND hField = ::GetDlgItem(dlg.m_hWnd, IDC_WIN32_FIELD);
  auto type = [&] { return ::GetWindowLongA(hButton, GWL_STYLE) & BS_TYPEMASK; };
  EXPECT_EQ(type(), BS_PUSHBUTTON);
  ::SendMessageA(dlg.m_hWnd, WM_NEXTDLGCTL, (WPARAM)hButton, TRUE);  // Tab's way
  EXPECT_EQ(type(), BS_DEFPUSHBUTTON);
  ::SendMessageA(dlg.m_hWnd, WM_NEXTDLGCTL, (WPARAM)hField, TRUE);
  EXPECT_EQ(type(), BS_PUSHBUTTON);
  ::SetFocus(hButton);  // a click's way, or the dialog giving it back
  EXPECT_EQ(type(), BS_DEFPUSHBUTTON);
  ::SetFocus(hField);
  EXPECT_EQ(type(), BS_PUSHBUTTON);
  MSG enter = EnterIn(hField);
  EXPECT_TRUE(::IsDialogMessageA(dlg.m_hWnd, &enter));
  EXPECT_EQ(dlg.m_oks, 1);
  EXPECT_EQ(dlg.m_pressed, 0);
  dlg.DestroyWindow();
}

TEST(WindowMap, AnObjectWhoseWindowWentFindsNoWindow) {
  CTestDialog dlg;
  ASSERT_TRUE(dlg.Create(IDD_WIN32_TEST));
  HWND hDlg = dlg.m_hWnd;
  CWnd* pField = dlg.GetDlgItem(IDC_WIN32_FIELD);
  ASSERT_NE(pField, nullptr);
  pField->SetWindowText("abc");
  EXPECT_EQ(pField->GetWindowTextLength(), 3);

  dlg.DestroyWindow();
  EXPECT_FALSE(::IsWindow(hDlg));
  // The dialog and the control's object (still held by a caller) keep no
  // handle: their calls fail instead of reaching another window.
  EXPECT_EQ(dlg.GetSafeHwnd(), (HWND)NULL);
  EXPECT_EQ(pField->GetSafeHwnd(), (HWND)NULL);
  EXPECT_EQ(pField->GetWindowTextLength(), 0);
  EXPECT_EQ(dlg.SendMessage(WM_TEST_PING, 1, 0), 0);
  EXPECT_EQ(dlg.GetDlgItem(IDC_WIN32_FIELD), nullptr);
}

TEST(WindowMap, ADestroyedObjectFindsNoWindow) {
  // A worker's owner after its dialog object has gone: the pointer the
  // worker still holds answers no window, and its window is left to the
  // platform, unattached.
  auto pDlg = std::make_unique<CTestDialog>();
  ASSERT_TRUE(pDlg->Create(IDD_WIN32_TEST));
  HWND hDlg = pDlg->m_hWnd;
  const CWnd* stale = pDlg.get();
  EXPECT_EQ(win32::HandleOf(stale), hDlg);
  EXPECT_EQ(win32::AttachedTo(hDlg), stale);
  pDlg.reset();
  // (The pointer's value is what the map is asked about; nothing reads it.)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuse-after-free"
  EXPECT_EQ(win32::HandleOf(stale), (HWND)NULL);
#pragma GCC diagnostic pop
  EXPECT_EQ(win32::AttachedTo(hDlg), nullptr);
  EXPECT_EQ(win32::ObjectFor(NULL), nullptr);
}

// The log pane of a dialog from the template, with bounds small enough to
// reach in a test.
class LogScrollback : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_dlg.Create(IDD_WIN32_TEST));
    m_log = dynamic_cast<CEdit*>(m_dlg.GetDlgItem(IDC_WIN32_LOG));
    ASSERT_NE(m_log, nullptr);
  }
  void TearDown() override { m_dlg.DestroyWindow(); }

  void Put(const std::string& text) { m_log->SetWindowText(text.c_str()); }
  // As AppendLog appends: the selection to the end, room made, the text in.
  void Append(const std::string& text, const win32::LogBounds& bounds) {
    const int end = m_log->GetWindowTextLength();
    m_log->SetSel(end, end);
    win32::MakeRoomInLog(*m_log, text.c_str(), bounds);
    m_log->ReplaceSel(text.c_str());
  }
  std::string Text() {
    std::string text(m_log->GetWindowTextLength() + 1, '\0');
    text.resize(m_log->GetWindowText(&text[0], (int)text.size()));
    return text;
  }
  static std::string Lines(int from, int to) {
    std::string text;
    for (int i = from; i < to; ++i) text.append("L").append(std::to_string(i)).append("\r\n");
    return text;
  }

  CTestDialog m_dlg;
  CEdit* m_log = nullptr;
};

// The platform's edit keeps every byte it is given: "\r\n" and a lone "\n"
// end a line, a lone "\r" is a character of its line.
TEST_F(LogScrollback, CountsLinesAsTheControlDoes) {
  struct Case {
    const char* text;
    int length;
    int lines;
  } cases[] = {
      {"a\nb\rc\r\nd", 8, 3}, {"a\rb", 3, 1}, {"a\nb", 3, 2}, {"\n", 1, 2}, {"a\n\r\nb", 5, 3},
  };
  for (const Case& c : cases) {
    Put(c.text);
    EXPECT_EQ(m_log->GetWindowTextLength(), c.length) << c.text;
    EXPECT_EQ(m_log->GetLineCount(), c.lines) << c.text;
    EXPECT_EQ(Text(), c.text);
  }
  // An append counts its lines the same way: a lone "\r" adds none, so
  // three lines and "x\ry" stay within a bound of three; a lone "\n" adds
  // one, and the oldest line leaves for it.
  Put("1\r\n2\r\n");
  Append("x\ry", {3, 0, 1000, 100});
  EXPECT_EQ(Text(), "1\r\n2\r\nx\ry");
  Append("\nz", {3, 0, 1000, 100});
  EXPECT_EQ(Text(), "2\r\nx\ry\nz");
}

TEST_F(LogScrollback, TrimsOldLinesWholeForTheCountAndTheSize) {
  struct Case {
    const char* name;
    std::string before;
    std::string added;
    win32::LogBounds bounds;
    std::string after;
  } cases[] = {
      {"within both bounds", Lines(0, 5), Lines(5, 6), {10, 2, 1000, 100}, Lines(0, 6)},
      {"past the line count", Lines(0, 12), Lines(12, 13), {10, 2, 1000, 100}, Lines(4, 13)},
      {"past the size, line by line", [] {
         std::string text;
         for (int i = 0; i < 12; ++i) text += std::string(8, 'a' + i) + "\r\n";
         return text;
       }(),
       std::string(8, 'm') + "\r\n", {1000, 100, 100, 20}, [] {
         std::string text;
         for (int i = 3; i < 13; ++i) text += std::string(8, 'a' + i) + "\r\n";
         return text;
       }()},
      // A log of one long line keeps its newest part, not nothing.
      {"one long line", std::string(100, 'x'), std::string(30, 'y'), {10, 2, 100, 20},
       std::string(70, 'x') + std::string(30, 'y')},
      {"a long last line after whole ones", Lines(0, 2) + std::string(100, 'x'), std::string(30, 'y'),
       {10, 2, 100, 20}, std::string(70, 'x') + std::string(30, 'y')},
  };
  for (const Case& c : cases) {
    Put(c.before);
    Append(c.added, c.bounds);
    EXPECT_EQ(Text(), c.after) << c.name;
    EXPECT_LE(m_log->GetLineCount(), c.bounds.lines + c.bounds.trimLines) << c.name;
    EXPECT_LE(m_log->GetWindowTextLength(), c.bounds.units + c.bounds.trimUnits) << c.name;
  }
}

TEST_F(LogScrollback, TheSelectionMovesWithTheTextItSelected) {
  Put(Lines(0, 12));
  int start = 0, end = 0;
  const int l5 = (int)std::string(Lines(0, 12)).find("L5");
  m_log->SetSel(l5, l5 + 2);
  win32::MakeRoomInLog(*m_log, Lines(12, 13).c_str(), {10, 2, 1000, 100});
  m_log->GetSel(start, end);
  const std::string text = Text();
  ASSERT_EQ(text.substr(0, 2), "L4");
  EXPECT_EQ(text.substr(start, end - start), "L5");
}

}  // namespace
