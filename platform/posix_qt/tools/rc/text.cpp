/*
 * Turns the raw text of a string token into the bytes it stands for. Both entry points share one
 * loop, Decode, which handles backslash escapes and doubled quotes itself and passes each
 * remaining character to a callback. That callback is the whole difference between them: text goes
 * from UTF-8 to code page 1250, a path is copied byte by byte. Bad input throws ScriptError with
 * the literal's location.
 */
#include "text.h"

#include <cstdio>

#include "codepage.h"

namespace {

// Returns -1 for a non-digit, so callers can use it both as a test and as a value.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Decodes the escape that starts after the backslash at s[i]; leaves i on
// its last character.
unsigned char Escape(const std::string& s, std::size_t& i, const SourceLocation& where) {
  // Reads without a bounds check: the caller must have seen a character after the backslash.
  char c = s[++i];
  switch (c) {
    case 'n':
      return '\n';
    case 'r':
      return '\r';
    case 't':
      return '\t';
    case 'a':
      return '\a';
    case 'b':
      return '\b';
    case 'f':
      return '\f';
    case 'v':
      return '\v';
    case '\\':
      return '\\';
    case '"':
      return '"';
    case '\'':
      return '\'';
    case '?':
      return '?';
    case 'x': {
      // Two digits at most: a narrow string's escape is one byte.
      int value = 0, digits = 0;
      // Looks one ahead so that i stops on the last digit used; "\x414" gives 0x41 and leaves the
      // second '4' as plain text.
      while (digits < 2 && i + 1 < s.size() && HexDigit(s[i + 1]) >= 0) {
        value = value * 16 + HexDigit(s[++i]);
        ++digits;
      }
      if (digits == 0) throw ScriptError(where, "\\x escape without hex digits");
      return static_cast<unsigned char>(value);
    }
    default:
      if (c >= '0' && c <= '7') {
        int value = c - '0', digits = 1;
        // Up to three digits in all: "\101" runs 1, 8, 65, which is 'A'. Three digits can reach
        // 511, hence the range check below.
        while (digits < 3 && i + 1 < s.size() && s[i + 1] >= '0' && s[i + 1] <= '7') {
          value = value * 8 + (s[++i] - '0');
          ++digits;
        }
        if (value > 0xFF) throw ScriptError(where, "octal escape larger than a byte");
        return static_cast<unsigned char>(value);
      }
      throw ScriptError(where, std::string("unknown escape '\\") + c + "' in string");
  }
}

// Reads one UTF-8 encoded character starting at s[i]; leaves i on its last
// byte.
char32_t DecodeUtf8(const std::string& s, std::size_t& i, const SourceLocation& where) {
  auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char lead = byte(i);
  int length = lead < 0x80             ? 1
               : (lead & 0xE0) == 0xC0 ? 2
               : (lead & 0xF0) == 0xE0 ? 3
               : (lead & 0xF8) == 0xF0 ? 4
                                       : 0;
  if (length == 0 || i + length > s.size()) {
    throw ScriptError(where, "string is not valid UTF-8");
  }
  // The shift keeps the payload bits of the lead byte: 0x1F for length 2, 0x0F for 3, 0x07 for 4.
  char32_t ch = length == 1 ? lead : lead & (0x7F >> length);
  for (int k = 1; k < length; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) throw ScriptError(where, "string is not valid UTF-8");
    ch = (ch << 6) | (byte(i + k) & 0x3F);
  }
  // Smallest code point that needs each length, indexed by length. It rejects overlong forms: C0
  // 80 decodes to 0, below 0x80.
  static const char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (ch < kSmallest[length] || ch > 0x10FFFF || (ch >= 0xD800 && ch <= 0xDFFF)) {
    throw ScriptError(where, "string is not valid UTF-8");
  }
  i += length - 1;
  return ch;
}

// The callback gets i by reference and must leave it on the last byte it consumed, since the loop
// then steps past it. Escaped bytes go straight to the output and bypass the callback.
template <typename Character>
std::string Decode(const Token& literal, Character character) {
  const std::string& s = literal.text;
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\\' && i + 1 < s.size()) {
      out += static_cast<char>(Escape(s, i, literal.where));
    } else if (s[i] == '"') {
      out += '"';  // the tokenizer only lets a doubled quote through
      ++i;
    } else {
      character(s, i, out);
    }
  }
  return out;
}

}  // namespace

std::string DecodeText(const Token& literal) {
  return Decode(literal, [&](const std::string& s, std::size_t& i, std::string& out) {
    char32_t ch = DecodeUtf8(s, i, literal.where);
    char byte = UnicodeToCp1250Char(ch);
    // A '?' for any other character is taken to mean that the code page has no match.
    if (byte == '?' && ch != U'?') {
      char code[16];
      std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(ch));
      throw ScriptError(literal.where,
                        std::string("character ") + code + " cannot be written in code page 1250");
    }
    out += byte;
  });
}

std::string DecodePath(const Token& literal) {
  return Decode(literal,
                [](const std::string& s, std::size_t& i, std::string& out) { out += s[i]; });
}
