/*
 * Splits a line into identifiers, numbers, strings and punctuators, choosing the branch by the
 * first character of each token. Numbers are converted on the spot, while strings keep their
 * escapes for a later decoder. Each token carries the location passed in for the line, and input
 * that fits no branch throws ScriptError.
 */
#include <cctype>
#include <cstdio>

#include "token.h"

namespace {

// The cast matters: the ctype functions are undefined for negative char values, which bytes above
// 0x7F can be.
bool IsIdentifierStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
bool IsIdentifierChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// C's integer literals: decimal, 0x hex, leading-zero octal, any mix of U
// and L suffixes.
bool ParseNumber(std::string text, std::int64_t& value) {
  // The text is a by-value copy, so stripping suffixes leaves the token's own spelling intact for
  // messages.
  while (!text.empty() &&
         (text.back() == 'L' || text.back() == 'l' || text.back() == 'U' || text.back() == 'u')) {
    text.pop_back();
  }
  int base = 10;
  std::size_t i = 0;
  // A lone "0" fails both length tests and is read as decimal. "0x" with no digits after it is
  // refused.
  if (text.size() > 1 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    base = 16;
    i = 2;
    if (text.size() == 2) return false;
  } else if (text.size() > 1 && text[0] == '0') {
    base = 8;
    i = 1;
  }
  if (text.empty()) return false;
  std::uint64_t v = 0;
  for (; i < text.size(); ++i) {
    int digit;
    char c = static_cast<char>(std::tolower(static_cast<unsigned char>(text[i])));
    if (c >= '0' && c <= '9') {
      digit = c - '0';
    } else if (c >= 'a' && c <= 'f') {
      digit = c - 'a' + 10;
    } else {
      return false;
    }
    // Catches digits outside the base: "08" fails because 8 is not below 8, and "1e" because 14 is
    // not below 10.
    if (digit >= base) return false;
    v = v * base + digit;
    // Checked after every digit, so v is at most 0xFFFFFFFF before the next multiplication and
    // cannot overflow 64 bits.
    if (v > 0xFFFFFFFFull) return false;  // nothing in a script is wider than 32 bits
  }
  value = static_cast<std::int64_t>(v);
  return true;
}

// Two-character entries must stay ahead of their one-character prefixes, because the first match
// wins; otherwise "<<" would come out as two "<" tokens.
const char* const kPunctuators[] = {"<<", ">>", "<=", ">=", "==", "!=", "&&", "||", ",", "(",
                                    ")",  "{",  "}",  "|",  "&",  "+",  "-",  "*",  "/", "%",
                                    "~",  "!",  "^",  "<",  ">",  "?",  ":",  "#"};

}  // namespace

std::vector<Token> TokenizeLine(const std::string& line, const SourceLocation& where) {
  std::vector<Token> tokens;
  std::size_t i = 0;
  while (i < line.size()) {
    char c = line[i];
    if (std::isspace(static_cast<unsigned char>(c))) {
      ++i;
      continue;
    }
    Token token;
    token.where = where;
    if (IsIdentifierStart(c)) {
      std::size_t start = i;
      while (i < line.size() && IsIdentifierChar(line[i])) ++i;
      token.kind = TokenKind::Identifier;
      token.text = line.substr(start, i - start);
    } else if (std::isdigit(static_cast<unsigned char>(c))) {
      // Takes letters and underscores too, so "12ab" is one bad number rather than 12 followed by
      // a name.
      std::size_t start = i;
      while (i < line.size() && IsIdentifierChar(line[i])) ++i;
      token.kind = TokenKind::Number;
      token.text = line.substr(start, i - start);
      if (!ParseNumber(token.text, token.value)) {
        throw ScriptError(where, "bad number '" + token.text + "'");
      }
    } else if (c == '"') {
      // A doubled quote stands for one quote; a backslash escapes the next
      // character. Both are decoded later, by what the string is used for.
      std::size_t start = ++i;
      for (;;) {
        if (i >= line.size()) throw ScriptError(where, "unterminated string");
        // Skipping both characters keeps an escaped quote from ending the string.
        if (line[i] == '\\' && i + 1 < line.size()) {
          i += 2;
        } else if (line[i] == '"') {
          // For "a""b" the scan steps over the middle pair and stops at the last quote, giving the
          // text a""b.
          if (i + 1 < line.size() && line[i + 1] == '"') {
            i += 2;
          } else {
            break;
          }
        } else {
          ++i;
        }
      }
      token.kind = TokenKind::String;
      token.text = line.substr(start, i - start);
      ++i;
    } else {
      for (const char* p : kPunctuators) {
        if (line.compare(i, std::char_traits<char>::length(p), p) == 0) {
          token.kind = TokenKind::Punct;
          token.text = p;
          break;
        }
      }
      // A new token starts as End, so anything but Punct here means the table had no match.
      if (token.kind != TokenKind::Punct) {
        char shown[8];
        if (std::isprint(static_cast<unsigned char>(c))) {
          std::snprintf(shown, sizeof shown, "%c", c);
        } else {
          std::snprintf(shown, sizeof shown, "\\x%02X", static_cast<unsigned char>(c));
        }
        throw ScriptError(where, std::string("unexpected character '") + shown + "'");
      }
      i += token.text.size();
    }
    tokens.push_back(std::move(token));
  }
  return tokens;
}

std::string Describe(const Token& token) {
  switch (token.kind) {
    case TokenKind::End:
      return "end of file";
    case TokenKind::String:
      return "\"" + token.text + "\"";
    default:
      return "'" + token.text + "'";
  }
}
