#include "threadclock.h"

#include <dirent.h>
#include <time.h>

#include <algorithm>
#include <cstdlib>

int CountThreads() { return static_cast<int>(ThreadIds().size()); }

std::vector<int> ThreadIds() {
  std::vector<int> ids;
  DIR* directory = opendir("/proc/self/task");
  if (directory == nullptr) return ids;
  while (dirent* entry = readdir(directory)) {
    if (entry->d_name[0] != '.') ids.push_back(std::atoi(entry->d_name));
  }
  closedir(directory);
  std::sort(ids.begin(), ids.end());
  return ids;
}

int NewThread(const std::vector<int>& before) {
  int found = 0;
  for (int id : ThreadIds()) {
    if (std::find(before.begin(), before.end(), id) != before.end()) continue;
    if (found != 0) return 0;
    found = id;
  }
  return found;
}

long long ThreadCpuMilliseconds(int threadId) {
  // The CPU clock of a thread named by its kernel id, as
  // pthread_getcpuclockid makes it for a pthread_t: the id complemented,
  // shifted past the clock type (scheduler time) and the per-thread bit.
  const clockid_t clock = static_cast<clockid_t>((~static_cast<unsigned>(threadId) << 3) | 6);
  timespec used;
  if (clock_gettime(clock, &used) != 0) return -1;
  return used.tv_sec * 1000LL + used.tv_nsec / 1000000;
}
