// The multi-line edit control as the platform has it: 8-bit text, positions
// counted with a line break as the two characters "\r\n", no word wrap.
#pragma once

#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QTimer>
#include <string>

#include "wintypes.h"

namespace platform {

// A multi-line edit control (ES_MULTILINE), built for a log that grows at
// its end.
//
// The length in "\r\n" units comes from the document's own counters
// (characters plus one more per line break), so it costs the same at line
// 10 and at line 1,000,000. Appends at the end while the caret sits there
// gather as plain text and go into the document in one batch per repaint
// (at most kRepaintsPerSecond a second, the view then ending on the newest
// line); every query (length, text, selection, line count) answers as if
// they were in, and any other use of the control, by a call or by the
// user, puts them in first. The scrollback is bounded by lines and
// by text: the document keeps at most kScrollbackLines + kTrimBatch lines
// and kScrollbackUnits + kTrimUnits characters; past either the oldest
// lines leave at once, whole, down to kScrollbackLines lines and
// kScrollbackUnits characters, so memory stays bounded (about 110 MB at
// most for the document) whatever the log's length or the length of its
// lines. There is no undo history (the platform's edit keeps one level;
// a log's would grow without end).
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
  void keyPressEvent(QKeyEvent* e) override;
  void inputMethodEvent(QInputMethodEvent* e) override;
  void insertFromMimeData(const QMimeData* source) override;

 private:
  int DocumentEnd() const;
  // Puts the gathered appends into the document. Logically const: the
  // control's text does not change.
  void ApplyPending() const;
  void ApplyPendingNow();
  void Trim();
  void ScheduleScroll();
  void FlushScroll();

  bool m_wantReturn;
  // Appended at the end, not yet in the document, with "\n" breaks. While
  // it holds text, the caret is at its end with nothing selected.
  QString m_pending;
  int m_pendingBreaks = 0;
  QTimer m_scrollTimer;
  QElapsedTimer m_sinceFlush;
};

}  // namespace platform
