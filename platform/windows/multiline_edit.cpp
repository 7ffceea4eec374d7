#include "multiline_edit.h"

#include <QAccessible>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QMimeData>
#include <algorithm>
#include <memory>
#include <vector>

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

// Once the appends pause this long, the tail goes into the document a
// piece at a time, each piece in one pass of the event loop, so that what
// the user does next finds it there.
constexpr int kPauseMilliseconds = 200;
constexpr int kLinesPerPiece = 500;

// Events the control takes without looking at its text: they may pass
// while the tail stays out of the document. Anything else, a key, a
// click, the wheel, the focus, a resize, a change of font, puts it in;
// so do the text widget's own timers (a drag held past an edge scrolls
// and selects from a timer). The control's QTimers are objects of their
// own and never reach it.
bool PassesWithTail(const QEvent* e) {
  switch (e->type()) {
    case QEvent::Paint:
    case QEvent::UpdateRequest:
    case QEvent::UpdateLater:
    case QEvent::LayoutRequest:
    case QEvent::Move:
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::ShowToParent:
    case QEvent::HideToParent:
    case QEvent::Enter:
    case QEvent::Leave:
    case QEvent::HoverEnter:
    case QEvent::HoverLeave:
    case QEvent::HoverMove:
    case QEvent::WindowActivate:
    case QEvent::WindowDeactivate:
    case QEvent::ActivationChange:
    case QEvent::ZOrderChange:
    case QEvent::ChildAdded:
    case QEvent::ChildRemoved:
    case QEvent::ChildPolished:
    case QEvent::Polish:
    case QEvent::PolishRequest:
    case QEvent::MetaCall:
    case QEvent::DeferredDelete:
    case QEvent::StatusTip:
    case QEvent::ToolTip:
    // Asked before a key goes anywhere, and after it: Esc and Enter go on
    // to the dialog without the log putting its lines in.
    case QEvent::ShortcutOverride:
    case QEvent::KeyRelease:
    case QEvent::FocusOut:
      return true;
    case QEvent::MouseMove:
      return static_cast<const QMouseEvent*>(e)->buttons() == Qt::NoButton;
    default:
      return false;
  }
}

// A line laid out as the document lays out each of its blocks.
std::unique_ptr<QTextLayout> LayOut(const QString& text, const QTextDocument* doc) {
  auto layout = std::make_unique<QTextLayout>(text, doc->defaultFont());
  layout->setTextOption(doc->defaultTextOption());
  layout->beginLayout();
  QTextLine line = layout->createLine();
  line.setLeadingIncluded(true);
  line.setLineWidth(qreal(INT_MAX) - 2 * doc->documentMargin());
  line.setPosition(QPointF(doc->documentMargin(), 0));
  layout->endLayout();
  return layout;
}

qreal HeightOf(const QTextLayout& layout) { return layout.boundingRect().bottom(); }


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
  verticalScrollBar()->installEventFilter(this);
  horizontalScrollBar()->installEventFilter(this);
  m_scrollTimer.setSingleShot(true);
  QObject::connect(&m_scrollTimer, &QTimer::timeout, this, [this] { FlushScroll(); });
  m_pauseTimer.setSingleShot(true);
  QObject::connect(&m_pauseTimer, &QTimer::timeout, this, [this] {
    if (m_tail.empty()) return;
    const qint64 quiet = m_sinceFlush.elapsed();
    if (m_scrollTimer.isActive() || quiet < kPauseMilliseconds) {
      m_pauseTimer.start(static_cast<int>(std::max<qint64>(1, kPauseMilliseconds - quiet)));
      return;
    }
    ApplySome(kLinesPerPiece);
    if (!m_tail.empty()) m_pauseTimer.start(0);
  });
  m_sinceFlush.start();
}

int MultiLineEdit::DocumentEnd() const { return document()->characterCount() - 1; }

int MultiLineEdit::Length() const {
  // Every block but the last ends in one separator, which is "\r\n" here;
  // so does every line of the tail but its last.
  return DocumentEnd() + document()->blockCount() - 1 + m_tailChars + 2 * TailBreaks();
}

int MultiLineEdit::LineCount() const { return document()->blockCount() + TailBreaks(); }

void MultiLineEdit::AppendToTail(const QString& lines) {
  if (m_tail.empty()) m_tail.emplace_back();
  qsizetype from = 0;
  for (;;) {
    const qsizetype to = lines.indexOf(QLatin1Char('\n'), from);
    const QStringView piece = QStringView(lines).mid(from, to < 0 ? lines.size() - from : to - from);
    m_tail.back() += piece;
    m_tailChars += static_cast<int>(piece.size());
    if (to < 0) break;
    m_tail.emplace_back();
    from = to + 1;
  }
}

