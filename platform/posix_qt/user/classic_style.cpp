#include "classic_style.h"

#include <QStyleFactory>

#include "system_dpi.h"

namespace platform {
namespace {

// The classic scheme's selection colours (COLOR_HIGHLIGHT, COLOR_HIGHLIGHTTEXT).
const QColor kHighlight(0x00, 0x00, 0x80);
const QColor kHighlightedText(0xFF, 0xFF, 0xFF);

}  // namespace

int ScrollBarWidth() { return ScaledToSystemDpi(16); }

ClassicStyle::ClassicStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Windows"))) {}

int ClassicStyle::pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const {
  // The toolkit's style keeps 16 pixels at every DPI; the platform scales
  // them with the system DPI, as it does the dialogs.
  if (metric == PM_ScrollBarExtent) return ScrollBarWidth();
  return QProxyStyle::pixelMetric(metric, option, widget);
}

QPalette ClassicStyle::standardPalette() const {
  QPalette palette = QProxyStyle::standardPalette();
  // One scheme for windows with and without the focus, as the platform has.
  for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
    palette.setColor(group, QPalette::Highlight, kHighlight);
    palette.setColor(group, QPalette::HighlightedText, kHighlightedText);
  }
  return palette;
}

}  // namespace platform
