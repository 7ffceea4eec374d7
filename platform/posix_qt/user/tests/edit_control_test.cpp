// Edit controls: 8-bit text, "\r\n" counted as two characters, bounded
// copies, appends at the end of the log pane.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QCursor>
#include <QImage>
#include <QMouseEvent>
#include <QInputMethodQueryEvent>
#include <QScrollBar>
#include <QTest>
#include <climits>
#include <deque>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "afxtest.h"
#include "dialog_font.h"
#include "line_edit.h"
#include "multiline_edit.h"
#include "qt_text.h"
#include "window_registry.h"
#include "test_dialogs.h"

namespace {

CEdit* Edit(CDialog& dlg, int id) { return static_cast<CEdit*>(dlg.GetDlgItem(id)); }

// The widget behind a multi-line edit, for what only it can tell.
platform::MultiLineEdit* Pane(CEdit* log) {
  return static_cast<platform::MultiLineEdit*>(platform::FindWindowRec(log->GetSafeHwnd())->widget);
}

// Runs the event loop for that long.
void Pump(int ms) { PumpUntil([] { return false; }, ms); }

std::string WholeText(CWnd* wnd) {
  std::string text(static_cast<size_t>(wnd->GetWindowTextLength()) + 1, '\0');
  text.resize(static_cast<size_t>(wnd->GetWindowText(text.data(), static_cast<int>(text.size()))));
  return text;
}

// What the shell's log routine does for each line.
void AppendLine(CEdit* log, const char* line) {
  const int len = log->GetWindowTextLength();
  log->SetSel(len, len);
  log->ReplaceSel(line);
}

TEST(EditControl, GetWindowTextCopiesAtMostOneLessThanTheBufferAndATerminator) {
  struct Case {
    int size;
    int copied;
    const char* text;
  };
  const Case cases[] = {{16, 15, "0123456789abcde"}, {21, 20, "0123456789abcdefghij"}, {64, 20, "0123456789abcdefghij"},
                        {1, 0, ""}};
  CKeysDlg dlg;
  RunModal(dlg, [&] {
    for (int id : {IDC_NAME, IDC_LOG}) {
      dlg.GetDlgItem(id)->SetWindowText("0123456789abcdefghij");
      for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << id << " " << c.size);
        char buf[65];
        std::fill(std::begin(buf), std::end(buf), '#');
        EXPECT_EQ(dlg.GetDlgItem(id)->GetWindowText(buf, c.size), c.copied);
        EXPECT_STREQ(buf, c.text);
        EXPECT_EQ(buf[c.size], '#');  // nothing written past the buffer
      }
      char untouched = '#';
      EXPECT_EQ(dlg.GetDlgItem(id)->GetWindowText(&untouched, 0), 0);
      EXPECT_EQ(untouched, '#');
    }
    dlg.EndDialog(IDOK);
  });
}

// A program's text replaces the field's whole, as the platform's edit takes
// it: the caret at the start and nothing selected, so what the user types
// next goes before it.
TEST(EditControl, TextPutInLeavesTheCaretAtTheStartWithNothingSelected) {
  CKeysDlg dlg;
  RunModal(dlg, [&] {
    for (int id : {IDC_NAME, IDC_LOG}) {
      SCOPED_TRACE(id);
      CEdit* edit = Edit(dlg, id);
      edit->SetWindowText("abc");
      edit->SetSel(1, 3);
      edit->SetWindowText("127.0.0.1");
      int start = -1, end = -1;
      edit->GetSel(start, end);
      EXPECT_EQ(start, 0);
      EXPECT_EQ(end, 0);
    }
    dlg.EndDialog(IDOK);
  });
}

TEST(EditControl, ALineBreakCountsAsTwoCharactersEverywhere) {
  CKeysDlg dlg;
  RunModal(dlg, [&] {
    CEdit* log = Edit(dlg, IDC_LOG);
    log->SetWindowText("ab\r\ncd\r\nef");
    EXPECT_EQ(log->GetWindowTextLength(), 10);
    EXPECT_EQ(log->GetLineCount(), 3);
    EXPECT_EQ(TextOf(log), "ab\r\ncd\r\nef");
    int start, end;
    log->SetSel(4, 9);  // "cd\r\ne"
    log->GetSel(start, end);
    EXPECT_EQ(start, 4);
    EXPECT_EQ(end, 9);
    log->ReplaceSel("X");
    EXPECT_EQ(TextOf(log), "ab\r\nXf");
    log->SetSel(0, -1);  // -1: the end
    log->GetSel(start, end);
    EXPECT_EQ(end, 6);
    SelectText(log->GetSafeHwnd(), 1, 5);  // as the user does, across the break
    log->GetSel(start, end);
    EXPECT_EQ(start, 1);
    EXPECT_EQ(end, 5);
    dlg.EndDialog(IDOK);
  });
}

// Text a program puts in keeps its bytes, with the length and line count
// Wine's edit gives: "\r\n" and a lone "\n" end a line, a lone "\r" is a
// character of its line.
TEST(EditControl, PutInTextKeepsLoneBreaksAsThePlatformDoes) {
  struct Case {
    const char* in;
    int length;
    int lines;
  };
  const Case cases[] = {{"", 0, 1},          {"a\nb\rc\r\nd", 8, 3}, {"a\r\nb\r\n", 6, 3},
                        {"a\rb", 3, 1},      {"a\nb", 3, 2},          {"a\n\nb", 4, 3},
                        {"\n", 1, 2},        {"a\r\nb\n", 5, 3},     {"a\n\r\nb", 5, 3},
                        {"a\r", 2, 1}};
  CKeysDlg dlg;
  RunModal(dlg, [&] {
    CEdit* log = Edit(dlg, IDC_LOG);
    for (const Case& c : cases) {
      log->SetWindowText(c.in);
      EXPECT_EQ(TextOf(log), c.in) << c.in;
      EXPECT_EQ(log->GetWindowTextLength(), c.length) << c.in;
      EXPECT_EQ(log->GetLineCount(), c.lines) << c.in;
      log->SetWindowText("x");
      log->SetSel(1, 1);
      log->ReplaceSel(c.in);
      EXPECT_EQ(TextOf(log), std::string("x") + c.in) << c.in;
      EXPECT_EQ(log->GetLineCount(), c.lines) << c.in;
    }
    // A "\n" put in after a lone "\r" makes a line break of the two; the
    // caret ends after it, not inside it.
    log->SetWindowText("a\r");
    log->SetSel(2, 2);
    log->ReplaceSel("\nb");
    EXPECT_EQ(log->GetLineCount(), 2);
    int start = 0, end = 0;
    log->GetSel(start, end);
    EXPECT_EQ(start, 4);
    // The keys step over a lone "\n" as one character, over "\r\n" as one
    // break of two.
    log->SetFocus();
    log->SetWindowText("a\nb\r\nc");
    log->SetSel(1, 1);
    PressKey(VK_RIGHT);
    log->GetSel(start, end);
    EXPECT_EQ(start, 2);
    log->SetSel(3, 3);
    PressKey(VK_RIGHT);
    log->GetSel(start, end);
    EXPECT_EQ(start, 5);
    PressKey(VK_LEFT);
    log->GetSel(start, end);
    EXPECT_EQ(start, 3);
    dlg.EndDialog(IDOK);
  });
}

