// The client engine over real loopback sockets: against a peer the project
// did not write (test_peer.py) and against no server at all (the engine
// against the project's own server is in tests/integration). Each test owns a modeless dialog holding the
// endpoint fields; it records the engine's notifications and copies every
// reply inside WM_REPLY, as the program's dialog does.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "afxtest.h"
#include "clientengine.h"
#include "clientownerdlg.h"
#include "enginetest_resource.h"
#include "loopback_client.h"
#include "test_peer.h"
#include "threadclock.h"

namespace {

using namespace client_tests;

long long MillisecondsBetween(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(to - from).count();
}

// A peer whose commands serve the UI thread's messages while they wait.
class CPumpingPeer : public CTestPeer {
 public:
  CPumpingPeer() { SetIdle([](int ms) { PumpMessages((DWORD)ms); }); }
};

void SetField(CWnd& dlg, int id, const std::string& text) {
  CWnd* pField = dlg.GetDlgItem(id);
  ASSERT_NE(pField, nullptr);
  pField->SetWindowText(text.c_str());
}

// One client engine with its owner dialog. The engine outlives its worker:
// the teardown stops it and waits for the worker thread to end, and keeps
// the engine (rather than freeing it under a running worker) when it does
// not end.
class ClientEngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_dlg.Create(IDD_CLIENT_OWNER));
    m_pEngine = std::make_unique<CClientEngine>(&m_dlg);
    m_dlg.m_pEngine = m_pEngine.get();
  }

  void TearDown() override {
    m_pEngine->Stop();
    if (!WorkerEnded(SettleMilliseconds)) {
      ADD_FAILURE() << "the worker did not end";
      m_pEngine.release();
      return;
    }
    m_pEngine->Release();
    m_pEngine.reset();
    m_dlg.DestroyWindow();
  }

  void ConnectTo(int port) {
    SetField(m_dlg, IDC_CLIENT_IP, "127.0.0.1");
    SetField(m_dlg, IDC_CLIENT_PORT, std::to_string(port));
  }

  // Points the fields at the started peer and starts the engine: success
  // once the peer has accepted and the owner has seen WM_CONNECTED.
  ::testing::AssertionResult StartEngineOn(CPumpingPeer& peer) {
    ConnectTo(peer.Port());
    m_pEngine->Start();
    if (peer.Command("accept 5000") != "OK") {
      return ::testing::AssertionFailure() << "no connection reached the peer";
    }
    if (m_dlg.WaitNext(0).message != WM_CONNECTED) {
      return ::testing::AssertionFailure() << "the owner saw no WM_CONNECTED";
    }
    return ::testing::AssertionSuccess();
  }

  bool WorkerRuns() { return m_pEngine->IsWorkerAlive() != FALSE; }
  bool WorkerEnded(int timeoutMs) {
    return WaitUntil([&] { return !m_pEngine->IsWorkerAlive(); }, timeoutMs);
  }

  CClientOwnerDlg m_dlg{IDD_CLIENT_OWNER};
  std::unique_ptr<CClientEngine> m_pEngine;
};

