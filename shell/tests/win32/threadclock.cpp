// threadclock.h over the platform's thread list (a Toolhelp snapshot) and
// each thread's own times.
#include "threadclock.h"

#include <windows.h>
#include <tlhelp32.h>

#include <algorithm>

int CountThreads() { return static_cast<int>(ThreadIds().size()); }

std::vector<int> ThreadIds() {
  std::vector<int> ids;
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return ids;
  THREADENTRY32 entry;
  entry.dwSize = sizeof(entry);
  const DWORD self = GetCurrentProcessId();
  for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry))
    if (entry.th32OwnerProcessID == self) ids.push_back(static_cast<int>(entry.th32ThreadID));
  CloseHandle(snapshot);
  std::sort(ids.begin(), ids.end());
  return ids;
}

int NewThread(const std::vector<int>& before) {
  // The platform's thread ids do not rise: the one new thread is the worker.
  int found = 0;
  for (int id : ThreadIds())
    if (std::find(before.begin(), before.end(), id) == before.end()) found = id;
  return found;
}

long long ThreadCpuMilliseconds(int threadId) {
  HANDLE thread = OpenThread(THREAD_QUERY_INFORMATION, FALSE, static_cast<DWORD>(threadId));
  if (thread == NULL) return -1;
  FILETIME created, exited, kernel, user;
  const BOOL ok = GetThreadTimes(thread, &created, &exited, &kernel, &user);
  DWORD code = 0;
  const bool running = GetExitCodeThread(thread, &code) && code == STILL_ACTIVE;
  CloseHandle(thread);
  if (!ok || !running) return -1;
  auto units = [](const FILETIME& t) {
    return (static_cast<long long>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
  };
  return (units(kernel) + units(user)) / 10000;  // 100 ns units
}