QString MultiLineEdit::LineText(int line) const {
  const QTextDocument* doc = document();
  const int blocks = doc->blockCount();
  if (line < blocks - 1) return doc->findBlockByNumber(line).text();
  if (line == blocks - 1) return m_tail.empty() ? doc->lastBlock().text() : doc->lastBlock().text() + m_tail.front();
  return m_tail[static_cast<size_t>(line - blocks + 1)];
}

void MultiLineEdit::ApplyPending() const {
  if (!m_tail.empty()) const_cast<MultiLineEdit*>(this)->ApplyPendingNow();
}

void MultiLineEdit::ApplyPendingNow() { ApplySome(static_cast<int>(m_tail.size())); }

void MultiLineEdit::ApplySome(int lines) {
  // A change of the document sends events of its own (the input method's
  // queries, say); one that arrives meanwhile finds the tail as it is.
  if (m_tail.empty() || m_changingDocument) return;
  const size_t count = std::min(m_tail.size(), static_cast<size_t>(std::max(lines, 1)));
  QString text;
  int chars = 0;
  for (size_t i = 0; i < count; ++i) chars += static_cast<int>(m_tail[i].size());
  text.reserve(chars + static_cast<int>(count));
  for (size_t i = 0; i < count; ++i) {
    if (i > 0) text += QLatin1Char('\n');
    text += m_tail[i];
  }
  // The lines that stay start after a break; the first of them then
  // continues the document's new, empty last line.
  const bool rest = count < m_tail.size();
  if (rest) text += QLatin1Char('\n');
  m_tail.erase(m_tail.begin(), m_tail.begin() + static_cast<std::ptrdiff_t>(count));
  m_tailChars -= chars;
  // An empty line left alone continues the document's new last line with
  // nothing: the tail is done.
  if (m_tail.size() == 1 && m_tail.front().isEmpty()) m_tail.clear();
  // A copy of the widget's cursor, which stands at the end: inserting
  // through it moves the widget's own caret past the new text without the
  // immediate scroll and repaint that setting the widget's cursor costs.
  // Should a selection or the caret have moved meanwhile, the lines still
  // go to the end, and the selection stays.
  QTextCursor current = textCursor();
  if (current.hasSelection() || current.position() != DocumentEnd()) current.movePosition(QTextCursor::End);
  {
    const QScopedValueRollback<bool> changing(m_changingDocument, true);
    current.insertText(text);
  }
  if (!m_tailShown) return;
  ShowTailScrollBar();
  if (m_tail.empty()) {
    // The document's view moves to where the view painted: to the newest
    // line, as the frame did, and then to the frame's first line should
    // that differ. The bar may stand there already, so it is first put
    // where the document's view stands.
    m_tailShown = false;
    ensureCursorVisible();
    if (firstVisibleBlock().blockNumber() != m_tailTop) {
      QScrollBar* bar = verticalScrollBar();
      {
        const QSignalBlocker quiet(bar);
        bar->setValue(firstVisibleBlock().blockNumber());
      }
      bar->setValue(m_tailTop);
    }
  }
}

bool MultiLineEdit::event(QEvent* e) {
  // Whatever reaches the control and needs its text (keys, the mouse,
  // focus, a copy, a context menu) sees every line.
  if (!m_tail.empty() && !PassesWithTail(e)) ApplyPendingNow();
  const bool handled = QPlainTextEdit::event(e);
  // Hidden, the view did not follow the appends: it does before it is
  // first painted again.
  if (e->type() == QEvent::Show && m_scrollOwed) FlushScroll();
  return handled;
}

bool MultiLineEdit::viewportEvent(QEvent* e) {
  if (!m_tail.empty() && !PassesWithTail(e)) ApplyPendingNow();
  return QPlainTextEdit::viewportEvent(e);
}

bool MultiLineEdit::eventFilter(QObject* watched, QEvent* e) {
  // The scroll bars move the document's view: a press, a key or the wheel
  // on one finds every line there.
  if (!m_tail.empty() && (watched == verticalScrollBar() || watched == horizontalScrollBar())) {
    switch (e->type()) {
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonDblClick:
      case QEvent::Wheel:
      case QEvent::KeyPress:
      case QEvent::ContextMenu:
        ApplyPendingNow();
        break;
      default:
        break;
    }
  }
  return QPlainTextEdit::eventFilter(watched, e);
}

int MultiLineEdit::UnitsFromPosition(int position) const {
  ApplyPending();
  return position + document()->findBlock(position).blockNumber();
}

