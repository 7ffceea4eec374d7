// The multi-line edit control as the platform has it: 8-bit text, positions
// counted with a line break as the two characters "\r\n", no word wrap.
#pragma once

#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QTimer>
#include <deque>
#include <string>

#include "wintypes.h"

namespace platform {

// A multi-line edit control (ES_MULTILINE), built for a log that grows at
// its end.
//
// The length in "\r\n" units comes from the document's own counters
// (characters plus one more per line break) and the tail's, so it costs the
// same at line 10 and at line 1,000,000.
//
// Appends at the end while the caret sits there stay out of the document:
// they gather as lines in the tail, which costs a copy of the text. The
// view follows them at most kRepaintsPerSecond times a second, ending on
// the newest line, and paints the lines it shows itself, exactly as the
// document would show them. Every query (length, text, selection, line
// count) answers as if they were in; any other use of the control, by a
// call or by the user (a key, a click, the wheel, the focus, the scroll
// bars, a resize), puts them into the document first, and so does a
// pause of the appends, a little at a time. While a screen reader watches,
// the tail goes in at every frame, so that what it reads is the document.
//
// The scrollback is bounded by lines and by text: the log keeps at most
// kScrollbackLines + kTrimBatch lines and kScrollbackUnits + kTrimUnits
// characters; past either the oldest lines leave at once, whole, down to
// kScrollbackLines lines and kScrollbackUnits characters, so memory stays
// bounded (about 110 MB at most for the document) whatever the log's
// length or the length of its lines. There is no undo history (the
// platform's edit keeps one level; a log's would grow without end).
class MultiLineEdit : public QPlainTextEdit {
 public:
  static constexpr int kScrollbackLines = 100000;
  static constexpr int kTrimBatch = 10000;
  static constexpr int kScrollbackUnits = 8 * 1024 * 1024;
  static constexpr int kTrimUnits = 1024 * 1024;
  static constexpr int kRepaintsPerSecond = 30;

  MultiLineEdit(DWORD style, QWidget* parent);

  int Length() const;
  int LineCount() const;
  std::string Text() const;
  void SetText(const QString& text);
  void SetSel(int start, int end, bool noScroll);
  void GetSel(int& start, int& end) const;
  void ReplaceSel(const QString& text);
  bool WantsReturn() const { return m_wantReturn; }

  int UnitsFromPosition(int position) const;
  int PositionFromUnits(int units) const;

 protected:
  bool event(QEvent* e) override;
  bool viewportEvent(QEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;
  void paintEvent(QPaintEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void inputMethodEvent(QInputMethodEvent* e) override;
  void insertFromMimeData(const QMimeData* source) override;

 private:
  int DocumentEnd() const;
  int TailBreaks() const { return m_tail.empty() ? 0 : static_cast<int>(m_tail.size()) - 1; }
  void AppendToTail(const QString& lines);
  QString LineText(int line) const;
  // Puts the tail into the document. Logically const: the control's text
  // does not change.
  void ApplyPending() const;
  void ApplyPendingNow();
  // Puts at most this many of the tail's oldest lines into the document.
  void ApplySome(int lines);
  void Trim();
  int FirstLineFrom(int units) const;
  void DropLines(int first);
  void ScheduleScroll();
  void FlushScroll();
  bool CanShowTail() const;
  bool ShowTail();
  void ShowTailScrollBar();

  bool m_wantReturn;
  // Appended at the end, not in the document: the first entry continues the
  // document's last line, each later one is a line of its own. While it
  // holds text, the caret is at its end with nothing selected.
  std::deque<QString> m_tail;
  int m_tailChars = 0;
  // The view paints the tail itself, from line m_tailTop to the last of
  // the m_tailLines lines there were at the last frame, that one as long as
  // it was then.
  bool m_tailShown = false;
  int m_tailTop = 0;
  int m_tailLines = 0;
  int m_tailLastLength = 0;
  bool m_changingDocument = false;
  // A frame came while the control was hidden.
  bool m_scrollOwed = false;
  QTimer m_scrollTimer;
  QTimer m_pauseTimer;
  QElapsedTimer m_sinceFlush;
};

}  // namespace platform
