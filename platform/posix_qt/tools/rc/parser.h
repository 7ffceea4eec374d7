// The statements of a resource script, read by recursive descent from the
// preprocessor's tokens.
#pragma once

#include <filesystem>
#include <string>
#include <unordered_map>
#include <vector>

#include "expression.h"
#include "resources.h"

class ScriptParser {
 public:
  // fileDirs are searched, after the folder of the naming script, for the
  // files that ICON and manifest statements name.
  ScriptParser(const std::vector<Token>& tokens, std::vector<std::filesystem::path> fileDirs);

  // Throws ScriptError at the first statement it cannot read.
  CompiledScript Parse();

  // The icon and manifest files read, for the build's dependency list.
  const std::vector<std::filesystem::path>& filesRead() const { return filesRead_; }

 private:
  void Resource();
  void Language(std::uint16_t& language);
  void StringTable();
  void Dialog(int id, const Token& type);
  void Control(DialogResource& dialog);
  void Icon(int id, const Token& type);
  void Manifest(int id, const Token& type);
  void Version(const Token& type);
  void VersionStringBlock(VersionResource& version);
  void VersionVarBlock(VersionResource& version);
  void VersionNumbers(std::uint16_t (&parts)[4]);

  void Define(const char* kind, int id, std::uint16_t language, const SourceLocation& where);
  std::int64_t Expression();
  std::uint32_t Style(std::uint32_t defaults);
  template <typename T>
  T Fitting(std::int64_t value, const Token& where, const char* what);
  template <typename T>
  T Value(const char* what);
  std::string Text(const char* what);
  const Token& Keyword(const char* word);
  const Token& StringLiteral(const char* what);
  void Comma(const char* after);
  Token Begin(const char* what);
  bool AtEnd(const Token& begin, const char* what);
  void SkipMemoryFlags();
  std::vector<unsigned char> ReadFile(const Token& name, const char* what);

  TokenCursor cursor_;
  std::vector<std::filesystem::path> fileDirs_;
  std::vector<std::filesystem::path> filesRead_;
  CompiledScript script_;
  std::uint16_t language_ = 0;
  std::unordered_map<std::string, SourceLocation> defined_;  // "kind id language" and where
};
