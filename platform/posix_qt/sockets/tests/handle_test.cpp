// Socket handles are the layer's own numbers: small, never a descriptor's
// number, not reused soon, and safe against a close on another thread.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <chrono>
#include <future>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "loopback.h"
#include "socket_testing.h"
#include "winsock2.h"

namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

// What winsock2.h promises of the numbers: small multiples of 4, never 0,
// below 2^31 (a program printing one as an int never sees it negative), a
// closed one given out again only after 2,048 others, and no end to them:
// one socket opened and closed again and again keeps getting numbers a
// person can read (four digits at most), the same ones going round.
TEST(SocketHandles, AreSmallAndComeBackOnlyAfterManyOthers) {
  constexpr long kQuarantine = 2048;
  Loopback net;
  auto [client, server] = net.Connect();  // a few stay open throughout, as in a server
  std::map<SOCKET, long> closedAt;        // handle -> how many were given out before its close
  long givenOut = 0;
  int cameBack = 0;
  for (long i = 0; i < 3 * kQuarantine + 100; ++i) {
    const SOCKET s = socket(AF_INET, SOCK_STREAM, 6);
    ASSERT_NE(s, INVALID_SOCKET) << "no socket after " << i;
    ASSERT_NE(s, 0u);
    ASSERT_EQ(s % 4, 0u) << "handles are multiples of 4, as the platform's are";
    ASSERT_LT(s, 10000u) << "handle " << s << " after " << i << " sockets";
    if (auto it = closedAt.find(s); it != closedAt.end()) {
      ASSERT_GE(givenOut - it->second, kQuarantine) << "handle " << s << " given out again too soon";
      ++cameBack;
    }
    ++givenOut;
    ASSERT_EQ(closesocket(s), 0);
    closedAt[s] = givenOut;
  }
  EXPECT_GT(cameBack, kQuarantine) << "the numbers should go round, not run on";
  // The connection kept its handles through it all.
  ASSERT_EQ(send(client, "ok", 2, 0), 2);
  char buf[4];
  EXPECT_EQ(recv(server, buf, sizeof buf, 0), 2);
}

// A thread keeps what it waited on between selects. A handle closed after
// one select and given out again to a new connection before the next must
// be waited on as the new socket: the same list of handles is not the same
// sockets. Nine handles, as a server's loop has them, and more than a wait
// merely polls.
TEST(SocketHandles, ASelectWaitsOnTheSocketAHandleNamesNowNotTheOneItNamedBefore) {
  Loopback net;
  std::vector<std::pair<SOCKET, SOCKET>> pairs;
  for (int i = 0; i < 9; ++i) pairs.push_back(net.Connect());
  auto selectOn = [&](long micros) {
    fd_set set;
    FD_ZERO(&set);
    for (auto [client, server] : pairs) FD_SET(server, &set);
    const timeval tv{micros / 1000000, micros % 1000000};
    return select(0, &set, nullptr, nullptr, &tv);
  };
  ASSERT_EQ(selectOn(0), 0);
  const SOCKET handle = pairs[0].second;
  net.Close(pairs[0].first);
  net.Close(handle);
  // New connections until one end gets the handle back; that end takes its
  // place in the list.
  bool cameBack = false;
  for (int i = 0; i < 30000 && !cameBack; ++i) {
    auto [client, server] = net.Connect();
    cameBack = server == handle || client == handle;
    if (cameBack) {
      pairs[0] = server == handle ? std::make_pair(client, server) : std::make_pair(server, client);
    } else {
      net.Close(client);
      net.Close(server);
    }
  }
  ASSERT_TRUE(cameBack) << "the handle never came back";
  ASSERT_EQ(send(pairs[0].first, "x", 1, 0), 1);
  EXPECT_EQ(selectOn(5000000), 1) << "the new socket behind the handle was not waited on";
}

// A socket closed after one select whose descriptor lives on elsewhere (here
// in a child that forked before the close; another thread's close in
// progress does the same) keeps firing in the thread's kept set. It is none
// of the next wait's sockets, and that wait still runs its whole time: the
// last in the list leaves, or the first, whose place another then takes.
class SocketThatLeftTheList : public testing::TestWithParam<int> {};