TEST(EditControl, AnAppendGoesToTheEndWhileTheUsersSelectionSitsInTheMiddle) {
  CKeysDlg dlg;
  RunModal(dlg, [&] {
    CEdit* log = Edit(dlg, IDC_LOG);
    AppendLine(log, "Server spustený\r\n");
    AppendLine(log, "Klient č.5 sa pripojil\r\n");
    SelectText(log->GetSafeHwnd(), 3, 20);
    AppendLine(log, "Klient č.5 poslal dáta\r\n");
    EXPECT_EQ(TextOf(log), "Server spustený\r\nKlient č.5 sa pripojil\r\nKlient č.5 poslal dáta\r\n");
    int start, end;
    log->GetSel(start, end);
    EXPECT_EQ(start, log->GetWindowTextLength());  // the caret after the new line
    EXPECT_EQ(end, start);
    dlg.EndDialog(IDOK);
  });
}

// A burst of appends gathers for the next repaint; every call and the
// user's keys see the lines at once.
TEST(EditControl, EveryQuerySeesABurstOfAppendsAtOnce) {
  CKeysDlg dlg;
  RunModal(dlg, [&] {
    CEdit* log = Edit(dlg, IDC_LOG);
    std::string expected;
    for (int i = 0; i < 50; ++i) {
      const std::string line = "Klient č." + std::to_string(i) + " poslal dáta\r\n";
      AppendLine(log, line.c_str());
      expected += line;
      ASSERT_EQ(log->GetWindowTextLength(), static_cast<int>(expected.size()));
    }
    EXPECT_EQ(log->GetLineCount(), 51);
    int start, end;
    log->GetSel(start, end);
    EXPECT_EQ(start, static_cast<int>(expected.size()));
    EXPECT_EQ(end, start);
    char prefix[12];
    EXPECT_EQ(log->GetWindowText(prefix, sizeof prefix), 11);
    EXPECT_EQ(std::string(prefix), expected.substr(0, 11));
    EXPECT_EQ(TextOf(log), expected);

    // A replacement in the middle, then more appends, then the user's keys.
    for (int i = 50; i < 60; ++i) AppendLine(log, "riadok\r\n");
    for (int i = 50; i < 60; ++i) expected += "riadok\r\n";
    log->SetSel(0, 6);
    log->ReplaceSel("Zákazník");
    expected.replace(0, 6, "Zákazník");
    log->GetSel(start, end);
    EXPECT_EQ(start, 8);
    EXPECT_EQ(end, 8);
    EXPECT_EQ(TextOf(log), expected);
    for (int i = 0; i < 5; ++i) AppendLine(log, "ďalší\r\n");
    for (int i = 0; i < 5; ++i) expected += "ďalší\r\n";
    log->SetFocus();
    TypeText("ok");  // the caret stands after the newest line
    expected += "ok";
    EXPECT_EQ(TextOf(log), expected);
    EXPECT_EQ(log->GetLineCount(), 66);
    dlg.EndDialog(IDOK);
  });
}

TEST(EditControl, TextTheUserTypesIntoTheLogStaysAndLinesFollowIt) {
  CKeysDlg dlg;
  RunModal(dlg, [&] {
    CEdit* log = Edit(dlg, IDC_LOG);
    AppendLine(log, "prvý\r\n");
    log->SetFocus();
    log->SetSel(-1, -1);  // deselect, caret stays
    log->SetSel(8, 8);
    TypeText("môj text");
    AppendLine(log, "druhý\r\n");
    EXPECT_EQ(TextOf(log), "prvý\r\nmôj textdruhý\r\n");
    dlg.EndDialog(IDOK);
  });
}

TEST(EditControl, SlovakTextComesBackByteExact) {
  CKeysDlg dlg;
  RunModal(dlg, [&] {
    const std::string slovak = "Štart č ľ ô ä ŕ Ž ť";
    for (int id : {IDC_NAME, IDC_LOG, IDC_START}) {
      dlg.GetDlgItem(id)->SetWindowText(slovak.c_str());
      EXPECT_EQ(TextOf(dlg.GetDlgItem(id)), slovak) << id;
      EXPECT_EQ(dlg.GetDlgItem(id)->GetWindowTextLength(), static_cast<int>(slovak.size()));
    }
    dlg.GetDlgItem(IDC_NAME)->SetWindowText("");
    dlg.GetDlgItem(IDC_NAME)->SetFocus();
    TypeText("Štart č ľ");
    EXPECT_EQ(TextOf(dlg.GetDlgItem(IDC_NAME)), "Štart č ľ");
    dlg.EndDialog(IDOK);
  });
}

