// Each failing call leaves its reason as the thread's last error, with the
// platform's numbers.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "loopback.h"
#include "socket_testing.h"
#include "winsock2.h"

namespace {

sockaddr* AsSockaddr(sockaddr_in* sa) { return reinterpret_cast<sockaddr*>(sa); }

// The other tests compare against the names only and would pass with wrong values, so the numbers
// are pinned to literals here.
TEST(LastError, TheReasonsHaveThePlatformsNumbers) {
  EXPECT_EQ(WSAEINTR, 10004);
  EXPECT_EQ(WSAEINVAL, 10022);
  EXPECT_EQ(WSAEMFILE, 10024);
  EXPECT_EQ(WSAEWOULDBLOCK, 10035);
  EXPECT_EQ(WSAENOTSOCK, 10038);
  EXPECT_EQ(WSAEADDRINUSE, 10048);
  EXPECT_EQ(WSAECONNRESET, 10054);
  EXPECT_EQ(WSAETIMEDOUT, 10060);
  EXPECT_EQ(WSAECONNREFUSED, 10061);
}

TEST(LastError, ASecondListenerOnAPortIsAddressInUse) {
  Loopback net;
  SOCKET second = net.Own(socket(AF_INET, SOCK_STREAM, 6));
  sockaddr_in sa = LoopbackAddress(net.port());
  // Cleared first so that a reason left by an earlier call cannot satisfy the check below.
  WSASetLastError(0);
  int rc = bind(second, AsSockaddr(&sa), sizeof sa);
  // Runs only after a successful bind; otherwise listen could replace the reason that bind left.
  if (rc == 0) rc = listen(second, 10);
  EXPECT_EQ(rc, SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAEADDRINUSE);
}

TEST(LastError, ConnectingWhereNobodyListensIsRefused) {
  Loopback net;
  SOCKET idle = net.Own(socket(AF_INET, SOCK_STREAM, 6));
  sockaddr_in sa = LoopbackAddress(0);
  // Binding without listening holds the port, so no other program can start accepting on it during
  // the test.
  ASSERT_EQ(bind(idle, AsSockaddr(&sa), sizeof sa), 0);
  sa = LoopbackAddress(socket_testing::LocalPort(idle));
  SOCKET client = net.Own(socket(AF_INET, SOCK_STREAM, 6));
  WSASetLastError(0);
  EXPECT_EQ(connect(client, AsSockaddr(&sa), sizeof sa), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAECONNREFUSED);
}

TEST(LastError, EveryCallOnAHandleThatIsNoSocketSaysNotASocket) {
  SOCKET closed = socket(AF_INET, SOCK_STREAM, 6);
  ASSERT_EQ(closesocket(closed), 0);
  sockaddr_in sa = LoopbackAddress(1);
  char buf[4];
  // A plausible option value, so that setsockopt can fail only because of the handle.
  DWORD bound = 100;
  // 0 and 2 are also the numbers of standard streams, so they would reach real descriptors if
  // handles went straight to the kernel.
  for (SOCKET s : {closed, SOCKET{0}, SOCKET{2}, INVALID_SOCKET, SOCKET{0x7654321}}) {
    SCOPED_TRACE(s);
    // Cleared before each call in the loop, because every one expects the same reason and a
    // leftover from the call before would hide a missing one.
    WSASetLastError(0);
    EXPECT_EQ(send(s, "x", 1, 0), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAENOTSOCK);
    WSASetLastError(0);
    EXPECT_EQ(recv(s, buf, sizeof buf, 0), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAENOTSOCK);
    WSASetLastError(0);
    EXPECT_EQ(accept(s, nullptr, nullptr), INVALID_SOCKET);
    EXPECT_EQ(WSAGetLastError(), WSAENOTSOCK);
    WSASetLastError(0);
    EXPECT_EQ(bind(s, AsSockaddr(&sa), sizeof sa), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAENOTSOCK);
    WSASetLastError(0);
    EXPECT_EQ(connect(s, AsSockaddr(&sa), sizeof sa), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAENOTSOCK);
    WSASetLastError(0);
    EXPECT_EQ(setsockopt(s, SOL_SOCKET, SO_SNDTIMEO, (const char*)&bound, sizeof bound), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAENOTSOCK);
    WSASetLastError(0);
    EXPECT_EQ(closesocket(s), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAENOTSOCK);
  }
}

TEST(LastError, APeersResetIsConnectionReset) {
  Loopback net;
  auto [client, server] = net.Connect();
  net.Reset(client);
  // The reset arrives on its own time; this wait fails the test if it never does, where recv would
  // block.
  ASSERT_TRUE(WaitReadable(server));
  char buf[16];
  WSASetLastError(0);
  EXPECT_EQ(recv(server, buf, sizeof buf, 0), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAECONNRESET);
  WSASetLastError(0);
  EXPECT_EQ(send(server, "x", 1, 0), SOCKET_ERROR);
  // On POSIX the recv above uses up the pending reset and a later send reports a broken pipe, yet
  // the reason expected here is still the reset.
  EXPECT_EQ(WSAGetLastError(), WSAECONNRESET) << "a send after the reset says so too";
}

TEST(LastError, SelectWithoutAnySetIsInvalid) {
  const timeval tv{0, 1000};
  WSASetLastError(0);
  // POSIX select would treat this as a 1 ms sleep and return 0; here it has to be an error.
  EXPECT_EQ(select(0, nullptr, nullptr, nullptr, &tv), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAEINVAL);
}

TEST(LastError, BelongsToTheThreadThatFailed) {
  WSASetLastError(0);
  std::thread([] {
    EXPECT_EQ(send(INVALID_SOCKET, "x", 1, 0), SOCKET_ERROR);
    // Read inside the thread, since the value belongs to it. The join then makes sure the failure
    // has happened before the outer thread looks at its own.
    EXPECT_EQ(WSAGetLastError(), WSAENOTSOCK);
  }).join();
  EXPECT_EQ(WSAGetLastError(), 0);
  // And a call that succeeds leaves it as it was.
  EXPECT_EQ(send(INVALID_SOCKET, "x", 1, 0), SOCKET_ERROR);
  Loopback net;
  auto [client, server] = net.Connect();
  EXPECT_EQ(send(client, "x", 1, 0), 1);
  // The reason must outlast the successful send and also the setup of the connection, which runs
  // after the failure.
  EXPECT_EQ(WSAGetLastError(), WSAENOTSOCK);
  (void)server;
}

}  // namespace
