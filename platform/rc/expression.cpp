/*
 * Evaluates integer expressions straight from the tokens, in signed 64-bit arithmetic and without
 * building a tree. ParseExpression takes the conditional, ParseBinary works down the levels of the
 * table, and ParseUnary reads the operands, going back to ParseExpression inside parentheses. Each
 * leaves the cursor on the first token it cannot use, which its caller then examines. Malformed
 * input throws ScriptError with the token's position.
 */
#include "expression.h"

namespace {

struct BinaryOperator {
  const char* text;
  std::int64_t (*apply)(std::int64_t, std::int64_t);
};

std::int64_t Shift(std::int64_t value, std::int64_t by, bool left) {
  // C++ leaves such counts undefined; here 1 << 64 is 0. The left shift runs unsigned so that bits
  // may reach the sign, while the right shift keeps it: -8 >> 1 is -4.
  if (by < 0 || by > 63) return 0;
  return left ? static_cast<std::int64_t>(static_cast<std::uint64_t>(value) << by) : value >> by;
}

// C's binary operators from the loosest binding to the tightest; ?: and the
// unary operators sit outside this table.
const std::vector<std::vector<BinaryOperator>> kLevels = {
    {{"||", [](auto a, auto b) -> std::int64_t { return a || b; }}},
    {{"&&", [](auto a, auto b) -> std::int64_t { return a && b; }}},
    {{"|", [](auto a, auto b) { return a | b; }}},
    {{"^", [](auto a, auto b) { return a ^ b; }}},
    {{"&", [](auto a, auto b) { return a & b; }}},
    {{"==", [](auto a, auto b) -> std::int64_t { return a == b; }},
     {"!=", [](auto a, auto b) -> std::int64_t { return a != b; }}},
    {{"<", [](auto a, auto b) -> std::int64_t { return a < b; }},
     {">", [](auto a, auto b) -> std::int64_t { return a > b; }},
     {"<=", [](auto a, auto b) -> std::int64_t { return a <= b; }},
     {">=", [](auto a, auto b) -> std::int64_t { return a >= b; }}},
    {{"<<", [](auto a, auto b) { return Shift(a, b, true); }},
     {">>", [](auto a, auto b) { return Shift(a, b, false); }}},
    {{"+", [](auto a, auto b) { return a + b; }}, {"-", [](auto a, auto b) { return a - b; }}},
    {{"*", [](auto a, auto b) { return a * b; }},
     {"/", [](auto a, auto b) { return a / b; }},
     {"%", [](auto a, auto b) { return a % b; }}},
};
// ParseTerm starts at this row, so * / % must stay last in the table.
const std::size_t kMultiplicative = kLevels.size() - 1;

// Evaluates operand (op operand)* for the operators of one level.
std::int64_t ParseBinary(TokenCursor& cursor, UnknownIdentifiers unknown, std::size_t level) {
  // Past the tightest row only an operand can follow, which ends the recursion.
  if (level == kLevels.size()) return ParseUnary(cursor, unknown);
  std::int64_t left = ParseBinary(cursor, unknown, level + 1);
  for (;;) {
    const BinaryOperator* found = nullptr;
    for (const BinaryOperator& op : kLevels[level]) {
      if (cursor.peek().isPunct(op.text)) found = &op;
    }
    if (!found) return left;
    const Token& where = cursor.next();
    // Reading the right side one level tighter groups to the left: 10 - 4 - 3 becomes 6, then 3.
    // It is parsed even when && or || is already decided, since parsing is what moves the cursor
    // past it.
    std::int64_t right = ParseBinary(cursor, unknown, level + 1);
    if ((found->text[0] == '/' || found->text[0] == '%') && right == 0) {
      throw ScriptError(where.where, "division by zero");
    }
    left = found->apply(left, right);
  }
}

}  // namespace

std::int64_t ParseUnary(TokenCursor& cursor, UnknownIdentifiers unknown) {
  const Token& t = cursor.next();
  // The operand is again a unary expression, so prefixes stack and bind before any binary
  // operator: -2 + 3 is 1.
  if (t.isPunct("-")) return -ParseUnary(cursor, unknown);
  if (t.isPunct("+")) return ParseUnary(cursor, unknown);
  if (t.isPunct("~")) return ~ParseUnary(cursor, unknown);
  if (t.isPunct("!")) return !ParseUnary(cursor, unknown);
  if (t.kind == TokenKind::Number) return t.value;
  if (t.isPunct("(")) {
    std::int64_t value = ParseExpression(cursor, unknown);
    if (!cursor.accept(")")) {
      throw ScriptError(cursor.peek().where, "expected ')' but found " + Describe(cursor.peek()));
    }
    return value;
  }
  if (t.kind == TokenKind::Identifier) {
    // In this mode a name counts as 0, as in C's #if.
    if (unknown == UnknownIdentifiers::AreZero) return 0;
    throw ScriptError(t.where, "unknown identifier '" + t.text + "'");
  }
  throw ScriptError(t.where, "expected a number but found " + Describe(t));
}

// Stops before + and anything looser: 6 * 2 + 1 yields 12 and leaves the cursor on the +.
std::int64_t ParseTerm(TokenCursor& cursor, UnknownIdentifiers unknown) {
  return ParseBinary(cursor, unknown, kMultiplicative);
}

std::int64_t ParseExpression(TokenCursor& cursor, UnknownIdentifiers unknown) {
  std::int64_t condition = ParseBinary(cursor, unknown, 0);
  if (!cursor.accept("?")) return condition;
  std::int64_t whenTrue = ParseExpression(cursor, unknown);
  if (!cursor.accept(":")) {
    throw ScriptError(cursor.peek().where, "expected ':' but found " + Describe(cursor.peek()));
  }
  // Recursing here groups chains to the right: 0 ? 1 : 0 ? 2 : 3 gives 3.
  std::int64_t whenFalse = ParseExpression(cursor, unknown);
  return condition ? whenTrue : whenFalse;
}
