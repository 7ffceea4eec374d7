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

constexpr std::int32_t kTab = 8 * 64;

// Every byte is 64 wide but 'W', which is 5 times as wide; a tab goes to
// the next stop.
TextStore::Advances TestAdvances() {
  TextStore::Advances advances{};
  advances.fill(64);
  advances['W'] = 320;
  return advances;
}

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

std::int64_t Width(const std::string& line) {
  std::int64_t x = 0;
  for (char c : line) x = c == '\t' ? (x / kTab + 1) * kTab : x + (c == 'W' ? 320 : 64);
  return x;
}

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
    start += static_cast<int>(lines[i].size()) + 2;
  }
  ASSERT_EQ(store.WidestLine(), widest);
  store.CheckInvariants();
}

TEST(TextStore, AgreesWithAPlainStringThroughReplacementsAndTheOldestLinesLeaving) {
  std::mt19937 random(7);
  const char* pieces[] = {"", "a", "W", "\t", "\r\n", "ab\r\ncd", "\r\n\r\n", "WWWWWWWW", "x\ty\r\n"};
  TextStore store;
  store.SetAdvances(TestAdvances(), kTab);
  std::string model;
  auto snapped = [&](int at) {
    return at > 0 && at < static_cast<int>(model.size()) && model[at - 1] == '\r' && model[at] == '\n' ? at - 1 : at;
  };
  for (int step = 0; step < 3000; ++step) {
    SCOPED_TRACE(step);
    const int roll = static_cast<int>(random() % 10);
    if (roll == 0 && store.LineCount() > 1) {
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
      if (roll < 5) from = to = static_cast<int>(model.size());  // most changes are appends
      if (from > to) std::swap(from, to);
      store.Replace(from, to, text);
      model.replace(static_cast<std::size_t>(from), static_cast<std::size_t>(to - from), text);
    }
    ExpectSame(store, model);
    if (HasFatalFailure()) return;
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
  EXPECT_EQ(store.WidestLine(), 2 * 64);
  EXPECT_EQ(store.LineStart(1), 4);
  EXPECT_EQ(store.FirstLineFrom(3), 1);
  EXPECT_EQ(store.FirstLineFrom(5), 2);
}

}  // namespace
