// The text of a multi-line edit as the platform keeps it: 8-bit bytes as
// they were put in, so that a position is a plain index into the text, plus
// the start of every line. A line ends at "\r\n" or at a lone "\n", as the
// platform's edit ends it; a lone "\r" is a character of its line.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// A position ("unit") counts "\r\n" as two characters. The store
// costs the text itself and 16 bytes a line; an append costs a copy of the
// text and a position O(log n), at any length. The oldest lines leave in
// O(the text that leaves). Each line's width is kept too, measured from a
// table of the font's advances, so the widest line is known without
// measuring the text again.
class TextStore {
 public:
  // Advances in 1/64 pixel for each byte, and the distance of the tab stops.
  using Advances = std::array<std::int32_t, 256>;

  TextStore();

  int Length() const { return static_cast<int>(m_text.size()); }
  int LineCount() const { return static_cast<int>(m_starts.size()); }
  // REQUIRES: 0 <= line < LineCount().
  int LineStart(int line) const;
  // Without its line break.
  int LineLength(int line) const;
  // The characters of the break that ends the line: 2 ("\r\n"), 1 (a lone
  // "\n"), or 0 for the last line.
  int BreakLength(int line) const;
  // The line that holds units (the last line for Length()).
  int LineFromUnits(int units) const;
  // The first line that starts at or after units; LineCount() if none does.
  int FirstLineFrom(int units) const;
  char At(int units) const { return m_text[static_cast<std::size_t>(units)]; }
  // A position between "\r" and "\n" moves to the end of its line.
  int Snap(int units) const;

  std::string Text(int from, int to) const;
  std::string LineText(int line) const { return Text(LineStart(line), LineStart(line) + LineLength(line)); }
  // Copies [from, from + count) to out.
  void CopyTo(int from, int count, char* out) const;

  // Puts text in place of [from, to). REQUIRES: 0 <= from <= to <= Length(), both snapped.
  void Replace(int from, int to, std::string_view text);
  void Append(std::string_view text) { Replace(Length(), Length(), text); }
  // The oldest lines up to, not including, first leave; the units they held.
  int DropLinesBefore(int first);

  // Widths, in 1/64 pixel: what the lines measure with these advances.
  void SetAdvances(const Advances& advances, std::int32_t tabStop);
  std::int64_t LineWidth(int line) const { return m_widths[static_cast<std::size_t>(line)]; }
  std::int64_t WidestLine() const;
  // The x of a column of a line, and the column nearest to an x.
  std::int64_t XOfColumn(int line, int column) const;
  int ColumnAtX(int line, std::int64_t x) const;
  // The first column of a line whose character ends at or after x, with the
  // x where that character starts in at; the line's length and width when
  // none does. Where a view scrolled to x starts to paint.
  int FirstColumnEndingFrom(int line, std::int64_t x, std::int64_t& at) const;
  // Where a character drawn at x ends: the tab stops are on the store's grid.
  std::int64_t Advance(std::int64_t x, unsigned char c) const {
    return c == '\t' ? (x / m_tabStop + 1) * m_tabStop : x + m_advances[c];
  }

  // The store's invariants, checked in debug and sanitizer builds: the
  // first line starts at 0, the starts rise, each follows a "\n".
  void CheckInvariants() const;

 private:
  std::int64_t Measure(int from, int to, std::int64_t x) const;
  void MeasureLines(int first, int last);
  // The marks of a line longer than kRulerStep, built on from the last one
  // until they reach column and one lies past x, or the line ends.
  const std::vector<std::int64_t>& Ruler(int line, int column, std::int64_t x) const;
  // The column of the last mark before x (or at x, with orAt) and its x in
  // at; column 0 for a line too short for marks.
  int MarkBefore(int line, std::int64_t x, bool orAt, std::int64_t& at) const;
  // The marks that a change from units on makes stale leave.
  void ForgetRulersFrom(int units);

  // Positions far along a long line are measured from the nearest mark, not
  // from column 0: mark k is the x at column k * kRulerStep.
  static constexpr int kRulerStep = 256;

  std::deque<char> m_text;
  // Each line's start, counted from the first unit the store ever held, so
  // that the oldest lines leave without touching the others' starts.
  std::deque<std::int64_t> m_starts;
  std::int64_t m_dropped = 0;
  std::deque<std::int64_t> m_widths;
  mutable std::int64_t m_widest = 0;
  // Each long line's marks so far, by the line's start as m_starts keeps it.
  // Built when a position on the line is asked for; at most 8 bytes for each
  // kRulerStep characters of text.
  mutable std::map<std::int64_t, std::vector<std::int64_t>> m_rulers;
  mutable bool m_widestKnown = true;
  Advances m_advances{};
  std::int32_t m_tabStop = 64;
};

}  // namespace platform
