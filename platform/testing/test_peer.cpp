/*
 * Runs a Python script as a child process and talks to it over two pipes, one line for a command
 * and one for its answer. Start spawns the script and takes the port from its first line; Command
 * then writes a line and waits in ReadLine, which keeps what follows the newline in m_pending for
 * the next call. Command needs a successful Start before it. The destructor closes the pipes
 * first, since the end of its input is what tells the script to stop.
 */
#include "test_peer.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <thread>

extern char** environ;

#ifndef TEST_PEER_SCRIPT
#error "TEST_PEER_SCRIPT names test_peer.py"
#endif

CTestPeer::~CTestPeer() {
  if (m_toChild >= 0) close(m_toChild);
  if (m_fromChild >= 0) close(m_fromChild);
  if (m_pid <= 0) return;
  for (int i = 0; i < 100; ++i) {  // up to 2 s for the script to see its input end
    if (waitpid(m_pid, NULL, WNOHANG) == m_pid) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  kill(m_pid, SIGKILL);
  waitpid(m_pid, NULL, 0);
}

bool CTestPeer::Start(int port, int backlog, int receiveBuffer) {
  int toChild[2];
  int fromChild[2];
  // O_CLOEXEC keeps the parent's ends out of the child, which gets just the copies made by dup2 as
  // 0 and 1. A child holding the write end of its own input would never see that input end.
  if (pipe2(toChild, O_CLOEXEC) != 0) return false;
  if (pipe2(fromChild, O_CLOEXEC) != 0) {
    close(toChild[0]);
    close(toChild[1]);
    return false;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, toChild[0], 0);
  posix_spawn_file_actions_adddup2(&actions, fromChild[1], 1);
  std::string portText = std::to_string(port);
  std::string backlogText = std::to_string(backlog);
  std::string receiveBufferText = std::to_string(receiveBuffer);
  char python[] = "python3";
  char script[] = TEST_PEER_SCRIPT;
  char* argv[] = {python, script, portText.data(), backlogText.data(), receiveBufferText.data(), NULL};
  pid_t pid = -1;
  int result = posix_spawnp(&pid, "python3", &actions, NULL, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  close(toChild[0]);
  close(fromChild[1]);
  m_toChild = toChild[1];
  m_fromChild = fromChild[0];
  // The pipe ends are already in the members, so the destructor closes them after a failed spawn
  // too; m_pid stays -1 and nothing is waited for.
  if (result != 0) return false;
  m_pid = pid;
  std::string line = ReadLine(10000);
  if (sscanf(line.c_str(), "PORT %d", &m_port) != 1) return false;
  return m_port > 0;
}

std::string CTestPeer::Command(const std::string& line, int timeoutMs) {
  std::string text = line + "\n";
  if (write(m_toChild, text.data(), text.size()) != (ssize_t)text.size()) return "";
  return ReadLine(timeoutMs);
}

std::string CTestPeer::ReadLine(int timeoutMs) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    size_t end = m_pending.find('\n');
    if (end != std::string::npos) {
      std::string line = m_pending.substr(0, end);
      m_pending.erase(0, end + 1);
      return line;
    }
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return "";
    pollfd pfd = {m_fromChild, POLLIN, 0};
    // At most 10 ms a round, less near the deadline: with 4 ms left, 4. An idle handler gets the
    // slice to spend, and poll then just looks without waiting.
    int slice = left.count() < 10 ? (int)left.count() : 10;
    if (poll(&pfd, 1, m_idle ? 0 : slice) <= 0) {
      if (m_idle) m_idle(slice);
      continue;
    }
    char buffer[4096];
    ssize_t n = read(m_fromChild, buffer, sizeof(buffer));
    if (n <= 0) return "";
    m_pending.append(buffer, (size_t)n);
  }
}

std::string ToHex(const std::string& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string hex;
  // Unsigned, so that a byte above 0x7f gives a valid index: 0xe9 becomes "e9".
  for (unsigned char c : bytes) {
    hex += digits[c >> 4];
    hex += digits[c & 15];
  }
  return hex;
}