TEST_F(ClientEngineTest, SpeaksPlainBytesWithAForeignPeer) {
  CPumpingPeer peer;
  ASSERT_TRUE(peer.Start());
  int descriptorsBefore = CountOpenDescriptors();
  ASSERT_TRUE(StartEngineOn(peer));

  // The text alone goes out: no terminator, no framing.
  EXPECT_EQ(m_pEngine->SendText("ahoj", 4), 4);
  EXPECT_EQ(peer.Command("read 300"), "DATA " + ToHex("ahoj"));
  // An empty text puts nothing on the wire.
  EXPECT_EQ(m_pEngine->SendText("", 0), 0);
  EXPECT_EQ(peer.Command("read 300"), "DATA ");

  struct Case {
    const char* name;
    std::string sent;
    std::string shown;
  };
  std::string full;
  for (int i = 0; i < 1024; ++i) full += (char)('a' + i % 26);
  const Case cases[] = {
      {"a reply is shown as text", "joha", "joha"},
      {"a zero byte ends the text", std::string("ab\0cd", 5), "ab"},
      {"a full read is cut to fit with its terminator", full, full.substr(0, 1023)},
  };
  size_t seen = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(peer.Command("send " + ToHex(c.sent)), "OK");
    Notification reply = m_dlg.WaitNext(seen++);
    ASSERT_EQ(reply.message, (UINT)WM_REPLY);
    EXPECT_EQ(reply.reply, c.shown);
  }

  // The peer closes: the loss is reported and the worker connects again at
  // once, with no pause, since the peer still listens.
  ASSERT_EQ(peer.Command("close"), "OK");
  Notification lost = m_dlg.WaitNext(seen++);
  EXPECT_EQ(lost.message, (UINT)WM_CONNECT_FAILED);
  ASSERT_EQ(peer.Command("accept 5000"), "OK");
  Notification again = m_dlg.WaitNext(seen++);
  EXPECT_EQ(again.message, (UINT)WM_CONNECTED);
  EXPECT_LT(MillisecondsBetween(lost.when, again.when), 4000);

  m_pEngine->Stop();
  ASSERT_TRUE(WorkerEnded(SettleMilliseconds));
  // The run's socket is closed at its end, and nothing else stays open.
  EXPECT_EQ(peer.Command("read 1000"), "DATA  EOF");
  EXPECT_EQ(CountOpenDescriptors(), descriptorsBefore);
}

// SendText runs on the UI thread: a peer that never reads fills the send
// buffer, and then a send returns what went (or fails) instead of holding
// the window until the peer reads.
TEST_F(ClientEngineTest, SendToAPeerThatDoesNotReadReturns) {
  CPumpingPeer peer;
  ASSERT_TRUE(peer.Start());
  ASSERT_TRUE(StartEngineOn(peer));

  const std::string chunk(65536, 'q');
  int sent = (int)chunk.size();
  for (int i = 0; i < 4000 && sent == (int)chunk.size(); ++i) {
    sent = m_pEngine->SendText(chunk.data(), (int)chunk.size());
  }
  EXPECT_LT(sent, (int)chunk.size());
}

TEST_F(ClientEngineTest, SendWithoutConnectionFailsAndChangesNothing) {
  int descriptorsBefore = CountOpenDescriptors();
  EXPECT_EQ(m_pEngine->SendText("ahoj", 4), SOCKET_ERROR);
  EXPECT_EQ(m_pEngine->m_socket.load(), 0u);
  EXPECT_EQ(CountOpenDescriptors(), descriptorsBefore);
  EXPECT_EQ(m_dlg.Count(), 0u);
}

