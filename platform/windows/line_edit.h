// A single-line edit control as the platform has it: 8-bit text.
#pragma once

#include <QLineEdit>

#include "wintypes.h"

namespace platform {

// A single-line edit. Whatever the user types or pastes passes through
// CP1250 first, so a character the code page cannot hold arrives as '?'.
class LineEdit : public QLineEdit {
 public:
  LineEdit(DWORD style, QWidget* parent);
};

}  // namespace platform
