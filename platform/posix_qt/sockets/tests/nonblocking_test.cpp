// Non-blocking sockets (FIONBIO) and select's write set: what a server needs
// to answer a peer that reads late without waiting for it.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "loopback.h"
#include "winsock2.h"

namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;

const timeval kNoWait{0, 0};
const timeval kPass{0, 300000};

int MakeNonBlocking(SOCKET s, u_long on = 1) { return ioctlsocket(s, FIONBIO, &on); }

// Sends from `from` until nothing more fits (the peer never reads); the
// count that went in all.
long long FillUntilFull(SOCKET from) {
  std::string chunk(64 * 1024, 'x');
  long long total = 0;
  for (int i = 0; i < 100000; ++i) {
    int n = send(from, chunk.data(), (int)chunk.size(), 0);
    if (n == SOCKET_ERROR) break;
    total += n;
  }
  return total;
}

// Reads whatever is there now from a non-blocking socket; the count.
long long DrainNow(SOCKET s) {
  char buf[65536];
  long long total = 0;
  for (;;) {
    int n = recv(s, buf, sizeof buf, 0);
    if (n <= 0) return total;
    total += n;
  }
}

int Select(fd_set* read, fd_set* write, const timeval& tv) { return select(0, read, write, nullptr, &tv); }

TEST(NonBlocking, SendTakesWhatFitsAndThenWouldBlockWithoutWaiting) {
  Loopback net;
  auto [client, server] = net.Connect();
  // A send bound on top changes nothing: a non-blocking send never waits.
  DWORD timeout = 2000;
  ASSERT_EQ(setsockopt(server, SOL_SOCKET, SO_SNDTIMEO, (const char*)&timeout, sizeof(timeout)), 0);
  ASSERT_EQ(MakeNonBlocking(server), 0);

  auto start = steady_clock::now();
  long long filled = FillUntilFull(server);
  EXPECT_GT(filled, 0);
  std::string chunk(1024, 'y');
  EXPECT_EQ(send(server, chunk.data(), (int)chunk.size(), 0), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAEWOULDBLOCK);
  EXPECT_LT(steady_clock::now() - start, milliseconds(timeout)) << "a send waited for room";

  // Nothing to read is no end of stream.
  char buf[16];
  EXPECT_EQ(recv(server, buf, sizeof buf, 0), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAEWOULDBLOCK);

  // Blocking again, the socket waits for what arrives.
  ASSERT_EQ(MakeNonBlocking(server, 0), 0);
  ASSERT_EQ(send(client, "z", 1, 0), 1);
  EXPECT_EQ(recv(server, buf, sizeof buf, 0), 1);
}

// A server bounds what the system keeps of its replies to a peer that does
// not read, so that such a peer's replies soon wait: with SO_SNDBUF a
// sender fills up after a small part of what the system takes on its own.
TEST(NonBlocking, TheSendBufferBoundsWhatAPeerThatDoesNotReadIsSent) {
  Loopback net;
  auto [client, bounded] = net.Connect();
  auto [client2, unbounded] = net.Connect();
  int bytes = 8 * 1024;
  ASSERT_EQ(setsockopt(bounded, SOL_SOCKET, SO_SNDBUF, (const char*)&bytes, sizeof bytes), 0);
  ASSERT_EQ(MakeNonBlocking(bounded), 0);
  ASSERT_EQ(MakeNonBlocking(unbounded), 0);
  long long few = FillUntilFull(bounded);
  long long many = FillUntilFull(unbounded);
  EXPECT_GT(few, 0);
  EXPECT_LT(few * 2, many) << few << " bytes went with the bound, " << many << " without";
  // What the peer had room for and the bound: a few dozen kilobytes at most.
  EXPECT_LT(few, 512 * 1024);

  EXPECT_EQ(setsockopt(bounded, SOL_SOCKET, SO_SNDBUF, (const char*)&bytes, 2), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAEFAULT);
  bytes = -1;
  EXPECT_EQ(setsockopt(bounded, SOL_SOCKET, SO_SNDBUF, (const char*)&bytes, sizeof bytes), SOCKET_ERROR);
  (void)client;
  (void)client2;
}

