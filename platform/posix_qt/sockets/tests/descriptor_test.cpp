/*
 * Checks how the socket layer deals with process-wide descriptors: which numbers it takes, what a
 * started program inherits and what happens when they run out. The descriptor table and its limit
 * belong to a whole process, so the checks run in a separate probe program. Most tests go through
 * RunProbe and judge only the exit code. The last one talks with the probe over two pipes while it
 * connects clients to the probe's port.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "loopback.h"
#include "socket_testing.h"
#include "winsock2.h"

extern char** environ;

namespace {

// Runs the probe with the given descriptors closed; its exit code, or -1
// when it did not end by itself within 20 s.
int RunProbe(std::vector<std::string> args, const std::vector<int>& closed = {}) {
  // By convention the first argument is the program itself, so the caller's arguments start at
  // index 1.
  args.insert(args.begin(), SOCKET_PROBE);
  std::vector<char*> argv;
  // argv points into the strings of args, which therefore must not change or go away before the
  // spawn.
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The closes happen in the child before the probe starts; this process keeps its own streams.
  for (int fd : closed) posix_spawn_file_actions_addclose(&actions, fd);
  pid_t pid;
  int rc = posix_spawn(&pid, SOCKET_PROBE, &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return -1;
  // 2,000 polls 10 ms apart make up the 20 s.
  for (int i = 0; i < 2000; ++i) {
    int status;
    // With WNOHANG, waitpid gives 0 while the probe still runs. A probe ended by a signal has no
    // exit code and counts as -1.
    if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  kill(pid, SIGKILL);
  // Reaps the killed probe so that it does not stay behind as a zombie.
  waitpid(pid, nullptr, 0);
  return -1;
}

class StartedWithoutStreams : public testing::TestWithParam<std::vector<int>> {};

TEST_P(StartedWithoutStreams, NeverGetsASocketBelowThree) {
  // The kernel hands out the lowest free number, so with stream 0 closed a plain socket call would
  // get 0.
  EXPECT_EQ(RunProbe({"fresh"}, GetParam()), 0);
}

INSTANTIATE_TEST_SUITE_P(Sockets, StartedWithoutStreams,
                         testing::Values(std::vector<int>{0}, std::vector<int>{0, 1, 2},
                                         std::vector<int>{1, 2}, std::vector<int>{}));

TEST(Sockets, SocketsAreNotInheritedByStartedPrograms) {
  Loopback net;
  auto [client, server] = net.Connect();
  // Passes the kernel's descriptor numbers rather than the handles, since those are what a started
  // program would inherit.
  EXPECT_EQ(RunProbe({"absent", std::to_string(socket_testing::DescriptorOf(net.listener())),
                      std::to_string(socket_testing::DescriptorOf(client)),
                      std::to_string(socket_testing::DescriptorOf(server))}),
            0);
}

TEST(Sockets, StartupRaisesTheSoftDescriptorLimitToTheHardOne) { EXPECT_EQ(RunProbe({"limit"}), 0); }

// Under a real descriptor limit, in a process of its own: 40 clients where
// there is room for about ten. Those accepted are served; the others are
// closed at once rather than left waiting on a listener that stays ready,
// and the process keeps descriptors free for the rest of it. When room
// comes back, accepting resumes.
TEST(Sockets, ClientsBeyondTheDescriptorLimitAreDroppedAndAcceptingResumes) {
  // In each pair, index 0 is the reading end and index 1 the writing end.
  int toChild[2], fromChild[2];
  ASSERT_EQ(pipe(toChild), 0);
  ASSERT_EQ(pipe(fromChild), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, toChild[0], 0);
  posix_spawn_file_actions_adddup2(&actions, fromChild[1], 1);
  // Runs after the two copies, which need the originals open. If the child kept toChild[1], it
  // would never see the end of its own input.
  for (int fd : {toChild[0], toChild[1], fromChild[0], fromChild[1]}) posix_spawn_file_actions_addclose(&actions, fd);
  char* argv[] = {const_cast<char*>(SOCKET_PROBE), const_cast<char*>("short"), nullptr};
  pid_t pid;
  ASSERT_EQ(posix_spawn(&pid, SOCKET_PROBE, &actions, nullptr, argv, environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  close(toChild[0]);
  // With this copy gone, the probe's exit ends the stream, and readLine returns an empty string
  // instead of blocking.
  close(fromChild[1]);
  FILE* out = fdopen(fromChild[0], "r");
  auto readLine = [&] {
    char line[64] = {};
    return std::fgets(line, sizeof line, out) ? std::string(line) : std::string();
  };
  unsigned port = 0;
  std::string first = readLine();
  ASSERT_EQ(std::sscanf(first.c_str(), "port %u", &port), 1) << first;

  Loopback net;
  sockaddr_in sa = LoopbackAddress(static_cast<WORD>(port));
  std::vector<SOCKET> clients;
  for (int i = 0; i < 40; ++i) {
    SOCKET c = net.Own(socket(AF_INET, SOCK_STREAM, 6));
    // The kernel completes a connect from the listen queue before accept is called, so even
    // clients dropped later must succeed here.
    ASSERT_EQ(connect(c, reinterpret_cast<sockaddr*>(&sa), sizeof sa), 0);
    clients.push_back(c);
  }
  int accepted = -1, failed = -1;
  std::string report = readLine();
  ASSERT_EQ(std::sscanf(report.c_str(), "short %d %d", &accepted, &failed), 2) << report;
  EXPECT_GE(accepted, 1);
  EXPECT_GE(failed, 1) << "the limit never ran short";
  EXPECT_EQ(accepted + failed, 40) << "a connection was left pending";
  // The dropped ones see their end at once.
  int ended = 0;
  for (SOCKET c : clients) {
    fd_set set;
    FD_ZERO(&set);
    FD_SET(c, &set);
    const timeval tv{0, 200000};
    char byte;
    // A dropped client turns readable within 200 ms and recv gives 0 or an error; one that is
    // still connected times out or yields a byte.
    if (select(0, &set, nullptr, nullptr, &tv) == 1 && recv(c, &byte, 1, 0) <= 0) ++ended;
  }
  EXPECT_EQ(ended, failed);

  SOCKET late = net.Own(socket(AF_INET, SOCK_STREAM, 6));
  // Sent before the late client connects, so the probe is told to go on first.
  ASSERT_EQ(write(toChild[1], "go\n", 3), 3);
  ASSERT_EQ(connect(late, reinterpret_cast<sockaddr*>(&sa), sizeof sa), 0);
  EXPECT_TRUE(WaitReadable(late)) << "the late client was not served";
  close(toChild[1]);
  fclose(out);
  int status = -1;
  // If the 20 s run out, status is still -1, which does not count as exited, so the branch below
  // kills and reaps the probe.
  for (int i = 0; i < 2000 && waitpid(pid, &status, WNOHANG) != pid; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  if (!WIFEXITED(status)) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
  }
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "probe status " << status;
}

}  // namespace
