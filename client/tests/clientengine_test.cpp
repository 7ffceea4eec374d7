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

// A text of 1023 bytes that says where it stands: its number, then a letter
// of its own to the end.
std::string NumberedText(int i) {
  std::string text = std::to_string(i) + ":";
  text.resize(1023, (char)('a' + i % 26));
  return text;
}

// What the peer read until it was quiet for quietMs, as bytes, and whether
// the stream ended.
struct PeerRead {
  bool ok;
  std::string bytes;
  bool ended;
};
PeerRead ReadFromPeer(CTestPeer& peer, int quietMs, int timeoutMs = 10000) {
  std::string answer = peer.Command("read " + std::to_string(quietMs), timeoutMs);
  if (answer.compare(0, 5, "DATA ") != 0) return {false, answer, false};
  std::string hex = answer.substr(5);
  bool ended = hex.size() >= 4 && hex.compare(hex.size() - 4, 4, " EOF") == 0;
  if (ended) hex.resize(hex.size() - 4);
  std::string bytes;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) bytes += (char)std::stoi(hex.substr(i, 2), nullptr, 16);
  return {true, bytes, ended};
}

// A server that stops reading: every text is taken at once (SendText runs
// on the UI thread and must not wait), what cannot go waits, and when the
// server reads again every text arrives whole and in order, with nothing
// reported on the way.
TEST_F(ClientEngineTest, TextsWaitWholeAndInOrderWhileTheServerDoesNotRead) {
  CPumpingPeer peer;
  ASSERT_TRUE(peer.Start(0, 8, 4096));
  ASSERT_TRUE(StartEngineOn(peer));

  std::string expected;
  for (int i = 0; i < 6000; ++i) {
    std::string text = NumberedText(i);
    ASSERT_EQ(m_pEngine->SendText(text.data(), (int)text.size()), (int)text.size()) << "text " << i;
    expected += text;
    // Now and then the worker gets a pass: it must not cut what waits.
    if (i % 500 == 0) Pump(50);
  }
  EXPECT_GT(m_pEngine->WaitingTexts(), 0u) << "nothing had to wait: the case proves nothing";

  PeerRead got = ReadFromPeer(peer, 1500, 120000);
  ASSERT_TRUE(got.ok) << got.bytes;
  EXPECT_FALSE(got.ended);
  EXPECT_EQ(got.bytes.size(), expected.size());
  EXPECT_TRUE(got.bytes == expected) << "the texts did not arrive whole and in order";
  EXPECT_EQ(m_pEngine->WaitingTexts(), 0u);
  // The same connection goes on; a text that went is not reported.
  EXPECT_EQ(m_pEngine->SendText("ahoj", 4), 4);
  EXPECT_EQ(peer.Command("read 300"), "DATA " + ToHex("ahoj"));
  Pump(100);
  EXPECT_EQ(m_dlg.Count(), 1u);
}

// What waits is bounded: a text that would take it past the bound is
// refused, and the owner hears of it once for each run of refusals. When the
// connection ends with texts waiting, the owner hears how many, and the next
// connection starts with a whole text. Stopping with texts waiting says so
// too.
TEST_F(ClientEngineTest, RefusesTextsAtTheBoundAndCountsThoseLeftAtTheEnd) {
  CPumpingPeer peer;
  ASSERT_TRUE(peer.Start(0, 8, 4096));
  ASSERT_TRUE(StartEngineOn(peer));
  size_t seen = 1;

  // Fills what may wait; then refused texts, of which one is reported.
  // Returns how many texts were taken.
  auto fillToTheBound = [&](int firstNumber) {
    int taken = 0;
    int result = 0;
    for (int i = 0; i < 20000 && result != SOCKET_ERROR; ++i) {
      std::string text = NumberedText(firstNumber + i);
      result = m_pEngine->SendText(text.data(), (int)text.size());
      if (result != SOCKET_ERROR) taken++;
    }
    EXPECT_EQ(result, SOCKET_ERROR) << "no text was ever refused";
    EXPECT_GE(m_pEngine->WaitingTexts() * 1023, MAX_WAITING_TEXT_BYTES - 1023);
    const std::string more = NumberedText(0);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(m_pEngine->SendText(more.data(), (int)more.size()), SOCKET_ERROR);
    Pump(100);
    EXPECT_EQ(m_dlg.Count(), seen + 1);
    EXPECT_EQ(m_dlg.WaitNext(seen++).message, (UINT)WM_TEXT_REFUSED);
    return taken;
  };

  fillToTheBound(0);
  size_t waiting = m_pEngine->WaitingTexts();
  // The peer goes without reading: what waited is counted after the loss.
  ASSERT_EQ(peer.Command("close"), "OK");
  EXPECT_EQ(m_dlg.WaitNext(seen++).message, (UINT)WM_CONNECT_FAILED);
  Notification unsent = m_dlg.WaitNext(seen++);
  EXPECT_EQ(unsent.message, (UINT)WM_TEXTS_UNSENT);
  EXPECT_EQ(unsent.wParam, (WPARAM)waiting);

  ASSERT_EQ(peer.Command("accept 5000"), "OK");
  EXPECT_EQ(m_dlg.WaitNext(seen++).message, (UINT)WM_CONNECTED);
  EXPECT_EQ(m_pEngine->WaitingTexts(), 0u);
  EXPECT_EQ(m_pEngine->SendText("ahoj", 4), 4);
  EXPECT_EQ(peer.Command("read 300"), "DATA " + ToHex("ahoj"));

  // A new run of refusals is reported again; Stop counts what waits.
  fillToTheBound(100000);
  waiting = m_pEngine->WaitingTexts();
  m_pEngine->Stop();
  ASSERT_TRUE(WorkerEnded(SettleMilliseconds));
  Notification stopped = m_dlg.WaitNext(seen++);
  EXPECT_EQ(stopped.message, (UINT)WM_TEXTS_UNSENT);
  EXPECT_EQ(stopped.wParam, (WPARAM)waiting);
  EXPECT_EQ(m_dlg.Count(), seen);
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