int MultiLineEdit::PositionFromUnits(int units) const {
  ApplyPending();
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
  QString raw = document()->toRawText();
  raw.replace(QChar::ParagraphSeparator, QStringLiteral("\r\n"));
  for (size_t i = 0; i < m_tail.size(); ++i) {
    if (i > 0) raw += QStringLiteral("\r\n");
    raw += m_tail[i];
  }
  return ToCp1250(raw);
}

void MultiLineEdit::SetText(const QString& text) {
  m_tail.clear();
  m_tailChars = 0;
  m_tailShown = false;
  setPlainText(WithLineFeeds(text));
  Trim();
}

void MultiLineEdit::SetSel(int start, int end, bool noScroll) {
  if (!m_tail.empty()) {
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
  if (!m_tail.empty()) {
    start = end = Length();
    return;
  }
  const QTextCursor current = textCursor();
  start = UnitsFromPosition(current.selectionStart());
  end = UnitsFromPosition(current.selectionEnd());
}

void MultiLineEdit::ReplaceSel(const QString& text) {
  const QString lines = WithLineFeeds(text);
  if (m_tail.empty()) {
    const QTextCursor current = textCursor();
    if (current.hasSelection() || current.position() != DocumentEnd()) {
      // Not an append: the text replaces the selection where it is.
      QTextCursor at = current;
      at.insertText(lines);
      Trim();
      ScheduleScroll();
      return;
    }
  }
  AppendToTail(lines);
  if (LineCount() > kScrollbackLines + kTrimBatch || Length() > kScrollbackUnits + kTrimUnits) Trim();
  ScheduleScroll();
  if (!m_pauseTimer.isActive()) m_pauseTimer.start(kPauseMilliseconds);
}

// The first line that starts at or after units, counted over the document
// and the tail; LineCount() when there is none.
int MultiLineEdit::FirstLineFrom(int units) const {
  const QTextDocument* doc = document();
  const int blocks = doc->blockCount();
  auto blockStart = [doc](int number) { return doc->findBlockByNumber(number).position() + number; };
  if (blockStart(blocks - 1) >= units) {
    int low = 0;
    int high = blocks - 1;
    while (low < high) {
      const int mid = low + (high - low) / 2;
      if (blockStart(mid) >= units)
        high = mid;
      else
        low = mid + 1;
    }
    return low;
  }
  // The tail's lines: the second entry starts the line after the
  // document's last.
  int start = DocumentEnd() + blocks - 1 + (m_tail.empty() ? 0 : static_cast<int>(m_tail.front().size()));
  for (size_t i = 1; i < m_tail.size(); ++i) {
    start += 2;
    if (start >= units) return blocks - 1 + static_cast<int>(i);
    start += static_cast<int>(m_tail[i].size());
  }
  return LineCount();
}

void MultiLineEdit::Trim() {
  const int lines = LineCount();
  const int length = Length();
  if (lines <= kScrollbackLines + kTrimBatch && length <= kScrollbackUnits + kTrimUnits) return;
  // The first line to keep: the one that leaves kScrollbackLines lines, or
  // a later one when that would keep more than kScrollbackUnits characters.
  int first = std::max(0, lines - kScrollbackLines);
  if (length > kScrollbackUnits) first = std::max(first, std::min(FirstLineFrom(length - kScrollbackUnits), lines - 1));
  if (first > 0) DropLines(first);
}

void MultiLineEdit::DropLines(int first) {
  QTextDocument* doc = document();
  const int blocks = doc->blockCount();
  m_tailTop = std::max(0, m_tailTop - first);
  m_tailLines = std::max(0, m_tailLines - first);
  QTextCursor oldest(doc);
  if (first < blocks) {
    oldest.setPosition(doc->findBlockByNumber(first).position(), QTextCursor::KeepAnchor);
  } else {
    // The whole document goes, and the tail's lines before the first kept;
    // the tail is settled before the document changes.
    const int drop = first - (blocks - 1);
    for (int i = 0; i < drop; ++i) {
      m_tailChars -= static_cast<int>(m_tail.front().size());
      m_tail.pop_front();
    }
    oldest.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
  }
  const QScopedValueRollback<bool> changing(m_changingDocument, true);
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
  m_scrollTimer.start(static_cast<int>(interval - elapsed));
}

void MultiLineEdit::FlushScroll() {
  // Frames are counted from their starts: a frame that takes long to put
  // its lines in does not push the next one later.
  m_sinceFlush.restart();
  // Nothing to show: the Show event catches up, whether the lines are in
  // the document by then or not.
  m_scrollOwed = !isVisible();
  if (m_scrollOwed) return;
  if (!ShowTail()) {
    ApplyPending();
    ensureCursorVisible();
  }
}

bool MultiLineEdit::CanShowTail() const {
  // With the view at its left edge the caret at the end of a short last
  // line needs no sideways scroll.
  return !m_tail.empty() && isVisible() && !QAccessible::isActive() &&
         horizontalScrollBar()->value() == 0 && !textCursor().hasSelection();
}

// Moves the view to the newest line as the document's view would, over the
// tail, and has it painted. False when the tail cannot be shown so.
bool MultiLineEdit::ShowTail() {
  if (!CanShowTail()) return false;
  const QTextDocument* doc = document();
  if (!m_tailShown) m_tailTop = firstVisibleBlock().isValid() ? firstVisibleBlock().blockNumber() : 0;
  const int lines = LineCount();
  const qreal margin = doc->documentMargin();
  const qreal height = viewport()->height();
  const auto last = LayOut(LineText(lines - 1), doc);
  // The caret at the end of the newest line must show without a sideways
  // scroll.
  if (margin + last->lineAt(0).naturalTextWidth() + cursorWidth() >= viewport()->width()) return false;
  // The caret's line below the view: the view moves so that it is the last
  // whole line, as the document's view does it.
  m_tailTop = std::clamp(m_tailTop, 0, lines - 1);
  qreal below = 0;
  for (int line = m_tailTop; line < lines && below < height; ++line)
    below += line == lines - 1 ? HeightOf(*last) : HeightOf(*LayOut(LineText(line), doc));
  if (below >= height - (m_tailTop == 0 ? margin : 0)) {
    int top = lines - 1;
    int below_top = top;
    qreal h = HeightOf(*last);
    while (h < height && top > 0) {
      below_top = top;
      --top;
      h += HeightOf(*LayOut(LineText(top), doc));
    }
    const qreal offset = top == 0 ? -margin : 0;
    m_tailTop = h - offset <= height ? top : below_top;
  }
  m_tailShown = true;
  m_tailLines = lines;
  m_tailLastLength = static_cast<int>(last->text().size());
  ShowTailScrollBar();
  viewport()->update();
  return true;
}

// The scroll bar's range and place as the document's view would set them
// for all the lines, the tail's among them.
void MultiLineEdit::ShowTailScrollBar() {
  const QTextDocument* doc = document();
  const int lines = std::min(LineCount(), m_tailLines);
  const qreal margin = doc->documentMargin();
  const qreal visible = viewport()->rect().height() - margin - 1;
  qreal y = margin;
  int fromBottom = 0;
  for (int line = lines - 1; line >= 0; --line) {
    y += HeightOf(*LayOut(LineText(line), doc));
    if (y > visible) break;
    ++fromBottom;
  }
  QScrollBar* bar = verticalScrollBar();
  const QSignalBlocker quiet(bar);
  const int maximum = std::max(0, lines - fromBottom);
  bar->setRange(0, maximum);
  bar->setPageStep(fromBottom);
  bar->setValue(m_tailTop);
}

void MultiLineEdit::paintEvent(QPaintEvent* e) {
  if (!m_tailShown) {
    QPlainTextEdit::paintEvent(e);
    return;
  }
  // The lines from m_tailTop down, drawn as the document's view draws its
  // blocks, the caret at the end of the last when it shows.
  const QTextDocument* doc = document();
  const bool caretShown = (!isReadOnly() || (textInteractionFlags() & Qt::TextSelectableByKeyboard)) &&
                          getPaintContext().cursorPosition >= 0;
  QPainter painter(viewport());
  const QRect viewportRect = viewport()->rect();
  QPointF offset(0, m_tailTop == 0 ? doc->documentMargin() : 0);
  painter.setBrushOrigin(offset);
  const qreal widest = doc->documentLayout()->documentSize().width();
  QRect er = e->rect();
  const int maxX = static_cast<int>(offset.x() + std::max<qreal>(viewportRect.width(), widest) - doc->documentMargin() +
                                    cursorWidth());
  er.setRight(std::min(er.right(), maxX));
  painter.setClipRect(er);
  painter.setPen(palette().text().color());
  // The lines the last frame showed: those appended since wait for the
  // next, as they would outside the document.
  const int lines = std::min(LineCount(), m_tailLines);
  for (int line = m_tailTop; line < lines; ++line) {
    const auto layout = LayOut(line == m_tailLines - 1 ? LineText(line).left(m_tailLastLength) : LineText(line), doc);
    const qreal h = HeightOf(*layout);
    if (offset.y() + h >= er.top() && offset.y() <= er.bottom()) {
      layout->draw(&painter, offset, {}, er);
      if (caretShown && line == lines - 1)
        layout->drawCursor(&painter, offset, static_cast<int>(layout->text().size()), cursorWidth());
    }
    offset.ry() += h;
    if (offset.y() > viewportRect.height()) break;
  }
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
