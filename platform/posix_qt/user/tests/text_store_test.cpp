// The log's text store against a plain string: line starts, widths and the
// widest line after random replacements and the oldest lines leaving.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "text_store.h"

namespace {

using platform::TextStore;

// A tab stop every 512 units, the width of eight ordinary characters.
constexpr std::int32_t kTab = 8 * 64;

// Every byte is 64 wide but 'W', which is 5 times as wide; a tab goes to
// the next stop.
TextStore::Advances TestAdvances() {
  TextStore::Advances advances{};
  advances.fill(64);
  advances['W'] = 320;
  return advances;
}

// The model's own splitting, kept simple so that it can judge the store. There is one line more
// than there are breaks, so empty text gives one empty line and a final break adds one. Only the
// pair "\r\n" breaks a line; either character alone would stay in it.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines{""};
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text.compare(i, 2, "\r\n") == 0) {
      lines.emplace_back();
      ++i;
    } else {
      lines.back() += text[i];
    }
  }
  return lines;
}

// A tab moves on even from a stop: from 64 it goes to 512, and from 512 to 1024.
std::int64_t Width(const std::string& line) {
  std::int64_t x = 0;
  for (char c : line) x = c == '\t' ? (x / kTab + 1) * kTab : x + (c == 'W' ? 320 : 64);
  return x;
}

// Checks the whole store against the text, line by line. The assertions leave only this function
// when they fail, so a caller in a loop has to ask HasFatalFailure itself.
void ExpectSame(const TextStore& store, const std::string& text) {
  ASSERT_EQ(store.Length(), static_cast<int>(text.size()));
  ASSERT_EQ(store.Text(0, store.Length()), text);
  const std::vector<std::string> lines = Lines(text);
  ASSERT_EQ(store.LineCount(), static_cast<int>(lines.size()));
  int start = 0;
  std::int64_t widest = 0;
  for (int i = 0; i < store.LineCount(); ++i) {
    ASSERT_EQ(store.LineStart(i), start) << "line " << i;
    ASSERT_EQ(store.LineLength(i), static_cast<int>(lines[i].size())) << "line " << i;
    ASSERT_EQ(store.LineWidth(i), Width(lines[i])) << "line " << i;
    ASSERT_EQ(store.LineFromUnits(start), i);
    widest = std::max(widest, Width(lines[i]));
    // Line lengths leave out the break, so its two units are added to reach the next start: "ab"
    // at 0 puts the next line at 4.
    start += static_cast<int>(lines[i].size()) + 2;
  }
  ASSERT_EQ(store.WidestLine(), widest);
  store.CheckInvariants();
}

TEST(TextStore, AgreesWithAPlainStringThroughReplacementsAndTheOldestLinesLeaving) {
  // The fixed seed repeats the same steps on every run, so the step number in a failure message is
  // enough to find it again.
  std::mt19937 random(7);
  const char* pieces[] = {"", "a", "W", "\t", "\r\n", "ab\r\ncd", "\r\n\r\n", "WWWWWWWW", "x\ty\r\n"};
  TextStore store;
  store.SetAdvances(TestAdvances(), kTab);
  std::string model;
  // Moves a position between '\r' and '\n' to before the pair: in "ab\r\ncd" 3 becomes 2. As the
  // pieces hold only whole breaks, neither text ever gets half of one.
  auto snapped = [&](int at) {
    return at > 0 && at < static_cast<int>(model.size()) && model[at - 1] == '\r' && model[at] == '\n' ? at - 1 : at;
  };
  for (int step = 0; step < 3000; ++step) {
    SCOPED_TRACE(step);
    const int roll = static_cast<int>(random() % 10);
    if (roll == 0 && store.LineCount() > 1) {
      // Ranges from 0, which drops nothing, to the last line, which is always kept.
      const int first = static_cast<int>(random() % store.LineCount());
      // The units before the first kept line leave.
      int cut = 0;
      for (int line = 0; line < first; ++line) cut = static_cast<int>(model.find("\r\n", cut)) + 2;
      ASSERT_EQ(store.DropLinesBefore(first), cut);
      model.erase(0, static_cast<std::size_t>(cut));
    } else {
      std::string text;
      for (int i = static_cast<int>(random() % 4); i > 0; --i) text += pieces[random() % std::size(pieces)];
      int from = snapped(static_cast<int>(random() % (model.size() + 1)));
      int to = snapped(static_cast<int>(random() % (model.size() + 1)));
      // The two positions are drawn even when an append then overrides them. A roll of 0 with a
      // single line also ends up here.
      if (roll < 5) from = to = static_cast<int>(model.size());  // most changes are appends
      if (from > to) std::swap(from, to);
      store.Replace(from, to, text);
      model.replace(static_cast<std::size_t>(from), static_cast<std::size_t>(to - from), text);
    }
    ExpectSame(store, model);
    if (HasFatalFailure()) return;
  }
}

