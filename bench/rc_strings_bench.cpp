// rc on string tables of 10,000 and 160,000 strings: the time per string of
// each, and their ratio (about 1 when the duplicate checks cost the same per
// string however many came before; 16 when they are quadratic). Another rc
// given as the argument (an older build, say) is measured beside this one.
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

// Four string tables of strings / 4 identifiers each, in four languages.
void WriteScript(const fs::path& path, int strings) {
  std::ofstream out(path);
  for (int language = 0; language < 4; ++language) {
    out << "STRINGTABLE LANGUAGE " << language + 5 << ", 1\nBEGIN\n";
    for (int id = 1; id <= strings / 4; ++id) out << "  " << id << " \"text " << id << "\"\n";
    out << "END\n";
  }
}

// Seconds one run of rc takes on script, the best of three; -1 on failure.
double Seconds(const std::string& rc, const fs::path& script, const fs::path& dir) {
  double best = -1;
  for (int i = 0; i < 3; ++i) {
    std::string command = "'" + rc + "' -o '" + (dir / "out.cpp").string() + "' '" +
                          script.string() + "'";
    auto start = std::chrono::steady_clock::now();
    int status = std::system(command.c_str());
    double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
    if (best < 0 || s < best) best = s;
  }
  return best;
}

void Measure(const char* label, const std::string& rc, const fs::path& dir) {
  const int kSmall = 10000, kLarge = 160000;
  double small = Seconds(rc, dir / "small.rc", dir);
  double large = Seconds(rc, dir / "large.rc", dir);
  if (small < 0 || large < 0) {
    std::printf("  %-10s rc failed\n", label);
    return;
  }
  double perSmall = small * 1e6 / kSmall, perLarge = large * 1e6 / kLarge;
  std::printf("  %-10s %8.3f s %8.3f s   %7.2f us  %7.2f us   %6.2f\n", label, small, large,
              perSmall, perLarge, perLarge / perSmall);
}

}  // namespace

int main(int argc, char** argv) {
  std::string pattern = (fs::temp_directory_path() / "rc-bench-XXXXXX").string();
  fs::path dir = mkdtemp(pattern.data());
  WriteScript(dir / "small.rc", 10000);
  WriteScript(dir / "large.rc", 160000);
  std::printf("rc on string tables: 10,000 and 160,000 strings (best of 3), time per string,\n"
              "and the ratio of the per-string times (1: linear)\n");
  std::printf("  %-10s %10s %10s   %10s %10s   %6s\n", "", "10,000", "160,000", "per 10k",
              "per 160k", "ratio");
  Measure("this rc", RC_PATH, dir);
  if (argc > 1) Measure("given rc", argv[1], dir);
  fs::remove_all(dir);
  return 0;
}
