/*
 * Locates and reads the files a script names. FindFile turns a name into the first regular file it
 * matches, and ReadWholeFile loads it and reports failure as text instead of throwing.
 */
#include "files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace fs = std::filesystem;

fs::path FindFile(const std::string& name, const fs::path& namingFile,
                  const std::vector<fs::path>& includeDirs, bool searchNamingFolder) {
  // Scripts written on the platform separate folders with backslashes.
  std::string portable = name;
  for (char& c : portable) {
    if (c == '\\') c = '/';
  }
  fs::path wanted(portable);
  // With ec passed in, a folder that is missing or cannot be read counts as no match, and the
  // search goes on to the next one.
  std::error_code ec;
  if (wanted.is_absolute()) return fs::is_regular_file(wanted, ec) ? wanted : fs::path();
  if (searchNamingFolder) {
    fs::path candidate = namingFile.parent_path() / wanted;
    if (fs::is_regular_file(candidate, ec)) return candidate;
  }
  for (const fs::path& dir : includeDirs) {
    fs::path candidate = dir / wanted;
    if (fs::is_regular_file(candidate, ec)) return candidate;
  }
  return {};
}

std::string ReadWholeFile(const fs::path& file, std::string& contents) {
  contents.clear();
  // Not opened blocking on a FIFO: it is refused below like any non-file.
  int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return std::strerror(errno);
  std::string problem;
  struct stat info;
  if (::fstat(fd, &info) != 0) {
    problem = std::strerror(errno);
  } else if (!S_ISREG(info.st_mode)) {
    problem = "is not a regular file";
  } else {
    char buffer[65536];
    for (;;) {
      ssize_t n = ::read(fd, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;  // Retry
      if (n < 0) {
        problem = std::strerror(errno);
        break;
      }
      if (n == 0) break;
      // Tested before the append, so contents never grows past the limit; a file of exactly 64 MiB
      // still passes.
      if (contents.size() + static_cast<std::size_t>(n) > kMaxFileSize) {
        problem = "is larger than " + std::to_string(kMaxFileSize >> 20) + " MiB";
        break;
      }
      contents.append(buffer, static_cast<std::size_t>(n));
    }
  }
  ::close(fd);
  // On failure the caller gets no partial data, even if the error came after several good reads.
  if (!problem.empty()) contents.clear();
  return problem;
}