TEST(NonBlocking, OnlyFionbioOnAnOpenSocketIsServed) {
  Loopback net;
  auto [client, server] = net.Connect();
  u_long on = 1;
  struct Case {
    SOCKET s;
    long cmd;
    u_long* argp;
    int reason;
  } cases[] = {
      {server, FIONBIO, nullptr, WSAEFAULT},
      {server, 0x4004667F, &on, WSAEINVAL},  // FIONREAD: not served here
      {12345678, FIONBIO, &on, WSAENOTSOCK},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ioctlsocket(c.s, c.cmd, c.argp), SOCKET_ERROR) << c.cmd;
    EXPECT_EQ(WSAGetLastError(), c.reason) << c.cmd;
  }
  net.Close(client);
  EXPECT_EQ(ioctlsocket(client, FIONBIO, &on), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAENOTSOCK);
}

TEST(NonBlocking, AcceptAndConnectWouldBlock) {
  Loopback net;
  ASSERT_EQ(MakeNonBlocking(net.listener()), 0);
  sockaddr_in sa;
  int size = sizeof sa;
  EXPECT_EQ(accept(net.listener(), (sockaddr*)&sa, &size), INVALID_SOCKET);
  EXPECT_EQ(WSAGetLastError(), WSAEWOULDBLOCK);

  SOCKET s = net.Own(socket(AF_INET, SOCK_STREAM, 6));
  ASSERT_EQ(MakeNonBlocking(s), 0);
  sockaddr_in to = LoopbackAddress(net.port());
  int rc = connect(s, (const sockaddr*)&to, sizeof to);
  // On loopback the attempt may also be done at once.
  if (rc != 0) {
    EXPECT_EQ(WSAGetLastError(), WSAEWOULDBLOCK);
  }
  fd_set fdWriteSet;
  FD_ZERO(&fdWriteSet);
  FD_SET(s, &fdWriteSet);
  EXPECT_EQ(Select(nullptr, &fdWriteSet, kPass), 1) << "the connection was not made";
}

// The write set holds, on return, exactly the handles with room, in their
// order; the read set is answered in the same call.
TEST(NonBlocking, SelectAnswersTheWriteSetBesideTheReadSet) {
  Loopback net;
  auto full = net.Connect();
  auto roomy = net.Connect();
  auto talking = net.Connect();
  ASSERT_EQ(MakeNonBlocking(full.second), 0);
  ASSERT_EQ(MakeNonBlocking(full.first), 0);
  ASSERT_GT(FillUntilFull(full.second), 0);
  ASSERT_EQ(send(talking.first, "x", 1, 0), 1);
  ASSERT_TRUE(WaitReadable(talking.second));

  fd_set fdReadSet, fdWriteSet, fdExceptSet;
  FD_ZERO(&fdReadSet);
  FD_ZERO(&fdWriteSet);
  FD_ZERO(&fdExceptSet);
  FD_SET(full.second, &fdReadSet);
  FD_SET(talking.second, &fdReadSet);
  FD_SET(full.second, &fdWriteSet);
  FD_SET(roomy.second, &fdWriteSet);
  FD_SET(talking.second, &fdWriteSet);
  FD_SET(roomy.first, &fdExceptSet);
  EXPECT_EQ(select(0, &fdReadSet, &fdWriteSet, &fdExceptSet, &kPass), 3);
  EXPECT_EQ(std::vector<SOCKET>(fdReadSet.fd_array, fdReadSet.fd_array + fdReadSet.fd_count),
            std::vector<SOCKET>{talking.second});
  EXPECT_EQ(std::vector<SOCKET>(fdWriteSet.fd_array, fdWriteSet.fd_array + fdWriteSet.fd_count),
            (std::vector<SOCKET>{roomy.second, talking.second}));
  EXPECT_EQ(fdExceptSet.fd_count, 0u) << "exceptions are not waited for";

  // A full socket alone times out, and its set is emptied.
  FD_ZERO(&fdWriteSet);
  FD_SET(full.second, &fdWriteSet);
  timeval shortWait{0, 50000};
  auto start = steady_clock::now();
  EXPECT_EQ(Select(nullptr, &fdWriteSet, shortWait), 0);
  EXPECT_GE(steady_clock::now() - start, milliseconds(50));
  EXPECT_EQ(fdWriteSet.fd_count, 0u);

  // Once the peer reads, there is room again; the wait ends for it.
  while (DrainNow(full.first) > 0) {
    FD_ZERO(&fdWriteSet);
    FD_SET(full.second, &fdWriteSet);
    if (Select(nullptr, &fdWriteSet, kNoWait) == 1) break;
  }
  FD_ZERO(&fdWriteSet);
  FD_SET(full.second, &fdWriteSet);
  EXPECT_EQ(Select(nullptr, &fdWriteSet, kPass), 1);
}