// The slow one: every fact that needs real 5-second pauses, observed in one
// timeline.
TEST_F(ClientEngineTest, RetriesEveryFiveSecondsAndReconnects) {
  const int port = FindFreePort();
  ASSERT_NE(port, 0);
  ConnectTo(port);
  int descriptorsBefore = CountOpenDescriptors();
  m_pEngine->Start();

  // No server: one failure per attempt, a full pause between attempts.
  Notification first = m_dlg.WaitNext(0);
  ASSERT_EQ(first.message, (UINT)WM_CONNECT_FAILED);
  Notification second = m_dlg.WaitNext(1);
  ASSERT_EQ(second.message, (UINT)WM_CONNECT_FAILED);
  EXPECT_GE(MillisecondsBetween(first.when, second.when), 4990);
  // Without a connection a send fails and leaves the engine as it was.
  EXPECT_EQ(m_pEngine->SendText("ahoj", 4), SOCKET_ERROR);
  EXPECT_EQ(m_pEngine->m_socket.load(), 0u);

  // The server appears during the pause: the next attempt connects.
  auto pPeer = std::make_unique<CPumpingPeer>();
  CPumpingPeer& peer = *pPeer;
  ASSERT_TRUE(peer.Start(port));
  Notification connected = m_dlg.WaitNext(2);
  ASSERT_EQ(connected.message, (UINT)WM_CONNECTED);
  EXPECT_GE(MillisecondsBetween(second.when, connected.when), 4990);
  ASSERT_EQ(peer.Command("accept 5000"), "OK");

  // The server goes while connected: one failure for the lost connection,
  // then at once a new attempt, which fails.
  ASSERT_EQ(peer.Command("stop"), "OK");
  Notification lost = m_dlg.WaitNext(3);
  ASSERT_EQ(lost.message, (UINT)WM_CONNECT_FAILED);
  Notification retried = m_dlg.WaitNext(4);
  ASSERT_EQ(retried.message, (UINT)WM_CONNECT_FAILED);
  EXPECT_LT(MillisecondsBetween(lost.when, retried.when), 4000);

  // Stop during the pause: the worker sits the pause out, then ends without
  // another attempt.
  m_pEngine->Stop();
  Pump(4000 - MillisecondsBetween(retried.when, Clock::now()));
  EXPECT_TRUE(WorkerRuns());
  ASSERT_TRUE(WorkerEnded(SettleMilliseconds));
  EXPECT_GE(MillisecondsBetween(retried.when, Clock::now()), 4990);
  Pump(500);
  EXPECT_EQ(m_dlg.Count(), 5u);
  pPeer.reset();
  EXPECT_EQ(CountOpenDescriptors(), descriptorsBefore);
}

// A connection attempt blocks until it ends, and Stop does not cut it short:
// it still ends with its notification, and only then does the worker end.
// The attempt is held up by a listener whose queue is full, so its SYN goes
// unanswered until the queue has room again.
TEST_F(ClientEngineTest, StopDuringAnAttemptLetsItEnd) {
  CPumpingPeer peer;
  ASSERT_TRUE(peer.Start(0, 0));
  int filler = ConnectToLoopback(peer.Port());
  ASSERT_GE(filler, 0);
  ConnectTo(peer.Port());
  m_pEngine->Start();
  Pump(500);
  ASSERT_EQ(m_dlg.Count(), 0u) << "the attempt was not held up";

  m_pEngine->Stop();
  EXPECT_TRUE(WorkerRuns());
  ASSERT_EQ(peer.Command("accept 5000"), "OK");  // takes the filler: room for the attempt
  CloseDescriptor(filler);
  EXPECT_EQ(m_dlg.WaitNext(0).message, (UINT)WM_CONNECTED);
  EXPECT_TRUE(WorkerEnded(SettleMilliseconds));
  Pump(300);
  EXPECT_EQ(m_dlg.Count(), 1u);
}

// The program's window can go while the worker runs: the worker goes on
// without touching it, its notifications reach nobody and never hang, and it
// still ends when stopped.
TEST_F(ClientEngineTest, WorkerOutlivesItsOwnerWindow) {
  CPumpingPeer peer;
  ASSERT_TRUE(peer.Start());
  ASSERT_TRUE(StartEngineOn(peer));
  m_dlg.DestroyWindow();

  // A reply, then a lost connection: both notifications go to a window that
  // has gone, and the worker reconnects straight away.
  ASSERT_EQ(peer.Command("send " + ToHex("joha")), "OK");
  ASSERT_EQ(peer.Command("close"), "OK");
  EXPECT_EQ(peer.Command("accept 5000"), "OK");
  m_pEngine->Stop();
  EXPECT_TRUE(WorkerEnded(SettleMilliseconds));
  EXPECT_EQ(m_dlg.Count(), 1u);
}