TEST(EditControl, ATypedCharacterTheCodePageCannotHoldBecomesAQuestionMark) {
  CKeysDlg dlg;
  RunModal(dlg, [&] {
    for (int id : {IDC_NAME, IDC_LOG}) {
      CWnd* edit = dlg.GetDlgItem(id);
      edit->SetWindowText("");
      edit->SetFocus();
      QWidget* target = QApplication::focusWidget();
      ASSERT_NE(target, nullptr);
      for (const QString& typed : {QString(QChar(u'a')), QString(QChar(0x0436)), QString::fromUcs4(U"\U0001F600", 1), QString(QChar(0x010D))})
        QTest::sendKeyEvent(QTest::Click, target, Qt::Key_unknown, typed, Qt::NoModifier);
      EXPECT_EQ(TextOf(edit), "a??č") << id;
      EXPECT_EQ(edit->GetWindowTextLength(), 4) << id;
    }
    dlg.EndDialog(IDOK);
  });
}

TEST(EditControl, TheLogsViewFollowsTheNewestLineBothWays) {
  CKeysDlg dlg;
  RunModal(dlg, [&] {
    CEdit* log = Edit(dlg, IDC_LOG);
    platform::MultiLineEdit* pane = Pane(log);
    const std::string wide(300, 'w');
    for (int i = 0; i < 200; ++i) AppendLine(log, "riadok\r\n");
    AppendLine(log, wide.c_str());  // no line break: the caret ends far right
    // Repaints are gathered; within a frame or two the view has caught up.
    EXPECT_TRUE(PumpUntil(
        [&] {
          return pane->verticalScrollBar()->value() == pane->verticalScrollBar()->maximum() &&
                 pane->horizontalScrollBar()->value() > 0;
        },
        2000));
    EXPECT_GT(pane->verticalScrollBar()->maximum(), 0);
    dlg.EndDialog(IDOK);
  });
}

TEST(EditControl, TheLogKeepsItsScrollbackAndItsCountRightAfterTrimming) {
  CKeysDlg dlg;
  RunModal(dlg, [&] {
    CEdit* log = Edit(dlg, IDC_LOG);
    const int limit = classlib::kLogScrollbackLines + classlib::kLogTrimLines;
    char line[32];
    for (int i = 0; i <= limit; ++i) {
      std::snprintf(line, sizeof line, "riadok %d\r\n", i);
      AppendLine(log, line);
    }
    // The oldest lines have left in one batch; the newest is whole at the end.
    EXPECT_LE(log->GetLineCount(), limit + 1);
    EXPECT_GT(log->GetLineCount(), classlib::kLogScrollbackLines);
    const std::string text = WholeText(log);
    EXPECT_EQ(log->GetWindowTextLength(), static_cast<int>(text.size()));
    std::snprintf(line, sizeof line, "riadok %d\r\n", limit);
    EXPECT_EQ(text.substr(text.size() - std::strlen(line)), line);
    EXPECT_EQ(text.rfind("riadok 0\r\n", 0), std::string::npos);
    AppendLine(log, "posledný\r\n");
    const std::string after = WholeText(log);
    EXPECT_EQ(after.substr(after.size() - 10), "posledný\r\n");
    dlg.EndDialog(IDOK);
  });
}

