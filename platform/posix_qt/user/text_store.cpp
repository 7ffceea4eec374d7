/*
 * Keeps text in one deque, with each line's start and width in two parallel deques that are edited
 * together. Starts count from the first unit ever stored, so a position in the present text is a
 * start minus m_dropped. Replace and DropLinesBefore change the text and repair starts, widths and
 * rulers as they go. The x queries measure from cached ruler marks. Those marks and the widest
 * width are filled in by const methods, so even a query can write shared state.
 */
#include "text_store.h"

#include <algorithm>
#include <limits>
#include <cstddef>
#include <iterator>
#include <vector>

#include "check.h"

namespace platform {

// An empty text is still one line, starting at 0 with width 0. The edits keep at least one line
// too, which m_starts.back() and WidestLine rely on.
TextStore::TextStore() : m_starts{0}, m_widths{0} {}

int TextStore::LineStart(int line) const {
  PLATFORM_CHECK_PRECONDITION(line >= 0 && line < LineCount(), "TextStore: a line the store holds");
  return static_cast<int>(m_starts[static_cast<std::size_t>(line)] - m_dropped);
}

int TextStore::BreakLength(int line) const {
  if (line + 1 >= LineCount()) return 0;
  const int next = LineStart(line + 1);
  // The bound matters for a text that begins with "\n": next is 1, and next - 2 would read index
  // -1.
  return next - 2 >= LineStart(line) && At(next - 2) == '\r' ? 2 : 1;
}

int TextStore::LineLength(int line) const {
  const int start = LineStart(line);
  const int next = line + 1 < LineCount() ? LineStart(line + 1) - BreakLength(line) : Length();
  return next - start;
}

int TextStore::LineFromUnits(int units) const {
  // The last line, where a log grows, without a search.
  if (units + m_dropped >= m_starts.back()) return LineCount() - 1;
  const auto after = std::upper_bound(m_starts.begin(), m_starts.end(), units + m_dropped);
  return std::max(0, static_cast<int>(after - m_starts.begin()) - 1);
}

int TextStore::FirstLineFrom(int units) const {
  const auto at = std::lower_bound(m_starts.begin(), m_starts.end(), units + m_dropped);
  return static_cast<int>(at - m_starts.begin());
}

int TextStore::Snap(int units) const {
  units = std::clamp(units, 0, Length());
  // In "a\r\nb" position 2 becomes 1, so an edit at a snapped position cannot part the two
  // characters.
  if (units > 0 && units < Length() && At(units - 1) == '\r' && At(units) == '\n') return units - 1;
  return units;
}

std::string TextStore::Text(int from, int to) const {
  return std::string(m_text.begin() + from, m_text.begin() + to);
}

void TextStore::CopyTo(int from, int count, char* out) const {
  std::copy(m_text.begin() + from, m_text.begin() + from + count, out);
}

// x has to be the true distance from the line's start, since a tab's width depends on where it
// begins.
std::int64_t TextStore::Measure(int from, int to, std::int64_t x) const {
  for (auto it = m_text.begin() + from, end = m_text.begin() + to; it != end; ++it)
    x = Advance(x, static_cast<unsigned char>(*it));
  return x;
}

void TextStore::MeasureLines(int first, int last) {
  for (int line = first; line <= last; ++line) {
    const int start = LineStart(line);
    m_widths[static_cast<std::size_t>(line)] = Measure(start, start + LineLength(line), 0);
  }
}

void TextStore::Replace(int from, int to, std::string_view text) {
  PLATFORM_CHECK_PRECONDITION(0 <= from && from <= to && to <= Length(), "TextStore::Replace: a range inside the text");
  PLATFORM_CHECK_PRECONDITION(from == Snap(from) && to == Snap(to), "TextStore::Replace: no range splits a line break");
  // Runs while the old starts still stand. XOfColumn below may build marks again, but none beyond
  // from, so they stay valid after the edit.
  ForgetRulersFrom(from);
  const int first = LineFromUnits(from);
  const int last = LineFromUnits(to);
  // What the first line measures up to from: its whole width when the text
  // goes at its end, which is how a log grows.
  const int firstStart = LineStart(first);
  const std::int64_t before = from == firstStart + LineLength(first) && first == last
                                  ? m_widths[static_cast<std::size_t>(first)]
                                  : XOfColumn(first, from - firstStart);
  // Noted before the old widths are erased: whether a touched line was as wide as the widest.
  bool lostWidest = false;
  for (int line = first; line <= last; ++line)
    lostWidest = lostWidest || m_widths[static_cast<std::size_t>(line)] >= m_widest;

  m_text.erase(m_text.begin() + from, m_text.begin() + to);
  m_text.insert(m_text.begin() + from, text.begin(), text.end());
  // The first line keeps its start; the lines after it up to last lose theirs, because the breaks
  // before them lay in the removed range.
  m_starts.erase(m_starts.begin() + first + 1, m_starts.begin() + last + 1);
  m_widths.erase(m_widths.begin() + first + 1, m_widths.begin() + last + 1);
  const std::int64_t shift = static_cast<std::int64_t>(text.size()) - (to - from);
  if (shift != 0)
    for (auto it = m_starts.begin() + first + 1; it != m_starts.end(); ++it) *it += shift;
  // The new lines' starts go in after the first line's; at the end, as an
  // append puts them, without a copy of their own.
  const bool atEnd = first + 1 == LineCount();
  std::vector<std::int64_t> added;
  int breaks = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\n') continue;
    // A line starts just after its "\n". With 10 units dropped and from at 4, "a\nb" gives 10 + 4
    // + 1 + 1 = 16.
    const std::int64_t start = m_dropped + from + static_cast<std::int64_t>(i) + 1;
    if (atEnd)
      m_starts.push_back(start);
    else
      added.push_back(start);
    ++breaks;
  }
  if (!atEnd) m_starts.insert(m_starts.begin() + first + 1, added.begin(), added.end());
  // The zeros only keep both deques the same length until MeasureLines fills them in.
  m_widths.insert(m_widths.begin() + first + 1, static_cast<std::size_t>(breaks), 0);

