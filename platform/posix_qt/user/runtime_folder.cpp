/*
 * Gives the process a runtime folder when its environment names none, by creating or checking a
 * private fallback and publishing it in XDG_RUNTIME_DIR.
 */
#include "runtime_folder.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

namespace platform {

std::string FallbackRuntimeFolder() {
  const char* tmp = std::getenv("TMPDIR");
  std::string folder = (tmp && *tmp) ? tmp : "/tmp";
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  const uid_t uid = geteuid();
  std::string user = std::to_string(uid);
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  // The call can succeed and still find no entry, hence the test of found. The number then stands
  // in for the name, as in "/tmp/runtime-1000".
  if (getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_name &&
      *found->pw_name)
    user = found->pw_name;
  return folder + "/runtime-" + user;
}

bool MakePrivateRuntimeFolder(const std::string& path) {
  if (path.empty()) return false;
  if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return false;
  // Whatever stands there now: another user's folder or a link planted in a
  // shared temp folder is never taken.
  struct stat info {};
  // lstat looks at a link itself, not its target, so a link fails the directory test.
  if (lstat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != geteuid()) return false;
  // The mask includes the set-id and sticky bits, so a mode of 01700 is also reset.
  if ((info.st_mode & 07777) != 0700 && chmod(path.c_str(), 0700) != 0) return false;
  return true;
}

void ProvideRuntimeFolder() {
  const char* set = std::getenv("XDG_RUNTIME_DIR");
  if (set && *set) return;
  const std::string folder = FallbackRuntimeFolder();
  // Overwriting is needed because the variable may exist but be empty.
  if (MakePrivateRuntimeFolder(folder)) ::setenv("XDG_RUNTIME_DIR", folder.c_str(), 1);
}

}  // namespace platform
