// The server engine pushed to its edges over real loopback sockets: a
// process that runs out of descriptors, a client that reads slowly but
// steadily, and many runs one after another on one port with clients
// connected. Each keeps the others' service and the user's Stop intact.
#include <afxtest.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "childprocess.h"
#include "loopback_client.h"
#include "serverenginetest.h"
#include "socket_testing.h"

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

  // Connects `count` clients one after another, each of which accept turns
  // away (the server closes it at once), and exchanges with `served` after each.
  void TurnAwayWhileServing(CLoopbackClient& served, int count) {
    for (int i = 0; i < count; ++i) {
      CLoopbackClient turnedAway;
      ASSERT_TRUE(turnedAway.Connect(m_port));
      EXPECT_TRUE(PumpUntil([&] { return turnedAway.Poll(), turnedAway.Ended(); }, Patience))
          << "turned-away client " << i;
      EXPECT_EQ(Exchange(served, "medzitym"), "mytizdem");
    }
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

// Accepts that fail with descriptors to spare (each failure takes the
// pending connection and closes it): a client that keeps coming back would
// otherwise bring the box back at once after every answer. One box while
// the shortage lasts, the connected client served all the while; the few
// accepts that succeed when some descriptors come free do not end it, only
// a while without a failure does, and the next failure is told again.
TEST_F(ServerEngineAtItsLimits, AShortageIsToldOnceWhileItLasts) {
  const DWORD forgottenAfter = 1500;
  m_pEngine->m_dwAcceptShortageForgottenAfter = forgottenAfter;
  StartListening();
  CLoopbackClient served;
  ASSERT_NE(Connect(served), 0u);

  socket_testing::FailNextAccepts(-1, EMFILE);
  TurnAwayWhileServing(served, 5);
  EXPECT_EQ(KeepExchanging(served, 700), 0);
  EXPECT_EQ(m_boxes.Take().text, "Socket accept error !!!");
  EXPECT_EQ(m_boxes.Count(), 1u);

  // A descriptor comes free for a moment: one client gets in, the next
  // meets the shortage again.
  socket_testing::FailNextAccepts(0, 0);
  CLoopbackClient fresh;
  ASSERT_NE(Connect(fresh), 0u);
  EXPECT_EQ(Exchange(fresh, "znova"), "avonz");
  socket_testing::FailNextAccepts(1, EMFILE);
  CLoopbackClient again;
  ASSERT_TRUE(again.Connect(m_port));
  EXPECT_TRUE(again.WaitForEnd(Patience));
  EXPECT_EQ(Exchange(served, "stale"), "elats");
  EXPECT_EQ(m_boxes.Count(), 1u) << "the same shortage told twice";

  // Long enough without a failure, the shortage is over: the next is told.
  EXPECT_EQ(KeepExchanging(served, forgottenAfter + 500), 0);
  socket_testing::FailNextAccepts(1, EMFILE);
  CLoopbackClient failed;
  ASSERT_TRUE(failed.Connect(m_port));
  EXPECT_EQ(m_boxes.Take().text, "Socket accept error !!!");
  EXPECT_TRUE(failed.WaitForEnd(Patience));
  CLoopbackClient next;
  ASSERT_NE(Connect(next), 0u);
  EXPECT_EQ(Exchange(next, "dalsi"), "islad");
  EXPECT_EQ(m_boxes.Count(), 2u);
}

// An accept that fails for what its peer did (the connection was reset or
// given up before it was accepted; Wine says "not connected") is no failure
// of this machine: nobody is told, and the worker waits for nobody. A
// shortage of descriptors or buffers is told.
struct AcceptFailure {
  const char* name;
  int error;  // the system's, as the sockets layer meets it
  bool told;
};

void PrintTo(const AcceptFailure& c, std::ostream* os) { *os << c.name; }

class ServerEngineAcceptFailure : public ServerEngineAtItsLimits,
                                  public ::testing::WithParamInterface<AcceptFailure> {};

TEST_P(ServerEngineAcceptFailure, IsToldOnlyWhenItIsThisMachines) {
  const AcceptFailure& c = GetParam();
  StartListening();
  CLoopbackClient served;
  ASSERT_NE(Connect(served), 0u);
  socket_testing::FailNextAccepts(3, c.error);
  TurnAwayWhileServing(served, 3);
  CLoopbackClient next;
  ASSERT_NE(Connect(next), 0u);
  EXPECT_EQ(Exchange(next, "dalsi"), "islad");
  if (c.told) {
    EXPECT_EQ(m_boxes.Take().text, "Socket accept error !!!");
  }
  EXPECT_EQ(m_boxes.Count(), c.told ? 1u : 0u);
  EXPECT_EQ(m_dlg.Count(WM_CLIENT_CONNECTED), 2);
}

INSTANTIATE_TEST_SUITE_P(Cases, ServerEngineAcceptFailure,
                         ::testing::Values(AcceptFailure{"Reset", ECONNRESET, false},
                                           AcceptFailure{"Aborted", ECONNABORTED, false},
                                           AcceptFailure{"NotConnected", ENOTCONN, false},
                                           AcceptFailure{"NoDescriptors", EMFILE, true},
                                           AcceptFailure{"NoBuffers", ENOBUFS, true}),
                         [](const ::testing::TestParamInfo<AcceptFailure>& i) {
                           return std::string(i.param.name);
                         });

// Peers that connect and reset while the worker is busy elsewhere: their
// connections are gone by the time the listener gets to them, and accept
// says so. The connected client is served throughout, no box comes up and
// the next connection is accepted as ever.
TEST_F(ServerEngineAtItsLimits, PeersThatResetBeforeTheyAreAcceptedHoldNobodyUp) {
  StartListening();
  CLoopbackClient served;
  ASSERT_NE(Connect(served), 0u);
  bool done = false;
  m_dlg.m_onNotification = [&](UINT message, WPARAM) {
    if (message != WM_CLIENT_DATA || done) return;
    done = true;
    for (int i = 0; i < 5; ++i) {
      CLoopbackClient peer;
      EXPECT_TRUE(peer.Connect(m_port)) << "peer " << i;
      peer.Reset();
    }
  };
  EXPECT_EQ(Exchange(served, "abc"), "cba");
  m_dlg.m_onNotification = nullptr;
  EXPECT_EQ(KeepExchanging(served, 500), 0);
  CLoopbackClient fresh;
  ASSERT_NE(Connect(fresh), 0u);
  EXPECT_EQ(Exchange(fresh, "znova"), "avonz");
  EXPECT_EQ(m_boxes.Count(), 0u);
  // Nothing of them reaches the log: they were never accepted.
  EXPECT_EQ(m_dlg.Count(WM_CLIENT_CONNECTED), 2);
}

// While every accept fails, Stop ends the run as quickly as ever.
TEST_F(ServerEngineAtItsLimits, StopEndsARunWhoseAcceptsFail) {
  StartListening();
  CLoopbackClient served;
  ASSERT_NE(Connect(served), 0u);
  socket_testing::FailNextAccepts(-1, EMFILE);
  std::vector<std::unique_ptr<CLoopbackClient>> knocking;
  for (int i = 0; i < 3; ++i) {
    knocking.push_back(std::make_unique<CLoopbackClient>());
    ASSERT_TRUE(knocking.back()->Connect(m_port));
  }
  EXPECT_EQ(m_boxes.Take().text, "Socket accept error !!!");
  PumpMessages(400);

  auto stopped = Clock::now();
  m_pEngine->Stop();
  ASSERT_TRUE(WaitForCount(WM_SERVER_STOPPED, 1));
  EXPECT_LT(MillisecondsSince(stopped), 2000);
  EXPECT_TRUE(served.WaitForEnd(Patience));
  socket_testing::FailNextAccepts(0, 0);
  EXPECT_EQ(m_boxes.Count(), 1u);
}

// A client that reads, but slowly (a small window, a little at a time),
// while it keeps sending: its replies wait for room one at a time, and the
// worker serves a brisk and a bulk client meanwhile as if it were not there.
// It is never given up, and once it catches up every reply has come whole.
TEST_F(ServerEngineAtItsLimits, ASlowReaderGetsEveryReplyWholeAndHoldsNoOne) {
  StartListening();
  CLoopbackClient slow;
  ASSERT_NE(Connect(slow, 2048), 0u);
  CLoopbackClient brisk;
  ASSERT_NE(Connect(brisk), 0u);
  CLoopbackClient bulk;
  ASSERT_NE(Connect(bulk), 0u);

  // The clients run on a thread of their own, so that the UI thread serves
  // the worker's notifications all the time and the worker goes at its
  // full pace.
  struct {
    std::string slowSent;
    std::string slowReceived;
    bool slowEnded = false;
    size_t bulkBack = 0;
    int briskRounds = 0;
    long long briskLongest = 0;
  } seen;
  std::atomic<bool> done{false};
  std::thread traffic([&] {
    const long long SlowReadEvery = 300;  // ms
    const size_t bulkInFlight = 256 * 1024;
    const std::string slowBytes = RandomBytes(1u << 20, 3);
    const std::string bulkChunk = Pattern(16 * 1024);
    const std::string question = "otazka";
    size_t bulkSent = 0;
    auto start = Clock::now();
    auto lastSlowRead = start;
    auto asked = start;
    while (MillisecondsSince(start) < 6000 && !seen.slowEnded) {
      // The slow client: always more to answer, 256 bytes read at a time.
      if (seen.slowSent.size() < slowBytes.size()) {
        int sent = slow.SendSome(slowBytes.substr(seen.slowSent.size(), 4096));
        if (sent < 0) seen.slowEnded = true;
        if (sent > 0) seen.slowSent.append(slowBytes, seen.slowSent.size(), (size_t)sent);
      }
      if (MillisecondsSince(lastSlowRead) >= SlowReadEvery) {
        seen.slowReceived += ReadAtMost(slow.Fd(), 256, &seen.slowEnded);
        lastSlowRead = Clock::now();
      }
      // The bulk client: as much in flight as it can get, every reply read.
      seen.bulkBack = bulk.Poll();
      if (bulkSent - seen.bulkBack < bulkInFlight) {
        int sent = bulk.SendSome(bulkChunk);
        if (sent > 0) bulkSent += (size_t)sent;
      }
      // The brisk client: one short message at a time.
      if (brisk.Poll() == question.size() * (size_t)seen.briskRounds) {
        if (seen.briskRounds > 0) seen.briskLongest = std::max(seen.briskLongest, MillisecondsSince(asked));
        ++seen.briskRounds;
        asked = Clock::now();
        brisk.SendAll(question);
      }
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    // It catches up: everything it sent comes back.
    auto catchingUp = Clock::now();
    while (!seen.slowEnded && seen.slowReceived.size() < seen.slowSent.size() &&
           MillisecondsSince(catchingUp) < 4 * (long long)Patience) {
      std::string got = ReadAtMost(slow.Fd(), 1 << 20, &seen.slowEnded);
      if (got.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      seen.slowReceived += got;
    }
    done = true;
  });
  PumpUntil([&] { return done.load(); }, 60000);
  traffic.join();

  printf("the slow client sent %zu bytes, all answered; meanwhile %d short exchanges, the longest "
         "%lld ms, and %zu bytes of bulk replies\n",
         seen.slowSent.size(), seen.briskRounds, seen.briskLongest, seen.bulkBack);
  EXPECT_FALSE(seen.slowEnded) << "the slow client was given up";
  EXPECT_TRUE(AnsweredChunkByChunk(seen.slowSent, seen.slowReceived));
  // Before, each of its replies held the worker for up to 3 s.
  EXPECT_LT(seen.briskLongest, 1000);
  EXPECT_GT(seen.briskRounds, 1);
  EXPECT_GT(seen.bulkBack, 0u);
  EXPECT_EQ(m_dlg.Count(WM_CLIENT_DISCONNECTED), 0);
  EXPECT_FALSE(brisk.Ended());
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
