/*
 * Builds an edit control's context menu from a snapshot of the control's state and a set of
 * callbacks, fixing which entries are enabled at that moment and leaving the caller to run it.
 */
#include "edit_menu.h"

#include <QApplication>
#include <QClipboard>
#include <QMimeData>

namespace platform {

QMenu* CreateEditMenu(QWidget* parent, const EditMenuState& state, const EditMenuCommands& commands) {
  auto* menu = new QMenu(parent);
  auto add = [&](const char16_t* text, const std::function<void()>& command, bool enabled) {
    menu->addAction(QString::fromUtf16(text), parent, command)->setEnabled(enabled);
  };
  const QMimeData* clip = QApplication::clipboard()->mimeData();
  const bool canPaste = clip && clip->hasText();
  add(u"&Späť", commands.undo, state.canUndo && !state.readOnly);
  menu->addSeparator();
  add(u"Vys&trihnúť", commands.cut, state.hasSelection && !state.password && !state.readOnly);
  add(u"&Kopírovať", commands.copy, state.hasSelection && !state.password);
  add(u"&Prilepiť", commands.paste, canPaste && !state.readOnly);
  // Delete leaves the clipboard alone, so unlike Cut and Copy it stays enabled for a password
  // field.
  add(u"&Odstrániť", commands.clear, state.hasSelection && !state.readOnly);
  menu->addSeparator();
  // Greyed when there is nothing more to select.
  add(u"Vybrať &všetko", commands.selectAll, !state.allSelected);
  return menu;
}

}  // namespace platform