TEST_P(SocketThatLeftTheList, EndsNoWaitEarlyWhileItStaysOpenElsewhere) {
  const int leaving = GetParam();
  Loopback net;
  std::vector<std::pair<SOCKET, SOCKET>> pairs;
  for (int i = 0; i < 10; ++i) pairs.push_back(net.Connect());
  auto selectOn = [&](int left, long micros) {
    fd_set set;
    FD_ZERO(&set);
    for (int i = 0; i < 10; ++i)
      if (i != left) FD_SET(pairs[i].second, &set);
    const timeval tv{micros / 1000000, micros % 1000000};
    return select(0, &set, nullptr, nullptr, &tv);
  };
  ASSERT_EQ(selectOn(-1, 0), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    usleep(3 * 1000 * 1000);  // holds every descriptor of the parent meanwhile
    _exit(0);
  }
  net.Close(pairs[leaving].second);
  ASSERT_EQ(send(pairs[leaving].first, "x", 1, 0), 1);  // what is left of it is readable
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(selectOn(leaving, 300 * 1000), 0);
  EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(300))
      << "the wait ended before its time-out, woken by a socket it was not waiting on";
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
}

INSTANTIATE_TEST_SUITE_P(SocketHandles, SocketThatLeftTheList, testing::Values(9, 0));

TEST(SocketHandles, AClosedHandleStaysInvalidWhenItsDescriptorIsReused) {
  Loopback net;
  auto [oldClient, oldServer] = net.Connect();
  const int descriptor = socket_testing::DescriptorOf(oldServer);
  net.Close(oldServer);
  // The kernel hands the lowest free number out next: the new socket takes
  // the closed one's descriptor.
  auto [client, server] = net.Connect();
  ASSERT_EQ(socket_testing::DescriptorOf(client), descriptor) << "the test needs the number reused";
  ASSERT_NE(client, oldServer);

  WSASetLastError(0);
  EXPECT_EQ(send(oldServer, "stale", 5, 0), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAENOTSOCK);
  char c;
  EXPECT_EQ(recv(oldServer, &c, 1, 0), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAENOTSOCK);
  EXPECT_EQ(closesocket(oldServer), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAENOTSOCK);
  // The new connection was not touched: nothing arrived, it still works.
  ASSERT_EQ(send(client, "ok", 2, 0), 2);
  char buf[16];
  ASSERT_EQ(recv(server, buf, sizeof buf, 0), 2);
  EXPECT_EQ(std::string(buf, 2), "ok");
  (void)oldClient;
}

// A descriptor of a socket the layer never opened (here a copy of one of its
// own, at a number no handle can have) is not a socket to the layer.
TEST(SocketHandles, ADescriptorTheLayerDidNotOpenIsNotASocket) {
  Loopback net;
  auto [client, server] = net.Connect();
  const int copy = fcntl(socket_testing::DescriptorOf(server), F_DUPFD_CLOEXEC, 1001);
  ASSERT_EQ(copy, 1001);
  const SOCKET asHandle = static_cast<SOCKET>(copy);
  EXPECT_EQ(send(asHandle, "x", 1, 0), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAENOTSOCK);
  EXPECT_EQ(closesocket(asHandle), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAENOTSOCK);
  EXPECT_NE(fcntl(copy, F_GETFD), -1) << "closesocket closed a descriptor the layer never opened";
  close(copy);
  // The socket itself still works.
  ASSERT_EQ(send(server, "x", 1, 0), 1);
  char c;
  EXPECT_EQ(recv(client, &c, 1, 0), 1);
}

