// The server engine pushed to its edges over real loopback sockets: a
// process that runs out of descriptors, a client that reads slowly but
// steadily, and many runs one after another on one port with clients
// connected. Each keeps the others' service and the user's Stop intact.
#include <afxtest.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "childprocess.h"
#include "loopback_client.h"
#include "serverenginetest.h"

namespace {

using Clock = std::chrono::steady_clock;

long long MillisecondsSince(Clock::time_point from) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - from).count();
}

std::string CurrentTestName() {
  const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
  return std::string(info->test_suite_name()) + "." + info->name();
}

// A test that lowers the descriptor limit runs in a child process of its
// own, so the limit never reaches the other tests. Returns TRUE in that
// child; in the parent it runs the child and checks that it passed.
bool RunsInChildWithItsOwnLimit() {
  std::string name = CurrentTestName();
  if (IsChildRunOf(name)) return true;
  std::string output;
  int status = RunTestInChild(name, 120, &output);
  EXPECT_EQ(status, 0) << "the child run failed:\n" << output;
  return false;
}

// UndefinedBehaviorSanitizer (built in with AddressSanitizer) checks each
// virtual call by probing memory through a pipe of its own: with no
// descriptor left it reports every such call, the toolkit's own included.
#if defined(__SANITIZE_ADDRESS__)
const bool NeedsDescriptorsOfItsOwn = true;
#else
const bool NeedsDescriptorsOfItsOwn = false;
#endif

class ServerEngineAtItsLimits : public ServerEngineTest {
 protected:
  // Connects `count` clients while the worker is held in a notification, so
  // they wait in the listen queue, and then leaves the process only `free`
  // more descriptors. The previous limit, or -1.
  long QueueClientsAndLimit(CLoopbackClient& served, int count, int free,
                            std::vector<std::unique_ptr<CLoopbackClient>>& queued) {
    long previous = -1;
    bool done = false;
    m_dlg.m_onNotification = [&](UINT message, WPARAM) {
      if (message != WM_CLIENT_DATA || done) return;
      done = true;
      for (int i = 0; i < count; ++i) {
        queued.push_back(std::make_unique<CLoopbackClient>());
        EXPECT_TRUE(queued.back()->Connect(m_port)) << "queued client " << i;
      }
      previous = LimitDescriptorsTo(free);
    };
    EXPECT_EQ(Exchange(served, "abc"), "cba");
    m_dlg.m_onNotification = nullptr;
    return previous;
  }

  // Exchanges with the client every few milliseconds for ms milliseconds;
  // the number of exchanges that went wrong.
  int KeepExchanging(CLoopbackClient& client, DWORD ms) {
    int wrong = 0;
    auto start = Clock::now();
    for (int i = 0; MillisecondsSince(start) < (long long)ms; ++i) {
      std::string text = "kolo " + std::to_string(i);
      wrong += Exchange(client, text) != Reversed(text);
      PumpMessages(20);
    }
    return wrong;
  }
};

