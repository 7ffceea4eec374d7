#include "preprocessor.h"

#include <cctype>

#include "expression.h"
#include "files.h"

namespace fs = std::filesystem;

namespace {

// The script itself counts as the first level, so 64 files may be open inside one another and the
// 65th throws.
const int kMaxIncludeDepth = 64;
// Bounds on what a few lines can ask for: headers that include the next one
// twice read 2^n files, and definitions that each use the one before twice
// expand to 2^n tokens. Both lie far beyond any real script.
const int kMaxFilesRead = 1000;
// Each level is one more stack frame of Expand. Depth starts at 0, so a chain of 256 macros passes
// and the 257th throws.
const int kMaxMacroDepth = 256;
// A total for the whole object, not for one macro use.
const std::size_t kMaxExpandedTokens = 1000000;

// Goes by the extension alone, ignoring case: RES.H is a header, part.rc is a script. A header's
// ordinary lines are dropped, and several problems that stop a script are passed over in it.
bool IsHeader(const fs::path& file) {
  std::string ext = file.extension().string();
  // tolower is undefined for negative values, which a plain char can hold for non-ASCII bytes.
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext == ".h" || ext == ".hh" || ext == ".hpp" || ext == ".hxx";
}

std::string Trim(const std::string& s) {
  std::size_t b = s.find_first_not_of(" \t\r\f\v");
  if (b == std::string::npos) return "";
  std::size_t e = s.find_last_not_of(" \t\r\f\v");
  return s.substr(b, e - b + 1);
}

// Splits "name rest" at the end of the leading identifier.
std::pair<std::string, std::string> SplitWord(const std::string& s) {
  // The space after the name stays in the second part. Define relies on this: "A(x)" leaves "(x)",
  // a parameter list, but "A (7)" leaves " (7)", an ordinary body. A leading digit is taken too,
  // so Define checks for that itself.
  std::size_t i = 0;
  while (i < s.size() && (std::isalnum(static_cast<unsigned char>(s[i])) || s[i] == '_')) ++i;
  return {s.substr(0, i), s.substr(i)};
}

// Positions are left out of the comparison, so Define accepts the same definition repeated on
// another line or in another file.
bool SameTokens(const std::vector<Token>& a, const std::vector<Token>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i].kind != b[i].kind || a[i].text != b[i].text) return false;
  }
  return true;
}

}  // namespace

Preprocessor::Preprocessor(PreprocessorOptions options) : options_(std::move(options)) {
  // The platform's resource compiler announces itself to the headers this way.
  SourceLocation builtIn{"<built-in>", 0};
  // The caller's defines follow the built-in ones and are stored by plain assignment, so the last
  // value of a name wins. The redefinition check applies only to #define lines.
  std::vector<std::pair<std::string, std::string>> defines = {{"RC_INVOKED", "1"}, {"_WIN32", "1"}};
  defines.insert(defines.end(), options_.defines.begin(), options_.defines.end());
  for (const auto& [name, value] : defines) {
    macros_[name] = Macro{TokenizeLine(value, builtIn), builtIn, ""};
  }
}

std::vector<Token> Preprocessor::Run(const fs::path& script) {
  std::vector<Token> out;
  ProcessFile(script, SourceLocation{script.string(), 0}, out);
  Token end;
  end.kind = TokenKind::End;
  // The End token borrows the last token's position, so that an error about a script that stops
  // too early points at the last thing read.
  end.where = out.empty() ? SourceLocation{script.string(), 1} : out.back().where;
  out.push_back(end);
  return out;
}

