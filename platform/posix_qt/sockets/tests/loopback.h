// Loopback sockets for the tests: a listener on 127.0.0.1 at a port the
// system chose, connected pairs through it, and every handle closed at the end.
#pragma once

#include <utility>
#include <vector>

#include "winsock2.h"

sockaddr_in LoopbackAddress(WORD port);

class Loopback {
 public:
  Loopback();
  ~Loopback();
  Loopback(const Loopback&) = delete;
  Loopback& operator=(const Loopback&) = delete;

  SOCKET listener() const { return listener_; }
  WORD port() const { return port_; }

  // A connected pair: first the client end, then the accepted server end.
  std::pair<SOCKET, SOCKET> Connect();
  // A socket connected to the listener, not yet accepted.
  SOCKET ConnectClient();
  // Takes s into the set closed at the end.
  SOCKET Own(SOCKET s);
  // Closes s now: with closesocket, or so that its peer sees a reset.
  void Close(SOCKET s);
  void Reset(SOCKET s);
  // Takes s out of the set closed at the end (the test closes it itself).
  void Forget(SOCKET s);

 private:
  std::vector<SOCKET> open_;
  SOCKET listener_ = INVALID_SOCKET;
  WORD port_ = 0;
};

// Waits up to 5 s for s alone to become readable.
bool WaitReadable(SOCKET s);
