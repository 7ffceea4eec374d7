#include "accessible_names.h"

#include <QLabel>
#include <climits>


namespace platform {
namespace {

// What a screen reader calls a pane of lines the program writes to.
const char16_t kLogPaneName[] = u"Záznam";

bool IsEdit(const WindowRec* rec) { return rec->kind == WindowKind::kEdit || rec->kind == WindowKind::kMultiEdit; }

QString LabelText(const WindowRec* rec) {
  const auto* label = qobject_cast<const QLabel*>(rec->widget);
  if (!label || label->text().isEmpty()) return QString();
  return (rec->style & SS_NOPREFIX) ? label->text() : SpokenLabel(label->text());
}

bool SameRow(const QRect& a, const QRect& b) {
  const int centre = a.center().y();
  return centre >= b.top() && centre <= b.bottom();
}

bool OverlapsHorizontally(const QRect& a, const QRect& b) { return a.left() <= b.right() && b.left() <= a.right(); }

// The label on the edit's row nearest to its left, else the control just
// above it when that is a label; null when there is neither.
const WindowRec* LabelOf(const DialogState* dialog, const WindowRec* edit) {
  const QRect at = edit->widget->geometry();
  const WindowRec* left = nullptr;
  int leftEdge = INT_MIN;
  for (const WindowRec* other : dialog->controls) {
    if (other == edit || LabelText(other).isEmpty()) continue;
    const QRect box = other->widget->geometry();
    if (SameRow(box, at) && box.right() < at.left() + 2 && box.right() > leftEdge) {
      leftEdge = box.right();
      left = other;
    }
  }
  if (left) {
    // Nothing but space between the label and the edit.
    for (const WindowRec* other : dialog->controls) {
      const QRect box = other->widget->geometry();
      if (other != edit && other != left && SameRow(box, at) && box.left() > leftEdge && box.right() < at.left())
        return nullptr;
    }
    return left;
  }
  const WindowRec* above = nullptr;
  int bottom = INT_MIN;
  for (const WindowRec* other : dialog->controls) {
    if (other == edit || !other->widget->isVisibleTo(dialog->widget)) continue;
    const QRect box = other->widget->geometry();
    if (box.bottom() < at.top() + 2 && OverlapsHorizontally(box, at) && box.bottom() > bottom) {
      bottom = box.bottom();
      above = other;
    }
  }
  return (above && !LabelText(above).isEmpty()) ? above : nullptr;
}

// A static text that is not shown, just before the edit in template order:
// how a dialog names a field that shows no label of its own. Null when the
// control before the edit is anything else.
const WindowRec* HiddenLabelBefore(const DialogState* dialog, const WindowRec* edit) {
  const WindowRec* before = nullptr;
  for (const WindowRec* other : dialog->controls) {
    if (other == edit) break;
    before = other;
  }
  if (!before || (before->style & WS_VISIBLE) || LabelText(before).isEmpty()) return nullptr;
  return before;
}

// The label-for and labelled-by relations, for a reader that follows them:
// the toolkit reports a label's buddy as what it labels. A label with a
// mnemonic already has the control after it as its buddy; one whose '&' is
// plain text (SS_NOPREFIX) gets none, since a buddy would make it a mark.
void RelateLabelTo(const WindowRec* label, const WindowRec* edit) {
  auto* widget = qobject_cast<QLabel*>(label->widget);
  if (!widget || widget->buddy() || widget->text().contains(QLatin1Char('&'))) return;
  widget->setBuddy(edit->widget);
}

}  // namespace

QString SpokenLabel(const QString& text) {
  QString spoken;
  spoken.reserve(text.size());
  for (int i = 0; i < text.size(); ++i) {
    if (text[i] == QLatin1Char('&')) {
      if (i + 1 < text.size() && text[i + 1] == QLatin1Char('&')) spoken += QLatin1Char('&');
      else continue;
      ++i;
      continue;
    }
    spoken += text[i];
  }
  return spoken;
}

void NameEditsForScreenReaders(DialogState* dialog) {
  for (WindowRec* edit : dialog->controls) {
    if (!IsEdit(edit) || !edit->widget->accessibleName().isEmpty()) continue;
    QString name;
    if (const WindowRec* hidden = HiddenLabelBefore(dialog, edit)) {
      // Nothing on the screen to relate the edit to: the name alone.
      name = LabelText(hidden);
    } else if (const WindowRec* label = LabelOf(dialog, edit)) {
      name = LabelText(label);
      RelateLabelTo(label, edit);
    } else if (edit->kind == WindowKind::kMultiEdit) {
      name = QString::fromUtf16(kLogPaneName);
    }
    if (!name.isEmpty()) edit->widget->setAccessibleName(name);
  }
}

}  // namespace platform
