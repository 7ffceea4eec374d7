// A dialog made from its template: the controls, in template order, stand
// where the dialog units put them, with the template's styles.
#include <gtest/gtest.h>

#include <QFileInfo>
#include <QFontDatabase>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <memory>
#include <QMessageBox>
#include <QFontMetrics>
#include <QScreen>
#include <QAbstractScrollArea>
#include <QScrollBar>

#include "afxtest.h"
#include "dialog_font.h"
#include "dialog_window.h"
#include "window_registry.h"
#include "resdata.h"
#include "system_dpi.h"
#include "test_dialogs.h"

namespace {

const ResDialog& Template(int id) {
  const ResModule* module = GetResourceModule();
  for (int i = 0; i < module->dialogCount; ++i)
    if (module->dialogs[i].id == id) return module->dialogs[i];
  ADD_FAILURE() << "no dialog " << id;
  return module->dialogs[0];
}

// "MS Shell Dlg" 8's base units as the platform takes them (the average
// width of the 52 letters, the height), measured here from the face the
// dialog is drawn with.
struct Units {
  int x;
  int y;
};
Units UnitsOf(const QFont& font) {
  const QFontMetrics metrics(font);
  const int letters = metrics.horizontalAdvance("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
  return Units{(letters / 26 + 1) / 2, metrics.height()};
}

const char kClassicFace[] = "/usr/share/wine/fonts/ms_sans_serif.ttf";

int Scale(int dialogUnits, int base, int per) { return (dialogUnits * base + per / 2) / per; }

// A layout at a system DPI: the classic face's base units and the icon size
// there, where fonts-wine is installed.
struct LayoutAt {
  int dpi;
  Units classic;
  int icon;
};

class DialogLayoutAtDpi : public ::testing::TestWithParam<LayoutAt> {
 protected:
  void SetUp() override { platform::SetSystemDpiForTesting(GetParam().dpi); }
  void TearDown() override { platform::SetSystemDpiForTesting(platform::kStandardDpi); }
};

TEST_P(DialogLayoutAtDpi, ControlsStandInTemplateOrderWhereTheirDialogUnitsPutThem) {
  const ResDialog& tmpl = Template(IDD_KEYS);
  CKeysDlg dlg;
  RunModal(dlg, [&] {
    platform::DialogState* state = platform::DialogOf(dlg.GetSafeHwnd());
    ASSERT_NE(state, nullptr);
    const platform::BaseUnits measured = platform::BaseUnitsOf(state->widget->font());
    const Units units{measured.x, measured.y};
    // The classic face's own strike for the DPI when fonts-wine is
    // installed; the system sans's units otherwise.
    if (QFileInfo::exists(kClassicFace)) {
      EXPECT_EQ(units.x, GetParam().classic.x);
      EXPECT_EQ(units.y, GetParam().classic.y);
    }
    ASSERT_GT(units.x, 3);
    ASSERT_GT(units.y, 8);
    EXPECT_EQ(state->widget->width(), Scale(tmpl.cx, units.x, 4));
    EXPECT_EQ(state->widget->height(), Scale(tmpl.cy, units.y, 8));
    // Fixed size: the template has no sizing border.
    EXPECT_EQ(state->widget->minimumSize(), state->widget->maximumSize());
    ASSERT_EQ(state->controls.size(), static_cast<size_t>(tmpl.itemCount));
    for (int i = 0; i < tmpl.itemCount; ++i) {
      const ResDialogItem& item = tmpl.items[i];
      const QRect at = state->controls[i]->widget->geometry();
      SCOPED_TRACE(item.id);
      EXPECT_EQ(state->controls[i]->id, item.id);
      EXPECT_EQ(at.x(), Scale(item.x, units.x, 4));
      EXPECT_EQ(at.y(), Scale(item.y, units.y, 8));
      if ((item.style & 0x1F) == SS_ICON && std::string(item.windowClass) == "STATIC") {
        // An icon static takes the icon's size.
        EXPECT_EQ(at.size(), QSize(GetParam().icon, GetParam().icon));
      } else {
        EXPECT_EQ(at.width(), Scale(item.cx, units.x, 4));
        EXPECT_EQ(at.height(), Scale(item.cy, units.y, 8));
      }
    }
    dlg.EndDialog(IDOK);
  });
}

INSTANTIATE_TEST_SUITE_P(StandardAndHigh, DialogLayoutAtDpi,
                         ::testing::Values(LayoutAt{96, {6, 13}, 32}, LayoutAt{144, {9, 20}, 48},
                                           // Tahoma's outline, as tall as its Windows metrics make it
                                           LayoutAt{192, {12, 25}, 64}),
                         [](const auto& info) { return std::to_string(info.param.dpi) + "Dpi"; });

// A log pane's scroll bar grows with the system DPI as the platform's do:
// 16 pixels at 96 DPI, twice that at 192.
TEST_P(DialogLayoutAtDpi, TheLogsScrollBarIsAsWideAsThePlatformMakesIt) {
  CKeysDlg dlg;
  int width = 0, metric = 0;
  RunModal(dlg, [&] {
    auto* log = qobject_cast<QAbstractScrollArea*>(
        platform::FindWindowRec(dlg.GetDlgItem(IDC_LOG)->GetSafeHwnd())->widget);
    ASSERT_NE(log, nullptr);
    width = log->verticalScrollBar()->width();
    metric = GetSystemMetrics(SM_CXVSCROLL);
    dlg.EndDialog(IDOK);
  });
  EXPECT_EQ(metric, GetParam().dpi / 6);
  EXPECT_EQ(width, metric);
  EXPECT_EQ(GetSystemMetrics(SM_CYHSCROLL), metric);
}

// What draws "MS Shell Dlg" 8 at each DPI: the classic face's strike of that
// height where it has one, else an outline face at 8 points' pixels.
struct ShellFontAt {
  int dpi;
  const char* family;
  int height;  // 0: an outline, whatever its height
  int pixels;
};

TEST(DialogFont, EachDpiGetsTheClassicFacesStrikeOrAnOutlineNeverAnEnlargedBitmap) {
  if (!QFileInfo::exists(kClassicFace)) GTEST_SKIP() << kClassicFace << " is missing (the package fonts-wine)";
  ResDialog shell{};
  shell.fontFace = "MS Shell Dlg";
  shell.pointSize = 8;
  const ShellFontAt cases[] = {
      {96, "MS Sans Serif", 13, 11}, {120, "MS Sans Serif", 16, 16},
      {144, "MS Sans Serif", 20, 20}, {192, "Tahoma", 0, 21},  // the face has no 26-pixel strike
      {72, "Tahoma", 0, 8},  // nor a 10-pixel one
  };
  for (const ShellFontAt& c : cases) {
    SCOPED_TRACE(c.dpi);
    const QFont font = platform::DialogFontOf(shell, platform::LoadedDialogFaces(), c.dpi);
    EXPECT_EQ(QFontInfo(font).family(), c.family);
    EXPECT_EQ(font.pixelSize(), c.pixels);
    if (c.height) {
      EXPECT_EQ(QFontMetrics(font).height(), c.height);
    }
    EXPECT_TRUE(QFontMetrics(font).inFontUcs4(U'ľ'));
  }
}

TEST(DialogFont, TheShellFontIsTheClassicFaceAt11PixelsWhereFontsWineIsInstalled) {
  if (!QFileInfo::exists(kClassicFace)) GTEST_SKIP() << kClassicFace << " is missing (the package fonts-wine)";
  CKeysDlg dlg;
  RunModal(dlg, [&] {
    const QFont font = platform::DialogOf(dlg.GetSafeHwnd())->widget->font();
    EXPECT_EQ(QFontInfo(font).family(), "MS Sans Serif");
    EXPECT_EQ(font.pixelSize(), 11);  // 8 points at 96 DPI, rounded as the platform does
    // Every letter of Slovak is in the face itself, not borrowed from another.
    const QFontMetrics metrics(font);
    for (const QChar letter : QStringLiteral("áäčďéíĺľňóôŕšťúýžÁÄČĎÉÍĹĽŇÓÔŔŠŤÚÝŽ"))
      EXPECT_TRUE(metrics.inFontUcs4(letter.unicode())) << QString(letter).toStdString();
    dlg.EndDialog(IDOK);
  });
}

TEST(DialogFont, WithoutTheClassicFacesTheSystemSansStandsInWithItsOwnBaseUnits) {
  const platform::DialogFaces none = platform::LoadDialogFaces("/nonexistent/fonts");
  EXPECT_TRUE(none.sansSerif.isEmpty());
  EXPECT_TRUE(none.tahoma.isEmpty());
  const ResDialog& tmpl = Template(IDD_KEYS);
  const QFont font = platform::DialogFontOf(tmpl, none);
  QFont sans = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
  EXPECT_EQ(QFontInfo(font).family(), QFontInfo(sans).family());
  sans.setPixelSize(11);
  const Units expected = UnitsOf(sans);
  const platform::BaseUnits units = platform::BaseUnitsOf(font);
  EXPECT_EQ(units.x, expected.x);
  EXPECT_EQ(units.y, expected.y);
}

TEST(DialogFont, AMessageBoxSpeaksInTheDialogsFaceAndSize) {
  CKeysDlg dlg;
  QFont dialogFont, boxText;
  RunModal(dlg, [&] {
    dialogFont = platform::DialogOf(dlg.GetSafeHwnd())->widget->font();
    RunOnUiThreadLater([&] {
      PumpUntil([] { return FindMessageBox() != nullptr; }, 2000);
      const HWND box = FindMessageBox();
      if (platform::WindowRec* rec = platform::FindWindowRec(box)) {
        for (QLabel* label : rec->widget->findChildren<QLabel*>())
          if (label->text() == QStringLiteral("Adresa nie je platná")) boxText = label->font();
      }
      DismissMessageBox(box);
    });
    dlg.MessageBox("Adresa nie je platná", "CHYBA");
    dlg.EndDialog(IDOK);
  });
  EXPECT_EQ(QFontInfo(boxText).family(), QFontInfo(dialogFont).family());
  EXPECT_EQ(QFontInfo(boxText).pixelSize(), QFontInfo(dialogFont).pixelSize());
}

TEST(DialogLayout, AMessageBoxStandsInTheMiddleOfTheScreenNotOverItsOwner) {
  CKeysDlg dlg;
  QRect box, owner, screen;
  RunModal(dlg, [&] {
    QWidget* window = platform::DialogOf(dlg.GetSafeHwnd())->widget;
    window->move(0, 0);
    owner = window->frameGeometry();
    screen = window->screen()->availableGeometry();
    RunOnUiThreadLater([&] {
      PumpUntil([] { return FindMessageBox() != nullptr; }, 2000);
      const HWND found = FindMessageBox();
      if (platform::WindowRec* rec = platform::FindWindowRec(found)) box = rec->widget->frameGeometry();
      DismissMessageBox(found);
    });
    dlg.MessageBox("Adresa nie je platná", "CHYBA");
    dlg.EndDialog(IDOK);
  });
  ASSERT_FALSE(box.isEmpty());
  EXPECT_LE((box.center() - screen.center()).manhattanLength(), 1) << "box centre " << box.center().x() << ","
                                                                  << box.center().y();
  EXPECT_NE(box.center(), owner.center());
}

// A dialog without DS_CENTER stands where its template puts it, modal or
// not, as under Wine: a main dialog of 0, 0 in the screen's corner, one it
// owns at the corner of its client area.
TEST(DialogLayout, AModalDialogStandsWhereItsTemplatePutsIt) {
  CKeysDlg dlg;
  QPoint mainAt, screenCorner, ownedAt, ownerClient;
  RunModal(dlg, [&] {
    QWidget* window = platform::DialogOf(dlg.GetSafeHwnd())->widget;
    // The window's outer corner: the frame stands there, as the platform's
    // window rectangle does.
    mainAt = window->frameGeometry().topLeft();
    screenCorner = window->screen()->availableGeometry().topLeft();
    window->move(120, 90);
    ownerClient = window->geometry().topLeft();
    CDialog owned(IDD_DEFAULT, &dlg);
    RunModal(owned, [&] {
      ownedAt = platform::DialogOf(owned.GetSafeHwnd())->widget->frameGeometry().topLeft();
      owned.EndDialog(IDOK);
    });
    dlg.EndDialog(IDOK);
  });
  EXPECT_EQ(mainAt, screenCorner);
  EXPECT_EQ(ownedAt, ownerClient);
}

TEST(DialogLayout, TemplateStylesAndCaptionAreHonoured) {
  CKeysDlg dlg;
  RunModal(dlg, [&] {
    EXPECT_EQ(TextOf(&dlg), "Skúška kláves");
    EXPECT_FALSE(dlg.GetDlgItem(IDC_STOP)->IsWindowEnabled());  // WS_DISABLED
    EXPECT_TRUE(dlg.GetDlgItem(IDC_START)->IsWindowEnabled());
    EXPECT_FALSE(dlg.GetDlgItem(IDC_HIDDEN)->IsWindowVisible());  // no WS_VISIBLE
    EXPECT_TRUE(dlg.GetDlgItem(IDC_NAME)->IsWindowVisible());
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
  EXPECT_EQ(dlg.DoModal(), -1);
  EXPECT_EQ(dlg.GetSafeHwnd(), nullptr);
}

TEST(DialogLayout, ModelessDialogLivesUntilDestroyWindow) {
  CKeysDlg dlg;
  ASSERT_TRUE(dlg.Create(IDD_KEYS));
  const HWND hwnd = dlg.GetSafeHwnd();
  EXPECT_TRUE(IsWindow(hwnd));
  EXPECT_TRUE(dlg.IsWindowVisible());  // WS_VISIBLE in the template
  EXPECT_FALSE(dlg.Create(IDD_KEYS));  // it has its window already
  EXPECT_TRUE(dlg.DestroyWindow());
  EXPECT_FALSE(IsWindow(hwnd));
  EXPECT_EQ(dlg.GetSafeHwnd(), nullptr);
  EXPECT_EQ(dlg.m_hWnd, nullptr);
}

}  // namespace

namespace {

TEST(ToolkitTexts, AnEditsContextMenuIsSlovak) {
  CKeysDlg dlg;
  QStringList texts;
  RunModal(dlg, [&] {
    auto* edit = qobject_cast<QLineEdit*>(platform::FindWindowRec(dlg.GetDlgItem(IDC_NAME)->GetSafeHwnd())->widget);
    ASSERT_NE(edit, nullptr);
    std::unique_ptr<QMenu> menu(edit->createStandardContextMenu());
    for (QAction* action : menu->actions())
      if (!action->isSeparator()) texts << action->text();
    dlg.EndDialog(IDOK);
  });
  // Debian's qtbase_sk catalogue, loaded at start-up.
  EXPECT_TRUE(texts.contains(QStringLiteral("&Kopírovať\tCtrl+C"))) << texts.join(" | ").toStdString();
  EXPECT_TRUE(texts.contains(QStringLiteral("V&ložiť\tCtrl+V")));
  EXPECT_TRUE(texts.contains(QStringLiteral("Vybrať všetko\tCtrl+A")));
}

}  // namespace