// A drag held past the top edge selects and scrolls from the text widget's
// own timer while the log keeps growing: nothing written may be lost.
TEST(EditControl, ADragHeldPastTheEdgeWhileLinesArriveLosesNothing) {
  CKeysDlg dlg;
  RunModal(dlg, [&] {
    CEdit* log = Edit(dlg, IDC_LOG);
    platform::MultiLineEdit* pane = Pane(log);
    std::string expected;
    for (int i = 0; i < 50; ++i) {
      const std::string line = "riadok " + std::to_string(i) + "\r\n";
      AppendLine(log, line.c_str());
      expected += line;
    }
    log->SetSel(-1, 0);
    Pump(300);
    QWidget* viewport = pane->viewport();
    const QPoint inside(5, 5);
    const QPoint above(5, -40);
    QMouseEvent press(QEvent::MouseButtonPress, inside, viewport->mapToGlobal(inside), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(viewport, &press);
    QCursor::setPos(viewport->mapToGlobal(above));
    QMouseEvent move(QEvent::MouseMove, above, viewport->mapToGlobal(above), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QCoreApplication::sendEvent(viewport, &move);
    for (int i = 0; i < 40; ++i) {
      const std::string line = "nový " + std::to_string(i) + "\r\n";
      AppendLine(log, line.c_str());
      expected += line;
      Pump(15);
    }
    QMouseEvent release(QEvent::MouseButtonRelease, above, viewport->mapToGlobal(above), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QCoreApplication::sendEvent(viewport, &release);
    Pump(300);
    EXPECT_EQ(log->GetWindowTextLength(), static_cast<int>(expected.size()));
    EXPECT_TRUE(TextOf(log) == expected) << TextOf(log).size() << " of " << expected.size() << " characters left";
    dlg.EndDialog(IDOK);
  });
}

// Text put in without a line break is one line that no whole-line trimming
// can shorten: past the bound it loses its beginning, and the newest
// characters stay.
TEST(EditControl, OneLineLongerThanTheWholeBoundKeepsItsNewestCharacters) {
  CKeysDlg dlg;
  RunModal(dlg, [&] {
    CEdit* log = Edit(dlg, IDC_LOG);
    using platform::MultiLineEdit;
    std::string text(classlib::kLogScrollbackUnits + classlib::kLogTrimUnits + 4096, 'x');
    text.replace(text.size() - 3, 3, "end");
    log->SetWindowText(text.c_str());
    EXPECT_LE(log->GetWindowTextLength(), classlib::kLogScrollbackUnits + classlib::kLogTrimUnits);
    EXPECT_GE(log->GetWindowTextLength(), classlib::kLogScrollbackUnits);
    AppendLine(log, "\r\nnext\r\n");
    const std::string kept = WholeText(log);
    EXPECT_EQ(log->GetWindowTextLength(), static_cast<int>(kept.size()));
    EXPECT_EQ(kept.substr(kept.size() - 14), "xxxend\r\nnext\r\n");
    dlg.EndDialog(IDOK);
  });
}

// Long lines reach the text bound long before the line bound: the oldest
// lines leave whole, and the newest stay, also while the user's caret sits
// in text that leaves.
TEST(EditControl, TheLogsTextIsBoundedAsWellAsItsLines) {
  for (const int caretToStartEvery : {0, 1000}) {
  SCOPED_TRACE(caretToStartEvery);
  CKeysDlg dlg;
  RunModal(dlg, [&] {
    CEdit* log = Edit(dlg, IDC_LOG);
    using platform::MultiLineEdit;
    std::string line(1024, 'x');
    const int lineUnits = static_cast<int>(line.size());
    const int lines = (classlib::kLogScrollbackUnits + classlib::kLogTrimUnits) / lineUnits + 200;
    for (int i = 0; i < lines; ++i) {
      const std::string number = std::to_string(i) + " ";
      line.replace(0, number.size(), number);
      line.replace(line.size() - 2, 2, "\r\n");
      AppendLine(log, line.c_str());
      if (caretToStartEvery && i % caretToStartEvery == 0) log->SetSel(0, 0);
      EXPECT_LE(log->GetWindowTextLength(), classlib::kLogScrollbackUnits + classlib::kLogTrimUnits)
          << "after line " << i;
      if (HasFailure()) break;
    }
    const std::string text = WholeText(log);
    EXPECT_EQ(log->GetWindowTextLength(), static_cast<int>(text.size()));
    EXPECT_GE(static_cast<int>(text.size()), classlib::kLogScrollbackUnits - lineUnits);
    // Whole lines only: the text starts at the beginning of one.
    const int firstKept = lines - static_cast<int>(text.size()) / lineUnits;
    EXPECT_EQ(text.substr(0, std::to_string(firstKept).size() + 1), std::to_string(firstKept) + " ");
    EXPECT_EQ(text.size() % lineUnits, 0u);
    EXPECT_EQ(text.substr(text.size() - lineUnits, std::to_string(lines - 1).size() + 1),
              std::to_string(lines - 1) + " ");
    dlg.EndDialog(IDOK);
  });
  }
}

// A log of our own, shown, outside any dialog: for the styles the test
// dialogs do not have.
struct LoosePane {
  explicit LoosePane(DWORD style, const char* text = "") : pane(ES_MULTILINE | WS_VSCROLL | style, nullptr) {
    pane.resize(220, 120);
    pane.SetText(platform::FromCp1250(text));
    pane.show();
    Pump(40);
  }
  ~LoosePane() { pane.hide(); }
  platform::MultiLineEdit pane;
};

constexpr Qt::KeyboardModifiers kNone = Qt::NoModifier;
constexpr Qt::KeyboardModifiers kShift = Qt::ShiftModifier;
constexpr Qt::KeyboardModifiers kCtrl = Qt::ControlModifier;

TEST(EditControl, KeysMoveAndSelectOverLineBreaksAsThePlatformsEditDoes) {
  // Lines: "ab cd" 0..5, "ef" 7..9, "" 11, "ghij" 13..17.
  const char* text = "ab cd\r\nef\r\n\r\nghij";
  struct Case {
    const char* name;
    int caret;
    std::vector<std::pair<Qt::Key, Qt::KeyboardModifiers>> keys;
    int start, end;
    const char* after = nullptr;  // the text, when the keys change it
  };
  const Case cases[] = {
      {"right over a break", 5, {{Qt::Key_Right, kNone}}, 7, 7},
      {"left over a break", 7, {{Qt::Key_Left, kNone}}, 5, 5},
      {"shift+right over a break", 4, {{Qt::Key_Right, kShift}, {Qt::Key_Right, kShift}}, 4, 7},
      {"shift+left back again", 7, {{Qt::Key_Left, kShift}, {Qt::Key_Left, kShift}}, 4, 7},
      {"home and end", 8, {{Qt::Key_Home, kNone}, {Qt::Key_End, kShift}}, 7, 9},
      {"ctrl+end", 1, {{Qt::Key_End, kCtrl}}, 17, 17},
      {"ctrl+shift+home", 8, {{Qt::Key_Home, kCtrl | kShift}}, 0, 8},
      {"down keeps its column over a short line", 4,
       {{Qt::Key_Down, kNone}, {Qt::Key_Down, kNone}, {Qt::Key_Down, kNone}}, 17, 17},
      {"up from the first line stays there", 2, {{Qt::Key_Up, kNone}}, 2, 2},
      {"ctrl+right to the next word", 0, {{Qt::Key_Right, kCtrl}}, 3, 3},
      {"ctrl+right over a break", 3, {{Qt::Key_Right, kCtrl}, {Qt::Key_Right, kCtrl}}, 7, 7},
      {"ctrl+left to the word's start", 5, {{Qt::Key_Left, kCtrl}}, 3, 3},
      {"left collapses a selection to its start", 8, {{Qt::Key_Right, kShift}, {Qt::Key_Left, kNone}}, 8, 8},
      {"page down to the last line", 0, {{Qt::Key_PageDown, kNone}}, 13, 13},
      {"backspace joins two lines", 7, {{Qt::Key_Backspace, kNone}}, 5, 5, "ab cdef\r\n\r\nghij"},
      {"delete joins two lines", 5, {{Qt::Key_Delete, kNone}}, 5, 5, "ab cdef\r\n\r\nghij"},
      {"backspace at the start does nothing", 0, {{Qt::Key_Backspace, kNone}}, 0, 0, text},
      {"delete at the end does nothing", 17, {{Qt::Key_Delete, kNone}}, 17, 17, text},
      {"delete takes the selection", 4, {{Qt::Key_Right, kShift}, {Qt::Key_Right, kShift}, {Qt::Key_Delete, kNone}},
       4, 4, "ab cef\r\n\r\nghij"},
  };
  CKeysDlg dlg;
  RunModal(dlg, [&] {
    CEdit* log = Edit(dlg, IDC_LOG);
    log->SetFocus();
    QWidget* pane = Pane(log);
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      log->SetWindowText(text);
      log->SetSel(c.caret, c.caret);
      for (const auto& [key, mods] : c.keys) QTest::keyClick(pane, key, mods);
      int start, end;
      log->GetSel(start, end);
      EXPECT_EQ(start, c.start);
      EXPECT_EQ(end, c.end);
      if (c.after) {
        EXPECT_EQ(TextOf(log), c.after);
      }
    }
    dlg.EndDialog(IDOK);
  });
}

TEST(EditControl, TheUsersLastEditUndoesOnceAndTheUndoItselfUndoes) {
  CKeysDlg dlg;
  RunModal(dlg, [&] {
    CEdit* log = Edit(dlg, IDC_LOG);
    QWidget* pane = Pane(log);
    AppendLine(log, "prvý\r\n");
    log->SetFocus();
    log->SetSel(0, 0);
    TypeText("ab");
    AppendLine(log, "druhý\r\n");  // the program's lines after it leave the undo alone
    EXPECT_EQ(TextOf(log), "abprvý\r\ndruhý\r\n");
    QTest::keyClick(pane, Qt::Key_Z, kCtrl);
    EXPECT_EQ(TextOf(log), "prvý\r\ndruhý\r\n");
    QTest::keyClick(pane, Qt::Key_Z, kCtrl);
    EXPECT_EQ(TextOf(log), "abprvý\r\ndruhý\r\n");
    // A change of the program's over what the undo would put back ends it.
    log->SetSel(0, 2);
    log->ReplaceSel("X");
    QTest::keyClick(pane, Qt::Key_Z, kCtrl);
    EXPECT_EQ(TextOf(log), "Xprvý\r\ndruhý\r\n");
    dlg.EndDialog(IDOK);
  });
}

// A busy log sits at its bound. The user deletes ten lines near its end,
// the program logs ten more, and the undo puts the ten back: the oldest
// lines leave under it. The undo record and the selection must follow the
// text that stays, and a second undo take the ten lines away again.
TEST(EditControl, UndoThatPushesTheLogPastItsBoundFollowsTheLinesThatStay) {
  using platform::MultiLineEdit;
  CKeysDlg dlg;
  RunModal(dlg, [&] {
    CEdit* log = Edit(dlg, IDC_LOG);
    QWidget* pane = Pane(log);
    // Lines of one width, so that a line's number gives where it starts.
    const int kLine = 16;
    auto line = [](int i) {
      char text[32];
      std::snprintf(text, sizeof text, "riadok %07d\r\n", i);
      return std::string(text);
    };
    // A last, empty line after these: the bound exactly.
    const int count = classlib::kLogScrollbackLines + classlib::kLogTrimLines - 1;
    std::string text;
    text.reserve(static_cast<size_t>(count) * kLine);
    for (int i = 0; i < count; ++i) text += line(i);
    log->SetWindowText(text.c_str());
    ASSERT_EQ(log->GetLineCount(), classlib::kLogScrollbackLines + classlib::kLogTrimLines);

    const int first = count - 20;  // the ten the user deletes
    log->SetFocus();
    log->SetSel(first * kLine, (first + 10) * kLine);
    QTest::keyClick(pane, Qt::Key_Delete);
    std::string program;
    for (int i = 0; i < 10; ++i) {
      const std::string logged = "nový " + std::to_string(i) + "\r\n";
      AppendLine(log, logged.c_str());
      program += logged;
    }
    ASSERT_EQ(log->GetLineCount(), classlib::kLogScrollbackLines + classlib::kLogTrimLines);

    // The ten come back; the lines before them leave down to the bound.
    QTest::keyClick(pane, Qt::Key_Z, kCtrl);
    const int gone = count + 10 + 1 - classlib::kLogScrollbackLines;
    std::string kept;
    for (int i = gone; i < count; ++i) kept += line(i);
    kept += program;
    ASSERT_EQ(log->GetLineCount(), classlib::kLogScrollbackLines);
    ASSERT_TRUE(WholeText(log) == kept) << "the undo did not put the ten lines back in their place";
    int start = -1, end = -1;
    log->GetSel(start, end);
    EXPECT_EQ(start, (first - gone) * kLine);
    EXPECT_EQ(end, (first + 10 - gone) * kLine);

    // The undo of the undo: the ten go again, from where they now stand.
    QTest::keyClick(pane, Qt::Key_Z, kCtrl);
    std::string again = kept;
    again.erase(static_cast<size_t>((first - gone) * kLine), 10 * kLine);
    EXPECT_TRUE(WholeText(log) == again) << "the second undo did not take the ten lines away";
    log->GetSel(start, end);
    EXPECT_EQ(start, (first - gone) * kLine);
    EXPECT_EQ(end, (first - gone) * kLine);
    dlg.EndDialog(IDOK);
  });
}

// Tab stops are 8 average characters apart, the average as the dialogs
// count it (6 pixels in the classic dialog face), and the horizontal scroll
// bar's arrows move by one such character.
TEST(EditControl, TabStopsAreEightAverageCharactersApart) {
  CKeysDlg dlg;
  RunModal(dlg, [&] {
    CEdit* log = Edit(dlg, IDC_LOG);
    platform::MultiLineEdit* pane = Pane(log);
    const int average = platform::BaseUnitsOf(pane->font()).x;
    ASSERT_GT(average, 0);
    const std::int64_t a = pane->Store().Advance(0, 'a');
    struct Case {
      const char* text;
      std::int64_t width;  // in 1/64 pixel
    };
    const Case cases[] = {
        {"\t", 8 * average * 64},
        {"a\t", 8 * average * 64},
        {"\t\t", 16 * average * 64},
        {"\ta", 8 * average * 64 + a},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.text);
      log->SetWindowText(c.text);
      EXPECT_EQ(pane->Store().LineWidth(0), c.width);
    }
    EXPECT_EQ(pane->horizontalScrollBar()->singleStep(), average);
    dlg.EndDialog(IDOK);
  });
}

// A line of tabs can reach past INT_MAX pixels (64 Mi tabs of 48 pixels
// end at 3.2 billion). The caret at its end takes the view as far right as
// the scroll bar goes, and stands beyond the view's right edge, not wrapped
// round to its left; a click there finds the tab under the pointer; Home
// brings the view back.
TEST(EditControl, ALineWiderThanIntMaxPixelsScrollsAndHitTestsSoundly) {
  CKeysDlg dlg;
  RunModal(dlg, [&] {
    CEdit* log = Edit(dlg, IDC_LOG);
    platform::MultiLineEdit* pane = Pane(log);
    // As many tabs as end at 1.5 times INT_MAX pixels in this face.
    log->SetWindowText("\t");
    const std::int64_t tabPixels = pane->Store().LineWidth(0) / 64;
    ASSERT_GT(tabPixels, 0);
    const int tabs = static_cast<int>(static_cast<std::int64_t>(INT_MAX) * 3 / 2 / tabPixels);
    std::string text(static_cast<size_t>(tabs), '\t');
    text += "\r\nkoniec";
    log->SetWindowText(text.c_str());
    text.clear();
    ASSERT_EQ(log->GetWindowTextLength(), tabs + 8);
    ASSERT_GT(pane->Store().LineWidth(0) / 64, static_cast<std::int64_t>(INT_MAX));
    QScrollBar* horizontal = pane->horizontalScrollBar();
    log->SetFocus();
    log->SetSel(0, 0);
    QTest::keyClick(pane, Qt::Key_End);
    EXPECT_EQ(pane->Caret(), tabs);
    EXPECT_GT(horizontal->maximum(), 0);
    EXPECT_EQ(horizontal->value(), horizontal->maximum());
    EXPECT_GE(pane->CaretRect().left(), pane->viewport()->width());
    Pump(100);  // a frame of the view scrolled that far

    const QPoint point(pane->viewport()->width() / 2, 5);
    const int units = pane->UnitsAt(point);
    EXPECT_GT(units, 0);
    EXPECT_LT(units, tabs);
    // The tab found starts within a tab's width of the point.
    const std::int64_t tabWidth = pane->Store().LineWidth(0) / tabs / 64;
    EXPECT_LE(std::abs(pane->UnitRect(units).left() - point.x()), tabWidth) << units;

    QTest::keyClick(pane, Qt::Key_Home);
    EXPECT_EQ(horizontal->value(), 0);
    EXPECT_EQ(pane->CaretRect().left(), 2);
    dlg.EndDialog(IDOK);
  });
}

TEST(EditControl, CutCopyAndPasteUseTheClipboardAndAReadOnlyLogOnlyCopies) {
  for (const bool readOnly : {false, true}) {
    SCOPED_TRACE(readOnly);
    LoosePane loose(readOnly ? ES_READONLY : 0, "ab\r\ncd");
    platform::MultiLineEdit& pane = loose.pane;
    pane.setFocus();
    pane.SetSel(1, 5, false);
    QTest::keyClick(&pane, Qt::Key_C, kCtrl);
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("b\nc"));
    QTest::keyClick(&pane, Qt::Key_X, kCtrl);
    EXPECT_EQ(pane.Text(), readOnly ? "ab\r\ncd" : "ad");
    pane.SetSel(pane.Length(), pane.Length(), false);
    QTest::keyClick(&pane, Qt::Key_V, kCtrl);
    QTest::keyClicks(&pane, "z");
    EXPECT_EQ(pane.Text(), readOnly ? "ab\r\ncd" : "adb\r\ncz");
  }
}

