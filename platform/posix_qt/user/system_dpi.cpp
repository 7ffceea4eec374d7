#include "system_dpi.h"

#include <xcb/xcb.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace platform {
namespace {

// Below the one and beyond the other no window would be usable.
constexpr int kLowestDpi = 48;
constexpr int kHighestDpi = 960;
constexpr double kHighestScale = 10.0;

std::atomic<int> g_systemDpi{kStandardDpi};

bool Usable(double dpi) { return dpi >= kLowestDpi && dpi <= kHighestDpi; }

// A whole number and nothing else, or 0.
int WholeNumber(const char* text) {
  if (!text || !*text) return 0;
  char* end = nullptr;
  errno = 0;
  const long value = std::strtol(text, &end, 10);
  while (*end == ' ' || *end == '\t') ++end;
  return (errno || *end || value <= 0 || value > kHighestDpi) ? 0 : static_cast<int>(value);
}

// A positive factor and nothing else, or 1: the toolkit reads the variable
// the same way and ignores what it cannot read.
double ScaleFactor(const char* text) {
  if (!text || !*text) return 1.0;
  char* end = nullptr;
  errno = 0;
  const double value = std::strtod(text, &end);
  while (*end == ' ' || *end == '\t') ++end;
  return (errno || *end || !(value > 0) || value > kHighestScale) ? 1.0 : value;
}

// "Xft.dpi:\t144" among the lines of the X resources, or 0.
int ResourceDpi(const std::string& resources) {
  static constexpr char kName[] = "Xft.dpi:";
  size_t at = 0;
  while (at < resources.size()) {
    const size_t end = std::min(resources.find('\n', at), resources.size());
    if (resources.compare(at, sizeof kName - 1, kName) == 0) {
      const std::string value = resources.substr(at + sizeof kName - 1, end - at - (sizeof kName - 1));
      const double dpi = std::strtod(value.c_str(), nullptr);
      return Usable(dpi) ? static_cast<int>(std::lround(dpi)) : 0;
    }
    at = end + 1;
  }
  return 0;
}

bool OnX11() {
  const char* platform = std::getenv("QT_QPA_PLATFORM");
  if (platform && *platform && std::strncmp(platform, "xcb", 3) != 0) return false;
  const char* display = std::getenv("DISPLAY");
  return display && *display;
}

// Xft.dpi and the screen's DPI, from a short connection of our own: the
// toolkit has to be told the DPI before it opens its own.
void ReadDisplay(DpiSettings* settings) {
  int screenNumber = 0;
  xcb_connection_t* connection = xcb_connect(nullptr, &screenNumber);
  if (xcb_connection_has_error(connection)) {
    xcb_disconnect(connection);
    return;  // the toolkit says what is wrong with the display
  }
  xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
  for (int i = 0; i < screenNumber && screens.rem; ++i) xcb_screen_next(&screens);
  if (const xcb_screen_t* screen = screens.rem ? screens.data : nullptr) {
    if (screen->width_in_millimeters > 0)
      settings->screenDpi = screen->width_in_pixels * 25.4 / screen->width_in_millimeters;
    // The resources live on the first screen's root, as xrdb puts them.
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        connection,
        xcb_get_property(connection, 0, root, XCB_ATOM_RESOURCE_MANAGER, XCB_ATOM_STRING, 0, 1 << 20),
        nullptr);
    if (reply && reply->type == XCB_ATOM_STRING && reply->format == 8) {
      const std::string resources(static_cast<const char*>(xcb_get_property_value(reply)),
                                  static_cast<size_t>(xcb_get_property_value_length(reply)));
      settings->resourceDpi = ResourceDpi(resources);
    }
    std::free(reply);
  }
  xcb_disconnect(connection);
}

}  // namespace

int SystemDpiOf(const DpiSettings& settings) {
  double dpi = kStandardDpi;
  if (const int fontDpi = WholeNumber(settings.fontDpi); Usable(fontDpi)) {
    dpi = fontDpi;
  } else if (Usable(settings.resourceDpi)) {
    dpi = settings.resourceDpi;
  } else if (Usable(settings.screenDpi)) {
    dpi = std::max(kStandardDpi, static_cast<int>(std::lround(settings.screenDpi / 24)) * 24);
  }
  dpi *= ScaleFactor(settings.scaleFactor);
  return static_cast<int>(std::lround(std::clamp(dpi, double(kLowestDpi), double(kHighestDpi))));
}

int SettleSystemDpi() {
  DpiSettings settings;
  settings.fontDpi = std::getenv("QT_FONT_DPI");
  settings.scaleFactor = std::getenv("QT_SCALE_FACTOR");
  if (OnX11()) ReadDisplay(&settings);
  const int dpi = SystemDpiOf(settings);
  g_systemDpi.store(dpi);
  // The toolkit draws at the system DPI (its own metrics and point sizes
  // follow the font DPI) and scales nothing afterwards.
  ::setenv("QT_ENABLE_HIGHDPI_SCALING", "0", 1);
  ::unsetenv("QT_SCALE_FACTOR");
  ::setenv("QT_FONT_DPI", std::to_string(dpi).c_str(), 1);
  return dpi;
}

int SystemDpi() { return g_systemDpi.load(); }

void SetSystemDpiForTesting(int dpi) { g_systemDpi.store(dpi); }

int ScaledToSystemDpi(int pixelsAt96, int step) {
  const long long scaled = static_cast<long long>(pixelsAt96) * SystemDpi();
  const long long unit = static_cast<long long>(kStandardDpi) * step;
  return static_cast<int>((scaled + unit / 2) / unit * step);
}

}  // namespace platform
