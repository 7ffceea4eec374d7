#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <climits>
#include <future>
#include <thread>
#include <tuple>
#include <cstring>
#include <string>
#include <vector>

#include "allocation_count.h"
#include "loopback.h"
#include "socket_testing.h"
#include "spin_control.h"
#include "winsock2.h"

namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;

const timeval kPass{0, 300000};  // the wait of one pass of the programs' loops

std::vector<SOCKET> Entries(const fd_set& set) {
  return std::vector<SOCKET>(set.fd_array, set.fd_array + set.fd_count);
}

// Four connections; the set lists some server ends in the given order and
// the clients of `withData` send a byte first.
struct ReadyCase {
  const char* name;
  std::vector<int> order;
  std::vector<int> withData;
  std::vector<int> expected;
};
void PrintTo(const ReadyCase& c, std::ostream* os) { *os << c.name; }

class SelectReady : public testing::TestWithParam<ReadyCase> {};

TEST_P(SelectReady, LeavesExactlyTheReadyHandlesInTheirOrder) {
  const ReadyCase& c = GetParam();
  Loopback net;
  std::vector<std::pair<SOCKET, SOCKET>> pairs;
  for (int i = 0; i < 4; ++i) pairs.push_back(net.Connect());
  for (int i : c.withData) {
    ASSERT_EQ(send(pairs[i].first, "x", 1, 0), 1);
    ASSERT_TRUE(WaitReadable(pairs[i].second));  // arrived before the real select
  }
  fd_set fdReadSet;
  FD_ZERO(&fdReadSet);
  for (int i : c.order) FD_SET(pairs[i].second, &fdReadSet);
  timeval tv = kPass;

  int n = select(0, &fdReadSet, nullptr, nullptr, &tv);

  std::vector<SOCKET> expected;
  for (int i : c.expected) expected.push_back(pairs[i].second);
  EXPECT_EQ(n, static_cast<int>(expected.size()));
  EXPECT_EQ(Entries(fdReadSet), expected);
  EXPECT_EQ(std::memcmp(&tv, &kPass, sizeof tv), 0) << "tv changed";
  for (int i = 0; i < 4; ++i) {
    bool isExpected = std::find(c.expected.begin(), c.expected.end(), i) != c.expected.end();
    EXPECT_EQ(FD_ISSET(pairs[i].second, &fdReadSet) != 0, isExpected) << "connection " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(Sockets, SelectReady,
                         testing::Values(ReadyCase{"SomeInAddedOrder", {0, 1, 2, 3}, {3, 1}, {1, 3}},
                                         ReadyCase{"SomeInReversedOrder", {3, 2, 1, 0}, {0, 2}, {2, 0}},
                                         ReadyCase{"AllInShuffledOrder", {2, 0, 3, 1}, {0, 1, 2, 3}, {2, 0, 3, 1}},
                                         ReadyCase{"DataOutsideTheSetIsNotReported", {1}, {1, 2}, {1}}));

TEST(Sockets, SelectTimeOutLeavesNothingAndTvUnchanged) {
  Loopback net;
  auto a = net.Connect();
  auto b = net.Connect();
  fd_set fdReadSet;
  FD_ZERO(&fdReadSet);
  FD_SET(net.listener(), &fdReadSet);
  FD_SET(a.second, &fdReadSet);
  FD_SET(b.second, &fdReadSet);
  FD_SET(a.first, &fdReadSet);
  const timeval asked{0, 100000};
  timeval tv = asked;
  auto start = steady_clock::now();

  EXPECT_EQ(select(0, &fdReadSet, nullptr, nullptr, &tv), 0);

  EXPECT_GE(steady_clock::now() - start, milliseconds(100));
  EXPECT_EQ(fdReadSet.fd_count, 0u);
  EXPECT_EQ(std::memcmp(&tv, &asked, sizeof tv), 0);
}

// A thread whose last select found a socket ready a moment ago spins
// before it blocks. The spin comes off the wait, never on top of it: a
// time-out shorter than the spin, as long as it, or longer, ends the wait
// when it runs out, and data that comes after the spin still ends the
// blocking wait that follows. The spin is on here whatever this machine's
// cores say; the upper bounds are loose, for a loaded machine.
class SelectAfterReady : public testing::Test {
 protected:
  // The last select of the test's thread finds server ready, so that its
  // next one spins first; what was read leaves server empty again.
  void SetUp() override {
    std::tie(client, server) = net.Connect();
    ASSERT_EQ(send(client, "x", 1, 0), 1);
    ASSERT_EQ(Select(5000000), 1);
    char c;
    ASSERT_EQ(recv(server, &c, 1, 0), 1);
  }
  // Ends a back-off the test's spins started, even when an assertion ended
  // the test early, so that the tests after it spin as this says.
  void TearDown() override {
    spin_control::SetBacksOff(false);
    spin_control::SetBacksOff(true);
  }
  // A select on server alone; set holds what it left.
  int Select(long micros) {
    FD_ZERO(&set);
    FD_SET(server, &set);
    const timeval tv{micros / 1000000, micros % 1000000};
    return select(0, &set, nullptr, nullptr, &tv);
  }

  spin_control::Scoped spinning{platform::spin::Choice::kSelectSpinsFirst, true};
  Loopback net;
  SOCKET client = INVALID_SOCKET, server = INVALID_SOCKET;
  fd_set set;
};

class SelectSpinningFirst : public SelectAfterReady, public testing::WithParamInterface<long> {};

TEST_P(SelectSpinningFirst, EndsWhenItsTimeOutRunsOut) {
  const auto start = steady_clock::now();
  EXPECT_EQ(Select(GetParam()), 0);
  const auto took = steady_clock::now() - start;
  EXPECT_EQ(set.fd_count, 0u);
  EXPECT_GE(took, std::chrono::microseconds(GetParam()));
  EXPECT_LT(took, std::chrono::microseconds(GetParam()) + std::chrono::seconds(5));
}

INSTANTIATE_TEST_SUITE_P(Sockets, SelectSpinningFirst, testing::Values(10L, 50L, 20000L));

TEST_F(SelectAfterReady, ASpinThatFindsNothingStillWakesForDataLater) {
  auto later = std::async(std::launch::async, [this] {
    std::this_thread::sleep_for(milliseconds(20));  // well after the spin
    return send(client, "y", 1, 0);
  });
  EXPECT_EQ(Select(5000000), 1);
  EXPECT_EQ(Entries(set), std::vector<SOCKET>{server});
  EXPECT_EQ(later.get(), 1);
}

// A thread whose spins keep running out (its data comes only after each
// one) stops spinning for a while, and its selects still keep their bounds.
TEST_F(SelectAfterReady, SpinsThatKeepRunningOutTurnTheSpinsOffForAWhile) {
  bool turnedOff = false;
  for (int i = 0; i < 4 * platform::spin::kTallied && !turnedOff; ++i) {
    ASSERT_EQ(send(client, "x", 1, 0), 1);
    ASSERT_EQ(Select(5000000), 1);
    char c;
    ASSERT_EQ(recv(server, &c, 1, 0), 1);
    const auto start = steady_clock::now();
    EXPECT_EQ(Select(60), 0);  // spins for its whole 50 us, then waits the rest
    EXPECT_GE(steady_clock::now() - start, std::chrono::microseconds(60));
    turnedOff = !platform::spin::On(platform::spin::Choice::kSelectSpinsFirst);
  }
  EXPECT_TRUE(turnedOff);
}

TEST(Sockets, SelectReportsAListenerWithAPendingConnection) {
  Loopback net;
  net.ConnectClient();
  fd_set fdReadSet;
  FD_ZERO(&fdReadSet);
  FD_SET(net.listener(), &fdReadSet);
  timeval tv = kPass;
  EXPECT_EQ(select(0, &fdReadSet, nullptr, nullptr, &tv), 1);
  EXPECT_EQ(Entries(fdReadSet), std::vector<SOCKET>{net.listener()});
}

// With nothing to wait for, the platform's select fails at once, however
// long the time-out, rather than sleeping it out.
TEST(Sockets, SelectWithEverySetEmptyFailsAtOnce) {
  fd_set empty, emptyToo;
  FD_ZERO(&empty);
  FD_ZERO(&emptyToo);
  fd_set* none = nullptr;
  const timeval tv{5, 0};
  const struct {
    const char* name;
    fd_set* read;
    fd_set* write;
    fd_set* except;
    const timeval* timeout;
  } cases[] = {
      {"an empty read set, waiting 5 s", &empty, none, none, &tv},
      {"an empty read set, waiting for ever", &empty, none, none, nullptr},
      {"three empty sets", &empty, &emptyToo, &empty, &tv},
      {"an empty write set", none, &emptyToo, none, &tv},
      {"no set at all", none, none, none, nullptr},
  };
  for (const auto& c : cases) {
    WSASetLastError(0);
    const auto start = steady_clock::now();
    EXPECT_EQ(select(0, c.read, c.write, c.except, c.timeout), SOCKET_ERROR) << c.name;
    EXPECT_EQ(WSAGetLastError(), WSAEINVAL) << c.name;
    EXPECT_LT(steady_clock::now() - start, milliseconds(1000)) << c.name;
  }
}

// How the peer of a watched connection goes away, and what recv may then say.
struct PeerGone {
  const char* name;
  bool reset;
};
void PrintTo(const PeerGone& c, std::ostream* os) { *os << c.name; }

class SelectPeerGone : public testing::TestWithParam<PeerGone> {};

TEST_P(SelectPeerGone, CountsAsReadyAndRecvThenEndsOrFails) {
  Loopback net;
  auto [client, server] = net.Connect();
  if (GetParam().reset)
    net.Reset(client);
  else
    net.Close(client);
  fd_set fdReadSet;
  FD_ZERO(&fdReadSet);
  FD_SET(server, &fdReadSet);
  const timeval tv{5, 0};
  ASSERT_EQ(select(0, &fdReadSet, nullptr, nullptr, &tv), 1);
  EXPECT_EQ(Entries(fdReadSet), std::vector<SOCKET>{server});
  char cIncommingData[1024];
  int n = recv(server, cIncommingData, sizeof cIncommingData, 0);
  if (GetParam().reset)
    EXPECT_TRUE(n == 0 || n == SOCKET_ERROR) << n;
  else
    EXPECT_EQ(n, 0);
}

INSTANTIATE_TEST_SUITE_P(Sockets, SelectPeerGone,
                         testing::Values(PeerGone{"Closed", false}, PeerGone{"Reset", true}));

// A handle in the set that is not an open socket fails the whole call.
class SelectBadHandle : public testing::TestWithParam<SOCKET> {};

TEST_P(SelectBadHandle, FailsAndEmptiesTheSet) {
  Loopback net;
  auto a = net.Connect();
  ASSERT_EQ(send(a.first, "x", 1, 0), 1);
  ASSERT_TRUE(WaitReadable(a.second));
  SOCKET bad = GetParam();
  if (bad == 0) {  // 0 stands for a handle that was open and is closed now
    bad = socket(AF_INET, SOCK_STREAM, 6);
    closesocket(bad);
  }
  fd_set fdReadSet;
  FD_ZERO(&fdReadSet);
  FD_SET(a.second, &fdReadSet);
  FD_SET(bad, &fdReadSet);
  timeval tv = kPass;
  EXPECT_EQ(select(0, &fdReadSet, nullptr, nullptr, &tv), SOCKET_ERROR);
  EXPECT_EQ(fdReadSet.fd_count, 0u);
}

INSTANTIATE_TEST_SUITE_P(Sockets, SelectBadHandle,
                         testing::Values(SOCKET{0}, INVALID_SOCKET, SOCKET{1}, SOCKET{987654}));

TEST(Sockets, SelectRefusesACountBeyondTheArray) {
  fd_set fdReadSet;
  FD_ZERO(&fdReadSet);
  fdReadSet.fd_count = FD_SETSIZE + 1;
  timeval tv = kPass;
  EXPECT_EQ(select(0, &fdReadSet, nullptr, nullptr, &tv), SOCKET_ERROR);
  EXPECT_EQ(fdReadSet.fd_count, 0u);
}

TEST(Sockets, FdSetIsACountedListThatKeepsOrderAndStopsAt64) {
  EXPECT_EQ(sizeof(fd_set), 260u);
  fd_set set;
  FD_ZERO(&set);
  for (SOCKET s = 200; s > 100; --s) FD_SET(s, &set);  // 100 handles, descending
  FD_SET(150, &set);                                   // already there
  ASSERT_EQ(set.fd_count, 64u);
  for (UINT i = 0; i < set.fd_count; ++i) EXPECT_EQ(set.fd_array[i], 200 - i);
  EXPECT_NE(FD_ISSET(137, &set), 0);
  EXPECT_EQ(FD_ISSET(136, &set), 0) << "the 65th was not added";
  set.fd_count = 3;  // removing from the end is lowering the count
  EXPECT_NE(FD_ISSET(198, &set), 0);
  EXPECT_EQ(FD_ISSET(197, &set), 0) << "entries beyond the count are not members";
}

TEST(Sockets, SelectWithOnlyAnExceptionSetWaitsOutTheTime) {
  Loopback net;
  auto a = net.Connect();
  fd_set fdExceptSet;
  FD_ZERO(&fdExceptSet);
  FD_SET(a.first, &fdExceptSet);
  const timeval tv{0, 50000};
  auto start = steady_clock::now();
  EXPECT_EQ(select(0, nullptr, nullptr, &fdExceptSet, &tv), 0);
  EXPECT_GE(steady_clock::now() - start, milliseconds(50));
  EXPECT_EQ(fdExceptSet.fd_count, 0u);
  EXPECT_EQ(select(0, nullptr, nullptr, nullptr, &tv), SOCKET_ERROR) << "no set at all";
  EXPECT_EQ(WSAGetLastError(), WSAEINVAL);
}

// Time-outs beyond any sum a long can hold: a long wait, not an overflow,
// and the call still returns when a handle becomes ready.
class SelectHugeTimeout : public testing::TestWithParam<timeval> {};

TEST_P(SelectHugeTimeout, WaitsUntilReady) {
  Loopback net;
  auto [client, server] = net.Connect();
  auto later = std::async(std::launch::async, [client = client] {
    std::this_thread::sleep_for(milliseconds(100));
    return send(client, "x", 1, 0);
  });
  fd_set fdReadSet;
  FD_ZERO(&fdReadSet);
  FD_SET(server, &fdReadSet);
  const timeval tv = GetParam();
  auto start = steady_clock::now();
  EXPECT_EQ(select(0, &fdReadSet, nullptr, nullptr, &tv), 1);
  EXPECT_GE(steady_clock::now() - start, milliseconds(90)) << "returned before anything was ready";
  EXPECT_EQ(later.get(), 1);
}

INSTANTIATE_TEST_SUITE_P(Sockets, SelectHugeTimeout,
                         testing::Values(timeval{LONG_MAX, LONG_MAX}, timeval{100000000, LONG_MAX},
                                         timeval{0, LONG_MAX}, timeval{LONG_MAX, 999999}));

TEST(Sockets, ASelectPassAllocatesNothing) {
  Loopback net;
  std::vector<std::pair<SOCKET, SOCKET>> pairs;
  for (int i = 0; i < 8; ++i) pairs.push_back(net.Connect());
  ASSERT_EQ(send(pairs[3].first, "x", 1, 0), 1);
  ASSERT_TRUE(WaitReadable(pairs[3].second));
  fd_set watched;
  FD_ZERO(&watched);
  FD_SET(net.listener(), &watched);
  for (auto& p : pairs) FD_SET(p.second, &watched);
  const timeval tv{0, 300000};
  const long before = allocation_count::OnThisThread();
  for (int pass = 0; pass < 100; ++pass) {
    fd_set ready = watched;
    ASSERT_EQ(select(0, &ready, nullptr, nullptr, &tv), 1);
  }
  EXPECT_EQ(allocation_count::OnThisThread() - before, 0);
}

// Accept failures put into the table of system calls for tests of servers:
// out of descriptors, the layer takes the pending connection and closes it,
// as it does when descriptors run out for real.
TEST(Sockets, InjectedAcceptFailuresDropThePendingConnectionAndEndByThemselves) {
  Loopback net;
  socket_testing::FailNextAccepts(2, EMFILE);
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    SOCKET client = net.ConnectClient();
    ASSERT_TRUE(WaitReadable(net.listener()));
    EXPECT_EQ(accept(net.listener(), nullptr, nullptr), INVALID_SOCKET);
    EXPECT_EQ(WSAGetLastError(), WSAEMFILE);
    ASSERT_TRUE(WaitReadable(client)) << "the client's connection stayed";
    char c;
    EXPECT_LE(recv(client, &c, 1, 0), 0);
    fd_set listening;
    FD_ZERO(&listening);
    FD_SET(net.listener(), &listening);
    const timeval none{0, 0};
    EXPECT_EQ(select(0, &listening, nullptr, nullptr, &none), 0) << "the listener is still ready";
  }
  net.ConnectClient();
  EXPECT_NE(net.Own(accept(net.listener(), nullptr, nullptr)), INVALID_SOCKET);
}

TEST(Sockets, InjectedAcceptFailuresWithoutACountLastUntilCleared) {
  Loopback net;
  socket_testing::FailNextAccepts(-1, ENOBUFS);
  for (int i = 0; i < 3; ++i) {
    // Nothing pending: the failure comes at once, not with the next client.
    EXPECT_EQ(accept(net.listener(), nullptr, nullptr), INVALID_SOCKET);
    EXPECT_EQ(WSAGetLastError(), WSAENOBUFS);
  }
  socket_testing::FailNextAccepts(0, 0);
  net.ConnectClient();
  EXPECT_NE(net.Own(accept(net.listener(), nullptr, nullptr)), INVALID_SOCKET);
}

// select keeps its waits between passes (for sets of more than a few
// handles); a handle that goes, and a new one that takes its descriptor's
// number, must not be confused in them.
TEST(Sockets, SelectKeepsNoStaleWaitWhenADescriptorNumberIsReused) {
  Loopback net;
  std::vector<SOCKET> idle;
  for (int i = 0; i < 10; ++i) idle.push_back(net.Connect().second);
  auto watch = [&](std::vector<SOCKET> some) {
    fd_set set;
    FD_ZERO(&set);
    for (SOCKET s : some) FD_SET(s, &set);
    for (SOCKET s : idle) FD_SET(s, &set);
    return set;
  };
  auto [oldClient, oldServer] = net.Connect();
  auto [otherClient, otherServer] = net.Connect();
  const timeval none{0, 0};
  const timeval pass = kPass;
  fd_set set = watch({oldServer, otherServer});
  ASSERT_EQ(select(0, &set, nullptr, nullptr, &none), 0);
  ASSERT_EQ(send(oldClient, "x", 1, 0), 1);
  ASSERT_TRUE(WaitReadable(oldServer));
  set = watch({oldServer, otherServer});
  ASSERT_EQ(select(0, &set, nullptr, nullptr, &pass), 1);
  const int number = socket_testing::DescriptorOf(oldServer);
  net.Close(oldServer);
  auto [client, server] = net.Connect();
  ASSERT_EQ(socket_testing::DescriptorOf(client), number) << "the test needs the number reused";
  // The new socket has nothing to read; the old one's byte must not show.
  set = watch({client, otherServer});
  EXPECT_EQ(select(0, &set, nullptr, nullptr, &none), 0);
  // And its own readiness does show, as does that of handles added later
  // and of one that was there all along.
  ASSERT_EQ(send(server, "y", 1, 0), 1);
  ASSERT_EQ(send(otherClient, "z", 1, 0), 1);
  auto added = net.Connect();
  ASSERT_EQ(send(added.first, "w", 1, 0), 1);
  ASSERT_TRUE(WaitReadable(added.second));
  set = watch({client, otherServer, added.second});
  EXPECT_EQ(select(0, &set, nullptr, nullptr, &pass), 3);
  EXPECT_EQ(Entries(set), (std::vector<SOCKET>{client, otherServer, added.second}));
  // A handle that leaves the set is no longer reported.
  set = watch({client});
  EXPECT_EQ(select(0, &set, nullptr, nullptr, &pass), 1);
  EXPECT_EQ(Entries(set), std::vector<SOCKET>{client});
}

// A server's set changes between passes: a client in the middle leaves, or
// the list comes in another order. The ready handles of a set large enough
// to be kept between waits still come back exactly, in the list's order.
TEST(Sockets, SelectOnAKeptSetFollowsTheListAsItChanges) {
  Loopback net;
  std::vector<std::pair<SOCKET, SOCKET>> pairs;
  for (int i = 0; i < 16; ++i) pairs.push_back(net.Connect());
  auto select_on = [&](const std::vector<int>& order) {
    fd_set set;
    FD_ZERO(&set);
    for (int i : order) FD_SET(pairs[i].second, &set);
    const timeval pass = kPass;
    select(0, &set, nullptr, nullptr, &pass);
    return Entries(set);
  };
  auto servers = [&](const std::vector<int>& indices) {
    std::vector<SOCKET> out;
    for (int i : indices) out.push_back(pairs[i].second);
    return out;
  };
  std::vector<int> all;
  for (int i = 0; i < 16; ++i) all.push_back(i);
  for (int i : {5, 9, 15}) {
    ASSERT_EQ(send(pairs[i].first, "x", 1, 0), 1);
    ASSERT_TRUE(WaitReadable(pairs[i].second));
  }
  EXPECT_EQ(select_on(all), servers({5, 9, 15}));
  std::vector<int> withoutTwo = all;
  withoutTwo.erase(withoutTwo.begin() + 2);
  EXPECT_EQ(select_on(withoutTwo), servers({5, 9, 15}));
  EXPECT_EQ(select_on(std::vector<int>(all.rbegin(), all.rend())), servers({15, 9, 5}));
  EXPECT_EQ(select_on({9, 0, 1, 3, 4, 6, 7, 8, 10, 11, 12, 15}), servers({9, 15}));
  EXPECT_EQ(select_on(all), servers({5, 9, 15}));
}

// A socket that was never connected has nothing to read, now or later: it is
// not ready, and it does not cut the wait short. Both with few handles and
// with many (which take a different path).
class SelectNeverConnected : public testing::TestWithParam<int> {};

TEST_P(SelectNeverConnected, IsNotReadyAndDoesNotEndTheWait) {
  Loopback net;
  std::vector<SOCKET> idle;
  for (int i = 0; i < GetParam(); ++i) idle.push_back(net.Connect().second);
  SOCKET fresh = net.Own(socket(AF_INET, SOCK_STREAM, 6));
  auto watch = [&] {
    fd_set set;
    FD_ZERO(&set);
    FD_SET(fresh, &set);
    for (SOCKET s : idle) FD_SET(s, &set);
    return set;
  };
  fd_set set = watch();
  const timeval tv{0, 100000};
  auto start = steady_clock::now();
  EXPECT_EQ(select(0, &set, nullptr, nullptr, &tv), 0);
  EXPECT_GE(steady_clock::now() - start, milliseconds(100));
  EXPECT_EQ(set.fd_count, 0u);
  const timeval none{0, 0};
  set = watch();
  EXPECT_EQ(select(0, &set, nullptr, nullptr, &none), 0);
  // Something that does become ready still ends the wait, fresh socket or not.
  auto [client, server] = net.Connect();
  auto later = std::async(std::launch::async, [client = client] {
    std::this_thread::sleep_for(milliseconds(50));
    return send(client, "x", 1, 0);
  });
  set = watch();
  FD_SET(server, &set);
  const timeval pass = kPass;
  EXPECT_EQ(select(0, &set, nullptr, nullptr, &pass), 1);
  EXPECT_EQ(Entries(set), std::vector<SOCKET>{server});
  EXPECT_EQ(later.get(), 1);
}

INSTANTIATE_TEST_SUITE_P(Sockets, SelectNeverConnected, testing::Values(0, 12));

}  // namespace