// A menu's entries as a user reads them: "-" a separator, "~" before a
// greyed entry.
QStringList Entries(QMenu* menu) {
  QStringList entries;
  for (QAction* action : menu->actions())
    entries << (action->isSeparator() ? QStringLiteral("-") : (action->isEnabled() ? "" : "~") + action->text());
  return entries;
}

// Both edit controls show the platform's edit menu: its six entries in
// Slovak with their mnemonics and no shortcuts beside them (no Redo: the
// platform's edit has one level of undo), each greyed when the control
// cannot do it.
TEST(EditControl, TheContextMenuIsThePlatformsEditMenu) {
  struct Case {
    const char* name;
    DWORD style;
    const char* text;
    int selStart, selEnd;
    bool clipboardHasText;
    QStringList entries;
  };
  const QString undo = QStringLiteral("&Späť"), cut = QStringLiteral("Vys&trihnúť"),
                copy = QStringLiteral("&Kopírovať"), paste = QStringLiteral("&Prilepiť"),
                del = QStringLiteral("&Odstrániť"), all = QStringLiteral("Vybrať &všetko");
  auto grey = [](const QString& entry) { return QLatin1Char('~') + entry; };
  const Case cases[] = {
      {"PartSelected", 0, "ab", 0, 1, true, {grey(undo), "-", cut, copy, paste, del, "-", all}},
      {"AllSelected", 0, "ab", 0, 2, false, {grey(undo), "-", cut, copy, grey(paste), del, "-", grey(all)}},
      {"NothingSelected", 0, "ab", 1, 1, true, {grey(undo), "-", grey(cut), grey(copy), paste, grey(del), "-", all}},
      {"Empty", 0, "", 0, 0, true, {grey(undo), "-", grey(cut), grey(copy), paste, grey(del), "-", grey(all)}},
      {"ReadOnly", ES_READONLY, "ab", 0, 1, true,
       {grey(undo), "-", grey(cut), copy, grey(paste), grey(del), "-", all}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.clipboardHasText) QApplication::clipboard()->setText(QStringLiteral("x"));
    else QApplication::clipboard()->clear();
    LoosePane loose(c.style, c.text);
    loose.pane.SetSel(c.selStart, c.selEnd, false);
    std::unique_ptr<QMenu> paneMenu(loose.pane.CreateContextMenu());
    EXPECT_EQ(Entries(paneMenu.get()), c.entries) << Entries(paneMenu.get()).join(" | ").toStdString();

    platform::LineEdit field(c.style, nullptr);
    field.setText(QString::fromLatin1(c.text));
    field.setSelection(c.selStart, c.selEnd - c.selStart);
    std::unique_ptr<QMenu> fieldMenu(field.CreateContextMenu());
    EXPECT_EQ(Entries(fieldMenu.get()), c.entries) << Entries(fieldMenu.get()).join(" | ").toStdString();
  }
}