// Out of descriptors, accept fails as long as clients wait: the user hears
// of it once, the clients already connected are served all the while, and
// once descriptors are free again accepting goes on by itself. Each waiting
// client is then either served or closed at once, never left hanging.
TEST_F(ServerEngineAtItsLimits, RunningOutOfDescriptorsIsToldOnceAndServingGoesOn) {
  if (NeedsDescriptorsOfItsOwn) GTEST_SKIP() << "not with AddressSanitizer and UBSan";
  if (!RunsInChildWithItsOwnLimit()) return;
  StartListening();
  CLoopbackClient served;
  ASSERT_NE(Connect(served), 0u);
  std::vector<std::unique_ptr<CLoopbackClient>> queued;
  // Room for two of the six queued clients.
  long previous = QueueClientsAndLimit(served, 6, 2, queued);
  ASSERT_GE(previous, 0);

  CAnsweredBox box = m_boxes.Take();
  EXPECT_EQ(box.caption, "CHYBA");
  EXPECT_EQ(box.text, "Socket accept error !!!");
  EXPECT_EQ(KeepExchanging(served, 1500), 0);
  // Failing again and again is still one run of failures.
  EXPECT_EQ(m_boxes.Count(), 1u);
  EXPECT_EQ(m_dlg.Count(WM_CLIENT_CONNECTED), 3);

  RestoreDescriptorLimit(previous);
  CLoopbackClient fresh;
  ASSERT_NE(Connect(fresh), 0u);
  EXPECT_EQ(Exchange(fresh, "znova"), "avonz");
  for (size_t i = 0; i < queued.size(); ++i) {
    CLoopbackClient& client = *queued[i];
    client.Poll();
    if (client.Ended()) continue;
    EXPECT_EQ(Exchange(client, "cakal"), "lakac") << "queued client " << i;
  }
  EXPECT_EQ(m_boxes.Count(), 1u);
  queued.clear();
}

// While accept keeps failing, Stop ends the run as quickly as ever.
TEST_F(ServerEngineAtItsLimits, StopEndsARunThatCannotAccept) {
  if (NeedsDescriptorsOfItsOwn) GTEST_SKIP() << "not with AddressSanitizer and UBSan";
  if (!RunsInChildWithItsOwnLimit()) return;
  StartListening();
  CLoopbackClient served;
  ASSERT_NE(Connect(served), 0u);
  std::vector<std::unique_ptr<CLoopbackClient>> queued;
  long previous = QueueClientsAndLimit(served, 3, 0, queued);
  ASSERT_GE(previous, 0);
  EXPECT_EQ(m_boxes.Take().text, "Socket accept error !!!");
  PumpMessages(700);

  auto stopped = Clock::now();
  m_pEngine->Stop();
  ASSERT_TRUE(WaitForCount(WM_SERVER_STOPPED, 1));
  // A pass, the stop and its notification; generous for a busy machine.
  EXPECT_LT(MillisecondsSince(stopped), 2000);
  EXPECT_TRUE(served.WaitForEnd(Patience));
  EXPECT_EQ(m_boxes.Count(), 1u);
  RestoreDescriptorLimit(previous);
  queued.clear();
}

