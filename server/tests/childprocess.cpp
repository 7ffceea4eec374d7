/*
 * Runs one test of the current program in a spawned copy of itself, bounds the descriptors a
 * process may open, and reads sockets without blocking. An environment entry carrying the test's
 * name lets the copy recognise itself. The parent drains the copy's output through a pipe until it
 * ends or the deadline passes, then reaps it. The limit functions work as a pair through one
 * shared list of placeholders, so each limit must be restored before the next is set.
 */
#include "childprocess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <vector>

extern char** environ;

const char* const ChildTestVariable = "SERVER_TEST_CHILD_RUNS";

bool IsChildRunOf(const std::string& testName) {
  const char* value = getenv(ChildTestVariable);
  return value != nullptr && testName == value;
}

int RunTestInChild(const std::string& testName, int timeoutSeconds, std::string* output) {
  char cSelf[4096];
  // readlink adds no terminator, hence the byte held back for it.
  ssize_t length = readlink("/proc/self/exe", cSelf, sizeof(cSelf) - 1);
  if (length <= 0) return -1;
  cSelf[length] = '\0';

  std::string filter = "--gtest_filter=" + testName;
  std::string mark = std::string(ChildTestVariable) + "=" + testName;
  std::vector<char*> argv = {cSelf, const_cast<char*>(filter.c_str()), nullptr};
  std::vector<char*> envp;
  for (char** e = environ; *e != nullptr; ++e) {
    // An inherited mark is left out, since getenv could otherwise find it before the new one.
    if (strncmp(*e, ChildTestVariable, strlen(ChildTestVariable)) != 0) envp.push_back(*e);
  }
  envp.push_back(const_cast<char*>(mark.c_str()));
  envp.push_back(nullptr);

  int pipeFds[2];
  // Close-on-exec keeps both pipe ends out of the child; the copies made on 1 and 2 lose that flag
  // and stay open.
  if (pipe2(pipeFds, O_CLOEXEC) != 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 2);
  pid_t pid = -1;
  int spawned = posix_spawn(&pid, cSelf, &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  // While the parent held this end, read would never report the end of the output.
  close(pipeFds[1]);
  if (spawned != 0) {
    close(pipeFds[0]);
    return -1;
  }

  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
  bool timedOut = false;
  while (true) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      timedOut = true;
      break;
    }
    pollfd p = {pipeFds[0], POLLIN, 0};
    int ready = poll(&p, 1, (int)left.count());
    if (ready < 0 && errno == EINTR) continue;  // Retry
    // A poll that timed out goes round again, and the check at the top ends the loop.
    if (ready <= 0) continue;
    char cChunk[4096];
    ssize_t n = read(pipeFds[0], cChunk, sizeof(cChunk));
    if (n < 0 && errno == EINTR) continue;  // Retry
    if (n <= 0) break;
    output->append(cChunk, (size_t)n);
  }
  close(pipeFds[0]);
  if (timedOut) {
    kill(pid, SIGKILL);
    output->append("\n(the child was killed after its time ran out)\n");
  }
  int status = 0;
  // Waiting after a kill too leaves no zombie behind.
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (timedOut || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

namespace {

// What fills the free numbers below the highest open descriptor while a
// limit holds.
std::vector<int> g_placeholders;

}  // namespace

long LimitDescriptorsTo(int free) {
  rlimit limit;
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return -1;
  long previous = (long)limit.rlim_cur;
  // A new descriptor takes the lowest free number, and numbers from the
  // limit up are refused. Free numbers below the highest open one are
  // filled first: a limit below the number of open descriptors would make
  // the event loop's poll of all of them fail.
  int highest = 2;
  for (int fd = 0; fd < 4096 && fd < previous; ++fd) {
    if (fcntl(fd, F_GETFD) >= 0) highest = fd;
  }
  // With 0, 1, 2 and 5 open, 3 and 4 get placeholders; free = 2 then gives a limit of 8, leaving
  // just 6 and 7.
  for (int fd = 0; fd < highest; ++fd) {
    if (fcntl(fd, F_GETFD) >= 0) continue;
    int placeholder = open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (placeholder < 0) break;
    g_placeholders.push_back(placeholder);
  }
  limit.rlim_cur = (rlim_t)(highest + 1 + free);
  if (setrlimit(RLIMIT_NOFILE, &limit) != 0) return -1;
  return previous;
}

void RestoreDescriptorLimit(long previous) {
  // Placeholders are closed even when previous is -1, as a failed call may have left some.
  for (int fd : g_placeholders) close(fd);
  g_placeholders.clear();
  rlimit limit;
  if (previous < 0 || getrlimit(RLIMIT_NOFILE, &limit) != 0) return;
  limit.rlim_cur = (rlim_t)previous;
  setrlimit(RLIMIT_NOFILE, &limit);
}

std::string ReadAtMost(int fd, size_t maxBytes, bool* ended) {
  std::string bytes(maxBytes, '\0');
  size_t got = 0;
  while (got < maxBytes) {
    ssize_t n = recv(fd, &bytes[got], maxBytes - got, MSG_DONTWAIT);
    if (n < 0 && errno == EINTR) continue;  // Retry
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
    // Zero is an orderly close, other errors a broken stream. The flag is never cleared here, so
    // the caller initialises it; bytes already read are still returned.
    if (n <= 0) {
      *ended = true;
      break;
    }
    got += (size_t)n;
  }
  bytes.resize(got);
  return bytes;
}
