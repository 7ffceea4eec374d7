// Strings and icons from the registered resource module; painting.
#include <gtest/gtest.h>

#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QWidget>

#include "afxtest.h"
#include "dialog_window.h"
#include "icons.h"
#include "test_dialogs.h"

namespace {

TEST(Resources, LoadStringFindsTheTableEntryOrLeavesTheStringEmpty) {
  // Begins with text, so the failed load below has something to clear; a string left as it was
  // would fail the last check.
  CString text("stary");
  EXPECT_TRUE(text.LoadString(IDS_GREETING));
  EXPECT_EQ(text, "Dobrý deň, ľudia");
  EXPECT_FALSE(text.LoadString(9999));
  EXPECT_TRUE(text.IsEmpty());
}

TEST(Resources, AnIconHandleStandsForEveryImageOfTheGroup) {
  const HICON icon = AfxGetApp()->LoadIcon(IDI_TEST);
  ASSERT_NE(icon, nullptr);
  // Loading the same identifier again gives the same handle, so handles can be compared to tell
  // icons apart, as the dialog tests do.
  EXPECT_EQ(icon, AfxGetApp()->LoadIcon(IDI_TEST));
  EXPECT_EQ(AfxGetApp()->LoadIcon(4711), nullptr);
  const QIcon qicon = platform::IconOf(icon);
  QList<QSize> sizes = qicon.availableSizes();
  // Sorted first because std::unique drops only neighbouring duplicates. Width alone decides the
  // order, which is enough for the square sizes expected here.
  std::sort(sizes.begin(), sizes.end(), [](QSize a, QSize b) { return a.width() < b.width(); });
  sizes.erase(std::unique(sizes.begin(), sizes.end()), sizes.end());
  EXPECT_EQ(sizes, (QList<QSize>{QSize(16, 16), QSize(32, 32), QSize(48, 48)}));
  // Every size keeps the transparency of its mask (the corner is clear).
  for (int size : {16, 32, 48})
    EXPECT_EQ(qAlpha(qicon.pixmap(size, size).toImage().pixel(0, 0)), 0) << size;
  // These are the sizes for 96 DPI; another system DPI would change both.
  EXPECT_EQ(GetSystemMetrics(SM_CXICON), 32);
  EXPECT_EQ(GetSystemMetrics(SM_CYSMICON), 16);
}

TEST(Resources, TheDialogShowsItsIconInTheWindowAndTheIconStatic) {
  CKeysDlg dlg;
  RunModal(dlg, [&] {
    EXPECT_EQ(dlg.GetIcon(TRUE), dlg.m_hIcon);
    EXPECT_EQ(dlg.GetIcon(FALSE), dlg.m_hIcon);
    platform::DialogState* state = platform::DialogOf(dlg.GetSafeHwnd());
    EXPECT_FALSE(state->widget->windowIcon().isNull());
    // The icon static is found by its place as the last control of the dialog. A control added
    // after it in the resource would be taken instead.
    auto* iconStatic = qobject_cast<QLabel*>(state->controls.back()->widget);
    ASSERT_NE(iconStatic, nullptr);
    EXPECT_EQ(iconStatic->pixmap().size(), QSize(32, 32));
    dlg.EndDialog(IDOK);
  });
}

TEST(Painting, PaintingReachesTheMapAndAMinimisedDialogDrawsItsIconCentred) {
  CKeysDlg dlg;
  RunModal(dlg, [&] {
    QWidget* widget = platform::DialogOf(dlg.GetSafeHwnd())->widget;
    const int before = dlg.m_paints;
    // Grabbing draws the widget at once, without waiting for a paint event, so m_paints must have
    // risen by the next line. The window is normal here, so OnPaint takes its first branch and
    // draws no icon.
    widget->grab();
    EXPECT_GT(dlg.m_paints, before);
    EXPECT_FALSE(dlg.m_drawnIcon);
    dlg.SendMessage(WM_SYSCOMMAND, SC_MINIMIZE, 0);
    ASSERT_TRUE(dlg.IsIconic());
    // The dialog's own painting, without the controls over it (a minimised
    // window shows none).
    QImage shot(widget->size(), QImage::Format_ARGB32);
    widget->render(&shot, QPoint(), QRegion(), QWidget::DrawWindowBackground);
    EXPECT_TRUE(dlg.m_drawnIcon);
    const QImage icon = platform::IconOf(dlg.m_hIcon).pixmap(32, 32).toImage();
    // The same rounding as in CKeysDlg::OnPaint, or the comparison would be one pixel off: a width
    // of 201 gives (201 - 32 + 1) / 2 = 85.
    const int x = (widget->width() - 32 + 1) / 2, y = (widget->height() - 32 + 1) / 2;
    // Only fully opaque icon pixels are compared, since through the others the background shows
    // and changes the colour.
    int same = 0, opaque = 0;
    for (int j = 0; j < 32; ++j)
      for (int i = 0; i < 32; ++i)
        if (qAlpha(icon.pixel(i, j)) == 255) {
          ++opaque;
          same += shot.pixel(x + i, y + j) == icon.pixel(i, j);
        }
    // Guards the next check, which would also hold with 0 opaque pixels and 0 matches.
    EXPECT_GT(opaque, 100);
    EXPECT_EQ(same, opaque);
    // Outside a paint the device context paints nothing, harmlessly.
    CPaintDC outside(&dlg);
    EXPECT_FALSE(outside.DrawIcon(0, 0, dlg.m_hIcon));
    dlg.SendMessage(WM_SYSCOMMAND, SC_RESTORE, 0);
    dlg.EndDialog(IDOK);
  });
}

}  // namespace
