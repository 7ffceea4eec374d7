// The stand-in's own system menu: the standard commands, enabled as the
// window's state allows, then the program's entries; each sends
// WM_SYSCOMMAND, whose default handling minimises, restores or closes.
#include <gtest/gtest.h>

#include <QTest>

#include "afxtest.h"
#include "dialog_window.h"
#include "test_dialogs.h"

namespace {

// Opens a dialog's system menu by key, by helper call and by right click, and checks its entries,
// its commands and the CMenu model over it. Entries flattens an open menu into Seen records, whose
// equality and printer let gtest compare whole menus and show ids in hex. The callbacks run inside
// DoModal, so each has to end the dialog, through EndDialog or the menu's own Close, before
// RunModal can return.
struct Seen {
  UINT id;
  std::string text;
  BOOL enabled;
  bool operator==(const Seen& o) const { return id == o.id && text == o.text && enabled == o.enabled; }
};
void PrintTo(const Seen& s, std::ostream* os) { *os << std::hex << s.id << " " << s.text << " " << s.enabled; }

std::vector<Seen> Entries(HMENU menu) {
  std::vector<Seen> seen;
  // A separator becomes "-", so its place in the order is compared too.
  for (const MenuEntry& e : GetMenuEntries(menu)) seen.push_back(Seen{e.id, e.separator ? "-" : e.text, e.enabled});
  return seen;
}

TEST(SystemMenu, AltSpaceOpensTheStandardCommandsThenTheProgramsEntries) {
  CKeysDlg dlg;
  // Filled with copies while the dialog runs, so they can still be compared after it has ended.
  std::vector<Seen> normal, minimized;
  RunModal(dlg, [&] {
    PressKey(VK_SPACE, FALSE, TRUE);
    HMENU menu = FindOpenMenu();
    ASSERT_NE(menu, nullptr);
    normal = Entries(menu);
    EXPECT_TRUE(CloseMenu(menu));
    EXPECT_EQ(FindOpenMenu(), nullptr);
    // SendMessage returns only once the command is handled, so the menu opened next shows the
    // minimised state.
    dlg.SendMessage(WM_SYSCOMMAND, SC_MINIMIZE, 0);
    minimized = Entries(OpenSystemMenu(dlg.GetSafeHwnd()));
    CloseMenu(FindOpenMenu());
    dlg.EndDialog(IDOK);
  });
  const std::vector<Seen> expected = {
      {SC_RESTORE, "&Restore", FALSE}, {SC_MOVE, "&Move", TRUE},         {SC_MINIMIZE, "Mi&nimize", TRUE},
      {SC_MAXIMIZE, "Ma&ximize", TRUE}, {0, "-", TRUE},                  {SC_CLOSE, "&Close\tAlt+F4", TRUE},
      {0, "-", TRUE},                   {IDM_EXTRA, "&O skúške...", TRUE}};
  EXPECT_EQ(normal, expected);
  // Stops here on a wrong size, since the checks below index into the list.
  ASSERT_EQ(minimized.size(), expected.size());
  EXPECT_TRUE(minimized[0].enabled);   // Restore
  EXPECT_FALSE(minimized[2].enabled);  // Minimize
}

TEST(SystemMenu, ChoosingAnEntrySendsItsCommandAfterTheMenuCloses) {
  CKeysDlg dlg;
  bool minimizedSeen = false, restoredSeen = false;
  const INT_PTR result = RunModal(dlg, [&] {
    const HWND hwnd = dlg.GetSafeHwnd();
    EXPECT_TRUE(ChooseMenuEntry(OpenSystemMenu(hwnd), IDM_EXTRA));
    EXPECT_TRUE(PumpUntil([&] { return !dlg.m_sysCommands.empty(); }, 2000));
    EXPECT_EQ(FindOpenMenu(), nullptr);
    EXPECT_FALSE(ChooseMenuEntry(OpenSystemMenu(hwnd), SC_RESTORE));  // disabled while normal
    // The refused choice left the menu open, so this one picks from the same menu.
    EXPECT_TRUE(ChooseMenuEntry(FindOpenMenu(), SC_MINIMIZE));
    minimizedSeen = PumpUntil([&] { return IsMinimized(hwnd) && dlg.IsIconic(); }, 2000);
    EXPECT_TRUE(ChooseMenuEntry(OpenSystemMenu(hwnd), SC_RESTORE));
    restoredSeen = PumpUntil([&] { return !IsMinimized(hwnd); }, 2000);
    EXPECT_TRUE(ChooseMenuEntry(OpenSystemMenu(hwnd), SC_CLOSE));
  });
  EXPECT_TRUE(minimizedSeen);
  EXPECT_TRUE(restoredSeen);
  EXPECT_EQ(result, IDCANCEL);  // Close cancels a dialog
  // SC_RESTORE stands here once: the refused choice sent nothing.
  EXPECT_EQ(dlg.m_sysCommands, (std::vector<UINT>{IDM_EXTRA, SC_MINIMIZE, SC_RESTORE, SC_CLOSE}));
}

TEST(SystemMenu, ARightClickOnTheBackgroundOpensIt) {
  CKeysDlg dlg;
  RunModal(dlg, [&] {
    QWidget* widget = platform::DialogOf(dlg.GetSafeHwnd())->widget;
    // Through the window, as the window system delivers a click.
    QTest::mouseClick(widget->windowHandle(), Qt::RightButton, Qt::NoModifier, QPoint(widget->width() - 5, 5));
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
    EXPECT_EQ(menu, dlg.GetSystemMenu(FALSE));
    // Six standard items, separator included, plus the program's separator and entry; positions
    // run from 0 to 7, so 8 is past the end and gives -1.
    EXPECT_EQ(menu->GetMenuItemCount(), 8u);
    EXPECT_EQ(menu->GetMenuItemID(7), static_cast<UINT>(IDM_EXTRA));
    EXPECT_EQ(menu->GetMenuItemID(6), 0u);  // the separator
    EXPECT_EQ(menu->GetMenuItemID(8), static_cast<UINT>(-1));
    char text[8];
    // Eight bytes hold seven characters and the terminator, so the longer entry text is cut.
    EXPECT_EQ(menu->GetMenuString(IDM_EXTRA, text, sizeof text, MF_BYCOMMAND), 7);
    EXPECT_STREQ(text, "&O skúš");
    EXPECT_EQ(dlg.GetSystemMenu(TRUE), nullptr);  // reverted to the standard commands
    // The program's separator and entry are gone: 8 - 2 = 6.
    EXPECT_EQ(dlg.GetSystemMenu(FALSE)->GetMenuItemCount(), 6u);
    dlg.EndDialog(IDOK);
  });
}

}  // namespace
