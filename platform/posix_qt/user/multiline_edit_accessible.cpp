/*
 * Lets a screen reader read, select and edit the text of a multi-line edit through Qt's
 * accessibility interfaces. Once the factory is installed, Qt calls it for an object and gets an
 * adapter if that object is a MultiLineEdit. The adapter holds no text, caret or selection of its
 * own: it asks the control on every call. Offsets that come in pass through Units and positions
 * that go out pass through Offset, so the two ways of counting meet only here. Edits go through
 * UserReplace, which makes them undoable and subject to the read-only rule.
 */
#include "multiline_edit_accessible.h"

#include <QAccessibleWidget>
#include <QScrollBar>
#include <algorithm>

#include "multiline_edit.h"

namespace platform {
namespace {

// A screen reader's offsets count a line break as one character; the
// control's units count it as two.
class AccessibleLog : public QAccessibleWidget,
                      public QAccessibleTextInterface,
                      public QAccessibleEditableTextInterface {
 public:
  explicit AccessibleLog(MultiLineEdit* edit) : QAccessibleWidget(edit, QAccessible::EditableText) {}

  // The casts to the exact base matter: with several bases each interface has its own address
  // inside the object, and the caller turns the void pointer straight back into the type it asked
  // for. A read-only control does not offer the editable interface, in line with the flags state()
  // reports.
  void* interface_cast(QAccessible::InterfaceType type) override {
    if (type == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
    if (type == QAccessible::EditableTextInterface && !Edit()->IsReadOnly())
      return static_cast<QAccessibleEditableTextInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
  }

  using QAccessibleWidget::text;

  QAccessible::State state() const override {
    QAccessible::State s = QAccessibleWidget::state();
    s.multiLine = true;
    s.selectableText = true;
    s.editable = !Edit()->IsReadOnly();
    s.readOnly = Edit()->IsReadOnly();
    return s;
  }

  // QAccessibleTextInterface
  void selection(int index, int* start, int* end) const override {
    *start = *end = 0;
    // There is one selection at most, so only index 0 can name it. The caret may stand before the
    // anchor; anchor 9 and caret 4 are reported from 4 to 9, each converted to an offset.
    if (index != 0 || Edit()->Anchor() == Edit()->Caret()) return;
    *start = Offset(std::min(Edit()->Anchor(), Edit()->Caret()));
    *end = Offset(std::max(Edit()->Anchor(), Edit()->Caret()));
  }
  int selectionCount() const override { return Edit()->Anchor() == Edit()->Caret() ? 0 : 1; }
  // The control holds a single selection, so adding one replaces what was selected.
  void addSelection(int start, int end) override { setSelection(0, start, end); }
  // Collapses the selection onto the caret, which stays where it is.
  void removeSelection(int) override { Edit()->SelectUnits(Edit()->Caret(), Edit()->Caret()); }
  void setSelection(int, int start, int end) override { Edit()->SelectUnits(Units(start), Units(end)); }
  int cursorPosition() const override { return Offset(Edit()->Caret()); }
  void setCursorPosition(int position) override { Edit()->SelectUnits(Units(position), Units(position)); }
  QString text(int start, int end) const override { return Edit()->TextOfRange(Units(start), Units(end)); }
  int characterCount() const override { return Offset(Edit()->Length()); }
  // UnitRect answers in viewport coordinates, while Qt's accessibility interface expects screen
  // coordinates.
  QRect characterRect(int offset) const override {
    const QRect at = Edit()->UnitRect(Units(offset));
    return at.translated(Edit()->viewport()->mapToGlobal(QPoint(0, 0)));
  }
  int offsetAtPoint(const QPoint& point) const override {
    const QPoint inside = Edit()->viewport()->mapFromGlobal(point);
    // A point outside the viewport has no offset, even if it lies on the control's frame or scroll
    // bars.
    if (!Edit()->viewport()->rect().contains(inside)) return -1;
    return Offset(Edit()->UnitsAt(inside));
  }
  void scrollToSubstring(int start, int) override { Edit()->ScrollToUnits(Units(start)); }
  QString attributes(int offset, int* start, int* end) const override {
    *start = std::clamp(offset, 0, characterCount());
    *end = *start;
    return QString();
  }
  // Works in units inside the line that holds the offset, then converts both ends back. The end is
  // exclusive, and a line's range includes its break: in "ab\r\ncd" the line at offset 1 is
  // offsets 0 to 3.
  QString textAtOffset(int offset, QAccessible::TextBoundaryType boundary, int* start, int* end) const override {
    const TextStore& store = Edit()->Store();
    // The count itself is a valid offset: the place after the last character, where the caret can
    // stand.
    const int units = Units(std::clamp(offset, 0, characterCount()));
    const int line = store.LineFromUnits(units);
    const int lineStart = store.LineStart(line);
    const int lineEnd = lineStart + store.LineLength(line);
    int from = lineStart;
    int to = line + 1 < store.LineCount() ? store.LineStart(line + 1) : lineEnd;
    switch (boundary) {
      case QAccessible::CharBoundary:
        from = units;
        // At the end of a line the character is the break, and both its units are taken together.
        // In "ab\r\ncd" offset 2 gives units 2 to 4, which are offsets 2 to 3. At the end of the
        // last line the range is empty.
        to = units >= lineEnd ? std::min(to, store.Length()) : units + 1;
        break;
      // A word takes the blanks after it along but stays inside its line. In "ab cd" offset 1
      // gives 0 to 3, and so does offset 2, the blank itself.
      case QAccessible::WordBoundary:
        from = units;
        to = units;
        while (from > lineStart && !IsSpace(store.At(from - 1))) --from;
        while (to < lineEnd && !IsSpace(store.At(to))) ++to;
        while (to < lineEnd && IsSpace(store.At(to))) ++to;
        break;
      case QAccessible::NoBoundary:
        from = 0;
        to = store.Length();
        break;
      default:  // a sentence, a paragraph and a line are the line here
        break;
    }
    *start = Offset(from);
    *end = Offset(to);
    return Edit()->TextOfRange(from, to);
  }
  // Finds the range at the offset, then the one holding the character just before its start. By
  // lines in "ab\r\ncd", offset 4 lies in 3 to 5, so offset 2 is looked up and gives 0 to 3.
  QString textBeforeOffset(int offset, QAccessible::TextBoundaryType boundary, int* start, int* end) const override {
    int atStart = 0, atEnd = 0;
    textAtOffset(offset, boundary, &atStart, &atEnd);
    if (atStart <= 0) {
      *start = *end = 0;
      return QString();
    }
    return textAtOffset(atStart - 1, boundary, start, end);
  }
  // The exclusive end of the range at the offset is where the lookup goes on; at the end of the
  // text the answer is an empty range there.
  QString textAfterOffset(int offset, QAccessible::TextBoundaryType boundary, int* start, int* end) const override {
    int atStart = 0, atEnd = 0;
    textAtOffset(offset, boundary, &atStart, &atEnd);
    if (atEnd >= characterCount()) {
      *start = *end = characterCount();
      return QString();
    }
    return textAtOffset(atEnd, boundary, start, end);
  }

  // QAccessibleEditableTextInterface
  void deleteText(int start, int end) override { Edit()->UserReplace(Units(start), Units(end), QString()); }
  void insertText(int offset, const QString& text) override {
    const int at = Units(offset);
    Edit()->UserReplace(at, at, text);
  }
  void replaceText(int start, int end, const QString& text) override {
    Edit()->UserReplace(Units(start), Units(end), text);
  }

 private:
  static bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
  MultiLineEdit* Edit() const { return static_cast<MultiLineEdit*>(widget()); }
  int Offset(int units) const { return Edit()->PositionFromUnits(units); }
  int Units(int offset) const { return Edit()->UnitsFromPosition(offset); }
};

// Null tells Qt that this factory does not handle the object, so it tries others. Qt takes
// ownership of the adapter returned.
QAccessibleInterface* LogFactory(const QString&, QObject* object) {
  if (auto* edit = dynamic_cast<MultiLineEdit*>(object)) return new AccessibleLog(edit);
  return nullptr;
}

}  // namespace

void InstallLogAccessibility() {
  // The initialiser of a local static runs on the first call only, so later calls register
  // nothing.
  static const bool installed = [] {
    QAccessible::installFactory(LogFactory);
    return true;
  }();
  (void)installed;
}

}  // namespace platform
