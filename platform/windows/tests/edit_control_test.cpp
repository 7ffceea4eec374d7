// Edit controls: 8-bit text, "\r\n" counted as two characters, bounded
// copies, appends at the end of the log pane.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCursor>
#include <QImage>
#include <QMouseEvent>
#include <QInputMethodQueryEvent>
#include <QScrollBar>
#include <QTextDocument>
#include <QTest>
#include <string>

#include "afxtest.h"
#include "multiline_edit.h"
#include "window_registry.h"
#include "test_dialogs.h"

namespace {

// Drives the single-line and multi-line edits through the window calls a program uses, and the
// multi-line widget directly where those calls can't tell enough. Most tests run a CKeysDlg
// modally, act inside its loop and end it themselves; the rest show a LoosePane with the style
// they need. Positions count "\r\n" as two and other characters as one, and most expected numbers
// rest on that. Painting and scroll bars catch up only when events run, so Pump or PumpUntil comes
// before such checks, while text and length are checked straight after a change.
CEdit* Edit(CDialog& dlg, int id) { return static_cast<CEdit*>(dlg.GetDlgItem(id)); }

// The widget behind a multi-line edit, for what only it can tell.
platform::MultiLineEdit* Pane(CEdit* log) {
  // The cast is unchecked and the record is used without a null test, so this is for a multi-line
  // edit whose window exists. IDC_NAME, for one, is backed by a QLineEdit.
  return static_cast<platform::MultiLineEdit*>(platform::FindWindowRec(log->GetSafeHwnd())->widget);
}

// Runs the event loop for that long.
void Pump(int ms) { PumpUntil([] { return false; }, ms); }

// The buffer is sized from the control's own length, so long logs come back whole. Ten characters
// need 11 bytes for the terminator; the resize to the count returned then drops it again.
std::string WholeText(CWnd* wnd) {
  std::string text(static_cast<size_t>(wnd->GetWindowTextLength()) + 1, '\0');
  text.resize(static_cast<size_t>(wnd->GetWindowText(text.data(), static_cast<int>(text.size()))));
  return text;
}

// What the shell's log routine does for each line.
void AppendLine(CEdit* log, const char* line) {
  // An empty selection at the very end makes ReplaceSel an insertion there. The length is asked
  // for on each call, since earlier appends, typing or trimming may have changed it. Whatever the
  // user had selected is deselected, not replaced.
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
  // The 20 characters meet a buffer that is too short (16 keeps 15), one that fits exactly (21),
  // one with room to spare (64), and one that holds the terminator alone (1).
  const Case cases[] = {{16, 15, "0123456789abcde"}, {21, 20, "0123456789abcdefghij"}, {64, 20, "0123456789abcdefghij"},
                        {1, 0, ""}};
  CKeysDlg dlg;
  RunModal(dlg, [&] {
    for (int id : {IDC_NAME, IDC_LOG}) {
      dlg.GetDlgItem(id)->SetWindowText("0123456789abcdefghij");
      for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << id << " " << c.size);
        // One byte longer than the largest size passed, so buf[c.size] exists even for 64 and
        // shows whether the copy stayed within its limit.
        char buf[65];
        std::fill(std::begin(buf), std::end(buf), '#');
        EXPECT_EQ(dlg.GetDlgItem(id)->GetWindowText(buf, c.size), c.copied);
        EXPECT_STREQ(buf, c.text);
        EXPECT_EQ(buf[c.size], '#');  // nothing written past the buffer
      }
      // With a size of 0 there is no room even for the terminator, so the byte must stay as it
      // was.
      char untouched = '#';
      EXPECT_EQ(dlg.GetDlgItem(id)->GetWindowText(&untouched, 0), 0);
      EXPECT_EQ(untouched, '#');
    }
    dlg.EndDialog(IDOK);
  });
}

// In "ab\r\ncd\r\nef" the breaks take 2..3 and 6..7, so "cd" starts at 4, "ef" at 8, and the
// length is 10. Replacing 4..9 with one character leaves 10 - 5 + 1 = 6.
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

