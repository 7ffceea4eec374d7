#include "dialog_font.h"

#include <QFileInfo>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QScreen>
#include <algorithm>
#include <cctype>
#include <string>

#include "qt_text.h"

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

int LogicalDpi() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  const int dpi = screen ? static_cast<int>(screen->logicalDotsPerInch() + 0.5) : 96;
  return dpi > 0 ? dpi : 96;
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

}  // namespace

DialogFaces LoadDialogFaces(const char* folder) {
  const QString dir = QString::fromLocal8Bit(folder ? folder : "");
  DialogFaces faces;
  faces.sansSerif = AddFace(dir + QStringLiteral("/ms_sans_serif.ttf"));
  faces.tahoma = AddFace(dir + QStringLiteral("/tahoma.ttf"));
  if (!g_haveLoaded) {
    g_loaded = faces;
    g_haveLoaded = true;
  }
  return faces;
}

const DialogFaces& LoadedDialogFaces() { return g_loaded; }

QFont DialogFontOf(const ResDialog& tmpl, const DialogFaces& faces) {
  QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
  if (!tmpl.fontFace) return font;  // no DS_SETFONT: the system's font
  const std::string face = UpperCase(tmpl.fontFace);
  const QString classic = FaceFor(face, faces);
  if (!classic.isEmpty())
    font.setFamilies({classic});
  else if (!IsShellFace(face))
    font.setFamilies({FromCp1250(tmpl.fontFace), font.family()});
  // The platform asks for -MulDiv(points, dpi, 72) pixels: whole pixels, so
  // 8 points are 11 pixels at 96 DPI.
  const int points = tmpl.pointSize ? tmpl.pointSize : 8;
  font.setPixelSize(std::max(1, MulDiv(points, LogicalDpi(), 72)));
  if (tmpl.weight) font.setWeight(static_cast<QFont::Weight>(std::clamp<int>(tmpl.weight, 100, 900)));
  font.setItalic(tmpl.italic != 0);
  return font;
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
  return BaseUnits{(width / 26 + 1) / 2, metrics.height()};
}

QRect DialogUnitsToPixels(const BaseUnits& units, int x, int y, int cx, int cy) {
  return QRect(MulDiv(x, units.x, 4), MulDiv(y, units.y, 8), MulDiv(cx, units.x, 4), MulDiv(cy, units.y, 8));
}

}  // namespace platform
