// The code page conversions against their promises (codepage.h):
//  - every byte string survives CP1250 -> Unicode -> CP1250, through UTF-32
//    and through UTF-16, one character a byte;
//  - any UTF-16 or UTF-32 text becomes one byte per character (a surrogate
//    pair is one character, a lone surrogate too), each byte either the
//    character itself or '?' for one the code page lacks;
//  - the one-character calls agree with the string calls.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "codepage.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

bool IsSurrogate(char32_t c) { return c >= 0xD800 && c <= 0xDFFF; }

// The byte for ch as a reference, made from the other direction: the code
// page holds ch when some byte stands for it.
char Reference(char32_t ch) {
  static const std::vector<int> byteOf = [] {
    std::vector<int> table(0x110000, -1);
    for (int b = 0; b < 256; ++b) table[Cp1250ToChar(static_cast<unsigned char>(b))] = b;
    return table;
  }();
  if (ch >= byteOf.size() || byteOf[ch] < 0) return '?';
  return static_cast<char>(byteOf[ch]);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The bytes as CP1250 text.
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  std::u32string wide = Cp1250ToUnicode(bytes);
  Check(wide.size() == size);
  Check(UnicodeToCp1250(wide) == bytes);
  std::u16string utf16 = Cp1250ToUtf16(bytes);
  Check(utf16.size() == size);
  Check(Utf16ToCp1250(utf16) == bytes);
  for (std::size_t i = 0; i < size; ++i) {
    Check(wide[i] == Cp1250ToChar(data[i]));
    Check(char32_t{utf16[i]} == wide[i]);
  }

  // The same bytes as UTF-16 units.
  std::u16string units(size / 2, u'\0');
  for (std::size_t i = 0; i < units.size(); ++i) {
    units[i] = static_cast<char16_t>(data[2 * i] | data[2 * i + 1] << 8);
  }
  std::string narrow = Utf16ToCp1250(units);
  std::size_t at = 0;
  for (std::size_t i = 0; i < units.size(); ++i, ++at) {
    Check(at < narrow.size());
    char16_t c = units[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
        units[i + 1] <= 0xDFFF) {
      Check(narrow[at] == '?');  // no character beyond the basic plane is in the code page
      ++i;
      continue;
    }
    Check(narrow[at] == Reference(c));
  }
  Check(at == narrow.size());

  // And as UTF-32 characters, any value.
  std::u32string chars(size / 4, U'\0');
  for (std::size_t i = 0; i < chars.size(); ++i) {
    std::uint32_t v;
    std::memcpy(&v, data + 4 * i, 4);
    chars[i] = static_cast<char32_t>(v);
  }
  std::string fromChars = UnicodeToCp1250(chars);
  Check(fromChars.size() == chars.size());
  for (std::size_t i = 0; i < chars.size(); ++i) {
    char expected = IsSurrogate(chars[i]) ? '?' : Reference(chars[i]);
    Check(fromChars[i] == expected);
    Check(UnicodeToCp1250Char(chars[i]) == expected);
  }
  return 0;
}
