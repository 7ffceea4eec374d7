// An edit control's context menu as the platform has it: Undo, Cut, Copy,
// Paste, Delete and Select All in the system's language (Slovak here), with
// mnemonics and without a column of shortcuts, each entry enabled when the
// control can do it. Both edit controls show it.
#pragma once

#include <QMenu>
#include <functional>

namespace platform {

struct EditMenuState {
  bool canUndo = false;
  bool hasSelection = false;
  bool allSelected = false;  // the selection covers the whole text (also when it is empty)
  bool readOnly = false;
  bool password = false;     // the text may not be cut or copied
};

struct EditMenuCommands {
  std::function<void()> undo, cut, copy, paste, clear, selectAll;
};

// REQUIRES: UI thread. A new menu owned by parent; the caller runs it.
QMenu* CreateEditMenu(QWidget* parent, const EditMenuState& state, const EditMenuCommands& commands);

}  // namespace platform