// A wait that fails comes back at once; the worker must not spin on it. The
// failure is made by closing the connection's handle under the worker while
// it reports the connection, so its next select is on a handle that is gone.
TEST_F(ClientEngineTest, FailingWaitDoesNotSpin) {
  CPumpingPeer peer;
  ASSERT_TRUE(peer.Start());
  m_dlg.m_onConnected = [&] { closesocket(m_pEngine->m_socket); };
  const std::vector<int> threadsBefore = ThreadIds();
  ASSERT_TRUE(StartEngineOn(peer));
  const int worker = NewThread(threadsBefore);
  ASSERT_NE(worker, 0) << "no new thread for the worker";

  long long cpuBefore = ThreadCpuMilliseconds(worker);
  Pump(1500);
  // A busy loop would use about all of that time on the worker's clock; a
  // pausing one next to none.
  EXPECT_LT(ThreadCpuMilliseconds(worker) - cpuBefore, 200);
  EXPECT_EQ(m_dlg.Count(), 1u);
  m_pEngine->Stop();
  EXPECT_TRUE(WorkerEnded(SettleMilliseconds));
}

// CopyReply never reads or writes past either buffer.
TEST_F(ClientEngineTest, CopyReplyStaysInsideBothBuffers) {
  std::string full;
  for (int i = 0; i < 1024; ++i) full += (char)('A' + i % 26);
  struct Case {
    const char* name;
    std::string reply;  // what the read put into the zeroed buffer
    size_t destinationSize;
    std::string expected;
  };
  const Case cases[] = {
      {"text fits", "joha", 1024, "joha"},
      {"cut to the destination", "joha", 3, "jo"},
      {"room for the terminator only", "joha", 1, ""},
      {"up to the first zero byte", std::string("ab\0cd", 5), 1024, "ab"},
      {"full read into 1024 bytes", full, 1024, full.substr(0, 1023)},
      {"full read into a larger buffer", full, 4096, full},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    memset(m_pEngine->m_reply, 0, sizeof(m_pEngine->m_reply));
    memcpy(m_pEngine->m_reply, c.reply.data(), c.reply.size());
    std::vector<char> destination(c.destinationSize + 16, '#');
    m_pEngine->CopyReply(destination.data(), c.destinationSize);
    EXPECT_EQ(std::string(destination.data()), c.expected);
    EXPECT_EQ(std::count(destination.begin() + c.destinationSize, destination.end(), '#'), 16);
  }
  // Size 0 writes nothing at all.
  char untouched[4] = {'#', '#', '#', '#'};
  m_pEngine->CopyReply(untouched, 0);
  EXPECT_EQ(std::string(untouched, 4), "####");
}

// A peer that stops reading makes a send end with only part of a text out.
// That connection takes no more text: the peer reads whole texts, then the
// cut one, and then the end of the stream, never the start of another text;
// the worker reports the loss and connects again.
TEST_F(ClientEngineTest, ACutTextEndsTheConnection) {
  CPumpingPeer peer;
  ASSERT_TRUE(peer.Start());
  ASSERT_TRUE(StartEngineOn(peer));

  // Texts of one letter each, so the stream shows where each one ends.
  std::string expected;
  int sent = 0;
  for (int i = 0; i < 4000; ++i) {
    std::string text(65536, (char)('a' + i % 26));
    sent = m_pEngine->SendText(text.data(), (int)text.size());
    if (sent != (int)text.size()) break;
    expected += text;
  }
  ASSERT_NE(sent, 65536) << "no send was ever cut";
  if (sent > 0) expected += std::string(sent, (char)('a' + expected.size() / 65536 % 26));

  // The peer reads what came; then the user sends again.
  std::string first = peer.Command("read 1500", 60000);
  m_pEngine->SendText("dalsi", 5);
  std::string then = peer.Command("read 500");
  std::string hex;
  bool ended = false;
  for (std::string* answer : {&first, &then}) {
    ASSERT_EQ(answer->substr(0, 5), "DATA ");
    std::string part = answer->substr(5);
    if (part.size() >= 4 && part.compare(part.size() - 4, 4, " EOF") == 0) {
      ended = true;
      part.resize(part.size() - 4);
    }
    hex += part;
  }
  EXPECT_TRUE(ended) << "the cut connection stayed open";
  EXPECT_EQ(hex.size(), ToHex(expected).size());
  EXPECT_TRUE(hex == ToHex(expected)) << "the stream is not the whole texts and the cut one";

  EXPECT_EQ(m_dlg.WaitNext(1).message, (UINT)WM_CONNECT_FAILED);
  ASSERT_EQ(peer.Command("accept 5000"), "OK");
  EXPECT_EQ(m_dlg.WaitNext(2).message, (UINT)WM_CONNECTED);
  // The new connection carries whole texts: the one typed after the cut,
  // when it went out on it, and the next.
  EXPECT_EQ(m_pEngine->SendText("ahoj", 4), 4);
  std::string fresh = peer.Command("read 300");
  EXPECT_TRUE(fresh == "DATA " + ToHex("ahoj") || fresh == "DATA " + ToHex("dalsiahoj")) << fresh;
}

