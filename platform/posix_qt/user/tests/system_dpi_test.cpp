// The system DPI the dialogs are made for, from the settings that can give it.
#include <gtest/gtest.h>

#include "afxwin.h"
#include "system_dpi.h"

namespace {

// One row of the table. The settings stand in the order font DPI, scale factor, Xft.dpi, screen
// DPI; a null string or a 0 means not given.
struct DpiCase {
  const char* what;
  platform::DpiSettings settings;
  int dpi;
};

TEST(SystemDpi, TheFirstUsableSourceTimesTheScaleFactor) {
  // A source is chosen first and then multiplied by the scale: "120" with "2" gives 240. An
  // unusable source gives way to the next, so "big" falls through to the 120 of Xft.dpi, and with
  // none left 96 is used. An unusable scale counts as 1. The limit applies to the product: 480
  // times 4 is 1920, cut to 960.
  const DpiCase cases[] = {
      {"nothing set", {}, 96},
      {"font DPI", {"144", nullptr, 0, 0}, 144},
      {"font DPI before Xft.dpi and the screen", {"192", nullptr, 120, 144}, 192},
      {"Xft.dpi before the screen", {nullptr, nullptr, 120, 192}, 120},
      {"the screen", {nullptr, nullptr, 0, 192.1}, 192},
      {"a virtual screen's made-up 100", {nullptr, nullptr, 0, 100}, 96},
      {"a screen of whole millimetres near 144", {nullptr, nullptr, 0, 141.7}, 144},
      {"a screen below 96", {nullptr, nullptr, 0, 72}, 96},
      {"scale 1.25", {nullptr, "1.25", 0, 0}, 120},
      {"scale 1.5", {nullptr, "1.5", 0, 0}, 144},
      {"scale 2", {nullptr, "2", 0, 0}, 192},
      {"scale on a font DPI", {"120", "2", 0, 0}, 240},
      {"a font DPI that is no number", {"big", nullptr, 120, 0}, 120},
      {"a font DPI with a tail", {"144dpi", nullptr, 0, 0}, 96},
      {"a font DPI of 0", {"0", nullptr, 0, 0}, 96},
      {"a font DPI out of reason", {"100000", nullptr, 0, 0}, 96},
      {"a scale that is no number", {nullptr, "x2", 0, 0}, 96},
      {"a negative scale", {nullptr, "-2", 0, 0}, 96},
      {"a scale out of reason", {nullptr, "1e9", 0, 0}, 96},
      {"a product beyond the highest", {"480", "4", 0, 0}, 960},
  };
  for (const DpiCase& c : cases) EXPECT_EQ(platform::SystemDpiOf(c.settings), c.dpi) << c.what;
}

// Sizes don't follow the DPI pixel by pixel: 100 DPI keeps the 32 and 16 of 96 DPI, while 120
// gives 32 * 120 / 96 = 40.
TEST(SystemDpi, IconSizesGrowInTheirOwnSteps) {
  const struct {
    int dpi, icon, small;
  } cases[] = {{96, 32, 16}, {100, 32, 16}, {120, 40, 20}, {144, 48, 24}, {192, 64, 32}};
  for (const auto& c : cases) {
    platform::SetSystemDpiForTesting(c.dpi);
    EXPECT_EQ(GetSystemMetrics(SM_CXICON), c.icon) << c.dpi;
    EXPECT_EQ(GetSystemMetrics(SM_CYSMICON), c.small) << c.dpi;
  }
  // The DPI set above holds for the whole process, so it is put back for the tests that run later.
  // The checks in the loop don't return early, so this line is reached even when one fails.
  platform::SetSystemDpiForTesting(platform::kStandardDpi);
}

}  // namespace
