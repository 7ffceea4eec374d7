// Where in a script something stands, and the one error a script can stop
// the build with.
#pragma once

#include <stdexcept>
#include <string>

struct SourceLocation {
  std::string file;
  int line = 0;
};

// Thrown at the first problem; the tool prints "file:line: message" and
// exits with status 1.
class ScriptError : public std::runtime_error {
 public:
  ScriptError(SourceLocation where, const std::string& message)
      : std::runtime_error(message), where_(std::move(where)) {}
  const SourceLocation& where() const { return where_; }

 private:
  SourceLocation where_;
};