// A server whose clients' replies all wait watches a full write set pass
// after pass: the one with room is found among the 64, and what a socket is
// waited for follows the sets it is in from pass to pass.
TEST(NonBlocking, SelectOnAFullWriteSetFindsTheOneWithRoom) {
  Loopback net;
  std::vector<std::pair<SOCKET, SOCKET>> pairs;
  for (int i = 0; i < FD_SETSIZE; ++i) pairs.push_back(net.Connect());
  // First in the lists, so that it keeps its place when it changes sets.
  const int roomy = 0;
  for (int i = 0; i < FD_SETSIZE; ++i) {
    ASSERT_EQ(MakeNonBlocking(pairs[i].second), 0);
    if (i != roomy) {
      ASSERT_GT(FillUntilFull(pairs[i].second), 0);
    }
  }
  // Every server end but those of `reading` in the write set, and those in
  // the read set; no client sends, so nothing is ever readable.
  auto sets = [&](const std::vector<int>& reading, fd_set* read, fd_set* write) {
    FD_ZERO(read);
    FD_ZERO(write);
    for (int i = 0; i < FD_SETSIZE; ++i)
      FD_SET(pairs[i].second, std::count(reading.begin(), reading.end(), i) ? read : write);
  };
  fd_set fdReadSet, fdWriteSet;
  for (int pass = 0; pass < 3; ++pass) {
    sets({}, &fdReadSet, &fdWriteSet);
    ASSERT_EQ(Select(&fdReadSet, &fdWriteSet, kPass), 1) << "pass " << pass;
    EXPECT_EQ(fdReadSet.fd_count, 0u);
    EXPECT_EQ(std::vector<SOCKET>(fdWriteSet.fd_array, fdWriteSet.fd_array + fdWriteSet.fd_count),
              std::vector<SOCKET>{pairs[roomy].second});
  }
  // Its reply gone, the roomy one is read again: its room no longer ends
  // the wait, which lasts its whole time.
  sets({roomy}, &fdReadSet, &fdWriteSet);
  timeval shortWait{0, 100000};
  auto start = steady_clock::now();
  EXPECT_EQ(Select(&fdReadSet, &fdWriteSet, shortWait), 0);
  EXPECT_GE(steady_clock::now() - start, milliseconds(100)) << "room woke a wait for reading only";
  // And in both sets it is answered in both.
  ASSERT_EQ(send(pairs[roomy].first, "x", 1, 0), 1);
  ASSERT_TRUE(WaitReadable(pairs[roomy].second));
  sets({roomy}, &fdReadSet, &fdWriteSet);
  FD_SET(pairs[roomy].second, &fdWriteSet);
  EXPECT_EQ(Select(&fdReadSet, &fdWriteSet, kPass), 2);
  EXPECT_EQ(std::vector<SOCKET>(fdReadSet.fd_array, fdReadSet.fd_array + fdReadSet.fd_count),
            std::vector<SOCKET>{pairs[roomy].second});
  EXPECT_EQ(std::vector<SOCKET>(fdWriteSet.fd_array, fdWriteSet.fd_array + fdWriteSet.fd_count),
            std::vector<SOCKET>{pairs[roomy].second});
}

// A peer that resets while a reply waits for room: the wait ends, and the
// send says the connection is gone.
TEST(NonBlocking, AResetEndsTheWaitForRoom) {
  Loopback net;
  auto [client, server] = net.Connect();
  ASSERT_EQ(MakeNonBlocking(server), 0);
  ASSERT_GT(FillUntilFull(server), 0);
  net.Reset(client);
  fd_set fdWriteSet;
  FD_ZERO(&fdWriteSet);
  FD_SET(server, &fdWriteSet);
  EXPECT_EQ(Select(nullptr, &fdWriteSet, kPass), 1);
  EXPECT_EQ(send(server, "x", 1, 0), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAECONNRESET);
}

}  // namespace
