/*
 * A one-line edit field whose input is narrowed to CP1250 by a validator as it changes, rather
 * than refused. The style bits are read once, in the constructor. The context menu takes its state
 * from the field each time it is made, and its commands call back into the field's own editing
 * functions.
 */
#include "line_edit.h"


#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QValidator>
#include <memory>

#include "edit_menu.h"
#include "qt_text.h"
#include "winuser.h"

namespace platform {
namespace {

class Cp1250Validator : public QValidator {
 public:
  using QValidator::QValidator;
  State validate(QString& input, int& pos) const override {
    const QString fixed = Cp1250Representable(input);
    if (fixed != input) {
      // The cursor is placed by converting just the text before it, so it stays at the same
      // character if conversion changes the length.
      pos = static_cast<int>(Cp1250Representable(input.left(pos)).size());
      input = fixed;
    }
    return Acceptable;
  }
};

Qt::Alignment EditAlignment(DWORD style) {
  if (style & ES_RIGHT) return Qt::AlignRight | Qt::AlignVCenter;
  if (style & ES_CENTER) return Qt::AlignHCenter | Qt::AlignVCenter;
  return Qt::AlignLeft | Qt::AlignVCenter;
}

}  // namespace

LineEdit::LineEdit(DWORD style, QWidget* parent) : QLineEdit(parent) {
  setValidator(new Cp1250Validator(this));
  setAlignment(EditAlignment(style));
  setReadOnly(style & ES_READONLY);
  if (style & ES_PASSWORD) setEchoMode(QLineEdit::Password);
  setFocusPolicy(Qt::StrongFocus);
}

QMenu* LineEdit::CreateContextMenu() {
  EditMenuState state;
  state.canUndo = isUndoAvailable();
  state.hasSelection = hasSelectedText();
  // An empty field counts as wholly selected, which greys Select All; otherwise the selection must
  // start at 0 and span the full length.
  state.allSelected = hasSelectedText() ? selectionStart() == 0 && selectionLength() == text().size() : text().isEmpty();
  state.readOnly = isReadOnly();
  state.password = echoMode() != QLineEdit::Normal;
  EditMenuCommands commands;
  commands.undo = [this] { undo(); };
  commands.cut = [this] { cut(); };
  commands.copy = [this] { copy(); };
  commands.paste = [this] { paste(); };
  commands.clear = [this] { del(); };
  commands.selectAll = [this] { selectAll(); };
  return CreateEditMenu(this, state, commands);
}

void LineEdit::contextMenuEvent(QContextMenuEvent* event) {
  std::unique_ptr<QMenu> menu(CreateContextMenu());
  menu->exec(event->globalPos());
}

void LineEdit::keyPressEvent(QKeyEvent* event) {
  const bool control = event->modifiers() & Qt::ControlModifier;
  if (control && (event->key() == Qt::Key_Home || event->key() == Qt::Key_End)) {
    const bool mark = event->modifiers() & Qt::ShiftModifier;
    if (event->key() == Qt::Key_Home)
      home(mark);
    else
      end(mark);
    // Accepted, so the key does not travel on to the parent widget.
    event->accept();
    return;
  }
  QLineEdit::keyPressEvent(event);
}

}  // namespace platform
