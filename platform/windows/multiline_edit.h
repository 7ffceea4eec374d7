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
// 10 and at line 1,000,000. An append at the end goes through a cursor of
// its own and scrolls at most kRepaintsPerSecond times a second, the view
// still ending on the newest line. The scrollback is bounded by lines and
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
  std::string Text() const;
  void SetText(const QString& text);
  void SetSel(int start, int end, bool noScroll);
  void GetSel(int& start, int& end) const;
  void ReplaceSel(const QString& text);
  bool WantsReturn() const { return m_wantReturn; }

  int UnitsFromPosition(int position) const;
  int PositionFromUnits(int units) const;

 protected:
  void keyPressEvent(QKeyEvent* e) override;
  void inputMethodEvent(QInputMethodEvent* e) override;
  void insertFromMimeData(const QMimeData* source) override;

 private:
  int DocumentEnd() const;
  void Trim();
  void ScheduleScroll();
  void FlushScroll();

  bool m_wantReturn;
  QTimer m_scrollTimer;
  QElapsedTimer m_sinceFlush;
};

}  // namespace platform