// Undo is offered once there is something to undo, and does it.
TEST(EditControl, TheMenusUndoTakesBackTheLastChange) {
  LoosePane loose(0, "ab");
  loose.pane.SetSel(0, 1, false);
  std::unique_ptr<QMenu> before(loose.pane.CreateContextMenu());
  before->actions()[2]->trigger();  // Vystrihnúť
  EXPECT_EQ(loose.pane.Text(), "b");
  std::unique_ptr<QMenu> after(loose.pane.CreateContextMenu());
  ASSERT_TRUE(after->actions()[0]->isEnabled());
  after->actions()[0]->trigger();
  EXPECT_EQ(loose.pane.Text(), "ab");

  platform::LineEdit field(0, nullptr);
  field.show();
  QTest::keyClicks(&field, "ab");
  QTest::keyClick(&field, Qt::Key_Home, Qt::ShiftModifier);
  std::unique_ptr<QMenu> typed(field.CreateContextMenu());
  ASSERT_TRUE(typed->actions()[0]->isEnabled());
  typed->actions()[0]->trigger();
  EXPECT_EQ(field.text(), QString());
}

// The selection in the classic scheme's colours: navy, white text.
TEST(EditControl, TheSelectionIsNavyWithWhiteText) {
  for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
    EXPECT_EQ(QApplication::palette().color(group, QPalette::Highlight), QColor(0x00, 0x00, 0x80));
    EXPECT_EQ(QApplication::palette().color(group, QPalette::HighlightedText), QColor(Qt::white));
  }
}

