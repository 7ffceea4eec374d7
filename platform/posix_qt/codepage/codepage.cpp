// A fixed table rather than iconv: 128 entries, no gconv modules or locale
// needed at run time, and lock-free for any number of threads.
#include "codepage.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>

namespace {

// Bytes 0x80..0xFF. The undefined bytes map to U+0081, U+0083, U+0088,
// U+0090 and U+0098 so that they come back as themselves.
constexpr std::array<char16_t, 128> kHigh = {
    0x20AC, 0x0081, 0x201A, 0x0083, 0x201E, 0x2026, 0x2020, 0x2021,  // 80
    0x0088, 0x2030, 0x0160, 0x2039, 0x015A, 0x0164, 0x017D, 0x0179,  // 88
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90
    0x0098, 0x2122, 0x0161, 0x203A, 0x015B, 0x0165, 0x017E, 0x017A,  // 98
    0x00A0, 0x02C7, 0x02D8, 0x0141, 0x00A4, 0x0104, 0x00A6, 0x00A7,  // A0
    0x00A8, 0x00A9, 0x015E, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x017B,  // A8
    0x00B0, 0x00B1, 0x02DB, 0x0142, 0x00B4, 0x00B5, 0x00B6, 0x00B7,  // B0
    0x00B8, 0x0105, 0x015F, 0x00BB, 0x013D, 0x02DD, 0x013E, 0x017C,  // B8
    0x0154, 0x00C1, 0x00C2, 0x0102, 0x00C4, 0x0139, 0x0106, 0x00C7,  // C0
    0x010C, 0x00C9, 0x0118, 0x00CB, 0x011A, 0x00CD, 0x00CE, 0x010E,  // C8
    0x0110, 0x0143, 0x0147, 0x00D3, 0x00D4, 0x0150, 0x00D6, 0x00D7,  // D0
    0x0158, 0x016E, 0x00DA, 0x0170, 0x00DC, 0x00DD, 0x0162, 0x00DF,  // D8
    0x0155, 0x00E1, 0x00E2, 0x0103, 0x00E4, 0x013A, 0x0107, 0x00E7,  // E0
    0x010D, 0x00E9, 0x0119, 0x00EB, 0x011B, 0x00ED, 0x00EE, 0x010F,  // E8
    0x0111, 0x0144, 0x0148, 0x00F3, 0x00F4, 0x0151, 0x00F6, 0x00F7,  // F0
    0x0159, 0x016F, 0x00FA, 0x0171, 0x00FC, 0x00FD, 0x0163, 0x02D9,  // F8
};

struct Reverse {
  char16_t ch;
  unsigned char byte;
};

// The same table ordered by character, for a binary search on the way out.
constexpr std::array<Reverse, 128> MakeReverse() {
  std::array<Reverse, 128> r{};
  for (std::size_t i = 0; i < kHigh.size(); ++i)
    r[i] = {kHigh[i], static_cast<unsigned char>(0x80 + i)};
  std::sort(r.begin(), r.end(), [](Reverse a, Reverse b) { return a.ch < b.ch; });
  return r;
}
constexpr std::array<Reverse, 128> kReverse = MakeReverse();

bool IsHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLowSurrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

}  // namespace

char32_t Cp1250ToChar(unsigned char byte) {
  return byte < 0x80 ? char32_t{byte} : char32_t{kHigh[byte - 0x80]};
}

char UnicodeToCp1250Char(char32_t ch) {
  if (ch < 0x80) return static_cast<char>(ch);
  if (ch > 0xFFFF) return '?';
  auto it = std::lower_bound(kReverse.begin(), kReverse.end(), ch,
                             [](Reverse r, char32_t c) { return r.ch < c; });
  if (it == kReverse.end() || it->ch != ch) return '?';
  return static_cast<char>(it->byte);
}

std::u32string Cp1250ToUnicode(std::string_view text) {
  std::u32string out;
  out.reserve(text.size());
  for (char c : text) out.push_back(Cp1250ToChar(static_cast<unsigned char>(c)));
  return out;
}

std::string UnicodeToCp1250(std::u32string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char32_t c : text) out.push_back(UnicodeToCp1250Char(c));
  return out;
}

std::u16string Cp1250ToUtf16(std::string_view text) {
  // Every character of the code page lies in the basic plane: one unit each.
  std::u16string out;
  out.reserve(text.size());
  for (char c : text)
    out.push_back(static_cast<char16_t>(Cp1250ToChar(static_cast<unsigned char>(c))));
  return out;
}

std::string Utf16ToCp1250(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char16_t c = text[i];
    if (IsHighSurrogate(c) && i + 1 < text.size() && IsLowSurrogate(text[i + 1])) {
      ++i;  // a pair is one character, and none the code page holds
      out.push_back('?');
    } else {
      out.push_back(UnicodeToCp1250Char(c));  // a lone surrogate gives '?' too
    }
  }
  return out;
}