  const int lastNew = first + breaks;
  const int firstEnd = LineStart(first) + LineLength(first);
  // Only the part from the change onwards is measured; what stands before it is already in before.
  m_widths[static_cast<std::size_t>(first)] = Measure(from, std::max(from, firstEnd), before);
  if (lastNew > first) MeasureLines(first + 1, lastNew);
  std::int64_t widestNew = 0;
  for (int line = first; line <= lastNew; ++line) widestNew = std::max(widestNew, m_widths[static_cast<std::size_t>(line)]);
  // If the widest line shrank from 80 to 60, another line may now lead, so the search is left to
  // WidestLine. Otherwise the larger of the old and new widths is right without a scan.
  if (m_widestKnown && lostWidest && widestNew < m_widest)
    m_widestKnown = false;
  else
    m_widest = std::max(m_widest, widestNew);
}

// The last line cannot be dropped, as first is clamped. Positions a caller holds in the remaining
// text move down by the returned count.
int TextStore::DropLinesBefore(int first) {
  first = std::clamp(first, 0, LineCount() - 1);
  if (first == 0) return 0;
  const int units = LineStart(first);
  for (int line = 0; line < first && m_widestKnown; ++line)
    if (m_widths[static_cast<std::size_t>(line)] >= m_widest) m_widestKnown = false;
  m_text.erase(m_text.begin(), m_text.begin() + units);
  m_dropped += units;
  m_starts.erase(m_starts.begin(), m_starts.begin() + first);
  m_widths.erase(m_widths.begin(), m_widths.begin() + first);
  // Rulers are keyed by the same undropped starts, so those of the remaining lines need no change.
  m_rulers.erase(m_rulers.begin(), m_rulers.lower_bound(m_starts.front()));
  return units;
}

void TextStore::SetAdvances(const Advances& advances, std::int32_t tabStop) {
  m_advances = advances;
  // Advance divides by the tab stop, so it must not be zero.
  m_tabStop = std::max(tabStop, 1);
  m_rulers.clear();
  MeasureLines(0, LineCount() - 1);
  m_widestKnown = false;
}

std::int64_t TextStore::WidestLine() const {
  if (!m_widestKnown) {
    m_widest = *std::max_element(m_widths.begin(), m_widths.end());
    m_widestKnown = true;
  }
  return m_widest;
}

const std::vector<std::int64_t>& TextStore::Ruler(int line, int column, std::int64_t x) const {
  std::vector<std::int64_t>& marks = m_rulers[m_starts[static_cast<std::size_t>(line)]];
  if (marks.empty()) marks.push_back(0);
  const int start = LineStart(line);
  const int length = LineLength(line);
  for (;;) {
    const int last = static_cast<int>(marks.size() - 1) * kRulerStep;
    // Marks stand only at full steps inside the line: a length of 600 gets them at columns 0, 256
    // and 512.
    if (last + kRulerStep > length || (last >= column && marks.back() > x)) return marks;
    marks.push_back(Measure(start + last, start + last + kRulerStep, marks.back()));
  }
}