// A client that keeps sending but reads its replies only in short bursts
// two seconds apart holds every reply's send for up to two seconds, each
// inside the send bound, and so the worker most of the time. Once its waits
// add up past the bound it is given up; a client that reads at once, however
// much it sends, and one that trades short messages are never given up.
TEST_F(ServerEngineAtItsLimits, AClientThatReadsTooSlowlyIsGivenUp) {
  StartListening();
  CLoopbackClient slow;
  ASSERT_NE(Connect(slow, 4096), 0u);
  CLoopbackClient brisk;
  ASSERT_NE(Connect(brisk), 0u);
  CLoopbackClient bulk;
  ASSERT_NE(Connect(bulk), 0u);

  // The clients run on a thread of their own, so that the UI thread serves
  // the worker's notifications all the time and the worker goes at its
  // full pace.
  struct {
    size_t bulkBack = 0;
    int briskRounds = 0;
    long long slowEndedAfter = -1;
  } seen;
  std::atomic<bool> done{false};
  std::thread traffic([&] {
    // Long enough that the server's send buffer to it drains and a waiting
    // send returns.
    const long long SlowReadBurst = 100;   // ms
    const long long SlowReadPause = 2000;  // ms
    const size_t bulkInFlight = 256 * 1024;
    const std::string chunk = Pattern(1024);
    const std::string bulkChunk = Pattern(16 * 1024);
    const std::string question = "otazka";
    size_t bulkSent = 0;
    bool slowEnded = false;
    auto start = Clock::now();
    auto lastSlowBurst = start;
    while (MillisecondsSince(start) < 20000 && !slowEnded) {
      // The slow client: always more to answer, its replies read in bursts.
      for (int i = 0; i < 16; ++i) {
        if (slow.SendSome(chunk) <= 0) break;
      }
      long long sinceBurst = MillisecondsSince(lastSlowBurst);
      if (sinceBurst >= SlowReadPause) {
        ReadAtMost(slow.Fd(), 1 << 20, &slowEnded);
        if (sinceBurst >= SlowReadPause + SlowReadBurst) lastSlowBurst = Clock::now();
      }
      if (slow.SendSome(chunk) < 0) slowEnded = true;
      // The bulk client: as much in flight as it can get, every reply read.
      seen.bulkBack = bulk.Poll();
      if (bulkSent - seen.bulkBack < bulkInFlight) {
        int sent = bulk.SendSome(bulkChunk);
        if (sent > 0) bulkSent += (size_t)sent;
      }
      // The brisk client: one short message at a time.
      if (brisk.Poll() == question.size() * (size_t)seen.briskRounds) {
        ++seen.briskRounds;
        brisk.SendAll(question);
      }
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    if (slowEnded) seen.slowEndedAfter = MillisecondsSince(start);
    done = true;
  });
  PumpUntil([&] { return done.load(); }, 30000);
  traffic.join();

  ASSERT_GE(seen.slowEndedAfter, 0) << "a client that reads too slowly was still served after 20 s";
  printf("the slow client was given up after %lld ms; meanwhile %d short exchanges, %zu bytes "
         "of bulk replies\n",
         seen.slowEndedAfter, seen.briskRounds, seen.bulkBack);
  // Buffers to fill, the bound in total, one more wait that crossed it,
  // and slack.
  EXPECT_LT(seen.slowEndedAfter, 16000);
  // A failed reply is no disconnect line.
  EXPECT_EQ(m_dlg.Count(WM_CLIENT_DISCONNECTED), 0);

  // The others never lost their service.
  EXPECT_FALSE(brisk.Ended());
  EXPECT_FALSE(bulk.Ended());
  // Every short message was answered, each reversed.
  size_t briskExpected = 6 * (size_t)seen.briskRounds;
  EXPECT_TRUE(PumpUntil([&] { return brisk.Poll() >= briskExpected; }, Patience));
  std::string answers;
  for (int i = 0; i < seen.briskRounds; ++i) answers += "akzato";
  EXPECT_EQ(brisk.received(), answers);
  EXPECT_GT(seen.briskRounds, 1);
  EXPECT_GT(seen.bulkBack, 0u);
  bulk.Poll();
  EXPECT_FALSE(bulk.Ended());
}

// One port, a hundred runs, clients connected at each Stop: every run
// listens again at once, serves its clients, and leaves no descriptor
// behind.
TEST_F(ServerEngineAtItsLimits, AHundredRunsOnOnePortWithClientsConnected) {
  StartListening();
  for (int run = 0; run < 100; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    if (run > 0) {
      m_pEngine->Start();
      ASSERT_TRUE(WaitForCount(WM_SERVER_STARTED, run + 1));
      ASSERT_EQ(m_boxes.Count(), 0u) << "the port could not be listened on again";
    }
    std::vector<std::unique_ptr<CLoopbackClient>> clients;
    for (int i = 0; i < 3; ++i) {
      clients.push_back(std::make_unique<CLoopbackClient>());
      ASSERT_NE(Connect(*clients.back()), 0u);
      std::string text = "beh " + std::to_string(run) + "." + std::to_string(i);
      ASSERT_EQ(Exchange(*clients.back(), text), Reversed(text));
    }
    m_pEngine->Stop();
    ASSERT_TRUE(WaitForCount(WM_SERVER_STOPPED, run + 1));
    for (auto& client : clients) EXPECT_TRUE(client->WaitForEnd(Patience));
  }
  EXPECT_EQ(m_dlg.Count(WM_CLIENT_DISCONNECTED), 0);
}

}  // namespace
