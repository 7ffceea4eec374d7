// A dialog made from its template: the controls, in template order, stand
// where the dialog units put them, with the template's styles.
#include <gtest/gtest.h>

#include <QFontDatabase>
#include <QFontMetrics>

#include "afxtest.h"
#include "dialog_window.h"
#include "resdata.h"
#include "test_dialogs.h"

namespace {

const ResDialog& Template(int id) {
  const ResModule* module = GetResourceModule();
  for (int i = 0; i < module->dialogCount; ++i)
    if (module->dialogs[i].id == id) return module->dialogs[i];
  // ADD_FAILURE marks the test as failed but lets it run on, so a reference still has to be
  // returned.
  ADD_FAILURE() << "no dialog " << id;
  return module->dialogs[0];
}

// "MS Shell Dlg" 8: the system's sans-serif at 8 points; base units as the
// platform takes them.
struct Units {
  int x;
  int y;
};
Units ShellDlgUnits() {
  QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
  font.setPointSize(8);
  const QFontMetrics metrics(font);
  const int letters = metrics.horizontalAdvance("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
  // There are 52 letters, so letters / 26 is twice their average width, and (n + 1) / 2 halves it
  // with rounding: 340 gives 13, then 14 / 2 = 7.
  return Units{(letters / 26 + 1) / 2, metrics.height()};
}

// Adding per / 2 rounds to the nearest pixel: 7 units at base 6 per 4 give (42 + 2) / 4 = 11.
// Widths are scaled per 4 and heights per 8.
int Scale(int dialogUnits, int base, int per) { return (dialogUnits * base + per / 2) / per; }

TEST(DialogLayout, ControlsStandInTemplateOrderWhereTheirDialogUnitsPutThem) {
  const ResDialog& tmpl = Template(IDD_KEYS);
  const Units units = ShellDlgUnits();
  ASSERT_GT(units.x, 3);
  ASSERT_GT(units.y, 8);
  CKeysDlg dlg;
  // The checks run inside the callback because they need the live window; EndDialog at its end
  // lets the modal call finish.
  RunModal(dlg, [&] {
    platform::DialogState* state = platform::DialogOf(dlg.GetSafeHwnd());
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(state->widget->width(), Scale(tmpl.cx, units.x, 4));
    EXPECT_EQ(state->widget->height(), Scale(tmpl.cy, units.y, 8));
    // Fixed size: the template has no sizing border.
    EXPECT_EQ(state->widget->minimumSize(), state->widget->maximumSize());
    // This has to be an ASSERT: the loop indexes controls by template position and would read past
    // the end of a shorter list.
    ASSERT_EQ(state->controls.size(), static_cast<size_t>(tmpl.itemCount));
    for (int i = 0; i < tmpl.itemCount; ++i) {
      const ResDialogItem& item = tmpl.items[i];
      const QRect at = state->controls[i]->widget->geometry();
      SCOPED_TRACE(item.id);
      EXPECT_EQ(state->controls[i]->id, item.id);
      EXPECT_EQ(at.x(), Scale(item.x, units.x, 4));
      EXPECT_EQ(at.y(), Scale(item.y, units.y, 8));
      // The low five bits hold the type within a window class, so the class must be compared too:
      // SS_ICON is 3, and so is BS_AUTOCHECKBOX on a button.
      if ((item.style & 0x1F) == SS_ICON && std::string(item.windowClass) == "STATIC") {
        EXPECT_EQ(at.size(), QSize(32, 32));  // an icon static takes the icon's size
      } else {
        EXPECT_EQ(at.width(), Scale(item.cx, units.x, 4));
        EXPECT_EQ(at.height(), Scale(item.cy, units.y, 8));
      }
    }
    dlg.EndDialog(IDOK);
  });
}

TEST(DialogLayout, TemplateStylesAndCaptionAreHonoured) {
  CKeysDlg dlg;
  RunModal(dlg, [&] {
    EXPECT_EQ(TextOf(&dlg), "Skúška kláves");
    EXPECT_FALSE(dlg.GetDlgItem(IDC_STOP)->IsWindowEnabled());  // WS_DISABLED
    EXPECT_TRUE(dlg.GetDlgItem(IDC_START)->IsWindowEnabled());
    EXPECT_FALSE(dlg.GetDlgItem(IDC_HIDDEN)->IsWindowVisible());  // no WS_VISIBLE
    EXPECT_TRUE(dlg.GetDlgItem(IDC_NAME)->IsWindowVisible());
    // The ampersand that marks the mnemonic is part of the control's text and comes back with it.
    EXPECT_EQ(TextOf(dlg.GetDlgItem(IDC_START)), "Š&tart");
    EXPECT_EQ(dlg.GetDlgItem(IDC_LOG)->GetDlgCtrlID(), IDC_LOG);
    EXPECT_EQ(dlg.GetDlgItem(4242), nullptr);
    const Qt::WindowFlags flags = platform::DialogOf(dlg.GetSafeHwnd())->widget->windowFlags();
    EXPECT_TRUE(flags & Qt::WindowMinimizeButtonHint);
    EXPECT_TRUE(flags & Qt::WindowMaximizeButtonHint);
    dlg.EndDialog(IDOK);
  });
}

TEST(DialogLayout, AMissingTemplateFailsAndLeavesNoWindow) {
  CDialog dlg(4711);
  // -1 tells a dialog that never came up from one that was ended, whose result is the value given
  // to EndDialog.
  EXPECT_EQ(dlg.DoModal(), -1);
  EXPECT_EQ(dlg.GetSafeHwnd(), nullptr);
}

TEST(DialogLayout, ModelessDialogLivesUntilDestroyWindow) {
  CKeysDlg dlg;
  ASSERT_TRUE(dlg.Create(IDD_KEYS));
  // The handle is kept in a local because the dialog object gives it up in DestroyWindow, and the
  // IsWindow check afterwards still needs it.
  const HWND hwnd = dlg.GetSafeHwnd();
  EXPECT_TRUE(IsWindow(hwnd));
  EXPECT_TRUE(dlg.IsWindowVisible());  // WS_VISIBLE in the template
  // The refused second call must leave the first window alone, which the successful DestroyWindow
  // below confirms.
  EXPECT_FALSE(dlg.Create(IDD_KEYS));  // it has its window already
  EXPECT_TRUE(dlg.DestroyWindow());
  EXPECT_FALSE(IsWindow(hwnd));
  EXPECT_EQ(dlg.GetSafeHwnd(), nullptr);
  EXPECT_EQ(dlg.m_hWnd, nullptr);
}

}  // namespace
