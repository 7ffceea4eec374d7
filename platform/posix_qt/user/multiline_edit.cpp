#include "multiline_edit.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QFocusEvent>
#include <QFontMetricsF>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyleHints>
#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <memory>

#include "check.h"
#include "dialog_font.h"
#include "edit_menu.h"
#include "multiline_edit_accessible.h"
#include "qt_text.h"
#include "winuser.h"

namespace platform {
namespace {

using classlib::kLogScrollbackLines;
using classlib::kLogScrollbackUnits;
using classlib::kLogTrimLines;
using classlib::kLogTrimUnits;

// Between the frame and the text, on every side.
constexpr int kMargin = 2;
// While a drag is held past an edge, the view moves this often.
constexpr int kAutoScrollMilliseconds = 50;
// Widths are kept in 1/64 pixel.
constexpr int kSubpixels = 64;

// A line of tabs can reach past INT_MAX pixels, and the toolkit's geometry
// is int: a pixel position is worked out in 64 bits and handed over clamped
// to a range far outside any view, in which sums of a few of them stay int.
int OnScreen(std::int64_t pixels) {
  constexpr std::int64_t kFar = INT_MAX / 4;
  return static_cast<int>(std::clamp(pixels, -kFar, kFar));
}

// Text from the toolkit (typed, pasted) has "\n" for its line breaks: each
// lone "\r" or "\n" in it becomes the platform's "\r\n". Text a program puts
// in keeps its bytes, as the platform's edit keeps them: a lone "\n" ends a
// line there and a lone "\r" is a character of its line (under Wine,
// "a\nb\rc\r\nd" has length 8 and 3 lines).
std::string Normalized(std::string_view in) {
  std::string out;
  out.reserve(in.size() + 2);
  std::size_t i = 0;
  while (i < in.size()) {
    // The text up to the next break goes in at once.
    const std::size_t brk = in.find_first_of("\r\n", i);
    if (brk == std::string_view::npos) {
      out.append(in.substr(i));
      break;
    }
    out.append(in.substr(i, brk - i));
    out += "\r\n";
    i = brk + (in[brk] == '\r' && brk + 1 < in.size() && in[brk + 1] == '\n' ? 2 : 1);
  }
  return out;
}

std::string StoredText(const QString& text) { return Normalized(ToCp1250(Cp1250Representable(text))); }

// Each CP1250 byte as the toolkit's character, and whether it belongs to a
// word (for a double click and Ctrl+arrows).
struct ByteTable {
  std::array<QChar, 256> chars;
  std::array<bool, 256> word;
  ByteTable() {
    for (int b = 0; b < 256; ++b) {
      const char byte = static_cast<char>(b);
      const QString one = b == 0 ? QString(QChar(u' ')) : FromCp1250(std::string_view(&byte, 1));
      chars[static_cast<std::size_t>(b)] = one.isEmpty() ? QChar(u'?') : one.front();
      word[static_cast<std::size_t>(b)] = chars[static_cast<std::size_t>(b)].isLetterOrNumber() || b == '_';
    }
  }
};
const ByteTable& Bytes() {
  static const ByteTable table;
  return table;
}

bool IsWordByte(char c) { return Bytes().word[static_cast<unsigned char>(c)]; }

// Text for the clipboard and for screen readers: a line break is "\n".
QString Readable(const std::string& units) {
  QString out;
  out.reserve(static_cast<qsizetype>(units.size()));
  const auto& chars = Bytes().chars;
  for (std::size_t i = 0; i < units.size(); ++i) {
    if (units[i] == '\r' && i + 1 < units.size() && units[i + 1] == '\n') continue;
    out += chars[static_cast<unsigned char>(units[i])];
  }
  return out;
}

int FlashTime() { return QApplication::cursorFlashTime(); }

}  // namespace

MultiLineEdit::MultiLineEdit(DWORD style, QWidget* parent)
    : QAbstractScrollArea(parent),
      m_wantReturn(style & ES_WANTRETURN),
      m_readOnly(style & ES_READONLY),
      m_noHideSel(style & ES_NOHIDESEL) {
  InstallLogAccessibility();
  setVerticalScrollBarPolicy((style & WS_VSCROLL) ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
  setHorizontalScrollBarPolicy((style & WS_HSCROLL) ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
  setFocusPolicy(Qt::StrongFocus);
  setAttribute(Qt::WA_InputMethodEnabled, !m_readOnly);
  setInputMethodHints(Qt::ImhMultiLine);
  viewport()->setCursor(Qt::IBeamCursor);
  viewport()->setBackgroundRole(QPalette::Base);
  viewport()->setAutoFillBackground(true);
  m_frameTimer.setSingleShot(true);
  QObject::connect(&m_frameTimer, &QTimer::timeout, this, [this] { Frame(); });
  QObject::connect(&m_blinkTimer, &QTimer::timeout, this, [this] {
    m_caretVisible = !m_caretVisible;
    viewport()->update(CaretRect().adjusted(-1, 0, 1, 0));
  });
  m_autoScrollTimer.setInterval(kAutoScrollMilliseconds);
  QObject::connect(&m_autoScrollTimer, &QTimer::timeout, this, [this] { AutoScrollTick(); });
  MeasureFont();
  m_sinceFrame.start();
}

MultiLineEdit::~MultiLineEdit() = default;

void MultiLineEdit::MeasureFont() {
  QFont drawn = font();
  // The widths come from one advance a character; the text is drawn so
  // that they add up to what shows.
  drawn.setKerning(false);
  drawn.setStyleStrategy(QFont::StyleStrategy(drawn.styleStrategy() | QFont::PreferNoShaping));
  m_drawFont = drawn;
  const QFontMetricsF metrics(drawn);
  TextStore::Advances advances{};
  QString sample;
  std::int64_t sum = 0;
  for (int b = 1; b < 256; ++b) {
    const QChar c = Bytes().chars[static_cast<std::size_t>(b)];
    advances[static_cast<std::size_t>(b)] = static_cast<std::int32_t>(std::lround(metrics.horizontalAdvance(c) * kSubpixels));
    // A lone "\r" in a line takes no room, and is drawn as nothing, as Wine's
    // edit draws it.
    if (b == '\r' || b == '\n') advances[static_cast<std::size_t>(b)] = 0;
    if (c.isPrint() && b >= 0x20) {
      sample += c;
      sum += advances[static_cast<std::size_t>(b)];
    }
  }
  m_runsExact = std::abs(metrics.horizontalAdvance(sample) * kSubpixels - static_cast<double>(sum)) < kSubpixels / 2.0;
  m_lineHeight = std::max(1, QFontMetrics(drawn).height());
  m_ascent = QFontMetrics(drawn).ascent();
  // The toolkit's own average width can be far off for a bitmap face (611
  // pixels for the classic dialog face at 11 pixels); the dialogs' base
  // unit is what the platform's edit sets its tab stops by.
  m_averageWidth = std::max(1, BaseUnitsOf(drawn).x);
  m_store.SetAdvances(advances, static_cast<std::int32_t>(8 * m_averageWidth * kSubpixels));
  SyncScrollBars();
  viewport()->update();
}

int MultiLineEdit::CopyText(char* out, int count) const {
  count = std::clamp(count, 0, Length());
  m_store.CopyTo(0, count, out);
  return count;
}

int MultiLineEdit::UnitsFromPosition(int position) const {
  if (position <= 0) return 0;
  // The last line whose start, with its breaks counted once, is at or
  // before position.
  int low = 0;
  int high = LineCount() - 1;
  while (low < high) {
    const int mid = low + (high - low + 1) / 2;
    if (m_store.LineStart(mid) - mid <= position)
      low = mid;
    else
      high = mid - 1;
  }
  return std::min(position + low, m_store.LineStart(low) + m_store.LineLength(low));
}

int MultiLineEdit::PositionFromUnits(int units) const {
  units = m_store.Snap(units);
  return units - m_store.LineFromUnits(units);
}

QString MultiLineEdit::TextOfRange(int fromUnits, int toUnits) const {
  const int from = m_store.Snap(std::min(fromUnits, toUnits));
  const int to = m_store.Snap(std::max(fromUnits, toUnits));
  return Readable(m_store.Text(from, to));
}

// Every change of the text goes through here.
void MultiLineEdit::Change(int from, int to, std::string_view text, bool byUser, bool typing) {
  PLATFORM_CHECK_PRECONDITION(from == m_store.Snap(from) && to == m_store.Snap(to) && from <= to,
                              "MultiLineEdit: a change covers whole characters of the text");
  const bool told = QAccessible::isActive();
  std::string removed;
  if (byUser || told) removed = m_store.Text(from, to);
  m_store.Replace(from, to, text);
  // (Text that ends in "\r" before a "\n" makes a line break of the two.)
  m_anchor = m_caret = m_store.Snap(from + static_cast<int>(text.size()));
  // Fewer lines: the view's first line stays one of them until the frame
  // moves the view.
  m_topLine = std::min(m_topLine, LineCount() - 1);
  m_goalX = -1;
  if (byUser) {
    if (typing && m_undo.valid && m_undo.typing && to == from &&
        m_undo.at + static_cast<int>(m_undo.inserted.size()) == from) {
      m_undo.inserted += text;
    } else {
      m_undo = Undo{true, from, std::move(removed), std::string(text), typing};
      removed = m_undo.removed;
    }
  } else if (m_undo.valid && from < m_undo.at + static_cast<int>(m_undo.inserted.size())) {
    // The program changed what the undo would put back.
    m_undo = Undo{};
  }
  if (told) NotifyAccessible(from, removed, text, !byUser);
  Trim();
  CheckState();
}

void MultiLineEdit::Trim() {
  const int lines = LineCount();
  const int length = Length();
  if (lines <= kLogScrollbackLines + kLogTrimLines && length <= kLogScrollbackUnits + kLogTrimUnits) return;
  // The first line to keep: the one that leaves kLogScrollbackLines lines, or
  // a later one when that would keep more than kLogScrollbackUnits characters.
  int first = std::max(0, lines - kLogScrollbackLines);
  if (length > kLogScrollbackUnits) first = std::max(first, std::min(m_store.FirstLineFrom(length - kLogScrollbackUnits), lines - 1));
  // Lines leave whole. Only a last line that alone outgrows the bound (text
  // put in without a line break) loses its beginning too, down to
  // kLogScrollbackUnits characters: no text, however it comes, outgrows it.
  int cut = m_store.LineStart(first);
  if (length - cut > kLogScrollbackUnits + kLogTrimUnits) cut = length - kLogScrollbackUnits;
  if (cut <= 0) return;
  const bool told = QAccessible::isActive();
  std::string removed;
  if (told) removed = m_store.Text(0, cut);
  FlushAccessible();  // what was gathered goes first
  int units = m_store.DropLinesBefore(first);
  if (cut > units) {
    // Inside the last line, which holds no line break.
    m_store.Replace(0, cut - units, std::string_view());
    units = cut;
  }
  m_anchor = std::max(0, m_anchor - units);
  m_caret = std::max(0, m_caret - units);
  m_topLine = std::max(0, m_topLine - first);
  m_a11yInsertFrom = m_a11yInsertTo = -1;
  if (m_undo.valid) {
    m_undo.at -= units;
    if (m_undo.at < 0) m_undo = Undo{};
  }
  if (told) NotifyAccessible(0, removed, std::string(), false);
  m_frameOwed = true;
  ScheduleFrame();
}

void MultiLineEdit::CheckState() const {
  PLATFORM_CHECK_PRECONDITION(m_anchor >= 0 && m_anchor <= Length() && m_caret >= 0 && m_caret <= Length(),
                              "MultiLineEdit: the caret and the selection's anchor lie in the text");
  PLATFORM_CHECK_PRECONDITION(m_anchor == m_store.Snap(m_anchor) && m_caret == m_store.Snap(m_caret),
                              "MultiLineEdit: the caret never stands inside a line break");
  PLATFORM_CHECK_PRECONDITION(m_topLine >= 0 && m_topLine < LineCount(), "MultiLineEdit: the first line shown is a line");
  PLATFORM_CHECK_PRECONDITION(LineCount() <= kLogScrollbackLines + kLogTrimLines && Length() <= kLogScrollbackUnits + kLogTrimUnits,
                              "MultiLineEdit: the scrollback stays within its bound");
  PLATFORM_CHECK_PRECONDITION(!m_undo.valid || (m_undo.at >= 0 && m_undo.at + static_cast<int>(m_undo.inserted.size()) <= Length()),
                              "MultiLineEdit: the undo record covers text the control holds");
}

void MultiLineEdit::SetText(const QString& text) { SetText(ToCp1250(Cp1250Representable(text))); }

void MultiLineEdit::SetText(std::string_view cp1250) {
  m_undo = Undo{};
  Change(0, Length(), cp1250, false);
  m_undo = Undo{};
  m_anchor = m_caret = 0;
  m_topLine = 0;
  horizontalScrollBar()->setValue(0);
  m_caretOwed = true;
  ScheduleFrame();
  CheckState();
}

void MultiLineEdit::SetSel(int start, int end, bool noScroll) {
  if (start == -1) {
    m_anchor = m_caret;  // no selection; the caret stays
  } else {
    const int length = Length();
    if (end < 0 || end > length) end = length;
    m_anchor = m_store.Snap(std::clamp(start, 0, length));
    m_caret = m_store.Snap(end);
  }
  m_goalX = -1;
  if (!noScroll) m_caretOwed = true;
  CheckState();
  m_a11yCaretOwed = true;  // told at the frame, as the program's appends are
  ScheduleFrame();
}

void MultiLineEdit::GetSel(int& start, int& end) const {
  start = std::min(m_anchor, m_caret);
  end = std::max(m_anchor, m_caret);
}

void MultiLineEdit::ReplaceSel(const QString& text) { ReplaceSel(ToCp1250(Cp1250Representable(text))); }

void MultiLineEdit::ReplaceSel(std::string_view cp1250) {
  const int from = std::min(m_anchor, m_caret), to = std::max(m_anchor, m_caret);
  Change(from, to, cp1250, false);
  m_caretOwed = true;
  ScheduleFrame();
}

bool MultiLineEdit::UserReplace(int from, int to, const QString& text) {
  if (m_readOnly) return false;
  from = m_store.Snap(from);
  to = m_store.Snap(to);
  Change(std::min(from, to), std::max(from, to), StoredText(text), true);
  EnsureCaretVisible();
  return true;
}

void MultiLineEdit::ScrollToUnits(int units) {
  const int line = m_store.LineFromUnits(m_store.Snap(units));
  if (line < m_topLine || line >= m_topLine + VisibleLines()) verticalScrollBar()->setValue(line);
}

void MultiLineEdit::SelectUnits(int anchor, int caret) {
  m_anchor = m_store.Snap(anchor);
  m_caret = m_store.Snap(caret);
  m_goalX = -1;
  EnsureCaretVisible();
  NotifyCaret();
}

// The view follows the program's changes at most kRepaintsPerSecond times a
// second; the first change after a pause shows at once.
void MultiLineEdit::ScheduleFrame() {
  m_frameOwed = true;
  if (m_frameTimer.isActive()) return;
  const qint64 interval = 1000 / kRepaintsPerSecond;
  const qint64 elapsed = m_sinceFrame.elapsed();
  if (elapsed >= interval) {
    Frame();
    return;
  }
  m_frameTimer.start(static_cast<int>(interval - elapsed));
}

void MultiLineEdit::Frame() {
  // Hidden, nothing is painted: the Show event catches up.
  if (!isVisible()) return;
  m_frameTimer.stop();
  m_sinceFrame.restart();
  m_frameOwed = false;
  FlushAccessible();
  if (m_a11yCaretOwed) NotifyCaret();
  SyncScrollBars();
  if (m_caretOwed) EnsureCaretVisible();
  m_caretOwed = false;
  viewport()->update();
}

int MultiLineEdit::VisibleLines() const { return std::max(1, (viewport()->height() - kMargin) / LineHeight()); }

void MultiLineEdit::SyncScrollBars() {
  QScrollBar* vertical = verticalScrollBar();
  const int shown = VisibleLines();
  vertical->setRange(0, std::max(0, LineCount() - shown));
  vertical->setPageStep(shown);
  vertical->setSingleStep(1);
  m_topLine = std::clamp(m_topLine, 0, vertical->maximum());
  vertical->setValue(m_topLine);
  QScrollBar* horizontal = horizontalScrollBar();
  const std::int64_t widest = (m_store.WidestLine() + kSubpixels - 1) / kSubpixels;
  const std::int64_t needed = widest + 2 * kMargin + 1 - viewport()->width();
  horizontal->setRange(0, static_cast<int>(std::clamp<std::int64_t>(needed, 0, INT_MAX / 2)));
  horizontal->setPageStep(std::max(1, viewport()->width()));
  horizontal->setSingleStep(m_averageWidth);
}

void MultiLineEdit::EnsureCaretVisible() {
  SyncScrollBars();
  const int line = m_store.LineFromUnits(m_caret);
  const int shown = VisibleLines();
  if (line < m_topLine) m_topLine = line;
  else if (line >= m_topLine + shown) m_topLine = line - shown + 1;
  verticalScrollBar()->setValue(m_topLine);
  QScrollBar* horizontal = horizontalScrollBar();
  const std::int64_t x = m_store.XOfColumn(line, m_caret - m_store.LineStart(line)) / kSubpixels;
  const int width = viewport()->width() - 2 * kMargin;
  const int left = horizontal->value();
  // Past an edge the view jumps by a third of its width, as the platform's
  // edit does, so that typing does not scroll at every key. A caret beyond
  // the scroll bar's reach takes the view as far as it goes.
  auto scrollTo = [&](std::int64_t value) {
    horizontal->setValue(static_cast<int>(std::clamp<std::int64_t>(value, 0, horizontal->maximum())));
  };
  if (x < left) scrollTo(x - width / 3);
  else if (x >= left + width) scrollTo(x - width + width / 3);
  RestartBlink();
  viewport()->update();
}

void MultiLineEdit::scrollContentsBy(int, int) {
  m_topLine = verticalScrollBar()->value();
  viewport()->update();
}

void MultiLineEdit::resizeEvent(QResizeEvent* e) {
  QAbstractScrollArea::resizeEvent(e);
  SyncScrollBars();
}

void MultiLineEdit::RestartBlink() {
  m_caretVisible = true;
  if (hasFocus() && FlashTime() > 0)
    m_blinkTimer.start(FlashTime() / 2);
  else
    m_blinkTimer.stop();
}

QRect MultiLineEdit::UnitRect(int units) const {
  units = m_store.Snap(units);
  const int line = m_store.LineFromUnits(units);
  const std::int64_t left = kMargin - horizontalScrollBar()->value();
  const std::int64_t x = left + m_store.XOfColumn(line, units - m_store.LineStart(line)) / kSubpixels;
  const std::int64_t next = units < m_store.LineStart(line) + m_store.LineLength(line)
                                ? left + m_store.XOfColumn(line, units + 1 - m_store.LineStart(line)) / kSubpixels
                                : x + 1;
  return QRect(OnScreen(x), kMargin + (line - m_topLine) * LineHeight(), OnScreen(std::max<std::int64_t>(1, next - x)),
               LineHeight());
}

QRect MultiLineEdit::CaretRect() const {
  QRect at = UnitRect(m_caret);
  at.setWidth(1);
  return at;
}

int MultiLineEdit::UnitsAt(const QPoint& point) const {
  const int row = (point.y() - kMargin) >= 0 ? (point.y() - kMargin) / LineHeight() : -1;
  const int line = std::clamp(m_topLine + row, 0, LineCount() - 1);
  const std::int64_t x =
      (static_cast<std::int64_t>(point.x()) - kMargin + horizontalScrollBar()->value()) * kSubpixels;
  return m_store.LineStart(line) + m_store.ColumnAtX(line, x);
}

bool MultiLineEdit::SelectionShown() const {
  return m_anchor != m_caret && (hasFocus() || m_noHideSel);
}

void MultiLineEdit::paintEvent(QPaintEvent* e) {
  QPainter painter(viewport());
  painter.setFont(m_drawFont);
  const QRect area = e->rect();
  const int height = LineHeight();
  const int left = horizontalScrollBar()->value();
  const int width = viewport()->width();
  const QPalette::ColorGroup group = !isEnabled() ? QPalette::Disabled : hasFocus() ? QPalette::Active : QPalette::Inactive;
  const QColor text = palette().color(group, QPalette::Text);
  const QColor highlight = palette().color(group, QPalette::Highlight);
  const QColor highlighted = palette().color(group, QPalette::HighlightedText);
  const bool selection = SelectionShown();
  const int selFrom = std::min(m_anchor, m_caret);
  const int selTo = std::max(m_anchor, m_caret);
  const auto& chars = Bytes().chars;

  const int first = m_topLine + std::max(0, (area.top() - kMargin) / height);
  const int last = std::min(LineCount() - 1, m_topLine + std::max(0, (area.bottom() - kMargin) / height));
  QString run;
  for (int line = first; line <= last; ++line) {
    const int y = kMargin + (line - m_topLine) * height;
    const int start = m_store.LineStart(line);
    const int length = m_store.LineLength(line);
    // The characters in view, drawn in runs of one kind (selected or not)
    // between tabs; each starts where the store measures it. The first one
    // that reaches into the view is found from the store's marks, not by a
    // walk from column 0.
    std::int64_t x = 0;
    const int firstColumn = m_store.FirstColumnEndingFrom(line, static_cast<std::int64_t>(left - kMargin) * kSubpixels, x);
    std::int64_t runX = 0;
    bool runSelected = false;
    run.clear();
    auto flush = [&] {
      if (run.isEmpty()) return;
      painter.setPen(runSelected ? highlighted : text);
      painter.drawText(QPointF(kMargin - left + static_cast<double>(runX) / kSubpixels, y + m_ascent), run);
      run.clear();
    };
    for (int column = firstColumn; column < length; ++column) {
      const unsigned char c = static_cast<unsigned char>(m_store.At(start + column));
      const std::int64_t next = m_store.Advance(x, c);
      const std::int64_t screenX = kMargin - left + x / kSubpixels;
      if (screenX > width) break;
      const bool selected = selection && start + column >= selFrom && start + column < selTo;
      if (next / kSubpixels + kMargin - left >= 0) {
        if (selected)
          painter.fillRect(QRect(OnScreen(screenX), y, OnScreen((next - x + kSubpixels - 1) / kSubpixels), height),
                           highlight);
        if (c == '\t' || c == '\r' || selected != runSelected || !m_runsExact) flush();
        if (c != '\t' && c != '\r') {
          if (run.isEmpty()) {
            runX = x;
            runSelected = selected;
          }
          run += chars[c];
        }
      }
      x = next;
    }
    flush();
  }

  if (hasFocus() && (m_caretVisible || !m_preedit.isEmpty())) {
    const QRect caret = CaretRect();
    if (!m_preedit.isEmpty()) {
      QFont underlined = m_drawFont;
      underlined.setUnderline(true);
      painter.setFont(underlined);
      painter.setPen(text);
      const QRect box(caret.left(), caret.top(), QFontMetrics(underlined).horizontalAdvance(m_preedit) + 1, height);
      painter.fillRect(box, palette().color(group, QPalette::Base));
      painter.drawText(QPoint(caret.left(), caret.top() + m_ascent), m_preedit);
    } else if (caret.intersects(area) || area.contains(caret.topLeft())) {
      painter.fillRect(caret, text);
    }
  }
}

// Keys.

int MultiLineEdit::WordStart(int units) const {
  // Back over spaces, then over the word; from a line's start to the end of
  // the line before.
  const int line = m_store.LineFromUnits(units);
  const int start = m_store.LineStart(line);
  int at = units;
  while (at > start && !IsWordByte(m_store.At(at - 1))) --at;
  if (at == start && at == units && line > 0) return m_store.LineStart(line - 1) + m_store.LineLength(line - 1);
  while (at > start && IsWordByte(m_store.At(at - 1))) --at;
  return at;
}

int MultiLineEdit::WordEnd(int units) const {
  // Over the word, then over the spaces after it, to the next word; from a
  // line's end to the start of the next.
  const int line = m_store.LineFromUnits(units);
  const int end = m_store.LineStart(line) + m_store.LineLength(line);
  int at = units;
  if (at == end && line + 1 < LineCount()) return m_store.LineStart(line + 1);
  while (at < end && IsWordByte(m_store.At(at))) ++at;
  while (at < end && !IsWordByte(m_store.At(at))) ++at;
  return at;
}

void MultiLineEdit::MoveCaret(int units, bool extend) {
  m_caret = m_store.Snap(units);
  if (!extend) m_anchor = m_caret;
  EnsureCaretVisible();
  NotifyCaret();
  CheckState();
}

void MultiLineEdit::CopySelection() const {
  if (m_anchor == m_caret) return;
  QApplication::clipboard()->setText(TextOfRange(m_anchor, m_caret));
}

void MultiLineEdit::Paste() {
  const QMimeData* data = QApplication::clipboard()->mimeData();
  if (m_readOnly || !data || !data->hasText()) return;
  UserReplace(std::min(m_anchor, m_caret), std::max(m_anchor, m_caret), data->text());
}

void MultiLineEdit::DeleteSelection() {
  if (m_anchor != m_caret) UserReplace(m_anchor, m_caret, QString());
}

void MultiLineEdit::DoUndo() {
  if (!m_undo.valid || m_readOnly) return;
  // One level, as the platform's: a second undo puts back what the first
  // took away.
  // Change records the undo of this undo itself, and the trim that may
  // follow (what is put back can take the log past its bound) moves that
  // record and the caret with the text that stays, or ends the record when
  // its text left: positions taken before the change are stale after it.
  const Undo done = m_undo;
  const int to = done.at + static_cast<int>(done.inserted.size());
  Change(done.at, to, done.removed, true);
  // What was put back is selected, as far as it stayed.
  const int end = m_caret;
  m_anchor = m_undo.valid ? m_undo.at : std::max(0, end - static_cast<int>(done.removed.size()));
  m_caret = end;
  CheckState();
  EnsureCaretVisible();
}

bool MultiLineEdit::event(QEvent* e) {
  if (e->type() == QEvent::ShortcutOverride) {
    // The edit's own keys are the edit's, not a shortcut's.
    auto* key = static_cast<QKeyEvent*>(e);
    if (key == QKeySequence::Copy || key == QKeySequence::Cut || key == QKeySequence::Paste ||
        key == QKeySequence::Undo || key == QKeySequence::SelectAll ||
        ((key->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier)) == Qt::NoModifier && !key->text().isEmpty() &&
         key->text().front().isPrint())) {
      e->accept();
      return true;
    }
  }
  const bool handled = QAbstractScrollArea::event(e);
  if (e->type() == QEvent::Show && m_frameOwed) Frame();
  return handled;
}

void MultiLineEdit::keyPressEvent(QKeyEvent* e) {
  const bool shift = e->modifiers() & Qt::ShiftModifier;
  const bool ctrl = e->modifiers() & Qt::ControlModifier;
  if (e == QKeySequence::SelectAll) {
    m_anchor = 0;
    MoveCaret(Length(), true);
    return;
  }
  if (e == QKeySequence::Copy) {
    CopySelection();
    return;
  }
  if (e == QKeySequence::Cut) {
    CopySelection();
    if (!m_readOnly) DeleteSelection();
    return;
  }
  if (e == QKeySequence::Paste) {
    Paste();
    return;
  }
  if (e == QKeySequence::Undo) {
    DoUndo();
    return;
  }
  const int line = m_store.LineFromUnits(m_caret);
  const int lineStart = m_store.LineStart(line);
  const int lineEnd = lineStart + m_store.LineLength(line);
  // The break a step back from a line's start goes over.
  auto BreakBefore = [&](int l) { return l > 0 ? m_store.BreakLength(l - 1) : 1; };
  const int selFrom = std::min(m_anchor, m_caret);
  const int selTo = std::max(m_anchor, m_caret);
  auto vertical = [&](int lines) {
    if (m_goalX < 0) m_goalX = m_store.XOfColumn(line, m_caret - lineStart);
    const std::int64_t goal = m_goalX;
    const int target = std::clamp(line + lines, 0, LineCount() - 1);
    MoveCaret(m_store.LineStart(target) + m_store.ColumnAtX(target, goal), shift);
    m_goalX = goal;
  };
  switch (e->key()) {
    case Qt::Key_Left:
      if (!shift && selFrom != selTo) MoveCaret(selFrom, false);
      else if (ctrl) MoveCaret(WordStart(m_caret), shift);
      else MoveCaret(m_caret == lineStart ? std::max(0, m_caret - BreakBefore(line)) : m_caret - 1, shift);
      return;
    case Qt::Key_Right:
      if (!shift && selFrom != selTo) MoveCaret(selTo, false);
      else if (ctrl) MoveCaret(WordEnd(m_caret), shift);
      else MoveCaret(m_caret == lineEnd ? std::min(Length(), m_caret + std::max(1, m_store.BreakLength(line))) : m_caret + 1, shift);
      return;
    case Qt::Key_Up:
      vertical(-1);
      return;
    case Qt::Key_Down:
      vertical(1);
      return;
    case Qt::Key_PageUp:
    case Qt::Key_PageDown: {
      const int page = (e->key() == Qt::Key_PageUp ? -1 : 1) * VisibleLines();
      m_topLine = std::clamp(m_topLine + page, 0, std::max(0, LineCount() - VisibleLines()));
      verticalScrollBar()->setValue(m_topLine);
      vertical(page);
      return;
    }
    case Qt::Key_Home:
      MoveCaret(ctrl ? 0 : lineStart, shift);
      return;
    case Qt::Key_End:
      MoveCaret(ctrl ? Length() : lineEnd, shift);
      return;
    case Qt::Key_Backspace:
      if (m_readOnly) return;
      if (selFrom != selTo) DeleteSelection();
      else if (m_caret > 0) UserReplace(ctrl ? WordStart(m_caret) : m_caret == lineStart ? m_caret - BreakBefore(line) : m_caret - 1, m_caret, QString());
      return;
    case Qt::Key_Delete:
      if (m_readOnly) return;
      if (selFrom != selTo) DeleteSelection();
      else if (m_caret < Length()) UserReplace(m_caret, ctrl ? WordEnd(m_caret) : m_caret == lineEnd ? m_caret + std::max(1, m_store.BreakLength(line)) : m_caret + 1, QString());
      return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      // Here only when the dialog lets Enter into the edit (ES_WANTRETURN).
      if (!m_readOnly) {
        Change(selFrom, selTo, "\r\n", true, true);
        EnsureCaretVisible();
      }
      return;
    default:
      break;
  }
  const QString typed = Cp1250Representable(e->text());
  if (!typed.isEmpty() && typed.front().isPrint() && !(e->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))) {
    if (!m_readOnly) {
      Change(selFrom, selTo, StoredText(typed), true, true);
      EnsureCaretVisible();
    }
    return;
  }
  e->ignore();
}

void MultiLineEdit::inputMethodEvent(QInputMethodEvent* e) {
  if (m_readOnly) {
    e->ignore();
    return;
  }
  const QString commit = Cp1250Representable(e->commitString());
  int from = std::min(m_anchor, m_caret);
  int to = std::max(m_anchor, m_caret);
  if (e->replacementLength() > 0 || e->replacementStart() != 0) {
    // Relative to the caret, within its line, in characters.
    const int line = m_store.LineFromUnits(m_caret);
    const int lineStart = m_store.LineStart(line);
    const int lineEnd = lineStart + m_store.LineLength(line);
    from = std::clamp(m_caret + e->replacementStart(), lineStart, lineEnd);
    to = std::clamp(from + e->replacementLength(), from, lineEnd);
  }
  if (!commit.isEmpty() || from != to) Change(from, to, StoredText(commit), true, true);
  m_preedit = e->preeditString();
  EnsureCaretVisible();
  e->accept();
}

QVariant MultiLineEdit::inputMethodQuery(Qt::InputMethodQuery query) const {
  const int line = m_store.LineFromUnits(m_caret);
  const int lineStart = m_store.LineStart(line);
  const int lineEnd = lineStart + m_store.LineLength(line);
  switch (query) {
    case Qt::ImEnabled:
      return !m_readOnly;
    case Qt::ImCursorRectangle:
      return CaretRect().translated(viewport()->pos());
    case Qt::ImFont:
      return m_drawFont;
    case Qt::ImCursorPosition:
      return m_caret - lineStart;
    case Qt::ImAnchorPosition:
      return (m_anchor >= lineStart && m_anchor <= lineEnd) ? m_anchor - lineStart : m_caret - lineStart;
    case Qt::ImSurroundingText:
      return TextOfRange(lineStart, lineEnd);
    case Qt::ImTextBeforeCursor:
      return TextOfRange(lineStart, m_caret);
    case Qt::ImTextAfterCursor:
      return TextOfRange(m_caret, lineEnd);
    case Qt::ImCurrentSelection:
      return (m_anchor >= lineStart && m_anchor <= lineEnd) ? TextOfRange(m_anchor, m_caret) : QString();
    case Qt::ImAbsolutePosition:
      return PositionFromUnits(m_caret);
    case Qt::ImHints:
      return static_cast<int>(Qt::ImhMultiLine);
    case Qt::ImReadOnly:
      return m_readOnly;
    default:
      return QAbstractScrollArea::inputMethodQuery(query);
  }
}

// The mouse.

void MultiLineEdit::mousePressEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) {
    e->ignore();
    return;
  }
  if (!hasFocus()) setFocus(Qt::MouseFocusReason);
  m_dragging = true;
  m_dragPoint = e->position().toPoint();
  MoveCaret(UnitsAt(m_dragPoint), e->modifiers() & Qt::ShiftModifier);
}