TEST(EditControl, AnAppendGoesToTheEndWhileTheUsersSelectionSitsInTheMiddle) {
  CKeysDlg dlg;
  RunModal(dlg, [&] {
    CEdit* log = Edit(dlg, IDC_LOG);
    AppendLine(log, "Server spustený\r\n");
    AppendLine(log, "Klient č.5 sa pripojil\r\n");
    // The first line with its break is 17 characters, so 3..20 reaches into the second. An append
    // that replaced the selection would destroy parts of both.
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
// user's keys see the lines as if they were in the document already.
TEST(EditControl, EveryQuerySeesABurstOfAppendsAtOnce) {
  // No events run between the appends, so the queries are answered before any repaint has had a
  // chance to bring the view up to date.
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
    // Fifty breaks make 51 lines, because the empty line after the last break counts.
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
    // "Klient" has 6 characters and its replacement 8, one byte for each accented letter in the
    // 8-bit code page. The caret therefore ends at 8, in the middle of the log, and the next
    // append has to move it to the end again.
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
    // 50 + 10 + 5 appended breaks, plus the last line, which now holds the typed "ok".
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
    // The first line and its break are 6 characters, so 8 lies past the end. The typed text is
    // expected right after the break, which means that the position is cut back to the end.
    log->SetSel(8, 8);
    TypeText("môj text");
    AppendLine(log, "druhý\r\n");
    EXPECT_EQ(TextOf(log), "prvý\r\nmôj textdruhý\r\n");
    dlg.EndDialog(IDOK);
  });
}

// Two ways in are covered: text set by the program, for both edits and a button, and text typed by
// the user. Comparing the length with slovak.size() shows that an accented letter counts as a
// single byte.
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
      // The key events go straight to the widget that has the focus, because they carry characters
      // that the 8-bit text helpers can't express.
      QWidget* target = QApplication::focusWidget();
      ASSERT_NE(target, nullptr);
      // A Cyrillic letter and an emoji stand between two letters the code page has. The emoji
      // takes two UTF-16 units but must give one question mark, so the result has 4 characters and
      // not 5.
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
    // Far wider than the pane, so the view has to scroll sideways as well as down to reach the
    // caret.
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
    // Without this, a log that fitted the pane would pass the wait above with value and maximum
    // both 0.
    EXPECT_GT(pane->verticalScrollBar()->maximum(), 0);
    dlg.EndDialog(IDOK);
  });
}