// One pass over the bytes, tracking strings so that comment markers inside quotes stay text. A
// file that cannot be read is blamed on from, the place that asked for it; an unterminated comment
// is blamed on the file itself.
std::vector<Preprocessor::Line> Preprocessor::ReadLines(const fs::path& file,
                                                        const SourceLocation& from) {
  // Counts every opening, repeats included, before the file is read. The 1001st throws.
  if (++filesOpened_ > kMaxFilesRead) {
    throw ScriptError(from, "too many files read (more than " + std::to_string(kMaxFilesRead) +
                                "): does a header include another twice without #pragma once?");
  }
  std::string text;
  std::string problem = ReadWholeFile(file, text);
  if (!problem.empty()) {
    throw ScriptError(from, "cannot read '" + file.string() + "': " + problem);
  }
  // The set keeps repeats out, the vector keeps the order of first reading.
  if (filesSeen_.insert(file).second) filesRead_.push_back(file);
  // A UTF-8 byte order mark would stick to the first word, or hide a # at the start of the file.
  if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);

  // Comments become a space, a backslash-newline joins two lines; every
  // logical line keeps the number of the physical line it starts on.
  std::vector<Line> lines;
  Line current{"", 1};
  int lineNumber = 1;
  bool inString = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\n') {
      ++lineNumber;
      // The carriage return must go first, or a backslash before CRLF would not be the last
      // character and the lines would not join.
      if (!current.text.empty() && current.text.back() == '\r') current.text.pop_back();
      if (!current.text.empty() && current.text.back() == '\\') {
        current.text.pop_back();
        continue;
      }
      lines.push_back(std::move(current));
      current = Line{"", lineNumber};
      inString = false;  // the tokenizer reports the unterminated string
      continue;
    }
    if (inString) {
      current.text += c;
      // An escape is taken as a pair, so \" does not end the string. A backslash right before the
      // newline is left for the joining code above.
      if (c == '\\' && i + 1 < text.size() && text[i + 1] != '\n') {
        current.text += text[++i];
      } else if (c == '"') {
        inString = false;
      }
      continue;
    }
    if (c == '"') {
      inString = true;
      current.text += c;
    } else if (c == '/' && i + 1 < text.size() && text[i + 1] == '/') {
      while (i + 1 < text.size() && text[i + 1] != '\n') ++i;
    } else if (c == '/' && i + 1 < text.size() && text[i + 1] == '*') {
      std::size_t close = text.find("*/", i + 2);
      if (close == std::string::npos) {
        throw ScriptError(SourceLocation{file.string(), lineNumber}, "unterminated comment");
      }
      // Newlines in the comment are counted but end no logical line: text after the comment still
      // belongs to the line on which the comment's line began.
      for (std::size_t j = i; j < close; ++j) {
        if (text[j] == '\n') ++lineNumber;
      }
      current.text += ' ';
      i = close + 1;
    } else {
      current.text += c;
    }
  }
  if (!current.text.empty()) lines.push_back(std::move(current));
  return lines;
}

void Preprocessor::ProcessFile(const fs::path& file, const SourceLocation& includedFrom,
                               std::vector<Token>& out) {
  std::error_code ec;
  fs::path canonical = fs::weakly_canonical(file, ec);
  if (ec) canonical = file;
  // Must come before depth_ goes up, because this return skips the decrement at the end.
  if (onceFiles_.count(canonical)) return;
  if (++depth_ > kMaxIncludeDepth) {
    throw ScriptError(includedFrom, "#include nested too deeply (a file includes itself?)");
  }
  bool header = IsHeader(file);
  std::vector<Conditional> conditionals;
  for (const Line& line : ReadLines(file, includedFrom)) {
    SourceLocation where{file.string(), line.number};
    std::string text = Trim(line.text);
    bool active = conditionals.empty() || conditionals.back().active;
    // Directives are passed on from inactive blocks too, since a nested #if there must still be
    // paired with its #endif.
    if (!text.empty() && text[0] == '#') {
      Directive(Trim(text.substr(1)), where, header, canonical, conditionals, out);
      continue;
    }
    // A header contributes its #define lines only: its C declarations mean
    // nothing to a resource script.
    if (!active || header || text.empty()) continue;
    Expand(TokenizeLine(text, where), where, out, 0);
  }
  // The stack belongs to this file, so an #if must be closed in the file that opened it. The
  // innermost open one is reported.
  if (!conditionals.empty()) {
    throw ScriptError(conditionals.back().where, "#if without #endif");
  }
  --depth_;
}

