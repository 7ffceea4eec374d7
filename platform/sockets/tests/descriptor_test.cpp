/*
 * Checks how sockets use the process's descriptors: their numbers, their inheritance and their
 * limit. RunProbe starts the SOCKET_PROBE program with a mode word and turns its end into a
 * number, where the tests take 0 as a pass. The separate process lets a test close standard
 * streams or run short of descriptors without harming the test program.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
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
  args.insert(args.begin(), SOCKET_PROBE);
  std::vector<char*> argv;
  // argv borrows the strings' own storage, so the pointers are taken after the insert, which may
  // move the strings, and args stays unchanged until the spawn.
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  for (int fd : closed) posix_spawn_file_actions_addclose(&actions, fd);
  pid_t pid;
  int rc = posix_spawn(&pid, SOCKET_PROBE, &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return -1;
  for (int i = 0; i < 2000; ++i) {
    int status;
    // A probe killed by a signal gives -1, so a crash is never taken for an exit code.
    if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  kill(pid, SIGKILL);
  // Collects the killed child, which would otherwise remain as a zombie.
  waitpid(pid, nullptr, 0);
  return -1;
}

class StartedWithoutStreams : public testing::TestWithParam<std::vector<int>> {};

// The kernel gives out the lowest free number: with 0 closed, a new socket would become standard
// input unless the layer moved it. The empty list is the ordinary start.
TEST_P(StartedWithoutStreams, NeverGetsASocketBelowThree) {
  EXPECT_EQ(RunProbe({"fresh"}, GetParam()), 0);
}

INSTANTIATE_TEST_SUITE_P(Sockets, StartedWithoutStreams,
                         testing::Values(std::vector<int>{0}, std::vector<int>{0, 1, 2},
                                         std::vector<int>{1, 2}, std::vector<int>{}));

TEST(Sockets, SocketsAreNotInheritedByStartedPrograms) {
  Loopback net;
  auto [client, server] = net.Connect();
  // The probe is given descriptor numbers, not handles, since only descriptors can pass to a
  // started program.
  EXPECT_EQ(RunProbe({"absent", std::to_string(socket_testing::DescriptorOf(net.listener())),
                      std::to_string(socket_testing::DescriptorOf(client)),
                      std::to_string(socket_testing::DescriptorOf(server))}),
            0);
}

TEST(Sockets, StartupRaisesTheSoftDescriptorLimitToTheHardOne) { EXPECT_EQ(RunProbe({"limit"}), 0); }

// Under a real descriptor limit, in a process of its own.
TEST(Sockets, AConnectionNoDescriptorIsLeftForIsClosedAndTheListenerIsNotLeftReady) {
  EXPECT_EQ(RunProbe({"short"}), 0);
}

TEST(Sockets, TcpAndUdpAreKnownWithoutTheProtocolList) {
  int rc = RunProbe({"noprotocols"});
  if (rc == 77) GTEST_SKIP() << "no private mount namespace here to hide /etc/protocols in";
  EXPECT_EQ(rc, 0);
}

}  // namespace
