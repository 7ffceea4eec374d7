// The resource compiler's front end on arbitrary scripts: preprocess, parse
// and emit, as rc does. A script may be refused only with a ScriptError that
// says where (any other exception, a crash, a hang or a sanitizer report is
// a finding).
//
// The input is up to five files separated by lines "=====": main.rc, then
// a.h, b.rc, c.ico and d.manifest, which the script may include or name.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

#include "emitter.h"
#include "parser.h"
#include "preprocessor.h"

namespace fs = std::filesystem;

namespace {

const char* const kFiles[] = {"main.rc", "a.h", "b.rc", "c.ico", "d.manifest"};
const std::string_view kSeparator = "\n=====\n";

// A folder of its own for each input, gone when the input is done: the
// fuzzer ends the process without running exit handlers.
class Workspace {
 public:
  Workspace() {
    fs::path base = fs::exists("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
    std::string pattern = (base / "rc-fuzz-XXXXXX").string();
    if (!mkdtemp(pattern.data())) std::abort();
    dir_ = pattern;
  }
  ~Workspace() {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  const fs::path& dir() const { return dir_; }

 private:
  fs::path dir_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Workspace workspace;
  const fs::path& dir = workspace.dir();
  std::string_view input(reinterpret_cast<const char*>(data), size);
  for (const char* name : kFiles) {
    std::size_t cut = input.find(kSeparator);
    std::string_view part = input.substr(0, cut);
    std::ofstream(dir / name, std::ios::binary | std::ios::trunc).write(part.data(), part.size());
    input = cut == std::string_view::npos ? std::string_view() : input.substr(cut + kSeparator.size());
  }

  PreprocessorOptions options;
  options.includeDirs = {RC_PLATFORM_INCLUDE, RC_CLASSLIB_INCLUDE};
  options.defines = {{"FUZZ", "1"}};
  std::vector<fs::path> fileDirs = {dir, RC_PLATFORM_INCLUDE, RC_CLASSLIB_INCLUDE};
  try {
    Preprocessor preprocessor(options);
    std::vector<Token> tokens = preprocessor.Run(dir / "main.rc");
    ScriptParser parser(tokens, fileDirs);
    CompiledScript script = parser.Parse();
    std::ostringstream out;
    EmitModule(script, "main.rc", out);
    if (out.str().find("RegisterResourceModule(&kModule)") == std::string::npos) std::abort();
  } catch (const ScriptError& e) {
    // Every refusal names a file and a line in it (0 only for the script as
    // a whole).
    if (e.where().file.empty() || e.where().line < 0) {
      std::fprintf(stderr, "error without a place: %s\n", e.what());
      std::abort();
    }
  }
  return 0;
}
