// The controls' look: the toolkit's "Windows" style, which draws the
// classic controls, with what it leaves out of the platform's classic
// scheme put back. Scroll bars are as wide as the platform makes them at
// the system DPI (16 pixels at 96 DPI, twice that at 192), and the
// selection is navy with white text.
#pragma once

#include <QPalette>
#include <QProxyStyle>

namespace platform {

// The scroll bars' width (and height) at the system DPI: SM_CXVSCROLL.
int ScrollBarWidth();

class ClassicStyle : public QProxyStyle {
 public:
  ClassicStyle();

  int pixelMetric(PixelMetric metric, const QStyleOption* option = nullptr,
                  const QWidget* widget = nullptr) const override;
  QPalette standardPalette() const override;
};

}  // namespace platform
