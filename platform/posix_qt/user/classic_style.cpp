#include "classic_style.h"

#include <QStyleFactory>

#include "system_dpi.h"

namespace platform {

int ScrollBarWidth() { return ScaledToSystemDpi(16); }

ClassicStyle::ClassicStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Windows"))) {}

int ClassicStyle::pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const {
  // The toolkit's style keeps 16 pixels at every DPI; the platform scales
  // them with the system DPI, as it does the dialogs.
  if (metric == PM_ScrollBarExtent) return ScrollBarWidth();
  return QProxyStyle::pixelMetric(metric, option, widget);
}

}  // namespace platform
