// Integer expressions as C and the resource script write them, evaluated in
// 64 bits; whoever uses a value checks that it fits where it goes. A result
// that 64 bits cannot hold is an error ("value out of range"), never a
// wrapped value, and so is nesting deeper than kMaxExpressionDepth.
#pragma once

#include <cstdint>
#include <vector>

#include "token.h"

// Parentheses, unary operators and ?: nested deeper than this stop the
// script: far beyond what anyone writes, well inside the stack.
constexpr int kMaxExpressionDepth = 256;

// Walks a token vector that ends with an End token.
class TokenCursor {
 public:
  explicit TokenCursor(const std::vector<Token>& tokens) : tokens_(tokens) {}
  const Token& peek(std::size_t ahead = 0) const {
    std::size_t i = pos_ + ahead;
    return i < tokens_.size() ? tokens_[i] : tokens_.back();
  }
  const Token& next() {
    const Token& t = peek();
    if (pos_ < tokens_.size() - 1) ++pos_;
    return t;
  }
  bool accept(const char* punct) {
    if (!peek().isPunct(punct)) return false;
    next();
    return true;
  }
  bool atEnd() const { return peek().kind == TokenKind::End; }

  // One level deeper into the expression that stands at where; throws
  // ScriptError past kMaxExpressionDepth. Each Enter is matched by a Leave.
  void Enter(const SourceLocation& where);
  void Leave() { --depth_; }

 private:
  const std::vector<Token>& tokens_;
  std::size_t pos_ = 0;
  int depth_ = 0;
};

enum class UnknownIdentifiers {
  AreErrors,  // in a resource statement every name must be defined
  AreZero,    // in #if, as C has it
};

// Full C precedence, from ?: down to unary operators and parentheses.
std::int64_t ParseExpression(TokenCursor& cursor, UnknownIdentifiers unknown);
// One operand with its unary operators: what NOT and the style terms apply to.
std::int64_t ParseUnary(TokenCursor& cursor, UnknownIdentifiers unknown);
// A multiplicative expression: the terms that '|' and '+' join in a style.
std::int64_t ParseTerm(TokenCursor& cursor, UnknownIdentifiers unknown);
