// The icon theme's pictures against the window's: what ico_to_png writes from
// a program's .ico must be what the stand-in shows from the same file.
#include <gtest/gtest.h>

#include <QFile>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <cstdlib>
#include <string>

#include "icons.h"

namespace {

const std::string kIcon = ICON_FILE;

std::string OutputPath(const std::string& name) { return testing::TempDir() + "ico_to_png_" + name; }

// Removes any earlier output first, so a file found afterwards comes from this run. The result is
// the shell's status, of which the tests use only zero or non-zero. The paths stand in single
// quotes, so they may hold spaces but no single quote.
int RunTool(const std::string& icon, const std::string& size, const std::string& out) {
  std::remove(out.c_str());
  const std::string command = "'" ICO_TO_PNG "' '" + icon + "' " + size + " '" + out + "' 2>/dev/null";
  return std::system(command.c_str());
}

// A failed run is recorded but does not end the test: the image returned is then null. Both this
// and WindowImage convert to ARGB32, so that SamePixel compares values of one layout.
QImage ToolImage(int size) {
  const std::string out = OutputPath(std::to_string(size) + ".png");
  EXPECT_EQ(RunTool(kIcon, std::to_string(size), out), 0);
  return QImage(QString::fromStdString(out)).convertToFormat(QImage::Format_ARGB32);
}

QImage WindowImage(int size) {
  QFile file(QString::fromStdString(kIcon));
  EXPECT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray bytes = file.readAll();
  const QIcon icon = platform::IconFromIcoBytes(reinterpret_cast<const unsigned char*>(bytes.constData()),
                                                static_cast<unsigned>(bytes.size()));
  return icon.pixmap(size, size).toImage().convertToFormat(QImage::Format_ARGB32);
}

// Two pixels look the same: both fully transparent, or equal.
bool SamePixel(QRgb a, QRgb b) { return (qAlpha(a) == 0 && qAlpha(b) == 0) || a == b; }

class IcoToPngSize : public testing::TestWithParam<int> {};

TEST_P(IcoToPngSize, WritesTheImageTheWindowShows) {
  const int size = GetParam();
  const QImage theme = ToolImage(size);
  const QImage window = WindowImage(size);
  ASSERT_EQ(theme.size(), QSize(size, size));
  // QIcon may return a smaller pixmap than asked for, so the size is settled before pixels are
  // read up to size - 1.
  ASSERT_EQ(window.size(), QSize(size, size));
  int differ = 0;
  int opaque = 0;
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      differ += !SamePixel(theme.pixel(x, y), window.pixel(x, y));
      opaque += qAlpha(theme.pixel(x, y)) == 255;
    }
  EXPECT_EQ(differ, 0);
  // The picture on a transparent background, not a filled square.
  EXPECT_EQ(qAlpha(theme.pixel(0, 0)), 0);
  // At size 16, of 256 pixels, 65 to 191 must be opaque.
  EXPECT_GT(opaque, size * size / 4);
  EXPECT_LT(opaque, size * size * 3 / 4);
}

INSTANTIATE_TEST_SUITE_P(ImagesOfTheIco, IcoToPngSize, testing::Values(16, 32, 48));

// 64 and 128 are the 32-pixel image with each pixel a 2 x 2 or 4 x 4 block.
TEST(IcoToPng, EnlargesTheLargestDividingImageByWholePixels) {
  const QImage source = ToolImage(32);
  // 48 divides neither size, so the 32-pixel image is the largest that fits.
  for (const int size : {64, 128}) {
    const QImage large = ToolImage(size);
    ASSERT_EQ(large.size(), QSize(size, size));
    // For 128 the factor is 4: columns 4 to 7 must all equal source column 1.
    const int factor = size / 32;
    int differ = 0;
    for (int y = 0; y < size; ++y)
      for (int x = 0; x < size; ++x) differ += !SamePixel(large.pixel(x, y), source.pixel(x / factor, y / factor));
    EXPECT_EQ(differ, 0) << size;
  }
}

TEST(IcoToPng, FailsAndWritesNothingWithoutAFittingImageOrIco) {
  const std::string out = OutputPath("none.png");
  // 40 leaves a remainder of 8 with both 16 and 32, and 48 is larger than 40.
  EXPECT_NE(RunTool(kIcon, "40", out), 0) << "no image of 40 pixels nor of a size dividing it";
  EXPECT_FALSE(QFile::exists(QString::fromStdString(out)));
  // The tool's own program file can be opened, so the failure comes from the header check.
  EXPECT_NE(RunTool(ICO_TO_PNG, "16", out), 0) << "a file that is no .ico";
  EXPECT_FALSE(QFile::exists(QString::fromStdString(out)));
  EXPECT_NE(RunTool(kIcon + ".missing", "16", out), 0);
  // Size 0 is refused before the icon is read.
  EXPECT_NE(RunTool(kIcon, "0", out), 0);
}

}  // namespace
