// The C preprocessor as far as resource scripts and the headers they include
// need it. Turns a script into one stream of macro-expanded tokens.
#pragma once

#include <cstddef>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "token.h"

struct PreprocessorOptions {
  std::vector<std::filesystem::path> includeDirs;  // searched after the including file's folder
  std::vector<std::pair<std::string, std::string>> defines;  // NAME and value text
};

class Preprocessor {
 public:
  explicit Preprocessor(PreprocessorOptions options);

  // The tokens of the script and of every script file it includes, ending
  // with an End token. Throws ScriptError at the first problem.
  std::vector<Token> Run(const std::filesystem::path& script);

  // Every file read so far, each once, for the build's dependency list.
  const std::vector<std::filesystem::path>& filesRead() const { return filesRead_; }

 private:
  struct Macro {
    std::vector<Token> body;
    SourceLocation where;
    // Why a header's definition cannot stand in a script, reported only if
    // a script uses it.
    std::string unusable;
  };
  struct Conditional {
    bool enclosingActive;  // lines count only when every enclosing block is active
    bool branchTaken;      // one branch of this #if chain has been active
    bool active;
    bool sawElse;
    SourceLocation where;
  };
  struct Line {
    std::string text;
    int number;
  };

  void ProcessFile(const std::filesystem::path& file, const SourceLocation& includedFrom,
                   std::vector<Token>& out);
  void Directive(const std::string& text, const SourceLocation& where, bool header,
                 const std::filesystem::path& file, std::vector<Conditional>& conditionals,
                 std::vector<Token>& out);
  void Include(const std::string& rest, const SourceLocation& where, bool header,
               const std::filesystem::path& file, std::vector<Token>& out);
  void Define(const std::string& rest, const SourceLocation& where, bool header);
  void Pragma(const std::string& rest, const SourceLocation& where,
              const std::filesystem::path& file);
  bool EvaluateCondition(const std::string& expression, const SourceLocation& where);
  // depth counts the macros being expanded around in.
  void Expand(const std::vector<Token>& in, const SourceLocation& where, std::vector<Token>& out,
              int depth);
  std::vector<Line> ReadLines(const std::filesystem::path& file, const SourceLocation& from);

  PreprocessorOptions options_;
  std::map<std::string, Macro> macros_;
  std::set<std::string> expanding_;  // guards against a macro that names itself
  std::set<std::filesystem::path> onceFiles_;
  std::vector<std::filesystem::path> filesRead_;
  std::set<std::filesystem::path> filesSeen_;
  int filesOpened_ = 0;
  std::size_t expandedTokens_ = 0;  // macro uses and the tokens their bodies gave
  int depth_ = 0;
};