// Where a column of a line stands, and which column stands at an x, by a
// walk from column 0.
std::int64_t Advance(std::int64_t x, char c) { return c == '\t' ? (x / kTab + 1) * kTab : x + (c == 'W' ? 320 : 64); }
// A character's left half belongs to its own column and the right half to the next: for an 'a' at
// 0, x 31 gives 0 and 32 gives 1. An x left of the line gives 0, and one past its end gives the
// line's length.
int ColumnAtX(const std::string& line, std::int64_t x) {
  std::int64_t at = 0;
  for (std::size_t column = 0; column < line.size(); ++column) {
    const std::int64_t next = Advance(at, line[column]);
    if (x < (at + next) / 2) return static_cast<int>(column);
    at = next;
  }
  return static_cast<int>(line.size());
}
// Finds the first character whose right edge is at or past x, and sets at to its left edge. In
// "aW", x 64 gives column 0 with at 0, and 65 gives column 1 with at 64. When none reaches x, the
// result is the line's length and at is its full width.
int FirstColumnEndingFrom(const std::string& line, std::int64_t x, std::int64_t& at) {
  at = 0;
  for (std::size_t column = 0; column < line.size(); ++column) {
    const std::int64_t next = Advance(at, line[column]);
    if (next >= x) return static_cast<int>(column);
    at = next;
  }
  return static_cast<int>(line.size());
}

// Positions far along long lines are found from marks the store keeps; a
// change must take away exactly the marks it makes stale, whether it lands
// inside a long line, before it, across its line break or among the oldest
// lines leaving.
TEST(TextStore, PositionsOnLongLinesAgreeWithAWalkFromTheirStartThroughChanges) {
  std::mt19937 random(11);
  const std::string pieces[] = {"a", "W", "\t", "\r\n", "x\ty", std::string(700, 'a'), std::string(300, '\t'),
                                std::string(500, 'W') + "\t"};
  TextStore store;
  store.SetAdvances(TestAdvances(), kTab);
  std::string model;
  // Four lines of 3000 to 6000 characters, in turn tabs and 'W's. The short mixed tail puts
  // different widths and a tab far from the line's start.
  for (int i = 0; i < 4; ++i) model += std::string(3000 + 1000 * i, i % 2 ? 'W' : '\t') + "ab\tc\r\n";
  store.Append(model);
  auto snapped = [&](int at) {
    return at > 0 && at < static_cast<int>(model.size()) && model[at - 1] == '\r' && model[at] == '\n' ? at - 1 : at;
  };
  for (int step = 0; step < 400; ++step) {
    SCOPED_TRACE(step);
    const int roll = static_cast<int>(random() % 10);
    // Keeps at least three lines, so that long ones remain to be probed.
    if (roll == 0 && store.LineCount() > 3) {
      int cut = static_cast<int>(model.find("\r\n")) + 2;
      ASSERT_EQ(store.DropLinesBefore(1), cut);
      model.erase(0, static_cast<std::size_t>(cut));
    } else if (roll == 1) {
      // Another face: every mark is stale.
      TextStore::Advances advances = TestAdvances();
      // Gives 'a' a width of 64 or 128. The second call puts 64 back, because Width and Advance
      // count on it.
      advances['a'] = 64 + 64 * static_cast<int>(random() % 2);
      store.SetAdvances(advances, kTab);
      store.SetAdvances(TestAdvances(), kTab);
    } else {
      const std::string text = pieces[random() % std::size(pieces)];
      int from = snapped(static_cast<int>(random() % (model.size() + 1)));
      // Rolls below 6 insert without removing; the others also replace up to 39 units. As from is
      // already snapped, to can't fall before it and no swap is needed.
      int to = roll < 6 ? from : snapped(std::min<int>(static_cast<int>(model.size()), from + static_cast<int>(random() % 40)));
      if (roll == 2) from = to = static_cast<int>(model.size());
      store.Replace(from, to, text);
      model.replace(static_cast<std::size_t>(from), static_cast<std::size_t>(to - from), text);
    }
    const std::vector<std::string> lines = Lines(model);
    ASSERT_EQ(store.LineCount(), static_cast<int>(lines.size()));
    for (int line = 0; line < store.LineCount(); ++line) {
      const std::string& text = lines[static_cast<std::size_t>(line)];
      for (int probe = 0; probe < 4; ++probe) {
        const int column = static_cast<int>(random() % (text.size() + 1));
        ASSERT_EQ(store.XOfColumn(line, column), Width(text.substr(0, static_cast<std::size_t>(column))))
            << "line " << line << " column " << column;
        // Runs from -1000 to 999 past the line's width, so places left of the line and beyond its
        // end are probed too.
        const std::int64_t x = static_cast<std::int64_t>(random() % static_cast<unsigned>(Width(text) + 2000)) - 1000;
        ASSERT_EQ(store.ColumnAtX(line, x), ColumnAtX(text, x)) << "line " << line << " x " << x;
        // The two start out different, so a store that never set at would fail the comparison
        // below.
        std::int64_t at = -1, expectedAt = -2;
        ASSERT_EQ(store.FirstColumnEndingFrom(line, x, at), FirstColumnEndingFrom(text, x, expectedAt))
            << "line " << line << " x " << x;
        ASSERT_EQ(at, expectedAt) << "line " << line << " x " << x;
      }
    }
  }
}

// The widest line leaving, or shrinking, makes the next one the widest.
TEST(TextStore, TheWidestLineIsKnownAfterItLeavesOrShrinks) {
  TextStore store;
  store.SetAdvances(TestAdvances(), kTab);
  store.Append(std::string(300, 'W') + "\r\nab\r\ncd");
  EXPECT_EQ(store.WidestLine(), 300 * 320);
  store.Replace(0, 300, "WW");
  EXPECT_EQ(store.WidestLine(), 2 * 320);
  store.DropLinesBefore(1);
  // The two lines left, "ab" and "cd", are both 128 wide.
  EXPECT_EQ(store.WidestLine(), 2 * 64);
  EXPECT_EQ(store.LineStart(1), 4);
  EXPECT_EQ(store.FirstLineFrom(3), 1);
  EXPECT_EQ(store.FirstLineFrom(5), 2);
}

}  // namespace
