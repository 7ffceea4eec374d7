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

  // The platform's edit menu for this field, as a right click shows it.
  QMenu* CreateContextMenu();

 protected:
  void contextMenuEvent(QContextMenuEvent* event) override;
  // Ctrl+Home and Ctrl+End go to the start and the end of the one line, as
  // Home and End do, Shift extending the selection, as on the platform.
  void keyPressEvent(QKeyEvent* event) override;
};

}  // namespace platform