TEST(EditControl, TheLogKeepsItsScrollbackAndItsCountRightAfterTrimming) {
  CKeysDlg dlg;
  RunModal(dlg, [&] {
    CEdit* log = Edit(dlg, IDC_LOG);
    const int limit = platform::MultiLineEdit::kScrollbackLines + platform::MultiLineEdit::kTrimBatch;
    char line[32];
    // Appends limit + 1 lines. With the empty line after the last break that would be limit + 2,
    // one more than the log may count, so the oldest lines must have been dropped by the end.
    for (int i = 0; i <= limit; ++i) {
      std::snprintf(line, sizeof line, "riadok %d\r\n", i);
      AppendLine(log, line);
    }
    // The oldest lines have left in one batch; the newest is whole at the end.
    EXPECT_LE(log->GetLineCount(), limit + 1);
    EXPECT_GT(log->GetLineCount(), platform::MultiLineEdit::kScrollbackLines);
    const std::string text = WholeText(log);
    EXPECT_EQ(log->GetWindowTextLength(), static_cast<int>(text.size()));
    std::snprintf(line, sizeof line, "riadok %d\r\n", limit);
    EXPECT_EQ(text.substr(text.size() - std::strlen(line)), line);
    // Searching backwards from position 0 compares at the very start alone, so this asks whether
    // the text still begins with the first line.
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
    // Lets the view settle, so that the drag begins on a pane that has finished scrolling and
    // painting.
    Pump(300);
    QWidget* viewport = pane->viewport();
    const QPoint inside(5, 5);
    const QPoint above(5, -40);
    QMouseEvent press(QEvent::MouseButtonPress, inside, viewport->mapToGlobal(inside), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(viewport, &press);
    // A timer receives no mouse event to read a position from, so the real cursor is put where the
    // move event says it is.
    QCursor::setPos(viewport->mapToGlobal(above));
    // A move names no button as its cause but lists the left one as held, which is what makes it a
    // drag.
    QMouseEvent move(QEvent::MouseMove, above, viewport->mapToGlobal(above), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QCoreApplication::sendEvent(viewport, &move);
    // Forty appends with 15 ms of event loop after each give the scrolling timer about 600 ms to
    // run in between them.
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
    // EXPECT_TRUE rather than EXPECT_EQ, so that a failure prints the two sizes and not two whole
    // logs.
    EXPECT_TRUE(TextOf(log) == expected) << TextOf(log).size() << " of " << expected.size() << " characters left";
    dlg.EndDialog(IDOK);
  });
}

// A change of the document sends events to the control on its own (the
// input method asks where the caret went); one that arrives while the
// oldest lines leave, the tail's among them, finds the log whole.
TEST(EditControl, EventsSentWhileTheOldestLinesLeaveFindTheLogWhole) {
  CKeysDlg dlg;
  RunModal(dlg, [&] {
    CEdit* log = Edit(dlg, IDC_LOG);
    platform::MultiLineEdit* pane = Pane(log);
    QObject::connect(pane->document(), &QTextDocument::contentsChange, pane, [pane] {
      QInputMethodQueryEvent query(Qt::ImQueryAll);
      QCoreApplication::sendEvent(pane, &query);
    });
    for (int i = 0; i < 20; ++i) AppendLine(log, "v dokumente\r\n");
    log->SetSel(-1, 0);  // those into the document
    const int limit = platform::MultiLineEdit::kScrollbackLines + platform::MultiLineEdit::kTrimBatch;
    char line[32];
    for (int i = 0; i <= limit; ++i) {
      std::snprintf(line, sizeof line, "riadok %d\r\n", i);
      AppendLine(log, line);
    }
    // Every line from the first kept to the newest, each once, in order.
    const std::string text = WholeText(log);
    EXPECT_EQ(log->GetWindowTextLength(), static_cast<int>(text.size()));
    EXPECT_EQ(text.find("v dokumente"), std::string::npos);
    const int first = limit + 2 - log->GetLineCount();
    std::string expected;
    for (int i = first; i <= limit; ++i) expected += "riadok " + std::to_string(i) + "\r\n";
    EXPECT_TRUE(text == expected) << "from line " << first << ": " << text.substr(0, 40);
    dlg.EndDialog(IDOK);
  });
}

// Long lines reach the text bound long before the line bound: the oldest
// lines leave whole, and the newest stay, whether the cut falls among the
// lines still gathering at the end or among those in the document.
TEST(EditControl, TheLogsTextIsBoundedAsWellAsItsLines) {
  for (const int intoDocumentEvery : {0, 1000}) {
  SCOPED_TRACE(intoDocumentEvery);
  CKeysDlg dlg;
  RunModal(dlg, [&] {
    CEdit* log = Edit(dlg, IDC_LOG);
    using platform::MultiLineEdit;
    std::string line(1024, 'x');
    const int lineUnits = static_cast<int>(line.size());
    const int lines = (MultiLineEdit::kScrollbackUnits + MultiLineEdit::kTrimUnits) / lineUnits + 200;
    for (int i = 0; i < lines; ++i) {
      const std::string number = std::to_string(i) + " ";
      line.replace(0, number.size(), number);
      line.replace(line.size() - 2, 2, "\r\n");
      AppendLine(log, line.c_str());
      if (intoDocumentEvery && i % intoDocumentEvery == 0) log->SetSel(-1, 0);
      EXPECT_LE(log->GetWindowTextLength(), MultiLineEdit::kScrollbackUnits + MultiLineEdit::kTrimUnits)
          << "after line " << i;
      if (HasFailure()) break;
    }
    const std::string text = WholeText(log);
    EXPECT_EQ(log->GetWindowTextLength(), static_cast<int>(text.size()));
    EXPECT_GE(static_cast<int>(text.size()), MultiLineEdit::kScrollbackUnits - lineUnits);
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

// Lines appended at the end are painted by the control itself until they
// go into the text document: the view must look exactly as the document's
// own view of the same lines, scroll bar included, for short logs and long
// ones, and wherever the user had scrolled before.
TEST(EditControl, TheNewestLinesLookTheSameBeforeAndAfterTheyEnterTheDocument) {
  CKeysDlg dlg;
  RunModal(dlg, [&] {
    CEdit* log = Edit(dlg, IDC_LOG);
    platform::MultiLineEdit* pane = Pane(log);
    QScrollBar* bar = pane->verticalScrollBar();
    const int shown = pane->viewport()->height() / pane->fontMetrics().lineSpacing();
    ASSERT_GT(shown, 2);
    struct Case {
      int before;      // lines already in the document
      bool scrolledUp;  // the user had scrolled to the top
      int appended;
      const char* last;  // appended without a line break, or null
      bool focused = false;  // the caret shows
    };
    const Case cases[] = {{0, false, 1, nullptr},          {0, false, 3, "bez konca"},
                          {0, false, shown - 2, nullptr},  {0, false, shown - 1, nullptr},
                          {0, false, shown, nullptr},      {0, false, shown + 1, nullptr},
                          {0, false, 300, "čaká ľad"},     {2, false, shown, nullptr},
                          {300, true, 1, nullptr},         {300, true, 40, nullptr},
                          {300, false, 2, "Ťažký riadok"}, {0, false, 2, nullptr, true},
                          {0, false, 30, "ďalej", true}};
    const int flashTime = QApplication::cursorFlashTime();
    QApplication::setCursorFlashTime(0);  // a caret that does not blink, for the pictures
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << c.before << " " << c.scrolledUp << " " << c.appended << " " << c.focused);
      if (c.focused)
        log->SetFocus();
      else
        dlg.GetDlgItem(IDC_NAME)->SetFocus();
      log->SetWindowText("");
      for (int i = 0; i < c.before; ++i) AppendLine(log, ("Klient č." + std::to_string(i) + " sa pripojil\r\n").c_str());
      log->SetSel(-1, 0);  // into the document
      Pump(60);
      if (c.scrolledUp) bar->setValue(0);
      Pump(60);
      for (int i = 0; i < c.appended; ++i) AppendLine(log, ("Klient č." + std::to_string(i) + " poslal dáta\r\n").c_str());
      if (c.last) AppendLine(log, c.last);
      Pump(60);
      ASSERT_LT(pane->document()->blockCount(), log->GetLineCount()) << "the newest lines are still outside";
      const QImage painted = pane->viewport()->grab().toImage();
      const int range[] = {bar->minimum(), bar->maximum(), bar->pageStep(), bar->value()};

      log->SetSel(-1, 0);  // no selection, the caret stays: the lines go in
      ASSERT_EQ(pane->document()->blockCount(), log->GetLineCount());
      Pump(60);
      const QImage inDocument = pane->viewport()->grab().toImage();
      EXPECT_EQ(range[0], bar->minimum());
      EXPECT_EQ(range[1], bar->maximum());
      EXPECT_EQ(range[2], bar->pageStep());
      EXPECT_EQ(range[3], bar->value());
      EXPECT_TRUE(painted == inDocument) << "the painted view differs from the document's";
    }
    QApplication::setCursorFlashTime(flashTime);
    dlg.EndDialog(IDOK);
  });
}

// After a burst the lines go into the document by themselves, a piece at a
// time, and the user's first click or key finds them there; the view ends
// on the newest line, also when the burst came while the log was hidden.
TEST(EditControl, APauseInTheAppendsPutsTheLinesIntoTheDocument) {
  for (const bool hidden : {false, true}) {
    SCOPED_TRACE(hidden);
    CKeysDlg dlg;
    RunModal(dlg, [&] {
      CEdit* log = Edit(dlg, IDC_LOG);
      platform::MultiLineEdit* pane = Pane(log);
      if (hidden) pane->hide();
      for (int i = 0; i < 3000; ++i) AppendLine(log, ("riadok " + std::to_string(i) + "\r\n").c_str());
      EXPECT_LT(pane->document()->blockCount(), 3001);
      if (hidden) {
        Pump(100);
        pane->show();
      }
      EXPECT_TRUE(PumpUntil([&] { return pane->document()->blockCount() == 3001; }, 5000));
      EXPECT_EQ(log->GetLineCount(), 3001);
      EXPECT_EQ(pane->verticalScrollBar()->value(), pane->verticalScrollBar()->maximum());
      const QRect caret = pane->cursorRect();
      EXPECT_TRUE(pane->viewport()->rect().contains(caret)) << "the caret after the newest line shows: " << caret.top() << ".." << caret.bottom() << " in 0.." << pane->viewport()->height() << " bar " << pane->verticalScrollBar()->value() << "/" << pane->verticalScrollBar()->maximum() << " top " << pane->cursorForPosition(QPoint(0, 0)).blockNumber();
      dlg.EndDialog(IDOK);
    });
  }
}

}  // namespace