void Preprocessor::Directive(const std::string& text, const SourceLocation& where, bool header,
                             const fs::path& file, std::vector<Conditional>& conditionals,
                             std::vector<Token>& out) {
  auto [name, restRaw] = SplitWord(text);
  std::string rest = Trim(restRaw);
  bool active = conditionals.empty() || conditionals.back().active;

  if (name == "if" || name == "ifdef" || name == "ifndef") {
    bool value = false;
    // Inside an inactive block the condition is not evaluated, so nonsense after #if there is no
    // error. The entry is still pushed, with enclosingActive false, which keeps its #elif and
    // #else branches off as well.
    if (active) {
      if (name == "if") {
        value = EvaluateCondition(rest, where);
      } else {
        auto [macro, extra] = SplitWord(rest);
        if (macro.empty() || !Trim(extra).empty()) {
          throw ScriptError(where, "#" + name + " needs one macro name");
        }
        value = macros_.count(macro) == (name == "ifdef" ? 1u : 0u);
      }
    }
    conditionals.push_back(Conditional{active, value, value, false, where});
    return;
  }
  if (name == "elif" || name == "else" || name == "endif") {
    if (conditionals.empty()) throw ScriptError(where, "#" + name + " without #if");
    Conditional& c = conditionals.back();
    if (name == "endif") {
      conditionals.pop_back();
      return;
    }
    if (c.sawElse) throw ScriptError(where, "#" + name + " after #else");
    if (name == "else") {
      c.sawElse = true;
      c.active = c.enclosingActive && !c.branchTaken;
    } else {
      // The order of the tests matters: the expression is evaluated only if this branch can still
      // be chosen. After "#if 1", branchTaken is true and a malformed #elif goes unread.
      c.active = c.enclosingActive && !c.branchTaken && EvaluateCondition(rest, where);
    }
    c.branchTaken = c.branchTaken || c.active;
    return;
  }
  if (!active) return;

  if (name == "include") {
    Include(rest, where, header, file, out);
  } else if (name == "define") {
    Define(rest, where, header);
  } else if (name == "undef") {
    // Once erased, a name can be defined with another value without a redefinition error.
    macros_.erase(SplitWord(rest).first);
  } else if (name == "pragma") {
    Pragma(rest, where, file);
  } else if (name == "error") {
    throw ScriptError(where, "#error " + rest);
  } else if (!header && !name.empty()) {
    throw ScriptError(where, "unknown directive '#" + name + "'");
  }
}

void Preprocessor::Include(const std::string& rest, const SourceLocation& where, bool header,
                           const fs::path& file, std::vector<Token>& out) {
  // close is the character that must end the name, or 0 if neither form fits. For "a.h" in quotes
  // it is found at index 4, and the name is the 3 characters from index 1.
  char close = rest.empty() ? 0 : rest[0] == '"' ? '"' : rest[0] == '<' ? '>' : 0;
  std::size_t end = close ? rest.find(close, 1) : std::string::npos;
  if (end == std::string::npos || !Trim(rest.substr(end + 1)).empty()) {
    throw ScriptError(where, "#include needs \"file\" or <file>");
  }
  std::string name = rest.substr(1, end - 1);
  fs::path found = FindFile(name, file, options_.includeDirs, close == '"');
  if (found.empty()) {
    // A C header may include the language's own headers; they define
    // nothing a script uses.
    if (header && close == '>') return;
    throw ScriptError(where, "cannot find included file '" + name + "'");
  }
  ProcessFile(found, where, out);
}

void Preprocessor::Define(const std::string& rest, const SourceLocation& where, bool header) {
  auto [name, body] = SplitWord(rest);
  if (name.empty() || std::isdigit(static_cast<unsigned char>(name[0]))) {
    throw ScriptError(where, "#define needs a macro name");
  }
  if (!body.empty() && body[0] == '(') {
    // The name stays undefined, so #ifdef does not see a header's function-like macros.
    if (header) return;
    throw ScriptError(where, "function-like macro '" + name + "' is not supported in a script");
  }
  std::vector<Token> tokens;
  try {
    tokens = TokenizeLine(body, where);
  } catch (const ScriptError& e) {
    if (!header) throw;
    // A C definition (a floating-point value, say) is harmless until a
    // script uses it.
    macros_[name] = Macro{{}, where, e.what()};
    return;
  }
  // An unusable entry may be replaced by anything, a usable one only by the same tokens.
  auto existing = macros_.find(name);
  if (existing != macros_.end() && existing->second.unusable.empty() &&
      !SameTokens(existing->second.body, tokens)) {
    const SourceLocation& was = existing->second.where;
    throw ScriptError(where, "'" + name + "' redefined with another value (first defined at " +
                                 was.file + ":" + std::to_string(was.line) + ")");
  }
  macros_[name] = Macro{std::move(tokens), where, ""};
}

