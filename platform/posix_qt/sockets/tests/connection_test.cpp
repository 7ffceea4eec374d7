/*
 * Exercises the socket calls over loopback TCP connections and checks their results, the bytes
 * that arrive and the records they fill in. Each test that needs a connection builds its own
 * Loopback, takes a listener or a connected client and server from it, and passes most sockets it
 * opens itself to Own. Parameterized suites run one body over several ways a peer can leave,
 * several unusable handles and several requested versions. Failures are mostly judged by return
 * value here, and the reason is read in just one case.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "loopback.h"
#include "socket_testing.h"
#include "winsock2.h"

namespace {

using std::chrono::milliseconds;

sockaddr* AsSockaddr(sockaddr_in* sa) { return reinterpret_cast<sockaddr*>(sa); }

TEST(Sockets, AcceptFillsThePeersAddressWhenAsked) {
  Loopback net;
  SOCKET client = net.ConnectClient();
  sockaddr_in sa;
  // The fill pattern makes sure that the family, address and port checked below were written by
  // accept and not left there by chance.
  std::memset(&sa, 0xAB, sizeof sa);
  // Goes in as the room available and comes back as the size written, 16 bytes for an IPv4 record.
  int length = sizeof sa;
  SOCKET server = net.Own(accept(net.listener(), AsSockaddr(&sa), &length));
  EXPECT_NE(server, 0u);
  EXPECT_EQ(length, 16);
  EXPECT_EQ(sa.sin_family, AF_INET);
  EXPECT_EQ(sa.sin_addr.s_addr, inet_addr("127.0.0.1"));
  EXPECT_NE(sa.sin_port, 0);
  EXPECT_NE(ntohs(sa.sin_port), net.port()) << "that is the listener's own port";
  (void)client;
}

TEST(Sockets, AcceptRefusesAnAddressRecordTooShortAndKeepsTheConnection) {
  Loopback net;
  net.ConnectClient();
  sockaddr_in sa;
  // Half of the 16 bytes an IPv4 address record takes.
  int length = 8;
  EXPECT_EQ(accept(net.listener(), AsSockaddr(&sa), &length), INVALID_SOCKET);
  EXPECT_EQ(accept(net.listener(), AsSockaddr(&sa), nullptr), INVALID_SOCKET);
  // The client from above must still be queued: had either refused call taken it off the queue,
  // there would be nothing left to hand out here.
  EXPECT_NE(net.Own(accept(net.listener(), nullptr, nullptr)), INVALID_SOCKET);
}

// How a peer left a connection that still waits in the listen queue, and
// what accept then gives: the platform hands out a connection closed in
// order (its bytes and the end still to read), never one that was reset.
struct EndedBeforeAccept {
  // Ends the generated test name and is what a failure prints, so it has to be unique and made of
  // letters, digits or underscores.
  const char* name;
  bool sendsFirst;
  bool resets;
};

// GoogleTest finds this by argument type and prints the name instead of the raw bytes of the
// struct.
void PrintTo(const EndedBeforeAccept& c, std::ostream* os) { *os << c.name; }

class AcceptOfAConnection : public testing::TestWithParam<EndedBeforeAccept> {};

TEST_P(AcceptOfAConnection, EndedBeforeItWasAccepted) {
  const EndedBeforeAccept& c = GetParam();
  Loopback net;
  SOCKET client = net.ConnectClient();
  if (c.sendsFirst) {
    ASSERT_EQ(send(client, "ahoj", 4, 0), 4);
  }
  if (c.resets)
    net.Reset(client);
  else
    net.Close(client);
  // Both kinds of ending must make the listener ready, the reset too, where the accept that
  // follows reports an error instead of waiting.
  ASSERT_TRUE(WaitReadable(net.listener()));
  SOCKET server = accept(net.listener(), nullptr, nullptr);
  if (c.resets) {
    EXPECT_EQ(server, INVALID_SOCKET);
    EXPECT_EQ(WSAGetLastError(), WSAECONNRESET);
  } else {
    ASSERT_NE(net.Own(server), INVALID_SOCKET);
    char cIncommingData[1024];
    if (c.sendsFirst) {
      EXPECT_EQ(recv(server, cIncommingData, sizeof cIncommingData, 0), 4);
    }
    // A result of 0 is the orderly end of the stream. It comes only after the bytes sent before
    // it, so the four must be read first.
    EXPECT_EQ(recv(server, cIncommingData, sizeof cIncommingData, 0), 0);
  }
  // The listener goes on: the next connection is handed out as ever.
  net.ConnectClient();
  EXPECT_NE(net.Own(accept(net.listener(), nullptr, nullptr)), INVALID_SOCKET);
}

INSTANTIATE_TEST_SUITE_P(Sockets, AcceptOfAConnection,
                         testing::Values(EndedBeforeAccept{"Reset", false, true},
                                         EndedBeforeAccept{"SentAndReset", true, true},
                                         EndedBeforeAccept{"Closed", false, false},
                                         EndedBeforeAccept{"SentAndClosed", true, false}),
                         [](const testing::TestParamInfo<EndedBeforeAccept>& i) {
                           // Gives names such as
                           // Sockets/AcceptOfAConnection.EndedBeforeItWasAccepted/Reset in place
                           // of a bare index.
                           return std::string(i.param.name);
                         });

TEST(Sockets, BytesArriveAsSentBothWays) {
  Loopback net;
  auto [client, server] = net.Connect();
  char cIncommingData[1024];
  ASSERT_EQ(send(client, "ahoj", 4, 0), 4);
  ASSERT_EQ(recv(server, cIncommingData, sizeof cIncommingData, 0), 4);
  EXPECT_EQ(std::string(cIncommingData, 4), "ahoj");
  ASSERT_EQ(send(server, "joha", 4, 0), 4);
  ASSERT_EQ(recv(client, cIncommingData, sizeof cIncommingData, 0), 4);
  EXPECT_EQ(std::string(cIncommingData, 4), "joha");
}

TEST(Sockets, SendGivesEveryByteOfALargeBuffer) {
  Loopback net;
  auto [client, server] = net.Connect();
  // 4 << 20 is 4,194,304 bytes, 64 times the reader's buffer, so the data cannot arrive in a
  // single recv.
  std::string data(4 << 20, '\0');
  // The values run 0, 7, 14 and so on, wrapping at 256 (index 37 gives 259, stored as 3), so a
  // piece lost or moved shows up unless it is a multiple of 256 bytes.
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 7);
  std::string got;
  // The reader has to run beside the send: with nobody draining the connection, send could block
  // for good once the buffers are full. The init capture copies server because C++17 lambdas
  // cannot capture a structured binding directly.
  std::thread reader([&, server = server] {
    char buf[65536];
    int n;
    while (got.size() < data.size() && (n = recv(server, buf, sizeof buf, 0)) > 0) got.append(buf, n);
  });
  // One call must take the whole buffer; a short count, which a plain POSIX send may give, counts
  // as a failure.
  EXPECT_EQ(send(client, data.data(), static_cast<int>(data.size()), 0), static_cast<int>(data.size()));
  // Only the reader writes to got, so it may be compared only after the join.
  reader.join();
  EXPECT_TRUE(got == data);
}

TEST(Sockets, ConnectToAPortNobodyListensOnFailsAtOnce) {
  Loopback net;
  // Bound but not listening: the port stays ours, and nobody accepts on it.
  SOCKET idle = net.Own(socket(AF_INET, SOCK_STREAM, 6));
  // Port 0 lets the system pick a free port, which LocalPort then reads back for the connect.
  sockaddr_in sa = LoopbackAddress(0);
  ASSERT_EQ(bind(idle, AsSockaddr(&sa), sizeof sa), 0);
  sa = LoopbackAddress(socket_testing::LocalPort(idle));
  SOCKET client = net.Own(socket(AF_INET, SOCK_STREAM, 6));
  EXPECT_EQ(connect(client, AsSockaddr(&sa), sizeof sa), SOCKET_ERROR);
}

TEST(Sockets, ConnectAndBindRefuseAShortAddress) {
  Loopback net;
  SOCKET s = net.Own(socket(AF_INET, SOCK_STREAM, 6));
  sockaddr_in sa = LoopbackAddress(net.port());
  EXPECT_EQ(connect(s, AsSockaddr(&sa), 8), SOCKET_ERROR);
  // The length is right here, so the null pointer itself must be refused.
  EXPECT_EQ(connect(s, nullptr, 16), SOCKET_ERROR);
  EXPECT_EQ(bind(s, AsSockaddr(&sa), 15), SOCKET_ERROR);
}

class SendToGonePeer : public testing::TestWithParam<bool> {};

TEST_P(SendToGonePeer, FailsWithoutSigpipe) {
  // The default action is set explicitly because an ignored SIGPIPE can be inherited from the
  // starting process and would hide the signal.
  signal(SIGPIPE, SIG_DFL);  // a SIGPIPE would end this process
  Loopback net;
  auto [client, server] = net.Connect();
  if (GetParam())
    net.Reset(client);
  else
    net.Close(client);
  int result = 0;
  // The first sends may succeed, since the kernel takes bytes before it learns that the peer is
  // gone. Up to 100 tries 10 ms apart give it about a second.
  for (int i = 0; i < 100 && result != SOCKET_ERROR; ++i) {
    result = send(server, "ahoj", 4, 0);
    std::this_thread::sleep_for(milliseconds(10));
  }
  EXPECT_EQ(result, SOCKET_ERROR);
  // The first failure may use up a pending reset, and the send after it is then the one that would
  // raise SIGPIPE.
  EXPECT_EQ(send(server, "ahoj", 4, 0), SOCKET_ERROR) << "and again";
}

INSTANTIATE_TEST_SUITE_P(Sockets, SendToGonePeer, testing::Values(true, false),
                         [](const testing::TestParamInfo<bool>& i) {
                           return std::string(i.param ? "Reset" : "Closed");
                         });

TEST(Sockets, AListenerReopensOnItsPortRightAfterARunWithClients) {
  // Lives outside the block so that the port outlasts the first Loopback, which ends before the
  // port is bound again.
  WORD port;
  {
    Loopback net;
    port = net.port();
    for (int i = 0; i < 3; ++i) {
      auto [client, server] = net.Connect();
      ASSERT_EQ(send(client, "x", 1, 0), 1);
      char c;
      ASSERT_EQ(recv(server, &c, 1, 0), 1);
      net.Close(server);  // the server closes first: its end lingers in TIME_WAIT
    }
  }
  Loopback again;
  SOCKET listener = again.Own(socket(AF_INET, SOCK_STREAM, 6));
  sockaddr_in sa = LoopbackAddress(port);
  // Connections in TIME_WAIT can block a plain bind to their port. The test sets no option for
  // that, so socket or bind has to allow it.
  EXPECT_EQ(bind(listener, AsSockaddr(&sa), sizeof sa), 0);
  EXPECT_EQ(listen(listener, 10), 0);
}

TEST(Sockets, ASecondLiveListenerOnThePortFails) {
  Loopback net;
  SOCKET second = net.Own(socket(AF_INET, SOCK_STREAM, 6));
  sockaddr_in sa = LoopbackAddress(net.port());
  // Either bind or listen may be the call that refuses; the test accepts both, and && skips listen
  // on a socket that was not bound.
  bool listening = bind(second, AsSockaddr(&sa), sizeof sa) == 0 && listen(second, 10) == 0;
  EXPECT_FALSE(listening);
}

// Handles that name no open socket: every call fails and nothing else is
// touched (a 0 must not reach standard input).
class UnusableSocket : public testing::TestWithParam<const char*> {};

TEST_P(UnusableSocket, FailsEveryCall) {
  std::string kind = GetParam();
  int pipeEnds[2] = {-1, -1};
  SOCKET s = 0;
  if (kind == "zero") s = 0;
  if (kind == "stderr") s = 2;
  if (kind == "invalid") s = INVALID_SOCKET;
  if (kind == "closed") {
    s = socket(AF_INET, SOCK_STREAM, 6);
    ASSERT_EQ(closesocket(s), 0);
  }
  if (kind == "pipe") {
    ASSERT_EQ(pipe(pipeEnds), 0);
    // The descriptor is open but belongs to a pipe, so using its number as a handle must neither
    // work nor close it.
    s = static_cast<SOCKET>(pipeEnds[0]);
  }
  char buf[16];
  // A well-formed address, so that bind and connect can fail only because of the handle.
  sockaddr_in sa = LoopbackAddress(1);
  EXPECT_EQ(recv(s, buf, sizeof buf, 0), SOCKET_ERROR);
  EXPECT_EQ(send(s, "x", 1, 0), SOCKET_ERROR);
  EXPECT_EQ(accept(s, nullptr, nullptr), INVALID_SOCKET);
  EXPECT_EQ(bind(s, AsSockaddr(&sa), sizeof sa), SOCKET_ERROR);
  EXPECT_EQ(listen(s, 10), SOCKET_ERROR);
  EXPECT_EQ(connect(s, AsSockaddr(&sa), sizeof sa), SOCKET_ERROR);
  EXPECT_EQ(closesocket(s), SOCKET_ERROR);
  if (kind == "pipe") {
    // F_GETFD gives -1 once a descriptor is closed, so any other result proves the pipe is still
    // open.
    EXPECT_NE(fcntl(pipeEnds[0], F_GETFD), -1) << "closesocket closed a pipe";
    close(pipeEnds[0]);
    close(pipeEnds[1]);
  }
  if (kind == "zero" || kind == "stderr") {
    EXPECT_NE(fcntl(static_cast<int>(s), F_GETFD), -1) << "closesocket closed a standard stream";
  }
}

INSTANTIATE_TEST_SUITE_P(Sockets, UnusableSocket,
                         testing::Values("zero", "stderr", "invalid", "closed", "pipe"));

TEST(Sockets, RecvAndSendRefuseFlagsTheSubsetDoesNotDefine) {
  Loopback net;
  auto [client, server] = net.Connect();
  char c;
  EXPECT_EQ(send(client, "x", 1, 0x4), SOCKET_ERROR);
  // No byte has been sent by now, so a recv that merely ignored the flag would block instead of
  // failing.
  EXPECT_EQ(recv(server, &c, 1, 0x2), SOCKET_ERROR);
}

// A version word holds the major number in its low byte and the minor in its high byte: 0x0102
// asks for 2.1, and 0x0500 for 0.5, which is refused.
struct Startup {
  WORD requested;
  int result;  // 0, or nonzero
  // Expected in wVersion even when the request is refused: 0x0000 fails and still reports 0x0202.
  WORD served;
};
void PrintTo(const Startup& s, std::ostream* os) { *os << "0x" << std::hex << s.requested; }

class WsaStartup : public testing::TestWithParam<Startup> {};

TEST_P(WsaStartup, ServesVersionsFromOneUp) {
  WSADATA wsaData;
  // A nonzero fill, so that neither a version field nor a string terminator can look right without
  // having been written.
  std::memset(&wsaData, 0xCC, sizeof wsaData);
  int rc = WSAStartup(GetParam().requested, &wsaData);
  // Only zero against nonzero is compared; the actual code is just printed on failure.
  EXPECT_EQ(rc != 0, GetParam().result != 0) << rc;
  EXPECT_EQ(wsaData.wHighVersion, 0x0202);
  EXPECT_EQ(wsaData.wVersion, GetParam().served);
  EXPECT_LT(std::strlen(wsaData.szDescription), sizeof wsaData.szDescription);
  EXPECT_LT(std::strlen(wsaData.szSystemStatus), sizeof wsaData.szSystemStatus);
}

INSTANTIATE_TEST_SUITE_P(Sockets, WsaStartup,
                         testing::Values(Startup{0x0002, 0, 0x0002}, Startup{0x0202, 0, 0x0202},
                                         Startup{0x0101, 0, 0x0101}, Startup{0x0001, 0, 0x0001},
                                         Startup{0x0102, 0, 0x0102},
                                         Startup{0x0303, 0, 0x0202},  // served as 2.2
                                         Startup{0x0000, 1, 0x0202}, Startup{0x0500, 1, 0x0202}));

// Version 0x0002 is accepted in the cases above, so the null record alone makes this fail.
TEST(Sockets, WsaStartupWithoutRecordFails) { EXPECT_NE(WSAStartup(0x0002, nullptr), 0); }

}  // namespace
