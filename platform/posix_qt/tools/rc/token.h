// The tokens shared by the preprocessor, the expression evaluator and the
// parser.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "diagnostics.h"

enum class TokenKind { Identifier, Number, String, Punct, End };

struct Token {
  TokenKind kind = TokenKind::End;
  // Identifier or punctuator as written; for a string, what stands between
  // the quotes with its escapes still undecoded.
  std::string text;
  std::int64_t value = 0;  // a number's value
  SourceLocation where;

  bool is(TokenKind k, const char* t) const { return kind == k && text == t; }
  bool isPunct(const char* t) const { return is(TokenKind::Punct, t); }
  bool isWord(const char* t) const { return is(TokenKind::Identifier, t); }
};

// Splits one logical line into tokens. Throws ScriptError on a bad number,
// an unterminated string or a character that belongs to no token.
std::vector<Token> TokenizeLine(const std::string& line, const SourceLocation& where);

// How a token reads in a message: 'NAME', "text" or end of file.
std::string Describe(const Token& token);
