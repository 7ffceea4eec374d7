// rc: compiles a resource script into a C++ source file holding its
// ResModule.
//
//   rc [-I dir]... [-D NAME[=value]]... [--depfile file] -o out.cpp script.rc
//
// On a script it cannot read it prints "file:line: problem" and exits with
// status 1, leaving neither output file behind. The outputs of an earlier
// run are removed before anything else, so not even a crash leaves a stale
// module for the build to pick up.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <set>
#include <sstream>

#include "emitter.h"
#include "parser.h"
#include "preprocessor.h"

namespace fs = std::filesystem;

namespace {

struct Options {
  PreprocessorOptions preprocessor;
  fs::path script;
  fs::path output;
  fs::path depfile;
};

[[noreturn]] void Usage(const std::string& problem) {
  std::cerr << "rc: " << problem << "\n"
            << "usage: rc [-I dir]... [-D NAME[=value]]... [--depfile file] -o out.cpp "
               "script.rc\n";
  std::exit(1);
}

Options ParseArguments(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    auto value = [&](std::size_t prefix) -> std::string {
      if (arg.size() > prefix) return arg.substr(prefix);
      if (++i >= argc) Usage(arg + " needs a value");
      return argv[i];
    };
    if (arg.rfind("-I", 0) == 0) {
      options.preprocessor.includeDirs.emplace_back(value(2));
    } else if (arg.rfind("-D", 0) == 0) {
      std::string define = value(2);
      std::size_t eq = define.find('=');
      options.preprocessor.defines.emplace_back(
          define.substr(0, eq), eq == std::string::npos ? "1" : define.substr(eq + 1));
    } else if (arg == "-o") {
      options.output = value(2);
    } else if (arg == "--depfile") {
      options.depfile = value(arg.size());
    } else if (!arg.empty() && arg[0] == '-') {
      Usage("unknown option " + arg);
    } else if (options.script.empty()) {
      options.script = arg;
    } else {
      Usage("more than one script given");
    }
  }
  if (options.script.empty()) Usage("no script given");
  if (options.output.empty()) Usage("no output file given (-o)");
  return options;
}

// Make's rule syntax: spaces and '#' in a path are escaped.
std::string DepfilePath(const fs::path& path) {
  std::string out;
  for (char c : path.string()) {
    if (c == ' ' || c == '#') out += '\\';
    if (c == '$') out += '$';
    out += c;
  }
  return out;
}

// Writes next to the target and renames, so a reader never sees half a file.
void WriteFile(const fs::path& path, const std::string& content) {
  fs::path temporary = path;
  temporary += ".tmp" + std::to_string(::getpid());
  std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
  out << content;
  out.close();
  std::error_code ec;
  if (out) fs::rename(temporary, path, ec);
  if (!out || ec) {
    fs::remove(temporary, ec);
    throw std::runtime_error("cannot write '" + path.string() + "'");
  }
}

void RemoveOutputs(const Options& options) {
  std::error_code ec;
  fs::remove(options.output, ec);
  if (!options.depfile.empty()) fs::remove(options.depfile, ec);
}

}  // namespace

int main(int argc, char** argv) {
  Options options = ParseArguments(argc, argv);
  std::vector<fs::path> fileDirs = {options.script.parent_path()};
  fileDirs.insert(fileDirs.end(), options.preprocessor.includeDirs.begin(),
                  options.preprocessor.includeDirs.end());
  RemoveOutputs(options);
  try {
    Preprocessor preprocessor(options.preprocessor);
    std::vector<Token> tokens = preprocessor.Run(options.script);
    ScriptParser parser(tokens, fileDirs);
    CompiledScript script = parser.Parse();

    std::ostringstream source;
    EmitModule(script, options.script.filename().string(), source);
    WriteFile(options.output, source.str());
    if (!options.depfile.empty()) {
      std::ostringstream rule;
      rule << DepfilePath(options.output) << ":";
      std::set<fs::path> listed;
      for (const auto* files : {&preprocessor.filesRead(), &parser.filesRead()}) {
        for (const fs::path& file : *files) {
          if (listed.insert(file).second) rule << " \\\n  " << DepfilePath(file);
        }
      }
      rule << "\n";
      WriteFile(options.depfile, rule.str());
    }
    return 0;
  } catch (const ScriptError& e) {
    std::cerr << e.where().file << ":" << e.where().line << ": " << e.what() << "\n";
  } catch (const std::exception& e) {
    std::cerr << "rc: " << e.what() << "\n";
  }
  // The module may have been written before the depfile failed.
  RemoveOutputs(options);
  return 1;
}