void MultiLineEdit::mouseMoveEvent(QMouseEvent* e) {
  if (!m_dragging || !(e->buttons() & Qt::LeftButton)) return;
  m_dragPoint = e->position().toPoint();
  if (viewport()->rect().contains(m_dragPoint)) {
    m_autoScrollTimer.stop();
    MoveCaret(UnitsAt(m_dragPoint), true);
  } else if (!m_autoScrollTimer.isActive()) {
    AutoScrollTick();
    m_autoScrollTimer.start();
  }
}

// A drag held past an edge scrolls that way and selects as it goes.
void MultiLineEdit::AutoScrollTick() {
  if (!m_dragging || !(QApplication::mouseButtons() & Qt::LeftButton)) {
    m_autoScrollTimer.stop();
    if (!(QApplication::mouseButtons() & Qt::LeftButton)) m_dragging = false;
    return;
  }
  const QRect view = viewport()->rect();
  if (view.contains(m_dragPoint)) {
    m_autoScrollTimer.stop();
    return;
  }
  QScrollBar* vertical = verticalScrollBar();
  QScrollBar* horizontal = horizontalScrollBar();
  if (m_dragPoint.y() < view.top()) vertical->setValue(vertical->value() - 1);
  if (m_dragPoint.y() > view.bottom()) vertical->setValue(vertical->value() + 1);
  if (m_dragPoint.x() < view.left()) horizontal->setValue(horizontal->value() - horizontal->singleStep());
  if (m_dragPoint.x() > view.right()) horizontal->setValue(horizontal->value() + horizontal->singleStep());
  const QPoint inside(std::clamp(m_dragPoint.x(), view.left(), view.right()),
                      std::clamp(m_dragPoint.y(), view.top(), view.bottom()));
  m_caret = m_store.Snap(UnitsAt(inside));
  m_goalX = -1;
  NotifyCaret();
  viewport()->update();
}

