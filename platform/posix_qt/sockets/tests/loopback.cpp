#include "loopback.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "socket_testing.h"

sockaddr_in LoopbackAddress(WORD port) {
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(port);
  sa.sin_addr.s_addr = inet_addr("127.0.0.1");
  return sa;
}

Loopback::Loopback() {
  WSADATA wsaData;
  EXPECT_EQ(WSAStartup(0x0002, &wsaData), 0);
  listener_ = Own(socket(AF_INET, SOCK_STREAM, 6));
  // Port 0 lets the system pick a free one, so the number is known only after bind and is read
  // back from the socket.
  sockaddr_in sa = LoopbackAddress(0);
  EXPECT_EQ(bind(listener_, reinterpret_cast<sockaddr*>(&sa), sizeof sa), 0);
  EXPECT_EQ(listen(listener_, 10), 0);
  port_ = socket_testing::LocalPort(listener_);
  EXPECT_NE(port_, 0);
}

Loopback::~Loopback() {
  for (SOCKET s : open_) closesocket(s);
}

SOCKET Loopback::Own(SOCKET s) {
  EXPECT_NE(s, INVALID_SOCKET);
  if (s != INVALID_SOCKET) open_.push_back(s);
  return s;
}

SOCKET Loopback::ConnectClient() {
  SOCKET client = Own(socket(AF_INET, SOCK_STREAM, 6));
  sockaddr_in sa = LoopbackAddress(port_);
  EXPECT_EQ(connect(client, reinterpret_cast<sockaddr*>(&sa), sizeof sa), 0);
  return client;
}

std::pair<SOCKET, SOCKET> Loopback::Connect() {
  SOCKET client = ConnectClient();
  // No second thread is needed: the listen backlog completes the connect before accept runs.
  SOCKET server = Own(accept(listener_, nullptr, nullptr));
  return {client, server};
}

void Loopback::Forget(SOCKET s) { open_.erase(std::remove(open_.begin(), open_.end(), s), open_.end()); }

void Loopback::Close(SOCKET s) {
  Forget(s);
  EXPECT_EQ(closesocket(s), 0);
}

void Loopback::Reset(SOCKET s) {
  Forget(s);
  EXPECT_TRUE(socket_testing::CloseWithReset(s));
}

bool WaitReadable(SOCKET s) {
  fd_set one;
  FD_ZERO(&one);
  FD_SET(s, &one);
  const timeval tv{5, 0};
  return select(0, &one, nullptr, nullptr, &tv) == 1;
}
