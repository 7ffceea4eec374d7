// A window's text, read and set the way its kind keeps it: a title, a
// button's or a static's label, an edit's content.
#include "window_text.h"

#include <QAbstractButton>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>

#include "multiline_edit.h"
#include "qt_text.h"
#include "ui_thread.h"

namespace platform {

std::string WindowText(WindowRec* rec) {
  PLATFORM_REQUIRE_UI_THREAD("WindowText");
  QWidget* w = rec->widget;
  switch (rec->kind) {
    case WindowKind::kDialog:
    case WindowKind::kMessageBox:
      return ToCp1250(w->windowTitle());
    case WindowKind::kButton:
      return ToCp1250(static_cast<QAbstractButton*>(w)->text());
    case WindowKind::kEdit:
      return ToCp1250(static_cast<QLineEdit*>(w)->text());
    case WindowKind::kMultiEdit:
      return static_cast<MultiLineEdit*>(w)->Text();
    case WindowKind::kStatic:
      if (auto* label = qobject_cast<QLabel*>(w)) return ToCp1250(label->text());
      if (auto* group = qobject_cast<QGroupBox*>(w)) return ToCp1250(group->title());
      return std::string();
    case WindowKind::kOther:
      return rec->text;
  }
  return std::string();
}

int WindowTextLength(WindowRec* rec) {
  PLATFORM_REQUIRE_UI_THREAD("WindowTextLength");
  if (rec->kind == WindowKind::kMultiEdit) return static_cast<MultiLineEdit*>(rec->widget)->Length();
  // Typed text has passed through the code page, so one UTF-16 unit is one
  // byte of it.
  if (rec->kind == WindowKind::kEdit) return static_cast<int>(static_cast<QLineEdit*>(rec->widget)->text().size());
  return static_cast<int>(WindowText(rec).size());
}

void SetWindowTextOf(WindowRec* rec, const char* text) {
  PLATFORM_REQUIRE_UI_THREAD("SetWindowTextOf");
  const QString value = FromCp1250(text);
  QWidget* w = rec->widget;
  switch (rec->kind) {
    case WindowKind::kDialog:
    case WindowKind::kMessageBox:
      w->setWindowTitle(value);
      break;
    case WindowKind::kButton:
      static_cast<QAbstractButton*>(w)->setText(value);
      break;
    case WindowKind::kEdit: {
      // The platform's edit leaves its caret at the start of text put in,
      // with nothing selected; the toolkit's would put it at the end.
      auto* edit = static_cast<QLineEdit*>(w);
      edit->setText(value);
      edit->setCursorPosition(0);
      break;
    }
    case WindowKind::kMultiEdit:
      static_cast<MultiLineEdit*>(w)->SetText(std::string_view(text ? text : ""));
      break;
    case WindowKind::kStatic:
      if (auto* label = qobject_cast<QLabel*>(w)) label->setText(value);
      if (auto* group = qobject_cast<QGroupBox*>(w)) group->setTitle(value);
      break;
    case WindowKind::kOther:
      rec->text = text ? text : "";
      break;
  }
}

}  // namespace platform
