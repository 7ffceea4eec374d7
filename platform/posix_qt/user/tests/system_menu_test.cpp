// The stand-in's own system menu: the standard commands, enabled as the
// window's state allows, then the program's entries; each sends
// WM_SYSCOMMAND, whose default handling moves, minimises, maximises,
// restores or closes the window.
#include <gtest/gtest.h>

#include <QApplication>
#include <QScreen>
#include <QTest>

#include "afxtest.h"
#include "dialog_window.h"
#include "window_registry.h"
#include "test_dialogs.h"

namespace {

// A copy of what a menu entry showed, so a test can close the menu and the dialog first and
// compare afterwards.
struct Seen {
  UINT id;
  std::string text;
  BOOL enabled;
  bool operator==(const Seen& o) const { return id == o.id && text == o.text && enabled == o.enabled; }
};
// Found by the test framework when a comparison fails. Identifiers print in hex, the usual form of
// the SC_ values.
void PrintTo(const Seen& s, std::ostream* os) { *os << std::hex << s.id << " " << s.text << " " << s.enabled; }

// A separator is given the text "-" whatever its own text is, so the expected lists can name it.
std::vector<Seen> Entries(HMENU menu) {
  std::vector<Seen> seen;
  for (const MenuEntry& e : GetMenuEntries(menu)) seen.push_back(Seen{e.id, e.separator ? "-" : e.text, e.enabled});
  return seen;
}

// Both helpers go through window handles, so they are called inside RunModal's function, while the
// dialog is open.
QWidget* WidgetOf(CWnd& dlg) { return platform::DialogOf(dlg.GetSafeHwnd())->widget; }
QRect ControlGeometry(CWnd& dlg, int id) { return platform::FindWindowRec(dlg.GetDlgItem(id)->GetSafeHwnd())->widget->geometry(); }

// The entries' texts as a Slovak system shows them, with the state each has
// while the window is normal.
const std::vector<Seen> kStandardNormal = {
    {SC_RESTORE, "&Obnoviť", FALSE},        {SC_MOVE, "&Premiestniť", TRUE},       {SC_SIZE, "&Veľkosť", FALSE},
    {SC_MINIMIZE, "Mi&nimalizovať", TRUE},  {SC_MAXIMIZE, "Ma&ximalizovať", TRUE}, {0, "-", TRUE},
    {SC_CLOSE, "&Zavrieť\tAlt+F4", TRUE},   {0, "-", TRUE},                        {IDM_EXTRA, "&O skúške...", TRUE}};

// Keeps the entries' order and drops their texts, for tests that follow only how the state
// changes. A position here means the same entry as in kStandardNormal.
std::vector<BOOL> EnabledOf(const std::vector<Seen>& entries) {
  std::vector<BOOL> enabled;
  for (const Seen& e : entries) enabled.push_back(e.enabled);
  return enabled;
}

TEST(SystemMenu, AltSpaceOpensTheStandardCommandsInSlovakThenTheProgramsEntries) {
  CKeysDlg dlg;
  std::vector<Seen> normal;
  RunModal(dlg, [&] {
    PressKey(VK_SPACE, FALSE, TRUE);
    // The key press has opened the menu by the time it returns, so it can be looked up without
    // pumping messages.
    HMENU menu = FindOpenMenu();
    ASSERT_NE(menu, nullptr);
    normal = Entries(menu);
    EXPECT_TRUE(CloseMenu(menu));
    EXPECT_EQ(FindOpenMenu(), nullptr);
    dlg.EndDialog(IDOK);
  });
  EXPECT_EQ(normal, kStandardNormal);
}

TEST(SystemMenu, ADialogBoxWithoutBoxesHasMoveAndClose) {
  // Unlike CKeysDlg, this dialog adds nothing to its system menu, so the list ends with Close.
  CDefaultDlg dlg;
  std::vector<Seen> entries;
  RunModal(dlg, [&] {
    entries = Entries(OpenSystemMenu(dlg.GetSafeHwnd()));
    CloseMenu(FindOpenMenu());
    dlg.EndDialog(IDOK);
  });
  EXPECT_EQ(entries, (std::vector<Seen>{{SC_MOVE, "&Premiestniť", TRUE}, {0, "-", TRUE}, {SC_CLOSE, "&Zavrieť\tAlt+F4", TRUE}}));
}

// Without a window manager (the offscreen platform has none) the stand-in
// itself minimises, maximises and restores, and the menu follows.
TEST(SystemMenu, MinimizeMaximizeAndRestoreChangeTheWindowAndTheMenuFollows) {
  CKeysDlg dlg;
  // Filled while the dialog runs and compared after RunModal returns, when the widget can no
  // longer be asked.
  QRect normal, maximized, screen, startAt, startAtMaximized;
  bool hiddenWhileMinimized = false, backAfterRestore = false;
  std::vector<BOOL> whileMinimized, whileMaximized, afterRestore;
  const INT_PTR result = RunModal(dlg, [&] {
    const HWND hwnd = dlg.GetSafeHwnd();
    QWidget* widget = WidgetOf(dlg);
    normal = widget->geometry();
    startAt = ControlGeometry(dlg, IDC_START);
    screen = widget->screen()->availableGeometry();

    EXPECT_TRUE(ChooseMenuEntry(OpenSystemMenu(hwnd), SC_MINIMIZE));
    // Choosing an entry only closes the menu; the command arrives later, so messages are pumped
    // until the state is reached or two seconds pass. The handle, the MFC window and the widget
    // must all agree that the window is minimised.
    hiddenWhileMinimized = PumpUntil([&] { return IsMinimized(hwnd) && dlg.IsIconic() && !widget->isVisible(); }, 2000);
    // The menu opened here is left open, and the next line chooses Restore from that same menu.
    // The maximised step below works the same way.
    whileMinimized = EnabledOf(Entries(OpenSystemMenu(hwnd)));
    EXPECT_TRUE(ChooseMenuEntry(FindOpenMenu(), SC_RESTORE));
    backAfterRestore = PumpUntil([&] { return !IsMinimized(hwnd) && widget->isVisible(); }, 2000);
    EXPECT_EQ(widget->geometry(), normal);

    EXPECT_TRUE(ChooseMenuEntry(OpenSystemMenu(hwnd), SC_MAXIMIZE));
    EXPECT_TRUE(PumpUntil([&] { return dlg.IsZoomed() != FALSE; }, 2000));
    maximized = widget->frameGeometry();
    startAtMaximized = ControlGeometry(dlg, IDC_START);
    whileMaximized = EnabledOf(Entries(OpenSystemMenu(hwnd)));
    EXPECT_TRUE(ChooseMenuEntry(FindOpenMenu(), SC_RESTORE));
    EXPECT_TRUE(PumpUntil([&] { return !dlg.IsZoomed(); }, 2000));
    // Restoring must bring back the exact geometry, position included, saved before the first
    // command.
    EXPECT_EQ(widget->geometry(), normal);
    // Equal minimum and maximum sizes are what fixes the frame. Maximising has to lift them, so
    // restoring must set them again.
    EXPECT_EQ(widget->minimumSize(), widget->maximumSize());  // the frame is fixed again
    afterRestore = EnabledOf(Entries(OpenSystemMenu(hwnd)));
    EXPECT_TRUE(ChooseMenuEntry(FindOpenMenu(), SC_CLOSE));
  });
  EXPECT_TRUE(hiddenWhileMinimized);
  EXPECT_TRUE(backAfterRestore);
  EXPECT_EQ(maximized, screen);            // the face fills the screen
  EXPECT_EQ(startAtMaximized, startAt);    // and the controls stay where they were
  // Restore, Move, Size, Minimize, Maximize, -, Close, -, the program's entry.
  EXPECT_EQ(whileMinimized, (std::vector<BOOL>{TRUE, TRUE, FALSE, FALSE, TRUE, TRUE, TRUE, TRUE, TRUE}));
  // While maximised, Restore and Minimize are on, and Move, Size and Maximize are off. Size stays
  // off in every state because the frame is fixed.
  EXPECT_EQ(whileMaximized, (std::vector<BOOL>{TRUE, FALSE, FALSE, TRUE, FALSE, TRUE, TRUE, TRUE, TRUE}));
  EXPECT_EQ(afterRestore, EnabledOf(kStandardNormal));
  EXPECT_EQ(result, IDCANCEL);  // Close cancels a dialog
  // Each choice reached the dialog exactly once and in order; reading the menus in between sent
  // nothing.
  EXPECT_EQ(dlg.m_sysCommands, (std::vector<UINT>{SC_MINIMIZE, SC_RESTORE, SC_MAXIMIZE, SC_RESTORE, SC_CLOSE}));
}

TEST(SystemMenu, MoveTakesTheArrowKeysEnterKeepsAndEscGoesBack) {
  CKeysDlg dlg;
  QPoint start, moved, afterEsc;
  const INT_PTR result = RunModal(dlg, [&] {
    const HWND hwnd = dlg.GetSafeHwnd();
    QWidget* widget = WidgetOf(dlg);
    start = widget->pos();
    EXPECT_TRUE(ChooseMenuEntry(OpenSystemMenu(hwnd), SC_MOVE));
    // The move begins only when the command arrives. An arrow pressed before that would go to the
    // dialog instead of the window's position.
    PumpUntil([&] { return !dlg.m_sysCommands.empty(); }, 2000);
    PressKey(VK_RIGHT);
    PressKey(VK_RIGHT);
    PressKey(VK_DOWN);
    PressKey(VK_RETURN);  // keeps the place; the dialog never sees it
    moved = widget->pos();
    PressKey(VK_LEFT);    // the move has ended: an arrow is the dialog's again
    EXPECT_EQ(widget->pos(), moved);
    EXPECT_TRUE(ChooseMenuEntry(OpenSystemMenu(hwnd), SC_MOVE));
    // Waits for the second command by count, since the log still holds the first SC_MOVE and a
    // test for not empty would pass at once.
    PumpUntil([&] { return dlg.m_sysCommands.size() == 2; }, 2000);
    PressKey(VK_UP);
    PressKey(VK_ESCAPE);  // back to where it stood; the dialog stays
    afterEsc = widget->pos();
    // 77 is a result that neither Enter nor Esc could give. Had either key reached the dialog,
    // m_ended would be set, this call skipped and the result different.
    if (!dlg.m_ended) dlg.EndDialog(77);
  });
  EXPECT_EQ(result, 77);
  EXPECT_EQ(dlg.m_ended, 0);
  EXPECT_TRUE(dlg.m_clicks.empty());
  // One press moves the window by 8 pixels: two to the right and one down make (16, 8).
  EXPECT_EQ(moved, start + QPoint(2 * 8, 8));
  // The Up press before Esc is undone, so the window is back where the second move began, not
  // where the first did.
  EXPECT_EQ(afterEsc, moved);
}

TEST(SystemMenu, SizeMovesTheRightAndBottomEdgesWithTheArrowKeys) {
  // A plain CDialog keeps no list of commands to wait for, so this test pumps messages for a fixed
  // 50 ms before it presses keys.
  CDialog dlg(IDD_SIZABLE);
  std::vector<Seen> entries;
  QSize start, sized, afterEsc;
  RunModal(dlg, [&] {
    const HWND hwnd = dlg.GetSafeHwnd();
    QWidget* widget = WidgetOf(dlg);
    start = widget->size();
    entries = Entries(OpenSystemMenu(hwnd));
    EXPECT_TRUE(ChooseMenuEntry(FindOpenMenu(), SC_SIZE));
    PumpMessages(50);
    PressKey(VK_RIGHT);
    PressKey(VK_RIGHT);
    PressKey(VK_DOWN);
    PressKey(VK_RETURN);
    sized = widget->size();
    EXPECT_TRUE(ChooseMenuEntry(OpenSystemMenu(hwnd), SC_SIZE));
    PumpMessages(50);
    PressKey(VK_LEFT);
    PressKey(VK_ESCAPE);
    afterEsc = widget->size();
    dlg.EndDialog(IDOK);
  });
  EXPECT_EQ(entries, (std::vector<Seen>{{SC_MOVE, "&Premiestniť", TRUE}, {SC_SIZE, "&Veľkosť", TRUE},
                                        {0, "-", TRUE}, {SC_CLOSE, "&Zavrieť\tAlt+F4", TRUE}}));
  // The steps are those of Move, 8 pixels a press, here added to the size: 16 wider and 8 taller.
  EXPECT_EQ(sized, start + QSize(2 * 8, 8));
  EXPECT_EQ(afterEsc, sized);
}

TEST(SystemMenu, ChoosingAnEntrySendsItsCommandAfterTheMenuCloses) {
  CKeysDlg dlg;
  RunModal(dlg, [&] {
    const HWND hwnd = dlg.GetSafeHwnd();
    EXPECT_TRUE(ChooseMenuEntry(OpenSystemMenu(hwnd), IDM_EXTRA));
    EXPECT_TRUE(PumpUntil([&] { return !dlg.m_sysCommands.empty(); }, 2000));
    EXPECT_EQ(FindOpenMenu(), nullptr);
    // A refused choice leaves the menu open, which is why the next line can try the same menu
    // again and why it must be closed by hand.
    EXPECT_FALSE(ChooseMenuEntry(OpenSystemMenu(hwnd), SC_RESTORE));  // disabled while normal
    EXPECT_FALSE(ChooseMenuEntry(FindOpenMenu(), SC_SIZE));            // and Size with a fixed frame
    CloseMenu(FindOpenMenu());
    dlg.EndDialog(IDOK);
  });
  // The two refused choices sent nothing, so the program's entry is the only command logged.
  EXPECT_EQ(dlg.m_sysCommands, (std::vector<UINT>{IDM_EXTRA}));
}

TEST(SystemMenu, ARightClickOnTheBackgroundOpensIt) {
  CKeysDlg dlg;
  RunModal(dlg, [&] {
    QWidget* widget = platform::DialogOf(dlg.GetSafeHwnd())->widget;
    // Through the window, as the window system delivers a click.
    QTest::mouseClick(widget->windowHandle(), Qt::RightButton, Qt::NoModifier, QPoint(widget->width() - 5, 5));
    // The click returns before the menu is up, so the test waits for it.
    EXPECT_TRUE(PumpUntil([] { return FindOpenMenu() != nullptr; }, 2000));
    CloseMenu(FindOpenMenu());
    dlg.EndDialog(IDOK);
  });
}

TEST(SystemMenu, TheMenuModelCountsAndNamesItsItems) {
  CKeysDlg dlg;
  RunModal(dlg, [&] {
    CMenu* menu = dlg.GetSystemMenu(FALSE);
    ASSERT_NE(menu, nullptr);
    // Repeated calls give the same object, so a program may keep the pointer while it adds
    // entries.
    EXPECT_EQ(menu, dlg.GetSystemMenu(FALSE));
    // The seven standard items plus the separator and the entry that OnInitDialog appended.
    // Positions count from 0, so 8 is the last, and 9 lies past the end and gives -1.
    EXPECT_EQ(menu->GetMenuItemCount(), 9u);
    EXPECT_EQ(menu->GetMenuItemID(8), static_cast<UINT>(IDM_EXTRA));
    EXPECT_EQ(menu->GetMenuItemID(7), 0u);  // the separator
    EXPECT_EQ(menu->GetMenuItemID(9), static_cast<UINT>(-1));
    // Room for seven bytes and the terminator, so the entry's text is cut. The result counts the
    // bytes copied, without the terminator.
    char text[8];
    EXPECT_EQ(menu->GetMenuString(IDM_EXTRA, text, sizeof text, MF_BYCOMMAND), 7);
    EXPECT_STREQ(text, "&O skúš");
    // Passing TRUE drops the program's two items and returns null; the next call with FALSE gives
    // a menu with only the seven standard ones.
    EXPECT_EQ(dlg.GetSystemMenu(TRUE), nullptr);  // reverted to the standard commands
    EXPECT_EQ(dlg.GetSystemMenu(FALSE)->GetMenuItemCount(), 7u);
    dlg.EndDialog(IDOK);
  });
}

}  // namespace