// One thread keeps sending on a handle while another closes it and opens new
// connections at once, which take the closed descriptor's number. Not one
// byte may reach them: every send after the close fails.
TEST(SocketHandles, ACloseUnderAConcurrentSendNeverReachesAReusedDescriptor) {
  Loopback net;
  for (int round = 0; round < 50; ++round) {
    auto [peer, doomed] = net.Connect();
    net.Forget(doomed);
    std::atomic<bool> closed{false};
    std::atomic<bool> stop{false};
    std::atomic<int> sentAfterClose{0};
    std::thread sender([&, doomed = doomed] {
      while (!stop.load()) {
        bool wasClosed = closed.load();
        int n = send(doomed, "x", 1, 0);
        if (wasClosed && n != SOCKET_ERROR) ++sentAfterClose;
        if (wasClosed && n == SOCKET_ERROR) {
          int reason = WSAGetLastError();
          EXPECT_TRUE(reason == WSAENOTSOCK || reason == WSAEINTR) << reason;
        }
      }
    });
    std::this_thread::sleep_for(std::chrono::microseconds(200));
    ASSERT_EQ(closesocket(doomed), 0);
    closed = true;
    std::vector<std::pair<SOCKET, SOCKET>> fresh;
    for (int i = 0; i < 3; ++i) fresh.push_back(net.Connect());
    std::this_thread::sleep_for(milliseconds(2));
    stop = true;
    sender.join();
    EXPECT_EQ(sentAfterClose, 0);
    for (auto [client, server] : fresh) {
      fd_set set;
      FD_ZERO(&set);
      FD_SET(client, &set);
      FD_SET(server, &set);
      const timeval none{0, 0};
      EXPECT_EQ(select(0, &set, nullptr, nullptr, &none), 0) << "bytes reached a new connection";
      net.Close(client);
      net.Close(server);
    }
    net.Close(peer);
  }
}

// A call blocked on a handle returns when another thread closes it, and
// fails as interrupted.
struct BlockedCall {
  const char* name;
  int (*call)(Loopback&, SOCKET connected);
  bool onListener;
};
void PrintTo(const BlockedCall& c, std::ostream* os) { *os << c.name; }

class ClosedUnderABlockedCall : public testing::TestWithParam<BlockedCall> {};

TEST_P(ClosedUnderABlockedCall, ReturnsAtOnce) {
  Loopback net;
  auto [client, server] = net.Connect();
  SOCKET target = GetParam().onListener ? net.listener() : server;
  net.Forget(target);
  auto result = std::async(std::launch::async, [&] {
    int rc = GetParam().call(net, target);
    return std::make_pair(rc, WSAGetLastError());
  });
  EXPECT_EQ(result.wait_for(milliseconds(100)), std::future_status::timeout) << "did not block";
  ASSERT_EQ(closesocket(target), 0);
  bool returned = result.wait_for(seconds(5)) == std::future_status::ready;
  if (!returned) send(client, "x", 1, 0);  // let the old layer's call end, so the test can
  if (!returned && GetParam().onListener) net.ConnectClient();
  ASSERT_TRUE(returned) << "the call stayed blocked on a closed handle";
  auto [rc, reason] = result.get();
  EXPECT_EQ(rc, SOCKET_ERROR);
  EXPECT_EQ(reason, WSAEINTR);
}

INSTANTIATE_TEST_SUITE_P(
    SocketHandles, ClosedUnderABlockedCall,
    testing::Values(BlockedCall{"Recv",
                                [](Loopback&, SOCKET s) {
                                  char buf[16];
                                  return recv(s, buf, sizeof buf, 0);
                                },
                                false},
                    BlockedCall{"Accept",
                                [](Loopback&, SOCKET s) {
                                  return accept(s, nullptr, nullptr) == INVALID_SOCKET ? SOCKET_ERROR : 0;
                                },
                                true}));

TEST(SocketHandles, ASelectOnAHandleClosedUnderItReturnsAndTheHandleFailsAfter) {
  Loopback net;
  auto [client, server] = net.Connect();
  net.Forget(server);
  auto result = std::async(std::launch::async, [&, server = server] {
    fd_set set;
    FD_ZERO(&set);
    FD_SET(server, &set);
    const timeval tv{20, 0};
    return select(0, &set, nullptr, nullptr, &tv);
  });
  EXPECT_EQ(result.wait_for(milliseconds(100)), std::future_status::timeout);
  ASSERT_EQ(closesocket(server), 0);
  bool returned = result.wait_for(seconds(5)) == std::future_status::ready;
  if (!returned) send(client, "x", 1, 0);
  ASSERT_TRUE(returned) << "select stayed blocked on a closed handle";
  EXPECT_EQ(result.get(), 1) << "the closed socket counts as ready";
  char c;
  EXPECT_EQ(recv(server, &c, 1, 0), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAENOTSOCK);
}

}  // namespace
