#include "expression.h"

#include <limits>
#include <string>

namespace {

using Int = std::int64_t;

[[noreturn]] void OutOfRange(const Token& op, Int a, Int b) {
  throw ScriptError(op.where, "value out of range: " + std::to_string(a) + " " + op.text + " " +
                                  std::to_string(b));
}

// C's binary operators, each checked: a result 64 bits cannot hold, a
// division by zero or a shift by a negative or too large count stops the
// script instead of wrapping (or trapping, as INT64_MIN / -1 does).
Int Apply(const Token& op, Int a, Int b) {
  const std::string& o = op.text;
  Int r = 0;
  if (o == "||") return a || b;
  if (o == "&&") return a && b;
  if (o == "|") return a | b;
  if (o == "^") return a ^ b;
  if (o == "&") return a & b;
  if (o == "==") return a == b;
  if (o == "!=") return a != b;
  if (o == "<") return a < b;
  if (o == ">") return a > b;
  if (o == "<=") return a <= b;
  if (o == ">=") return a >= b;
  if (o == "+") {
    if (__builtin_add_overflow(a, b, &r)) OutOfRange(op, a, b);
    return r;
  }
  if (o == "-") {
    if (__builtin_sub_overflow(a, b, &r)) OutOfRange(op, a, b);
    return r;
  }
  if (o == "*") {
    if (__builtin_mul_overflow(a, b, &r)) OutOfRange(op, a, b);
    return r;
  }
  if (o == "/" || o == "%") {
    if (b == 0) throw ScriptError(op.where, "division by zero");
    if (a == std::numeric_limits<Int>::min() && b == -1) OutOfRange(op, a, b);
    return o == "/" ? a / b : a % b;
  }
  // Shifts: the count must be 0..63, and a left shift must keep every bit
  // (and the sign) of its operand.
  if (b < 0 || b > 63) OutOfRange(op, a, b);
  if (o == ">>") return a >> b;
  r = static_cast<Int>(static_cast<std::uint64_t>(a) << b);
  if ((r >> b) != a) OutOfRange(op, a, b);
  return r;
}

// C's binary operators from the loosest binding to the tightest; ?: and the
// unary operators sit outside this table.
const std::vector<std::vector<const char*>> kLevels = {
    {"||"}, {"&&"}, {"|"}, {"^"}, {"&"}, {"==", "!="}, {"<", ">", "<=", ">="},
    {"<<", ">>"}, {"+", "-"}, {"*", "/", "%"},
};
const std::size_t kMultiplicative = kLevels.size() - 1;

// Holds one level of nesting for as long as it lives.
class Nesting {
 public:
  Nesting(TokenCursor& cursor, const SourceLocation& where) : cursor_(cursor) {
    cursor_.Enter(where);
  }
  ~Nesting() { cursor_.Leave(); }
  Nesting(const Nesting&) = delete;
  Nesting& operator=(const Nesting&) = delete;

 private:
  TokenCursor& cursor_;
};

// Evaluates operand (op operand)* for the operators of one level.
Int ParseBinary(TokenCursor& cursor, UnknownIdentifiers unknown, std::size_t level) {
  if (level == kLevels.size()) return ParseUnary(cursor, unknown);
  Int left = ParseBinary(cursor, unknown, level + 1);
  for (;;) {
    bool found = false;
    for (const char* op : kLevels[level]) found = found || cursor.peek().isPunct(op);
    if (!found) return left;
    const Token& op = cursor.next();
    Int right = ParseBinary(cursor, unknown, level + 1);
    left = Apply(op, left, right);
  }
}

}  // namespace

void TokenCursor::Enter(const SourceLocation& where) {
  if (++depth_ > kMaxExpressionDepth) {
    --depth_;
    throw ScriptError(where, "expression nested too deeply (more than " +
                                 std::to_string(kMaxExpressionDepth) + " levels)");
  }
}

Int ParseUnary(TokenCursor& cursor, UnknownIdentifiers unknown) {
  const Token& t = cursor.next();
  Nesting nesting(cursor, t.where);
  if (t.isPunct("-")) {
    Int value = ParseUnary(cursor, unknown);
    if (value == std::numeric_limits<Int>::min()) {
      throw ScriptError(t.where, "value out of range: -(" + std::to_string(value) + ")");
    }
    return -value;
  }
  if (t.isPunct("+")) return ParseUnary(cursor, unknown);
  if (t.isPunct("~")) return ~ParseUnary(cursor, unknown);
  if (t.isPunct("!")) return !ParseUnary(cursor, unknown);
  if (t.kind == TokenKind::Number) return t.value;
  if (t.isPunct("(")) {
    Int value = ParseExpression(cursor, unknown);
    if (!cursor.accept(")")) {
      throw ScriptError(cursor.peek().where, "expected ')' but found " + Describe(cursor.peek()));
    }
    return value;
  }
  if (t.kind == TokenKind::Identifier) {
    if (unknown == UnknownIdentifiers::AreZero) return 0;
    throw ScriptError(t.where, "unknown identifier '" + t.text + "'");
  }
  throw ScriptError(t.where, "expected a number but found " + Describe(t));
}

Int ParseTerm(TokenCursor& cursor, UnknownIdentifiers unknown) {
  return ParseBinary(cursor, unknown, kMultiplicative);
}

Int ParseExpression(TokenCursor& cursor, UnknownIdentifiers unknown) {
  Nesting nesting(cursor, cursor.peek().where);
  Int condition = ParseBinary(cursor, unknown, 0);
  if (!cursor.accept("?")) return condition;
  Int whenTrue = ParseExpression(cursor, unknown);
  if (!cursor.accept(":")) {
    throw ScriptError(cursor.peek().where, "expected ':' but found " + Describe(cursor.peek()));
  }
  Int whenFalse = ParseExpression(cursor, unknown);
  return condition ? whenTrue : whenFalse;
}
