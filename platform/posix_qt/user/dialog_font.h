// The dialog font. A template's "MS Shell Dlg" 8 is drawn with a face made
// to the classic dialog face's metrics (Debian's fonts-wine), loaded at
// start-up from that package's folder; where the package is missing the
// system's sans-serif stands in. The base units are always taken from the
// face actually drawn, as the platform takes them: the average width of the
// 52 Latin letters and the font's height.
#pragma once

#include <QFont>
#include <QRect>
#include <QString>

#include "resdata.h"

namespace platform {

// Where fonts-wine puts its faces.
inline constexpr char kDialogFaceFolder[] = "/usr/share/wine/fonts";

// The families a folder of dialog faces gave; empty where a face is missing.
struct DialogFaces {
  QString sansSerif;  // ms_sans_serif.ttf: "MS Shell Dlg", "MS Sans Serif"
  QString tahoma;     // tahoma.ttf: "MS Shell Dlg 2", "Tahoma"
};

// REQUIRES: UI thread, after the application object exists. Adds the faces
// found in folder to the application's fonts; the first call's result is
// what DialogFontOf uses from then on.
DialogFaces LoadDialogFaces(const char* folder = kDialogFaceFolder);
// The faces loaded at start-up (empty before LoadDialogFaces).
const DialogFaces& LoadedDialogFaces();

// The font a template asks for, drawn with faces (the loaded ones by
// default) at dpi (the system DPI by default). A size in points is turned
// into whole pixels at that resolution, as the platform rounds it; a face of
// bitmaps only is drawn with its strike for that size, and with an outline
// face where it has none.
QFont DialogFontOf(const ResDialog& tmpl, const DialogFaces& faces, int dpi);
QFont DialogFontOf(const ResDialog& tmpl, const DialogFaces& faces);
QFont DialogFontOf(const ResDialog& tmpl);
// "MS Shell Dlg" 8 at the system DPI: the font of every dialog that asks
// for the shell font, and of the message boxes.
QFont ShellDialogFont();

struct BaseUnits {
  int x;
  int y;
};
BaseUnits BaseUnitsOf(const QFont& font);
// Dialog units to pixels: x and widths in quarters of the average
// character width, y and heights in eighths of its height.
QRect DialogUnitsToPixels(const BaseUnits& units, int x, int y, int cx, int cy);

}  // namespace platform
