// The server engine over real loopback sockets, with an owner dialog that
// records every notification: the reversed replies, the notifications and
// their order, the limit of 63 clients, stopping and starting again, and the
// failures the user must hear about.
#include "serverengine.h"

#include <afxtest.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "loopback_client.h"
#include "threadclock.h"
#include "res/testowner_resource.h"
#include "serverenginetest.h"
#include "testowner.h"

namespace {

TEST_F(ServerEngineTest, NotificationNumbersAreThoseTheDialogHandles) {
  EXPECT_EQ(WM_CLIENT_CONNECTED, 0x8064);
  EXPECT_EQ(WM_CLIENT_DISCONNECTED, 0x8065);
  EXPECT_EQ(WM_CLIENT_DATA, 0x8066);
  EXPECT_EQ(WM_SERVER_STARTED, 0x0067);
  EXPECT_EQ(WM_SERVER_STOPPED, 0x0068);
}

TEST_F(ServerEngineTest, EveryChunkComesBackReversedByteForByte) {
  StartListening();
  CLoopbackClient client;
  WPARAM s = Connect(client);
  ASSERT_NE(s, 0u);

  std::string everyByte;
  for (int value = 0; value < 256; ++value) everyByte += static_cast<char>(value);
  struct Case {
    const char* name;
    std::string sent;
    std::string expected;
  } cases[] = {
      {"three letters", "abc", "cba"},
      {"one byte", "x", "x"},
      {"a full read of 1024 bytes", Pattern(1024), Reversed(Pattern(1024))},
      {"all 256 byte values", everyByte, Reversed(everyByte)},
      {"Slovak text in CP1250", "Šťastný kôň", Reversed("Šťastný kôň")},
      // Two reads, so two replies, each reversed on its own.
      {"2048 bytes", Pattern(2048),
       Reversed(Pattern(2048).substr(0, 1024)) + Reversed(Pattern(2048).substr(1024))},
  };
  int chunks = 0;
  for (const Case& c : cases) {
    EXPECT_EQ(Exchange(client, c.sent), c.expected) << c.name;
    chunks += static_cast<int>((c.sent.size() + 1023) / 1024);
  }
  EXPECT_EQ(m_dlg.Count(WM_CLIENT_DATA, s), chunks);
  EXPECT_EQ(m_dlg.Count(WM_CLIENT_DISCONNECTED), 0);
}

// A peer written with another socket library speaks to the server as well.
#ifdef _WIN32
TEST(ServerEngineForeignPeer, APeerOfAnotherMakeGetsTheSameAnswers) {
  GTEST_SKIP() << "the peer is a Linux Python script, which a program under wine cannot start";
}
#else
TEST_F(ServerEngineTest, APeerOfAnotherMakeGetsTheSameAnswers) {
  StartListening();
  std::vector<std::string> messages = {"616263", "78", ""};
  for (int value = 0; value < 256; ++value) {
    char cHex[3];
    snprintf(cHex, sizeof(cHex), "%02x", value);
    messages[2] += cHex;
  }
  std::string command = "python3 " REVERSE_PEER " " + std::to_string(m_port);
  for (const std::string& m : messages) command += " " + m;

  std::string output;
  std::atomic<bool> done{false};
  std::thread runner([&] {
    if (FILE* pipe = popen(command.c_str(), "re")) {
      char cLine[1024];
      while (fgets(cLine, sizeof(cLine), pipe) != NULL) output += cLine;
      pclose(pipe);
    }
    done = true;
  });
  EXPECT_TRUE(PumpUntil([&] { return done.load(); }, 60000));
  runner.join();

  std::string expected = "636261\n78\n";
  for (int value = 255; value >= 0; --value) {
    char cHex[3];
    snprintf(cHex, sizeof(cHex), "%02x", value);
    expected += cHex;
  }
  EXPECT_EQ(output, expected + "\n");
  EXPECT_TRUE(WaitForCount(WM_CLIENT_DISCONNECTED, 1));
}
#endif

TEST_F(ServerEngineTest, AClientThatConnectsAndClosesIsReportedTwiceWithOneSocket) {
  StartListening();
  CLoopbackClient client;
  WPARAM s = Connect(client);
  ASSERT_NE(s, 0u);
  client.Close();
  ASSERT_TRUE(WaitForCount(WM_CLIENT_DISCONNECTED, 1));
  EXPECT_EQ(m_dlg.Count(WM_CLIENT_DISCONNECTED, s), 1);
  EXPECT_EQ(m_dlg.Count(WM_CLIENT_DATA), 0);
  // Connect, then disconnect, each with the socket as wParam.
  const std::vector<CTestNotification>& n = m_dlg.m_notifications;
  ASSERT_EQ(n.size(), 3u);
  EXPECT_EQ(n[0].message, (UINT)WM_SERVER_STARTED);
  EXPECT_EQ(n[0].wParam, 0u);
  EXPECT_EQ(n[1].message, (UINT)WM_CLIENT_CONNECTED);
  EXPECT_EQ(n[2].message, (UINT)WM_CLIENT_DISCONNECTED);
}

TEST_F(ServerEngineTest, TheDataNotificationComesBeforeTheReplyIsSent) {
  StartListening();
  CLoopbackClient client;
  WPARAM s = Connect(client);
  ASSERT_NE(s, 0u);
  int checked = 0;
  int replyWasEarly = 0;
  m_dlg.m_onNotification = [&](UINT message, WPARAM wParam) {
    if (message != WM_CLIENT_DATA) return;
    EXPECT_EQ(wParam, s);
    // Long enough for a reply already sent to have arrived on loopback.
    Sleep(30);
    ++checked;
    if (!client.NothingToRead()) ++replyWasEarly;
  };
  EXPECT_EQ(Exchange(client, "ahoj"), "joha");
  EXPECT_EQ(Exchange(client, "x"), "x");
  EXPECT_EQ(checked, 2);
  EXPECT_EQ(replyWasEarly, 0);
}

TEST_F(ServerEngineTest, SixtyThreeClientsAreServedAndASixtyFourthIsTurnedAway) {
  StartListening();
  std::vector<std::unique_ptr<CLoopbackClient>> clients;
  std::vector<WPARAM> sockets;
  for (int i = 0; i < 63; ++i) {
    clients.push_back(std::make_unique<CLoopbackClient>());
    WPARAM s = Connect(*clients.back());
    ASSERT_NE(s, 0u) << "client " << i;
    sockets.push_back(s);
  }
  // All of them at once: every one sends, then every one is answered.
  for (int i = 0; i < 63; ++i) ASSERT_TRUE(clients[i]->SendAll("klient " + std::to_string(i)));
  EXPECT_TRUE(PumpUntil(
      [&] {
        for (int i = 0; i < 63; ++i) {
          if (clients[i]->Poll() < ("klient " + std::to_string(i)).size()) return false;
        }
        return true;
      },
      Patience));
  for (int i = 0; i < 63; ++i) {
    EXPECT_EQ(clients[i]->received(), Reversed("klient " + std::to_string(i))) << "client " << i;
    EXPECT_EQ(m_dlg.Count(WM_CLIENT_DATA, sockets[i]), 1) << "client " << i;
  }

  // No room to watch a 64th: it is closed at once, unreported, and the
  // server keeps no descriptor for it.
  int fdsWithClients = CountOpenDescriptors();
  CLoopbackClient extra;
  ASSERT_TRUE(extra.Connect(m_port));
  EXPECT_TRUE(PumpUntil([&] { return extra.Poll(), extra.Ended(); }, Patience));
  EXPECT_EQ(m_dlg.Count(WM_CLIENT_CONNECTED), 63);
  EXPECT_EQ(CountOpenDescriptors(), fdsWithClients + 1);
  extra.Close();

  // A client that leaves makes room for a new one.
  clients[10]->Close();
  ASSERT_TRUE(WaitForCount(WM_CLIENT_DISCONNECTED, 1));
  EXPECT_EQ(m_dlg.Count(WM_CLIENT_DISCONNECTED, sockets[10]), 1);
  CLoopbackClient late;
  ASSERT_NE(Connect(late), 0u);
  EXPECT_EQ(Exchange(late, "neskoro"), "oroksen");
  EXPECT_EQ(Exchange(*clients[62], "posledny"), "yndelsop");
}

TEST_F(ServerEngineTest, StopClosesEveryClientBeforeReportingTheStop) {
  StartListening();
  std::vector<std::unique_ptr<CLoopbackClient>> clients;
  for (int i = 0; i < 5; ++i) {
    clients.push_back(std::make_unique<CLoopbackClient>());
    ASSERT_NE(Connect(*clients.back()), 0u);
  }
  EXPECT_EQ(Exchange(*clients[2], "abc"), "cba");
  int endedAtStopLine = -1;
  m_dlg.m_onNotification = [&](UINT message, WPARAM wParam) {
    if (message != WM_SERVER_STOPPED) return;
    EXPECT_EQ(wParam, 0u);
    // The worker waits in this notification, so whatever it closed is closed.
    endedAtStopLine = 0;
    for (auto& client : clients) endedAtStopLine += client->WaitForEnd(1000);
  };
  m_pEngine->Stop();
  ASSERT_TRUE(WaitForCount(WM_SERVER_STOPPED, 1));
  EXPECT_EQ(endedAtStopLine, 5);
  EXPECT_EQ(m_dlg.Count(WM_CLIENT_DISCONNECTED), 0);
  CLoopbackClient after;
  EXPECT_FALSE(after.Connect(m_port));
}

TEST_F(ServerEngineTest, StartAfterStopListensOnTheEndpointNowInTheFields) {
  StartListening();
  int firstPort = m_port;
  CLoopbackClient first;
  ASSERT_NE(Connect(first), 0u);
  m_pEngine->Stop();
  ASSERT_TRUE(WaitForCount(WM_SERVER_STOPPED, 1));
  EXPECT_TRUE(first.WaitForEnd(Patience));

  StartListening();
  ASSERT_NE(m_port, firstPort);
  CLoopbackClient second;
  ASSERT_NE(Connect(second), 0u);
  EXPECT_EQ(Exchange(second, "znova"), "avonz");
  CLoopbackClient old;
  EXPECT_FALSE(old.Connect(firstPort));
  EXPECT_EQ(m_dlg.Count(WM_SERVER_STARTED), 2);
}

// Any sequence of clicks, however fast, ends with one listener if the last
// was Start and none if it was Stop; runs never overlap (their start and stop
// notifications alternate, and a second listener on the port would have
// failed with a box).
TEST_F(ServerEngineTest, RandomClicksEndWithOneListenerOrNone) {
  std::mt19937 random(4242);
  for (int round = 0; round < 12; ++round) {
    m_port = FindFreePort();
    TypeEndpoint("127.0.0.1", std::to_string(m_port));
    bool lastStart = false;
    int clicks = 1 + random() % 8;
    for (int i = 0; i < clicks; ++i) {
      lastStart = random() % 2;
      if (lastStart) m_pEngine->Start();
      else m_pEngine->Stop();
      int gap = random() % 4;
      if (gap) PumpMessages(gap * 50 - 40);
    }
    ASSERT_TRUE(PumpUntil(
        [&] {
          int runs = m_dlg.Count(WM_SERVER_STARTED) - m_dlg.Count(WM_SERVER_STOPPED);
          return lastStart ? runs == 1 : (runs == 0 && !m_pEngine->IsWorkerAlive());
        },
        Patience))
        << "round " << round;
    ASSERT_EQ(m_boxes.Count(), 0u) << "round " << round;
    // A worker about to stop and run again would have done so by now.
    PumpMessages(350);
    ASSERT_TRUE(PumpUntil(
        [&] { return m_dlg.Count(WM_SERVER_STARTED) - m_dlg.Count(WM_SERVER_STOPPED) == lastStart; },
        Patience))
        << "round " << round;
    EXPECT_EQ(m_pEngine->IsWorkerAlive(), lastStart ? TRUE : FALSE) << "round " << round;

    CLoopbackClient probe;
    if (lastStart) {
      ASSERT_NE(Connect(probe), 0u) << "round " << round;
      EXPECT_EQ(Exchange(probe, "skuska"), "aksuks") << "round " << round;
    } else {
      EXPECT_FALSE(probe.Connect(m_port)) << "round " << round;
    }
    probe.Close();
    StopAndWait();
  }
  // Start and stop lines alternate, starting with a start.
  int runs = 0;
  for (const CTestNotification& n : m_dlg.m_notifications) {
    if (n.message == WM_SERVER_STARTED) {
      EXPECT_EQ(++runs, 1);
    } else if (n.message == WM_SERVER_STOPPED) {
      EXPECT_EQ(--runs, 0);
    }
  }
}

class ServerEngineWithALateReader : public ServerEngineTest {
 protected:
  // Connects a client with a small receive buffer that sends without
  // reading until the server stops taking its bytes: its reply then waits
  // for room and it is no longer read. What it sent, or "" when the server
  // never stopped reading (at most 64 MB).
  std::string FloodUntilHeld(CLoopbackClient& late) {
    if (Connect(late, 4096) == 0) return "";
    std::string flood = RandomBytes(64u << 20, 17);
    size_t sent = 0;
    int idlePasses = 0;
    while (sent < flood.size() && idlePasses < 50) {
      int n = late.SendSome(flood.substr(sent, 64 * 1024));
      if (n < 0) return "";
      sent += (size_t)n;
      if (n == 0) {
        ++idlePasses;
        PumpMessages(10);
      } else {
        idlePasses = 0;
      }
    }
    if (sent == flood.size()) return "";
    flood.resize(sent);
    return flood;
  }
};

// A client that does not read its replies is not waited for: the worker
// serves the others meanwhile. Its own requests wait in its connection, and
// once it reads, every reply reaches it whole and in order, none cut. Stop
// closes it at once, reply waiting or not.
TEST_F(ServerEngineWithALateReader, IsNeitherWaitedForNorCut) {
  StartListening();
  CLoopbackClient late;
  std::string flood = FloodUntilHeld(late);
  ASSERT_FALSE(flood.empty()) << "the server never stopped reading";
  CLoopbackClient other;
  ASSERT_NE(Connect(other), 0u);

  // Before, a reply's send held the worker for up to 3 s each time.
  using Clock = std::chrono::steady_clock;
  Clock::duration longest{};
  for (int i = 0; i < 20; ++i) {
    std::string text = "dalsi " + std::to_string(i);
    auto before = Clock::now();
    ASSERT_EQ(Exchange(other, text), Reversed(text));
    longest = std::max(longest, Clock::now() - before);
  }
  EXPECT_LT(longest, std::chrono::milliseconds(1000));
  EXPECT_FALSE(late.Ended());
  EXPECT_EQ(m_dlg.Count(WM_CLIENT_DISCONNECTED), 0);

  // Another is held meanwhile, and stays so to the end.
  CLoopbackClient held;
  ASSERT_FALSE(FloodUntilHeld(held).empty());

  // It reads at last: every byte comes back, each chunk reversed whole.
  PumpUntil([&] { return late.Poll() >= flood.size() || late.Ended(); }, 4 * Patience);
  EXPECT_TRUE(AnsweredChunkByChunk(flood, late.received()));
  EXPECT_FALSE(late.Ended());

  // Served again as anyone is, the other's reply waiting or not.
  EXPECT_EQ(Exchange(late, "znova"), "avonz");

  // Stopped with a reply waiting: closed within a pass.
  m_pEngine->Stop();
  EXPECT_TRUE(WaitForCount(WM_SERVER_STOPPED, 1));
  EXPECT_TRUE(held.WaitForEnd(Patience));
  EXPECT_TRUE(other.WaitForEnd(Patience));
}

// What the system keeps of a client's replies is bounded: one that never
// reads has its replies wait after a few chunks and is read no more. Left
// to itself the system keeps megabytes, thousands of chunks that the worker
// reads, logs and answers first, however long each takes to log, while the
// others wait their turn.
TEST_F(ServerEngineWithALateReader, IsHeldAfterAFewChunks) {
  StartListening();
  CLoopbackClient late;
  ASSERT_FALSE(FloodUntilHeld(late).empty()) << "the server never stopped reading";
  int chunks = m_dlg.Count(WM_CLIENT_DATA);
  EXPECT_GT(chunks, 0);
  EXPECT_LT(chunks, 64) << "chunks read and answered before its replies waited";
}

// A reply that has waited for room past the engine's patience gives its
// client up, as a failed reply does: no disconnect line, its slot free, and
// the others served on.
TEST_F(ServerEngineWithALateReader, IsGivenUpOnceItsReplyHasWaitedPastThePatience) {
  m_pEngine->m_dwReplyPatience = 300;
  StartListening();
  CLoopbackClient other;
  ASSERT_NE(Connect(other), 0u);
  CLoopbackClient late;
  WPARAM lateSocket = Connect(late, 4096);
  ASSERT_NE(lateSocket, 0u);

  // It sends and never reads until the server lets go: its unread bytes
  // make the server's close a reset.
  std::string chunk = RandomBytes(64 * 1024, 5);
  EXPECT_TRUE(PumpUntil([&] { return late.SendSome(chunk) < 0; }, Patience));
  EXPECT_EQ(m_dlg.Count(WM_CLIENT_DISCONNECTED, lateSocket), 0);
  EXPECT_EQ(Exchange(other, "dalsi"), "islad");
}

// A reset with nothing left to answer fails the read: one disconnect line.
// A reset while replies are due may instead fail the reply, which drops the
// client without a line. Either way the server lets go of the socket once and
// goes on serving.
TEST_F(ServerEngineTest, APeerThatResetsIsDroppedOnce) {
  StartListening();
  int fdsBefore = CountOpenDescriptors();
  struct {
    const char* name;
    std::string inFlight;
    bool disconnectLine;
  } cases[] = {{"reset after an exchange", "", true}, {"reset with bytes in flight", Pattern(3000), false}};
  for (const auto& c : cases) {
    int disconnects = m_dlg.Count(WM_CLIENT_DISCONNECTED);
    CLoopbackClient resetter;
    WPARAM s = Connect(resetter);
    ASSERT_NE(s, 0u) << c.name;
    EXPECT_EQ(Exchange(resetter, "abc"), "cba") << c.name;
    ASSERT_TRUE(resetter.SendAll(c.inFlight)) << c.name;
    resetter.Reset();
    EXPECT_TRUE(PumpUntil([&] { return CountOpenDescriptors() == fdsBefore; }, Patience)) << c.name;
    PumpMessages(400);  // one more pass at least
    // Handles are reused, so only this case's own lines are counted.
    int lines = m_dlg.Count(WM_CLIENT_DISCONNECTED) - disconnects;
    if (c.disconnectLine) {
      EXPECT_EQ(lines, 1) << c.name;
    } else {
      EXPECT_LE(lines, 1) << c.name;
    }
    if (lines == 1) {
      auto last = std::find_if(m_dlg.m_notifications.rbegin(), m_dlg.m_notifications.rend(),
                               [](const CTestNotification& n) { return n.message == WM_CLIENT_DISCONNECTED; });
      EXPECT_EQ(last->wParam, s) << c.name;
    }
  }
  CLoopbackClient next;
  ASSERT_NE(Connect(next), 0u);
  EXPECT_EQ(Exchange(next, "abc"), "cba");
}

// A handle in the watch set that is not an open socket makes every select
// fail at once; the loop must not spin on it, and Stop must still end the run.
TEST_F(ServerEngineTest, AFailingSelectDoesNotSpin) {
  // Changed while the worker waits in the connect notification, so the
  // worker sees the set only after the handler has returned.
  m_dlg.m_onNotification = [&](UINT message, WPARAM wParam) {
    if (message != WM_CLIENT_CONNECTED) return;
    fd_set& watchSet = m_pEngine->m_watchSet;
    ASSERT_EQ(watchSet.fd_array[watchSet.fd_count - 1], (SOCKET)wParam);
    watchSet.fd_array[watchSet.fd_count - 1] = 0x7FFFFFF0;
    closesocket((SOCKET)wParam);
  };
  const std::vector<int> threadsBefore = ThreadIds();
  StartListening();
  const int worker = NewThread(threadsBefore);
  ASSERT_NE(worker, 0) << "no new thread for the worker";
  CLoopbackClient client;
  ASSERT_NE(Connect(client), 0u);
  PumpMessages(100);
  long long cpuBefore = ThreadCpuMilliseconds(worker);
  PumpMessages(1000);
  // A worker that spins burns the second away on its own clock (as much of
  // a core as a busy machine lends it); one that pauses between failed
  // passes uses next to nothing.
  EXPECT_LT(ThreadCpuMilliseconds(worker) - cpuBefore, 100);
  m_pEngine->Stop();
  EXPECT_TRUE(WaitForCount(WM_SERVER_STOPPED, 1));
}

struct FailedOpenCase {
  const char* name;
  const char* host;
  const char* port;    // null: a port that a listener of the test holds
  const char* reason;  // the box's second line; %s: the port
};
void PrintTo(const FailedOpenCase& c, std::ostream* os) { *os << c.name; }

class ServerEngineFailedOpen : public ServerEngineTest,
                               public ::testing::WithParamInterface<FailedOpenCase> {};

// A run that cannot listen is told as started, since the attempt was made,
// then a box says where and why it failed, in words the user can act on,
// and the run ends as a stopped run ends, with no socket left.
TEST_P(ServerEngineFailedOpen, SaysWhyAndEndsWithNoSocket) {
  const FailedOpenCase& c = GetParam();
  int heldPort = 0;
  int held = c.port ? -1 : HoldListeningPort(&heldPort);
  std::string port = c.port ? c.port : std::to_string(heldPort);
  int fdsBefore = CountOpenDescriptors();
  TypeEndpoint(c.host, port);
  m_pEngine->Start();
  char reason[200];
  snprintf(reason, sizeof(reason), c.reason, port.c_str());
  EXPECT_EQ(DismissNextBox(),
            "Server sa nepodarilo spustiť na " + std::string(c.host) + ":" + port + ".\n" + reason);
  ASSERT_TRUE(WaitForCount(WM_SERVER_STOPPED, 1));
  EXPECT_TRUE(PumpUntil([&] { return !m_pEngine->IsWorkerAlive(); }, Patience));
  ASSERT_EQ(m_dlg.m_notifications.size(), 2u);
  EXPECT_EQ(m_dlg.m_notifications[0].message, (UINT)WM_SERVER_STARTED);
  EXPECT_EQ(m_dlg.m_notifications[1].message, (UINT)WM_SERVER_STOPPED);
  EXPECT_EQ(CountOpenDescriptors(), fdsBefore);
  CloseDescriptor(held);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ServerEngineFailedOpen,
    ::testing::Values(
        FailedOpenCase{"PortTaken", "127.0.0.1", nullptr,
                       "Port %s už používa iný program. Zatvorte ho alebo zadajte iný port."},
        FailedOpenCase{"PortNotANumber", "127.0.0.1", "abc",
                       "Port %s nie je číslo od 1 do 65535 ani názov služby."},
        FailedOpenCase{"PortZero", "127.0.0.1", "65536",
                       "Port %s nie je číslo od 1 do 65535 ani názov služby."},
        // A name with an empty label: no name service knows it, and the
        // look-up fails without asking any server.
        FailedOpenCase{"NameNotFound", "nikto..sk", "7777",
                       "Meno počítača nikto..sk sa nenašlo. Zadajte adresu IPv4 alebo iné meno."},
        FailedOpenCase{"HostNotAnAddress", "1host", "7777",
                       "Adresa 1host nie je platná adresa IPv4 (štyri čísla s bodkami, napríklad "
                       "127.0.0.1)."},
        FailedOpenCase{"AddressNotLocal", "192.0.2.1", "7777",
                       "Adresa 192.0.2.1 nepatrí tomuto počítaču. Zadajte jeho adresu, napríklad "
                       "127.0.0.1."}),
    [](const ::testing::TestParamInfo<FailedOpenCase>& info) { return std::string(info.param.name); });

// Empty fields are reported and filled in, and the run uses the defaults:
// it listens on 127.0.0.1:7777, or says it could not when that port is busy.
TEST_F(ServerEngineTest, EmptyFieldsStartOnTheDefaultEndpoint) {
  m_pEngine->Start();
  EXPECT_EQ(DismissNextBox(), "IP adresa nie je vyplnená.\nPoužije sa 127.0.0.1");
  EXPECT_EQ(DismissNextBox(), "Port nie je vyplnený.\nPoužije sa 7777");
  ASSERT_TRUE(WaitForCount(WM_SERVER_STARTED, 1));
  EXPECT_EQ(m_dlg.Field(IDC_TEST_IP), "127.0.0.1");
  EXPECT_EQ(m_dlg.Field(IDC_TEST_PORT), "7777");
  if (m_pEngine->m_listenSocket == 0) {
    EXPECT_EQ(DismissNextBox(),
              "Server sa nepodarilo spustiť na 127.0.0.1:7777.\n"
              "Port 7777 už používa iný program. Zatvorte ho alebo zadajte iný port.");
    return;
  }
  m_port = 7777;
  CLoopbackClient client;
  ASSERT_NE(Connect(client), 0u);
  EXPECT_EQ(Exchange(client, "abc"), "cba");
}

// A run reports to the window its owner had when the run began. A window
// made later for the same dialog object is another window: it hears nothing
// of the run, which goes on serving without it.
TEST_F(ServerEngineTest, ARunReportsOnlyToTheWindowItBeganWith) {
  StartListening();
  CLoopbackClient client;
  ASSERT_NE(Connect(client), 0u);
  m_dlg.DestroyWindow();
  ASSERT_TRUE(m_dlg.Open());
  size_t heard = m_dlg.m_notifications.size();

  EXPECT_EQ(Exchange(client, "abc"), "cba");
  client.Close();
  CLoopbackClient next;
  ASSERT_TRUE(next.Connect(m_port));
  EXPECT_EQ(Exchange(next, "xyz"), "zyx");
  StopAndWait();
  EXPECT_TRUE(next.WaitForEnd(Patience));
  EXPECT_EQ(m_dlg.m_notifications.size(), heard);

  // The next run takes the new window.
  StartListening();
  EXPECT_EQ(m_dlg.m_notifications.size(), heard + 1);
}

}  // namespace
