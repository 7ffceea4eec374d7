// The loopback kit for the tests of every layer, over plain POSIX calls and
// kept out of the translation units that include the platform's winsock2.h:
// a TCP client on 127.0.0.1 written without the platform's sockets, plain
// connections, a free loopback port, the local port of a descriptor, a
// listener that holds a port, and the count of the process's descriptors.
// Nothing here waits unbounded: tests poll while they pump the UI thread,
// which serves the engine's notifications.
#pragma once

#include <string>

class CLoopbackClient {
 public:
  CLoopbackClient() = default;
  CLoopbackClient(const CLoopbackClient&) = delete;
  CLoopbackClient& operator=(const CLoopbackClient&) = delete;
  ~CLoopbackClient() { Close(); }

  // Connects to 127.0.0.1:port (the kernel completes it from the listen
  // queue); receiveBufferSize > 0 shrinks the receive buffer first. False
  // when refused.
  bool Connect(int port, int receiveBufferSize = 0);
  // Queues bytes without waiting: the count the kernel took, -1 on failure.
  int SendSome(const std::string& bytes);
  // Sends all the bytes (waiting up to timeoutMs for room). False on failure.
  bool SendAll(const std::string& bytes, int timeoutMs = 5000);
  // Moves whatever has arrived into received(); notes the end of the stream
  // (an orderly close or a reset). Returns received().size().
  size_t Poll();
  // True when no byte and no end is waiting to be read now.
  bool NothingToRead() const;
  // Waits up to timeoutMs for the end of the stream, reading what comes first.
  bool WaitForEnd(int timeoutMs);
  // Closes with a reset instead of an orderly close.
  void Reset();
  void Close();

  bool Ended() const { return m_ended; }
  const std::string& received() const { return m_received; }
  int Fd() const { return m_fd; }

 private:
  int m_fd = -1;
  bool m_ended = false;
  std::string m_received;
};

// A loopback port that nothing listened on a moment ago, or 0.
int FindFreePort();
// The local port a descriptor is bound to, or 0.
int LocalPortOf(int fd);
// A plain client connection to 127.0.0.1:port (completed by the kernel from
// the listen queue, or refused at once): its descriptor, or -1.
int ConnectToLoopback(int port);
// A descriptor listening on 127.0.0.1 at a fresh port (written to *port), or -1.
int HoldListeningPort(int* port);
void CloseDescriptor(int fd);
// The process's open descriptors now.
int CountOpenDescriptors();
