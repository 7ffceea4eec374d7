// Names a screen reader reads for the edits: the label to the left on the
// same row or just above, without its mnemonic; a log pane named as one.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QWidget>

#include "accessible_names.h"
#include "afxtest.h"
#include "dialog_window.h"
#include "test_dialogs.h"
#include "window_registry.h"

namespace {

QString NameOf(CWnd* control) {
  platform::WindowRec* rec = platform::FindWindowRec(control->GetSafeHwnd());
  return rec ? rec->widget->accessibleName() : QStringLiteral("<no window>");
}

TEST(AccessibleNames, EachEditIsNamedAfterItsLabelAndTheLogPaneAsALog) {
  CKeysDlg dlg;
  QString name, log, hidden;
  RunModal(dlg, [&] {
    name = NameOf(dlg.GetDlgItem(IDC_NAME));  // "Meno:" stands to its left
    log = NameOf(dlg.GetDlgItem(IDC_LOG));
    hidden = NameOf(dlg.GetDlgItem(IDC_HIDDEN));  // the icon above it has no text
    dlg.EndDialog(IDOK);
  });
  EXPECT_EQ(name, QStringLiteral("Meno:"));
  EXPECT_EQ(log, QStringLiteral("Záznam"));
  EXPECT_EQ(hidden, QString());
}

// The names of the objects related to control's object by relation.
QStringList RelatedNames(CWnd* control, QAccessible::Relation relation) {
  QStringList names;
  QAccessibleInterface* iface =
      QAccessible::queryAccessibleInterface(platform::FindWindowRec(control->GetSafeHwnd())->widget);
  if (!iface) return {QStringLiteral("<no accessible object>")};
  for (const auto& [other, kind] : iface->relations(relation)) names << other->text(QAccessible::Name);
  return names;
}

TEST(AccessibleNames, AnEditAndItsLabelAreRelatedBothWays) {
  CKeysDlg dlg;
  QStringList labelledBy, labelFor, logLabelledBy;
  RunModal(dlg, [&] {
    CWnd* edit = dlg.GetDlgItem(IDC_NAME);
    labelledBy = RelatedNames(edit, QAccessible::Label);
    logLabelledBy = RelatedNames(dlg.GetDlgItem(IDC_LOG), QAccessible::Label);
    labelFor = RelatedNames(dlg.GetDlgItem(IDC_LABEL), QAccessible::Labelled);
    dlg.EndDialog(IDOK);
  });
  EXPECT_EQ(labelledBy, QStringList{QStringLiteral("Meno:")});
  EXPECT_EQ(labelFor, QStringList{QStringLiteral("Meno:")});  // the edit, named after its label
  EXPECT_TRUE(logLabelledBy.isEmpty()) << logLabelledBy.join(", ").toStdString();
}

// A field that shows no label is named for what it holds by a hidden label
// before it, never after the button beside it (a reader would say the
// button's name twice).
TEST(AccessibleNames, AFieldWithoutAVisibleLabelIsNamedByTheHiddenOneBeforeIt) {
  CDefaultDlg dlg;
  QString field;
  QStringList labelledBy;
  RunModal(dlg, [&] {
    field = NameOf(dlg.GetDlgItem(IDC_FIELD));
    labelledBy = RelatedNames(dlg.GetDlgItem(IDC_FIELD), QAccessible::Label);
    dlg.EndDialog(IDOK);
  });
  EXPECT_EQ(field, QStringLiteral("Hodnota:"));
  EXPECT_TRUE(labelledBy.isEmpty()) << labelledBy.join(", ").toStdString();
}

TEST(AccessibleNames, TheMnemonicMarksAreNotSpoken) {
  const std::pair<QString, QString> cases[] = {
      {QStringLiteral("&Meno:"), QStringLiteral("Meno:")},
      {QStringLiteral("Š&tart"), QStringLiteral("Štart")},
      {QStringLiteral("A && B"), QStringLiteral("A & B")},
      {QStringLiteral("Koniec&"), QStringLiteral("Koniec")},
  };
  for (const auto& [text, spoken] : cases) EXPECT_EQ(platform::SpokenLabel(text), spoken) << text.toStdString();
}

}  // namespace