// The highlight's colour in the viewport's picture.
int HighlightedPixels(platform::MultiLineEdit& pane) {
  const QImage picture = pane.viewport()->grab().toImage();
  const QRgb highlight = pane.palette().color(QPalette::Inactive, QPalette::Highlight).rgb();
  const QRgb active = pane.palette().color(QPalette::Active, QPalette::Highlight).rgb();
  int count = 0;
  for (int y = 0; y < picture.height(); ++y)
    for (int x = 0; x < picture.width(); ++x) count += picture.pixel(x, y) == highlight || picture.pixel(x, y) == active;
  return count;
}

TEST(EditControl, TheSelectionShowsWithTheFocusOnlyUnlessTheStyleKeepsIt) {
  for (const bool keep : {false, true}) {
    SCOPED_TRACE(keep);
    LoosePane loose(keep ? ES_NOHIDESEL : 0, "Server spustený\r\nKlient č.4 sa pripojil");
    QApplication::setActiveWindow(&loose.pane);
    loose.pane.setFocus();
    loose.pane.SetSel(0, -1, false);
    Pump(60);
    ASSERT_TRUE(loose.pane.hasFocus());
    EXPECT_GT(HighlightedPixels(loose.pane), 50);
    loose.pane.clearFocus();
    Pump(60);
    if (keep)
      EXPECT_GT(HighlightedPixels(loose.pane), 50);
    else
      EXPECT_EQ(HighlightedPixels(loose.pane), 0);
  }
}

// The scroll bars' ranges follow the text at the frame: a wide line counts
// while shorter ones come after it, and the oldest lines' leaving counts.
TEST(EditControl, TheScrollBarsFitTheTextAtEveryFrame) {
  LoosePane loose(0);
  platform::MultiLineEdit& pane = loose.pane;
  const int wide = pane.fontMetrics().horizontalAdvance(QString(300, QLatin1Char('w')));
  pane.ReplaceSel(QString(300, QLatin1Char('w')) + QStringLiteral("\r\nab\r\ncd"));
  Pump(60);
  QScrollBar* horizontal = pane.horizontalScrollBar();
  QScrollBar* vertical = pane.verticalScrollBar();
  EXPECT_NEAR(horizontal->maximum(), wide - pane.viewport()->width(), 8);
  EXPECT_EQ(horizontal->value(), 0) << "the caret at the end of a short line needs no sideways scroll";
  const int shown = vertical->pageStep();
  ASSERT_GT(shown, 1);
  for (int i = 0; i < 40; ++i) pane.ReplaceSel(QStringLiteral("\r\nriadok"));
  Pump(60);
  EXPECT_EQ(vertical->maximum(), pane.LineCount() - shown);
  EXPECT_EQ(vertical->value(), vertical->maximum());
  pane.SetText(QStringLiteral("ab\r\ncd"));
  Pump(60);
  EXPECT_EQ(horizontal->maximum(), 0);
  EXPECT_EQ(vertical->maximum(), 0);
}

TEST(EditControl, AClickPlacesTheCaretAndADoubleClickSelectsAWord) {
  LoosePane loose(0, "Klient č.4 sa pripojil\r\nServer zastavený");
  platform::MultiLineEdit& pane = loose.pane;
  QWidget* viewport = pane.viewport();
  // Into the second line, on "zastavený".
  const QRect word = pane.UnitRect(24 + 9);
  QTest::mouseClick(viewport, Qt::LeftButton, kNone, word.center());
  int start, end;
  pane.GetSel(start, end);
  EXPECT_EQ(start, 33);
  EXPECT_EQ(end, 33);
  EXPECT_TRUE(pane.hasFocus());
  QTest::mouseDClick(viewport, Qt::LeftButton, kNone, word.center());
  pane.GetSel(start, end);
  EXPECT_EQ(start, 31);
  EXPECT_EQ(end, 40);
  // Shift and a click below the text, right of its end: to the end.
  QTest::mouseClick(viewport, Qt::LeftButton, kShift, QPoint(viewport->width() - 3, viewport->height() - 2));
  pane.GetSel(start, end);
  EXPECT_EQ(end, pane.Length());
}

TEST(EditControl, AScreenReaderReadsTheTextCaretAndSelectionAndEditsWhereItMay) {
  for (const bool readOnly : {false, true}) {
    SCOPED_TRACE(readOnly);
    LoosePane loose(readOnly ? ES_READONLY : 0, "ab\r\ncd\r\nef");
    QAccessibleInterface* reader = QAccessible::queryAccessibleInterface(&loose.pane);
    ASSERT_NE(reader, nullptr);
    QAccessibleTextInterface* text = reader->textInterface();
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(reader->role(), QAccessible::EditableText);
    EXPECT_TRUE(reader->state().multiLine);
    EXPECT_EQ(text->characterCount(), 8);  // a line break is one character here
    EXPECT_EQ(text->text(0, 8), QStringLiteral("ab\ncd\nef"));
    loose.pane.SetSel(4, 7, false);  // 7 falls inside the break: "cd"
    int start = -1, end = -1;
    EXPECT_EQ(text->selectionCount(), 1);
    text->selection(0, &start, &end);
    EXPECT_EQ(start, 3);
    EXPECT_EQ(end, 5);
    EXPECT_EQ(text->cursorPosition(), 5);
    EXPECT_EQ(text->textAtOffset(4, QAccessible::LineBoundary, &start, &end), QStringLiteral("cd\n"));
    EXPECT_EQ(start, 3);
    EXPECT_EQ(end, 6);
    text->setCursorPosition(6);
    EXPECT_EQ(loose.pane.Caret(), 8);
    QAccessibleEditableTextInterface* editable = reader->editableTextInterface();
    EXPECT_EQ(editable == nullptr, readOnly);
    if (editable) {
      editable->insertText(6, QStringLiteral("X\n"));
      EXPECT_EQ(loose.pane.Text(), "ab\r\ncd\r\nX\r\nef");
    }
  }
}

