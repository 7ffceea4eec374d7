// The system DPI: the resolution the dialogs, their fonts and the icon sizes
// are made for. The platform draws a dialog at the system's DPI from the
// start, its font at that many pixels to the point and every template size
// grown with the font's base units; it never enlarges a finished picture.
// So the toolkit's own scaling is turned off before it starts, and what
// would have set it (QT_SCALE_FACTOR, QT_FONT_DPI, Xft.dpi, the X screen)
// sets the system DPI instead.
#pragma once

namespace platform {

inline constexpr int kStandardDpi = 96;

// What the system DPI is settled from.
struct DpiSettings {
  const char* fontDpi = nullptr;      // QT_FONT_DPI, as set
  const char* scaleFactor = nullptr;  // QT_SCALE_FACTOR, as set
  int resourceDpi = 0;                // Xft.dpi of the X resources; 0 where unset
  double screenDpi = 0;               // the X screen's, from its size in millimetres; 0 where unknown
};

// The first of QT_FONT_DPI, Xft.dpi and the screen's DPI that holds a
// usable value (the screen's rounded to the platform's steps of 24, since
// X derives it from whole millimetres and a virtual screen makes one up),
// times QT_SCALE_FACTOR; 96 where none does. Values out of reason are
// passed over, so a typo cannot make the windows unusable.
int SystemDpiOf(const DpiSettings& settings);

// REQUIRES: main thread, before the application object exists. Settles
// the system DPI from the environment and, on X, the display's resources
// and screen; then tells the toolkit to draw at that DPI without scaling of
// its own. Returns the DPI.
int SettleSystemDpi();

// The settled system DPI (96 before SettleSystemDpi). Any thread.
int SystemDpi();
// Tests lay dialogs out for another DPI. REQUIRES: UI thread, no dialog open.
void SetSystemDpiForTesting(int dpi);

// A size given for 96 DPI, at the system DPI, rounded to a multiple of step
// (the platform's icon sizes grow in steps of 8 and 4 pixels).
int ScaledToSystemDpi(int pixelsAt96, int step = 1);

}  // namespace platform