// Losses are followed by a new attempt at once, but attempts after losses
// are at least 5 s apart, whether or not replies came back: a server that
// closes every connection at once, or after a byte of reply, is met with one
// connection every 5 s. A connection that outlived the spacing is followed
// at once again.
TEST_F(ClientEngineTest, AttemptsAfterLossesAreAtLeastFiveSecondsApart) {
  CPumpingPeer peer;
  ASSERT_TRUE(peer.Start());
  ASSERT_TRUE(StartEngineOn(peer));
  size_t seen = 1;
  auto loseAndSee = [&] {
    EXPECT_EQ(peer.Command("close"), "OK");
    Notification lost = m_dlg.WaitNext(seen++);
    EXPECT_EQ(lost.message, (UINT)WM_CONNECT_FAILED);
    return lost.when;
  };
  // The peer accepts the next connection; when the owner heard of it.
  auto acceptAndSee = [&](const char* command) {
    EXPECT_EQ(peer.Command(command), "OK");
    Notification connected = m_dlg.WaitNext(seen++);
    EXPECT_EQ(connected.message, (UINT)WM_CONNECTED);
    return connected.when;
  };

  // The first loss: reconnected at once.
  Clock::time_point lost = loseAndSee();
  Clock::time_point reconnected = acceptAndSee("accept 4000");
  EXPECT_LT(MillisecondsBetween(lost, reconnected), 4000);

  // Lost again after a reply came back: the pause comes first all the same.
  ASSERT_EQ(peer.Command("send " + ToHex("j")), "OK");
  EXPECT_EQ(m_dlg.WaitNext(seen++).message, (UINT)WM_REPLY);
  lost = loseAndSee();
  EXPECT_EQ(peer.Command("accept 3500"), "TIMEOUT");
  Clock::time_point paused = acceptAndSee("accept 4000");
  EXPECT_GE(MillisecondsBetween(lost, paused), 4990);

  // A connection made after the pause counts too: lost at once, it is
  // followed by the pause again.
  lost = loseAndSee();
  EXPECT_EQ(peer.Command("accept 3500"), "TIMEOUT");
  paused = acceptAndSee("accept 4000");
  EXPECT_GE(MillisecondsBetween(lost, paused), 4990);

  // Connected for longer than the spacing, a loss is followed at once. (The
  // toolkit's timers may end a pump a little early: the clock decides.)
  for (long long left = 5500; left > 0; left = 5500 - MillisecondsBetween(paused, Clock::now())) {
    Pump(left);
  }
  lost = loseAndSee();
  reconnected = acceptAndSee("accept 4000");
  EXPECT_LT(MillisecondsBetween(lost, reconnected), 4000);
  EXPECT_EQ(m_dlg.Count(), seen);
}

}  // namespace