void Preprocessor::Pragma(const std::string& rest, const SourceLocation& where,
                          const fs::path& file) {
  auto [name, args] = SplitWord(rest);
  if (name == "once") {
    // Takes effect at the next ProcessFile for this path; the current reading runs on to its end.
    onceFiles_.insert(file);
  } else if (name == "code_page") {
    // Scripts are stored as UTF-8 and their texts always leave as CP1250;
    // the pragma only has to agree.
    std::string value;
    for (char c : args) {
      if (!std::isspace(static_cast<unsigned char>(c))) value += c;
    }
    if (value != "(1250)") {
      throw ScriptError(where, "unsupported code page " + value + ": only 1250 is supported");
    }
  }
  // Other pragmas belong to other tools.
}

bool Preprocessor::EvaluateCondition(const std::string& expression, const SourceLocation& where) {
  std::vector<Token> raw = TokenizeLine(expression, where);
  // 'defined' looks at names before they expand.
  std::vector<Token> resolved;
  for (std::size_t i = 0; i < raw.size(); ++i) {
    if (!raw[i].isWord("defined")) {
      resolved.push_back(raw[i]);
      continue;
    }
    bool parenthesised = i + 1 < raw.size() && raw[i + 1].isPunct("(");
    // For "defined ( X )" at index 0 the name is at 2 and i ends on 3, the closing parenthesis;
    // for "defined X" the name is at 1 and i ends there.
    std::size_t nameAt = i + (parenthesised ? 2 : 1);
    if (nameAt >= raw.size() || raw[nameAt].kind != TokenKind::Identifier ||
        (parenthesised && (nameAt + 1 >= raw.size() || !raw[nameAt + 1].isPunct(")")))) {
      throw ScriptError(where, "'defined' needs a macro name");
    }
    Token value = raw[i];
    value.kind = TokenKind::Number;
    value.value = macros_.count(raw[nameAt].text) ? 1 : 0;
    value.text = std::to_string(value.value);
    resolved.push_back(value);
    i = nameAt + (parenthesised ? 1 : 0);
  }
  std::vector<Token> expanded;
  Expand(resolved, where, expanded, 0);
  if (expanded.empty()) throw ScriptError(where, "#if needs an expression");
  Token end;
  end.where = where;
  expanded.push_back(end);
  TokenCursor cursor(expanded);
  std::int64_t value = ParseExpression(cursor, UnknownIdentifiers::AreZero);
  // Catches what is left after a complete expression, as in "#if 1 2".
  if (!cursor.atEnd()) {
    throw ScriptError(where, "unexpected " + Describe(cursor.peek()) + " in #if");
  }
  return value != 0;
}

void Preprocessor::Expand(const std::vector<Token>& in, const SourceLocation& where,
                          std::vector<Token>& out, int depth) {
  for (const Token& token : in) {
    auto macro = token.kind == TokenKind::Identifier ? macros_.find(token.text) : macros_.end();
    // A name already being expanded goes out as it stands. With A defined as "B + 1" and B as "A",
    // A gives "A + 1" and stops.
    if (macro == macros_.end() || expanding_.count(token.text)) {
      out.push_back(token);
      continue;
    }
    if (!macro->second.unusable.empty()) {
      const SourceLocation& at = macro->second.where;
      throw ScriptError(where, "'" + token.text + "' cannot be used here: its definition at " +
                                   at.file + ":" + std::to_string(at.line) + " has " +
                                   macro->second.unusable);
    }
    if (depth >= kMaxMacroDepth) {
      throw ScriptError(where, "macro expansion nested too deeply (more than " +
                                   std::to_string(kMaxMacroDepth) + " levels) at '" +
                                   token.text + "'");
    }
    // The 1 charges the use itself, so macros with empty bodies, which yield no tokens, reach the
    // limit too.
    expandedTokens_ += macro->second.body.size() + 1;
    if (expandedTokens_ > kMaxExpandedTokens) {
      throw ScriptError(where, "macro expansion too large (more than " +
                                   std::to_string(kMaxExpandedTokens) + " tokens) at '" +
                                   token.text + "'");
    }
    // Tokens from a macro's body are reported where the macro was used.
    std::vector<Token> body = macro->second.body;
    // Done on a copy, because the stored macro must keep its own positions for later uses.
    for (Token& t : body) t.where = where;
    expanding_.insert(token.text);
    Expand(body, where, out, depth + 1);
    // Removed again after the nested call, so a second use on the same line expands as well.
    expanding_.erase(token.text);
  }
}