TEST(EditControl, AnInputMethodCommitsAtTheCaretAndKnowsTheLineAroundIt) {
  LoosePane loose(0, "prvý\r\nčaká");
  platform::MultiLineEdit& pane = loose.pane;
  pane.setFocus();
  pane.SetSel(8, 8, false);  // "ča|ká"
  EXPECT_TRUE(pane.inputMethodQuery(Qt::ImEnabled).toBool());
  EXPECT_EQ(pane.inputMethodQuery(Qt::ImSurroundingText).toString(), QStringLiteral("čaká"));
  EXPECT_EQ(pane.inputMethodQuery(Qt::ImCursorPosition).toInt(), 2);
  EXPECT_TRUE(pane.rect().contains(pane.inputMethodQuery(Qt::ImCursorRectangle).toRect()));
  QInputMethodEvent preedit(QStringLiteral("ľ"), {});
  QCoreApplication::sendEvent(&pane, &preedit);
  EXPECT_EQ(pane.Text(), "prvý\r\nčaká") << "a preedit is not text yet";
  QInputMethodEvent commit;
  commit.setCommitString(QStringLiteral("ľ\u0436"), -1, 1);  // replaces the "a" before the caret
  QCoreApplication::sendEvent(&pane, &commit);
  EXPECT_EQ(pane.Text(), platform::ToCp1250(QStringLiteral("prvý\r\nčľ?ká")));
  LoosePane readOnly(ES_READONLY, "x");
  EXPECT_FALSE(readOnly.pane.inputMethodQuery(Qt::ImEnabled).toBool());
}

// A hidden log does not follow its appends; it does before it shows.
TEST(EditControl, AHiddenLogsViewCatchesUpWhenItShows) {
  CKeysDlg dlg;
  RunModal(dlg, [&] {
    CEdit* log = Edit(dlg, IDC_LOG);
    platform::MultiLineEdit* pane = Pane(log);
    pane->hide();
    for (int i = 0; i < 3000; ++i) AppendLine(log, ("riadok " + std::to_string(i) + "\r\n").c_str());
    Pump(60);
    pane->show();
    Pump(60);
    EXPECT_EQ(pane->verticalScrollBar()->value(), pane->verticalScrollBar()->maximum());
    EXPECT_EQ(pane->verticalScrollBar()->maximum(), 3001 - pane->verticalScrollBar()->pageStep());
    EXPECT_TRUE(pane->viewport()->rect().contains(pane->CaretRect())) << "the caret after the newest line shows";
    dlg.EndDialog(IDOK);
  });
}

// Appends mixed at random with what a user and the toolkit do meanwhile:
// event-loop passes, pauses, selections, hide and show, the focus, and
// chunks big enough for the oldest lines to leave. The lines must stay
// whole and in order and the length right.
TEST(EditControl, ARandomMixOfAppendsAndUseKeepsTheLinesWholeAndTheLengthRight) {
  CKeysDlg dlg;
  RunModal(dlg, [&] {
    CEdit* log = Edit(dlg, IDC_LOG);
    platform::MultiLineEdit* pane = Pane(log);
    std::mt19937 random(19);
    const std::string big(1024 * 1024 - 16, 'b');
    long next = 0;       // the number of the next line
    long firstKept = 0;  // the lowest number the log may still hold
    long expectedLength = 0;
    std::deque<int> lengths;  // of the lines the log should hold, for the length
    char line[64];
    for (int step = 0; step < 130000; ++step) {
      const int roll = static_cast<int>(random() % 1000);
      if (roll == 0) {
        std::string chunk = std::to_string(next) + " " + big + "\r\n";
        AppendLine(log, chunk.c_str());
        lengths.push_back(static_cast<int>(chunk.size()));
      } else {
        const int length = std::snprintf(line, sizeof line, "%ld Klient č.%d poslal dáta\r\n", next, step % 63);
        AppendLine(log, line);
        lengths.push_back(length);
      }
      expectedLength += lengths.back();
      ++next;
      // The oldest lines leave whole: what they held leaves the count.
      while (static_cast<long>(lengths.size()) + 1 > log->GetLineCount()) {
        expectedLength -= lengths.front();
        lengths.pop_front();
        ++firstKept;
      }
      if (roll < 5) QCoreApplication::processEvents();
      else if (roll == 5) Pump(40);
      else if (roll == 6) log->SetSel(static_cast<int>(random() % (log->GetWindowTextLength() + 1)), -1);
      else if (roll == 7) pane->hide();
      else if (roll == 8) pane->show();
      else if (roll == 9) log->SetFocus();
      else if (roll == 10) dlg.GetDlgItem(IDC_NAME)->SetFocus();
      else if (roll == 11) QTest::keyClick(pane, Qt::Key_PageUp, kShift);
      ASSERT_EQ(log->GetWindowTextLength(), expectedLength) << "at step " << step;
    }
    pane->show();
    const std::string text = WholeText(log);
    ASSERT_EQ(static_cast<long>(text.size()), expectedLength);
    // Every line kept, from the first to the newest, once and in order.
    std::size_t at = 0;
    for (long n = firstKept; n < next; ++n) {
      const std::string number = std::to_string(n) + " ";
      ASSERT_EQ(text.compare(at, number.size(), number), 0) << "line " << n << " at " << at;
      at = text.find("\r\n", at) + 2;
    }
    EXPECT_EQ(at, text.size());
    pane->Store().CheckInvariants();
    dlg.EndDialog(IDOK);
  });
}
}  // namespace
