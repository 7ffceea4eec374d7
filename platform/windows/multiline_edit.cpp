#include "multiline_edit.h"

#include <QKeyEvent>
#include <QMimeData>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <algorithm>

#include "qt_text.h"
#include "winuser.h"

namespace platform {
namespace {

// The platform's edit takes "\r\n" as its line break; a lone "\r" or "\n"
// is taken as one too, which is how the text widget reads them.
QString WithLineFeeds(const QString& text) {
  QString lines = text;
  lines.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  lines.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  return lines;
}

// Gathered appends go in at once past this much text, so that no single
// batch holds up the UI thread for long.
constexpr int kMostPending = 64 * 1024;

}  // namespace

MultiLineEdit::MultiLineEdit(DWORD style, QWidget* parent)
    : QPlainTextEdit(parent), m_wantReturn(style & ES_WANTRETURN) {
  setLineWrapMode(QPlainTextEdit::NoWrap);
  setWordWrapMode(QTextOption::NoWrap);
  setUndoRedoEnabled(false);
  setTabChangesFocus(true);
  setReadOnly(style & ES_READONLY);
  setVerticalScrollBarPolicy((style & WS_VSCROLL) ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
  setHorizontalScrollBarPolicy((style & WS_HSCROLL) ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
  setFocusPolicy(Qt::StrongFocus);
  document()->setDocumentMargin(2);
  m_scrollTimer.setSingleShot(true);
  QObject::connect(&m_scrollTimer, &QTimer::timeout, this, [this] { FlushScroll(); });
  m_sinceFlush.start();
}

int MultiLineEdit::DocumentEnd() const { return document()->characterCount() - 1; }

int MultiLineEdit::Length() const {
  // Every block but the last ends in one separator, which is "\r\n" here;
  // so does every "\n" of the gathered appends.
  return DocumentEnd() + document()->blockCount() - 1 + static_cast<int>(m_pending.size()) + m_pendingBreaks;
}

int MultiLineEdit::LineCount() const { return document()->blockCount() + m_pendingBreaks; }

void MultiLineEdit::ApplyPending() const {
  if (!m_pending.isEmpty()) const_cast<MultiLineEdit*>(this)->ApplyPendingNow();
}

void MultiLineEdit::ApplyPendingNow() {
  // A copy of the widget's cursor, which stands at the end: inserting
  // through it moves the widget's own caret past the new text without the
  // immediate scroll and repaint that setting the widget's cursor costs.
  QTextCursor current = textCursor();
  const QString text = std::move(m_pending);
  m_pending.clear();
  m_pendingBreaks = 0;
  current.insertText(text);
  Trim();
}

bool MultiLineEdit::event(QEvent* e) {
  // Whatever reaches the control (keys, the mouse, focus, a copy, a
  // context menu) sees every line; the caret's blink does not need them.
  if (e->type() != QEvent::Timer) ApplyPending();
  return QPlainTextEdit::event(e);
}

bool MultiLineEdit::viewportEvent(QEvent* e) {
  ApplyPending();
  return QPlainTextEdit::viewportEvent(e);
}

int MultiLineEdit::UnitsFromPosition(int position) const {
  return position + document()->findBlock(position).blockNumber();
}

int MultiLineEdit::PositionFromUnits(int units) const {
  if (units <= 0) return 0;
  if (units >= Length()) return DocumentEnd();
  // The last block whose first character stands at or before units.
  const QTextDocument* doc = document();
  int low = 0;
  int high = doc->blockCount() - 1;
  while (low < high) {
    const int mid = low + (high - low + 1) / 2;
    if (doc->findBlockByNumber(mid).position() + mid <= units)
      low = mid;
    else
      high = mid - 1;
  }
  const QTextBlock block = doc->findBlockByNumber(low);
  // A position between "\r" and "\n" counts as the end of the line.
  const int offset = std::min(units - (block.position() + low), block.length() - 1);
  return block.position() + offset;
}

std::string MultiLineEdit::Text() const {
  ApplyPending();
  QString raw = document()->toRawText();
  raw.replace(QChar::ParagraphSeparator, QStringLiteral("\r\n"));
  return ToCp1250(raw);
}

void MultiLineEdit::SetText(const QString& text) {
  m_pending.clear();
  m_pendingBreaks = 0;
  setPlainText(WithLineFeeds(text));
  Trim();
}

void MultiLineEdit::SetSel(int start, int end, bool noScroll) {
  if (!m_pending.isEmpty()) {
    // The log's usual call keeps gathering: the caret stays at the end.
    const int length = Length();
    if (start != -1 && std::clamp(start, 0, length) == length && (end < 0 || end >= length)) {
      if (!noScroll) ScheduleScroll();
      return;
    }
    ApplyPendingNow();
  }
  QTextCursor current = textCursor();
  if (start == -1) {
    current.clearSelection();
  } else {
    const int length = Length();
    if (end < 0 || end > length) end = length;
    start = std::clamp(start, 0, length);
    // The log's usual call: a caret already at the very end stays there.
    if (start == length && end == length && !current.hasSelection() &&
        current.position() == DocumentEnd()) {
      if (!noScroll) ScheduleScroll();
      return;
    }
    current.setPosition(PositionFromUnits(start));
    current.setPosition(PositionFromUnits(end), QTextCursor::KeepAnchor);
  }
  if (noScroll) {
    const int h = horizontalScrollBar()->value();
    const int v = verticalScrollBar()->value();
    setTextCursor(current);
    horizontalScrollBar()->setValue(h);
    verticalScrollBar()->setValue(v);
  } else {
    setTextCursor(current);
  }
}

void MultiLineEdit::GetSel(int& start, int& end) const {
  if (!m_pending.isEmpty()) {
    start = end = Length();
    return;
  }
  const QTextCursor current = textCursor();
  start = UnitsFromPosition(current.selectionStart());
  end = UnitsFromPosition(current.selectionEnd());
}

void MultiLineEdit::ReplaceSel(const QString& text) {
  const QString lines = WithLineFeeds(text);
  const QTextCursor current = textCursor();
  if (m_pending.isEmpty() && (current.hasSelection() || current.position() != DocumentEnd())) {
    // Not an append: the text replaces the selection where it is.
    QTextCursor at = current;
    at.insertText(lines);
    Trim();
    ScheduleScroll();
    return;
  }
  m_pending += lines;
  m_pendingBreaks += static_cast<int>(lines.count(QLatin1Char('\n')));
  if (m_pending.size() > kMostPending || LineCount() > kScrollbackLines + kTrimBatch ||
      Length() > kScrollbackUnits + kTrimUnits)
    ApplyPendingNow();
  ScheduleScroll();
}

void MultiLineEdit::Trim() {
  QTextDocument* doc = document();
  const int blocks = doc->blockCount();
  const int length = Length();
  if (blocks <= kScrollbackLines + kTrimBatch && length <= kScrollbackUnits + kTrimUnits) return;
  // The first line to keep: the one that leaves kScrollbackLines lines, or
  // a later one when that would keep more than kScrollbackUnits characters.
  int first = std::max(0, blocks - kScrollbackLines);
  if (length > kScrollbackUnits) {
    const QTextBlock cut = doc->findBlock(PositionFromUnits(length - kScrollbackUnits));
    // Units of the lines before the cut's line; keep that line only when it
    // starts exactly at the cut.
    int byUnits = cut.blockNumber();
    if (cut.position() + cut.blockNumber() < length - kScrollbackUnits) ++byUnits;
    first = std::max(first, std::min(byUnits, blocks - 1));
  }
  if (first == 0) return;
  QTextCursor oldest(doc);
  oldest.setPosition(doc->findBlockByNumber(first).position(), QTextCursor::KeepAnchor);
  oldest.removeSelectedText();
}

void MultiLineEdit::ScheduleScroll() {
  if (m_scrollTimer.isActive()) return;
  const qint64 interval = 1000 / kRepaintsPerSecond;
  const qint64 elapsed = m_sinceFlush.elapsed();
  if (elapsed >= interval) {
    FlushScroll();  // the first line after a pause shows at once
    return;
  }
  // A burst: the lines gather unpainted until the next frame.
  if (updatesEnabled()) setUpdatesEnabled(false);
  m_scrollTimer.start(static_cast<int>(interval - elapsed));
}

void MultiLineEdit::FlushScroll() {
  // Frames are counted from their starts: a frame that takes long to put
  // its lines in does not push the next one later.
  m_sinceFlush.restart();
  ApplyPending();
  ensureCursorVisible();
  if (!updatesEnabled()) setUpdatesEnabled(true);
}

void MultiLineEdit::keyPressEvent(QKeyEvent* e) {
  const QString text = e->text();
  const QString fixed = Cp1250Representable(text);
  if (fixed == text) {
    QPlainTextEdit::keyPressEvent(e);
    return;
  }
  QKeyEvent converted(e->type(), e->key(), e->modifiers(), fixed, e->isAutoRepeat(), e->count());
  QPlainTextEdit::keyPressEvent(&converted);
  e->setAccepted(converted.isAccepted());
}

void MultiLineEdit::inputMethodEvent(QInputMethodEvent* e) {
  const QString fixed = Cp1250Representable(e->commitString());
  if (fixed == e->commitString()) {
    QPlainTextEdit::inputMethodEvent(e);
    return;
  }
  QInputMethodEvent converted(e->preeditString(), e->attributes());
  converted.setCommitString(fixed, e->replacementStart(), e->replacementLength());
  QPlainTextEdit::inputMethodEvent(&converted);
}

void MultiLineEdit::insertFromMimeData(const QMimeData* source) {
  if (source->hasText())
    insertPlainText(Cp1250Representable(source->text()));
}

}  // namespace platform
