// The multi-line edit control as the platform has it: 8-bit text, positions
// counted with a line break as the two characters "\r\n", no word wrap.
#pragma once

#include <QAbstractScrollArea>
#include <QElapsedTimer>
#include <QFont>
#include <QTimer>
#include <QMenu>
#include <string>
#include <string_view>

#include "log_scrollback.h"
#include "text_store.h"
#include "wintypes.h"

namespace platform {

// A multi-line edit control (ES_MULTILINE), built for a log that grows at
// its end.
//
// Its text lives in one TextStore: every query, every paint and every key
// or click works on it. The view paints only the lines it shows, so an
// append costs a copy of the text at line 10 and at line 1,000,000, and so
// does anything the user does. The view follows the appends at most
// kRepaintsPerSecond times a second; the text, the caret and the selection
// change at once.
//
// The scrollback is bounded by lines and by text, as log_scrollback.h says
// for both realisations; past either bound the oldest lines leave at once,
// whole. In CP1250 a character costs a byte, a line 16 more.
//
// Undo keeps one level, of what the user typed, deleted or pasted, as the
// platform's edit does; text the program puts in does not join it.
class MultiLineEdit : public QAbstractScrollArea {
 public:
  static constexpr int kRepaintsPerSecond = 30;

  MultiLineEdit(DWORD style, QWidget* parent);
  ~MultiLineEdit() override;

  int Length() const { return m_store.Length(); }
  int LineCount() const { return m_store.LineCount(); }
  std::string Text() const { return m_store.Text(0, Length()); }
  // Copies at most count units from the start; what it copied.
  int CopyText(char* out, int count) const;
  void SetText(const QString& text);
  // The program's CP1250 text as it is, without a detour through the
  // toolkit's strings.
  void SetText(std::string_view cp1250);
  void SetSel(int start, int end, bool noScroll);
  void GetSel(int& start, int& end) const;
  void ReplaceSel(const QString& text);
  void ReplaceSel(std::string_view cp1250);
  bool WantsReturn() const { return m_wantReturn; }
  bool IsReadOnly() const { return m_readOnly; }
  const TextStore& Store() const { return m_store; }
  int Anchor() const { return m_anchor; }
  int Caret() const { return m_caret; }

  // Positions that count a line break as one character, as the keyboard
  // moves over it and a screen reader counts it.
  int UnitsFromPosition(int position) const;
  int PositionFromUnits(int units) const;
  // Where the caret stands in the viewport; the first line shown.
  QRect CaretRect() const;
  int TopLine() const { return m_topLine; }
  // What the screen reader reads and the input method asks.
  QString TextOfRange(int fromUnits, int toUnits) const;
  QRect UnitRect(int units) const;
  int UnitsAt(const QPoint& viewportPoint) const;
  // A change the user (or a screen reader on the user's behalf) makes: it
  // can be undone, and a read-only control refuses it.
  bool UserReplace(int from, int to, const QString& text);
  void SelectUnits(int anchor, int caret);
  void ScrollToUnits(int units);

  // The context menu with its entries in the toolkit's Slovak; the caller
  // owns it.
  QMenu* CreateContextMenu();

  QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;
  QSize sizeHint() const override { return QSize(200, 100); }

 protected:
  bool event(QEvent* e) override;
  void paintEvent(QPaintEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void scrollContentsBy(int dx, int dy) override;
  void keyPressEvent(QKeyEvent* e) override;
  void inputMethodEvent(QInputMethodEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;
  void focusInEvent(QFocusEvent* e) override;
  void focusOutEvent(QFocusEvent* e) override;
  void contextMenuEvent(QContextMenuEvent* e) override;
  void changeEvent(QEvent* e) override;

 private:
  struct Undo {
    bool valid = false;
    int at = 0;
    std::string removed;
    std::string inserted;
    bool typing = false;
  };

  // Every change of the text goes through here: the store, the caret, the
  // undo record, the scrollback bound and what a screen reader is told.
  void Change(int from, int to, std::string_view text, bool byUser, bool typing = false);
  void Trim();
  void MoveCaret(int units, bool extend);
  void ScheduleFrame();
  void Frame();
  void SyncScrollBars();
  void EnsureCaretVisible();
  void RestartBlink();
  void MeasureFont();
  void CheckState() const;

  int LineHeight() const { return m_lineHeight; }
  int VisibleLines() const;
  int WordStart(int units) const;
  int WordEnd(int units) const;
  bool SelectionShown() const;
  void CopySelection() const;
  void Paste();
  void DeleteSelection();
  void DoUndo();
  void AutoScrollTick();
  // Tells a screen reader of a change; the program's appends gather to the
  // next frame, the user's go at once.
  void NotifyAccessible(int from, const std::string& removed, std::string_view inserted, bool gather);
  void FlushAccessible();
  void NotifyCaret();

  TextStore m_store;
  const bool m_wantReturn;
  const bool m_readOnly;
  const bool m_noHideSel;
  int m_anchor = 0;
  int m_caret = 0;
  // The x the caret keeps while it moves up and down, in 1/64 pixel.
  std::int64_t m_goalX = -1;
  int m_topLine = 0;
  int m_lineHeight = 13;
  // The font's average character width as dialogs count it: tab stops are
  // 8 of them apart, and the scroll bar's arrows move by one.
  int m_averageWidth = 6;
  int m_ascent = 10;
  // Draw whole runs of text: the font's advances add up to what it draws.
  bool m_runsExact = true;
  QFont m_drawFont;
  bool m_caretVisible = false;
  bool m_caretOwed = false;  // the view should show the caret at the next frame
  bool m_frameOwed = false;
  bool m_dragging = false;
  QPoint m_dragPoint;
  Undo m_undo;
  QString m_preedit;
  QTimer m_frameTimer;
  QTimer m_blinkTimer;
  QTimer m_autoScrollTimer;
  QElapsedTimer m_sinceFrame;
  // Text changes a screen reader has not been told of, gathered to a frame.
  int m_a11yInsertFrom = -1;
  int m_a11yInsertTo = -1;
  bool m_a11yCaretOwed = false;
};

}  // namespace platform