void TextStore::ForgetRulersFrom(int units) {
  if (m_rulers.empty()) return;
  const std::int64_t at = units + m_dropped;
  // Lines that start there or later change or move.
  auto after = m_rulers.lower_bound(at);
  if (after != m_rulers.begin()) {
    // The line the change is in keeps its marks up to the change.
    std::vector<std::int64_t>& marks = std::prev(after)->second;
    // A change at column 600 keeps 600 / 256 + 1 = 3 marks. If the entry belongs to an earlier
    // line, valid is no less than its mark count and nothing is cut.
    const std::size_t valid = static_cast<std::size_t>((at - std::prev(after)->first) / kRulerStep) + 1;
    if (marks.size() > valid) marks.resize(valid);
  }
  m_rulers.erase(after, m_rulers.end());
}

std::int64_t TextStore::XOfColumn(int line, int column) const {
  const int start = LineStart(line);
  column = std::clamp(column, 0, LineLength(line));
  if (column < kRulerStep) return Measure(start, start + column, 0);
  const int mark = column / kRulerStep;
  // The lowest possible x lets the column alone decide how far the ruler is built. Column 600 then
  // starts from mark 2 and measures 88 characters.
  const std::int64_t x = Ruler(line, mark * kRulerStep, std::numeric_limits<std::int64_t>::min())[static_cast<std::size_t>(mark)];
  return Measure(start + mark * kRulerStep, start + column, x);
}

int TextStore::MarkBefore(int line, std::int64_t x, bool orAt, std::int64_t& at) const {
  at = 0;
  if (LineLength(line) <= kRulerStep) return 0;
  const std::vector<std::int64_t>& marks = Ruler(line, 0, x);
  // The binary search needs marks that never fall, which holds while no advance is negative.
  const auto past = orAt ? std::upper_bound(marks.begin(), marks.end(), x) : std::lower_bound(marks.begin(), marks.end(), x);
  // An x at or before the line's start can find no earlier mark; the clamp then gives mark 0.
  const std::size_t mark = static_cast<std::size_t>(std::max<std::ptrdiff_t>(0, past - marks.begin() - 1));
  at = marks[mark];
  return static_cast<int>(mark) * kRulerStep;
}

int TextStore::ColumnAtX(int line, std::int64_t x) const {
  const int start = LineStart(line);
  const int length = LineLength(line);
  // Every character before the last mark at or before x ends at or before
  // x, so none of them is nearer to it than a later one.
  std::int64_t at;
  for (int column = MarkBefore(line, x, true, at); column < length; ++column) {
    const std::int64_t next = Advance(at, static_cast<unsigned char>(At(start + column)));
    // The character's midpoint decides: for one from 640 to 1280, x 959 gives its own column and
    // 960 moves on.
    if (x < (at + next) / 2) return column;
    at = next;
  }
  return length;
}

int TextStore::FirstColumnEndingFrom(int line, std::int64_t x, std::int64_t& at) const {
  const int start = LineStart(line);
  const int length = LineLength(line);
  // Every character before the last mark before x ends before x.
  for (int column = MarkBefore(line, x, false, at); column < length; ++column) {
    const std::int64_t next = Advance(at, static_cast<unsigned char>(At(start + column)));
    // With characters 640 wide, x 1280 gives column 1 and leaves at at 640. A mark exactly at x
    // would skip that character, hence the strict search.
    if (next >= x) return column;
    at = next;
  }
  return length;
}

void TextStore::CheckInvariants() const {
#if PLATFORM_CHECKS_ENABLED
  PLATFORM_CHECK_PRECONDITION(!m_starts.empty() && m_starts.front() == m_dropped, "TextStore: the first line starts at 0");
  PLATFORM_CHECK_PRECONDITION(m_starts.size() == m_widths.size(), "TextStore: a width for every line");
  for (std::size_t i = 1; i < m_starts.size(); ++i) {
    const std::int64_t start = m_starts[i] - m_dropped;
    // A start may equal Length(), for the empty line after a final "\n". Checking start >= 1 first
    // keeps the read below inside the text.
    PLATFORM_CHECK_PRECONDITION(start >= 1 && start <= Length() && m_starts[i] > m_starts[i - 1],
                                "TextStore: the line starts rise inside the text");
    PLATFORM_CHECK_PRECONDITION(At(static_cast<int>(start) - 1) == '\n',
                                "TextStore: every line but the first follows a line break");
  }
#endif
}

}  // namespace platform
