#include "dialog_font.h"

#include <QFileInfo>
#include <QFontInfo>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QRawFont>
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <string>

#include "font_strikes.h"
#include "qt_text.h"
#include "system_dpi.h"

namespace platform {
namespace {

DialogFaces g_loaded;  // UI thread only
bool g_haveLoaded = false;

QString AddFace(const QString& path) {
  if (!QFileInfo::exists(path)) return QString();
  const int id = QFontDatabase::addApplicationFont(path);
  if (id < 0) return QString();
  const QStringList families = QFontDatabase::applicationFontFamilies(id);
  return families.isEmpty() ? QString() : families.first();
}

std::string UpperCase(const char* text) {
  std::string upper = text ? text : "";
  std::transform(upper.begin(), upper.end(), upper.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return upper;
}

int MulDiv(int number, int numerator, int denominator) {
  const long long product = static_cast<long long>(number) * numerator;
  const long long half = denominator / 2;
  return static_cast<int>(product >= 0 ? (product + half) / denominator : (product - half) / denominator);
}

// The loaded face a template's face name stands for, or empty: the shell
// font and the classic faces it maps to.
QString FaceFor(const std::string& face, const DialogFaces& faces) {
  if (face == "MS SHELL DLG" || face == "MS SANS SERIF" || face == "MICROSOFT SANS SERIF")
    return !faces.sansSerif.isEmpty() ? faces.sansSerif : faces.tahoma;
  if (face == "MS SHELL DLG 2" || face == "TAHOMA" || face == "SEGOE UI")
    return !faces.tahoma.isEmpty() ? faces.tahoma : faces.sansSerif;
  return QString();
}

bool IsShellFace(const std::string& face) {
  return face == "MS SHELL DLG" || face == "MS SHELL DLG 2" || face == "MS SANS SERIF" ||
         face == "MICROSOFT SANS SERIF" || face == "TAHOMA" || face == "SEGOE UI";
}

// An outline face's height as the platform takes it: its Windows ascent
// and descent (OS/2 usWinAscent and usWinDescent) at the font's pixel size,
// each rounded to whole pixels. 0 where the face has no such table.
int WindowsHeightOf(const QFont& font) {
  const QRawFont raw = QRawFont::fromFont(font);
  const QByteArray os2 = raw.fontTable("OS/2");
  const QByteArray head = raw.fontTable("head");
  if (os2.size() < 78 || head.size() < 20) return 0;
  auto word = [](const QByteArray& table, int at) {
    return (static_cast<uchar>(table[at]) << 8) | static_cast<uchar>(table[at + 1]);
  };
  const int unitsPerEm = word(head, 18);
  if (unitsPerEm == 0) return 0;
  const double scale = raw.pixelSize() / unitsPerEm;
  return qRound(word(os2, 74) * scale) + qRound(word(os2, 76) * scale);
}

}  // namespace

DialogFaces LoadDialogFaces(const char* folder) {
  const QString dir = QString::fromLocal8Bit(folder ? folder : "");
  DialogFaces faces;
  // The classic face is bitmaps only, at 13, 16 and 20 pixels: the
  // dialog font at 96, 120 and 144 DPI.
  faces.sansSerif = AddFaceWithItsStrikes(dir + QStringLiteral("/ms_sans_serif.ttf"));
  faces.tahoma = AddFace(dir + QStringLiteral("/tahoma.ttf"));
  if (!g_haveLoaded) {
    g_loaded = faces;
    g_haveLoaded = true;
  }
  return faces;
}

const DialogFaces& LoadedDialogFaces() { return g_loaded; }

QFont DialogFontOf(const ResDialog& tmpl, const DialogFaces& faces, int dpi) {
  QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
  if (!tmpl.fontFace) return font;  // no DS_SETFONT: the system's font
  const std::string face = UpperCase(tmpl.fontFace);
  const QString classic = FaceFor(face, faces);
  if (!classic.isEmpty())
    font.setFamilies({classic});
  else if (!IsShellFace(face))
    font.setFamilies({FromCp1250(tmpl.fontFace), font.family()});
  if (tmpl.weight) font.setWeight(static_cast<QFont::Weight>(std::clamp<int>(tmpl.weight, 100, 900)));
  font.setItalic(tmpl.italic != 0);
  // The platform asks for -MulDiv(points, dpi, 72) pixels: whole pixels, so
  // 8 points are 11 pixels at 96 DPI.
  const int points = tmpl.pointSize ? tmpl.pointSize : 8;
  const int pixels = std::max(1, MulDiv(points, dpi, 72));
  font.setPixelSize(std::max(1, MulDiv(points, kStandardDpi, 72)));
  if (dpi == kStandardDpi || QFontDatabase::isSmoothlyScalable(QFontInfo(font).family())) {
    font.setPixelSize(pixels);
    return font;
  }
  // A face of bitmaps only: the strike drawn at 96 DPI stands for its
  // point size, and at another DPI the strike as much taller is taken
  // where the face has it. Where it has none, the face is not enlarged
  // (its pixels would turn into blocks): an outline face of the same kind
  // draws that size.
  const int wanted = MulDiv(QFontMetrics(font).height(), dpi, kStandardDpi);
  QFont strike = font;
  strike.setPixelSize(wanted);
  if (std::abs(QFontMetrics(strike).height() - wanted) <= 1) return strike;
  QFont outline = font;
  const bool haveOutline = !faces.tahoma.isEmpty() && faces.tahoma != QFontInfo(font).family();
  outline.setFamilies(haveOutline ? QStringList{faces.tahoma}
                                  : QStringList{QFontDatabase::systemFont(QFontDatabase::GeneralFont).family()});
  outline.setPixelSize(pixels);
  return outline;
}

QFont DialogFontOf(const ResDialog& tmpl, const DialogFaces& faces) {
  return DialogFontOf(tmpl, faces, SystemDpi());
}

QFont DialogFontOf(const ResDialog& tmpl) { return DialogFontOf(tmpl, g_loaded); }

QFont ShellDialogFont() {
  ResDialog shell{};
  shell.fontFace = "MS Shell Dlg";
  shell.pointSize = 8;
  return DialogFontOf(shell);
}

BaseUnits BaseUnitsOf(const QFont& font) {
  const QFontMetrics metrics(font);
  const int width =
      metrics.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
  // The toolkit measures an outline face by its typographic ascent and
  // descent; the platform by its Windows ones, which make room for every
  // glyph (Tahoma at 21 pixels: 22 against 25).
  int height = metrics.height();
  if (QFontDatabase::isSmoothlyScalable(QFontInfo(font).family())) {
    const int windows = WindowsHeightOf(font);
    if (windows > 0) height = windows;
  }
  return BaseUnits{(width / 26 + 1) / 2, height};
}

QRect DialogUnitsToPixels(const BaseUnits& units, int x, int y, int cx, int cy) {
  return QRect(MulDiv(x, units.x, 4), MulDiv(y, units.y, 8), MulDiv(cx, units.x, 4), MulDiv(cy, units.y, 8));
}

}  // namespace platform
