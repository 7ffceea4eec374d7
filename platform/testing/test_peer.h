// Test support over plain POSIX calls, kept out of the translation units
// that include the platform's winsock2.h: a TCP peer the project did not
// write (a Python script run as a child process). Plain connections, a free
// port and the count of open descriptors are the loopback kit's
// (loopback_client.h).
#pragma once

#include <functional>
#include <string>

// The Python peer of test_peer.py, listening on 127.0.0.1. Commands and
// answers are lines; every wait is bounded.
class CTestPeer {
 public:
  CTestPeer() = default;
  CTestPeer(const CTestPeer&) = delete;
  CTestPeer& operator=(const CTestPeer&) = delete;
  // Closes its input (the script then ends), waits a little, and kills the
  // child by its id when it has not ended.
  ~CTestPeer();

  // Called again and again while a command waits for its answer, with the
  // milliseconds to spend: a test on the UI thread serves its messages there,
  // so a worker that needs the UI thread can go on meanwhile.
  void SetIdle(std::function<void(int)> idle) { m_idle = std::move(idle); }
  // Starts the peer on port (0: any free one) with that listen backlog and,
  // unless 0, that receive buffer for the connections it accepts; false
  // when it does not come up.
  bool Start(int port = 0, int backlog = 8, int receiveBuffer = 0);
  int Port() const { return m_port; }
  // Sends one command and returns its answer line, or "" when none came
  // within timeoutMs.
  std::string Command(const std::string& line, int timeoutMs = 10000);

 private:
  std::string ReadLine(int timeoutMs);

  int m_pid = -1;
  int m_toChild = -1;
  int m_fromChild = -1;
  int m_port = 0;
  std::string m_pending;
  std::function<void(int)> m_idle;
};

// Bytes as lower-case hex, as the peer's commands and answers carry them.
std::string ToHex(const std::string& bytes);