void MultiLineEdit::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return;
  m_dragging = false;
  m_autoScrollTimer.stop();
}

void MultiLineEdit::mouseDoubleClickEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return;
  const int at = UnitsAt(e->position().toPoint());
  int from = at;
  int to = at;
  while (from > 0 && IsWordByte(m_store.At(from - 1))) --from;
  while (to < Length() && IsWordByte(m_store.At(to))) ++to;
  m_anchor = from;
  MoveCaret(to, true);
}

void MultiLineEdit::focusInEvent(QFocusEvent* e) {
  QAbstractScrollArea::focusInEvent(e);
  RestartBlink();
  viewport()->update();
}

void MultiLineEdit::focusOutEvent(QFocusEvent* e) {
  QAbstractScrollArea::focusOutEvent(e);
  m_blinkTimer.stop();
  m_dragging = false;
  m_autoScrollTimer.stop();
  viewport()->update();
}

void MultiLineEdit::changeEvent(QEvent* e) {
  QAbstractScrollArea::changeEvent(e);
  if (e->type() == QEvent::FontChange) MeasureFont();
  if (e->type() == QEvent::EnabledChange || e->type() == QEvent::PaletteChange) viewport()->update();
}

void MultiLineEdit::contextMenuEvent(QContextMenuEvent* e) {
  std::unique_ptr<QMenu> menu(CreateContextMenu());
  menu->exec(e->globalPos());
}

QMenu* MultiLineEdit::CreateContextMenu() {
  const int start = std::min(m_anchor, m_caret);
  const int end = std::max(m_anchor, m_caret);
  EditMenuState state;
  state.canUndo = m_undo.valid;
  state.hasSelection = start != end;
  state.allSelected = start == 0 && end == Length();
  state.readOnly = m_readOnly;
  EditMenuCommands commands;
  commands.undo = [this] { DoUndo(); };
  commands.cut = [this] {
    CopySelection();
    DeleteSelection();
  };
  commands.copy = [this] { CopySelection(); };
  commands.paste = [this] { Paste(); };
  commands.clear = [this] { DeleteSelection(); };
  commands.selectAll = [this] {
    m_anchor = 0;
    MoveCaret(Length(), true);
  };
  return CreateEditMenu(this, state, commands);
}

// Screen readers.

void MultiLineEdit::NotifyAccessible(int from, const std::string& removed, std::string_view inserted, bool gather) {
  if (!QAccessible::isActive()) {
    m_a11yInsertFrom = m_a11yInsertTo = -1;
    return;
  }
  // An append right after the last one gathers with it until the frame, so
  // a busy log tells a reader once a frame, not once a line.
  if (gather && removed.empty() && !inserted.empty() && m_a11yInsertTo >= 0 && from == m_a11yInsertTo) {
    m_a11yInsertTo += static_cast<int>(inserted.size());
    m_a11yCaretOwed = true;
    return;
  }
  FlushAccessible();
  if (!removed.empty()) {
    QAccessibleTextRemoveEvent gone(this, PositionFromUnits(from), Readable(removed));
    QAccessible::updateAccessibility(&gone);
  }
  if (!inserted.empty()) {
    m_a11yInsertFrom = from;
    m_a11yInsertTo = from + static_cast<int>(inserted.size());
    if (!gather) FlushAccessible();
  }
  if (gather)
    m_a11yCaretOwed = true;
  else
    NotifyCaret();
}

void MultiLineEdit::FlushAccessible() {
  if (m_a11yInsertFrom >= 0 && m_a11yInsertTo > m_a11yInsertFrom && m_a11yInsertTo <= Length() &&
      QAccessible::isActive()) {
    QAccessibleTextInsertEvent gathered(this, PositionFromUnits(m_a11yInsertFrom),
                                        TextOfRange(m_a11yInsertFrom, m_a11yInsertTo));
    QAccessible::updateAccessibility(&gathered);
  }
  m_a11yInsertFrom = m_a11yInsertTo = -1;
}

void MultiLineEdit::NotifyCaret() {
  m_a11yCaretOwed = false;
  if (!QAccessible::isActive()) return;
  QAccessibleTextCursorEvent moved(this, PositionFromUnits(m_caret));
  QAccessible::updateAccessibility(&moved);
}

}  // namespace platform
