// The worker slot under every order of Start and Stop: at most one worker at
// a time, and once things settle one worker if the last call was Start, none
// if it was Stop.
#include "workerslot.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <random>
#include <string>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

// Shaped like an engine: a run takes a while before it clears its stop event
// (reading the fields), tests the event once per pass, and takes a while to
// finish (closing sockets, the stop notification).
struct FakeEngine {
  HANDLE m_hStopEvent = CreateEvent(NULL, FALSE, FALSE, NULL);
  CWorkerSlot m_slot;
  std::atomic<int> m_threads{0};  // worker threads alive
  std::atomic<int> m_runs{0};     // runs in progress
  std::atomic<int> m_mostRuns{0};
  std::atomic<bool> m_inLoop{false};
  std::atomic<int> m_runsBegun{0};
  std::atomic<int> m_delayMs{0};  // upper bound of each phase's random pause
  // While set, a run that reaches its end waits here, like a worker blocked
  // in a notification the UI thread is slow to serve.
  std::atomic<bool> m_holdAtEnd{false};
  // While set, a run waits between clearing its stop event and Rearm, and
  // says so in m_heldBeforeRearm.
  std::atomic<bool> m_holdBeforeRearm{false};
  std::atomic<bool> m_heldBeforeRearm{false};

  ~FakeEngine() { CloseHandle(m_hStopEvent); }

  static void WorkerThreadProc(void* argument) {
    FakeEngine* pEngine = static_cast<FakeEngine*>(argument);
    pEngine->m_threads++;
    do {
      pEngine->Run();
    } while (pEngine->m_slot.RunAgain());
    pEngine->m_threads--;
  }

  void Pause(std::minstd_rand& random) {
    int most = m_delayMs.load();
    if (most > 0) Sleep(random() % (most + 1));
  }

  void Run() {
    std::minstd_rand random(m_runsBegun++);
    int runs = ++m_runs;
    for (int most = m_mostRuns.load(); runs > most && !m_mostRuns.compare_exchange_weak(most, runs);) {
    }
    Pause(random);
    ResetEvent(m_hStopEvent);
    while (m_holdBeforeRearm) {
      m_heldBeforeRearm = true;
      Sleep(1);
    }
    m_slot.Rearm(m_hStopEvent);
    m_inLoop = true;
    while (WaitForSingleObject(m_hStopEvent, 0) == WAIT_TIMEOUT) Sleep(1);
    m_inLoop = false;
    while (m_holdAtEnd) Sleep(1);
    Pause(random);
    --m_runs;
  }

  void Start() { m_slot.Start(WorkerThreadProc, this); }
  void Stop() { m_slot.Stop(m_hStopEvent); }

  // True when the condition holds within the limit and still holds a while
  // later (a worker that is about to end or start would have changed it).
  template <typename Condition>
  bool Settles(Condition condition) {
    Clock::time_point limit = Clock::now() + std::chrono::seconds(5);
    while (!condition()) {
      if (Clock::now() > limit) return false;
      Sleep(1);
    }
    Sleep(50);
    return condition();
  }

  bool SettlesRunning() {
    return Settles([this] { return m_threads == 1 && m_runs == 1 && m_inLoop; });
  }
  bool SettlesIdle() {
    return Settles([this] { return m_threads == 0 && m_runs == 0; });
  }
};

// Plays a sequence of 'S' (Start) and 'T' (Stop) with random pauses of up
// to maxGapMs between calls, then checks the outcome the last call asks for.
void PlayAndCheck(FakeEngine& engine, const std::string& sequence, unsigned seed, int maxGapMs) {
  std::minstd_rand random(seed);
  for (char call : sequence) {
    if (call == 'S') engine.Start();
    else engine.Stop();
    if (maxGapMs > 0) {
      int gap = random() % (maxGapMs + 1);
      if (gap > 0) Sleep(gap);
    }
  }
  if (sequence.back() == 'S') {
    EXPECT_TRUE(engine.SettlesRunning()) << sequence << " seed " << seed;
  } else {
    EXPECT_TRUE(engine.SettlesIdle()) << sequence << " seed " << seed;
  }
  EXPECT_LE(engine.m_mostRuns.load(), 1) << sequence << " seed " << seed;
  // Leave nothing running behind the test.
  engine.Stop();
  ASSERT_TRUE(engine.SettlesIdle());
}

struct SequenceCase {
  const char* sequence;
  int phaseDelayMs;  // how long a run lingers before clearing its event and at its end
  int maxGapMs;
};
void PrintTo(const SequenceCase& c, std::ostream* os) { *os << c.sequence; }

class WorkerSlotSequence : public ::testing::TestWithParam<SequenceCase> {};

TEST_P(WorkerSlotSequence, EndsWithWhatTheLastCallAsked) {
  const SequenceCase& c = GetParam();
  for (unsigned seed = 1; seed <= 5; ++seed) {
    FakeEngine engine;
    engine.m_delayMs = c.phaseDelayMs;
    PlayAndCheck(engine, c.sequence, seed, c.maxGapMs);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WorkerSlotSequence,
    ::testing::Values(
        SequenceCase{"S", 0, 0},
        SequenceCase{"ST", 0, 0},
        // Stop before the new worker cleared its event: the stop must survive.
        SequenceCase{"ST", 20, 0},
        SequenceCase{"STS", 20, 0},
        // Start while the stopped worker is still finishing.
        SequenceCase{"STS", 20, 5},
        SequenceCase{"STST", 20, 5},
        SequenceCase{"SS", 10, 0},
        SequenceCase{"SSTT", 10, 2},
        SequenceCase{"T", 0, 0},
        SequenceCase{"TS", 0, 0},
        SequenceCase{"STSTSTSTS", 3, 3},
        SequenceCase{"STSTSTSTST", 3, 3}),
    [](const ::testing::TestParamInfo<SequenceCase>& info) {
      return std::string(info.param.sequence) + "_pause" + std::to_string(info.param.phaseDelayMs) +
             "_gap" + std::to_string(info.param.maxGapMs);
    });

TEST(WorkerSlot, RandomSequencesNeverRunTwoWorkers) {
  std::minstd_rand random(20261220);
  for (int round = 0; round < 40; ++round) {
    std::string sequence;
    int length = 1 + random() % 12;
    for (int i = 0; i < length; ++i) sequence += (random() % 2) ? 'S' : 'T';
    FakeEngine engine;
    engine.m_delayMs = random() % 8;
    PlayAndCheck(engine, sequence, random(), random() % 6);
  }
}

// The narrowest window: Stop and Start both land after the new run cleared
// its stop event but before it re-armed. The Stop is older than the Start,
// so the run must go on.
TEST(WorkerSlot, AStopOlderThanTheLastStartCannotEndTheRun) {
  for (const char* sequence : {"TS", "TSTS", "STS"}) {
    FakeEngine engine;
    engine.m_holdBeforeRearm = true;
    engine.Start();
    Clock::time_point limit = Clock::now() + std::chrono::seconds(5);
    while (!engine.m_heldBeforeRearm && Clock::now() < limit) Sleep(1);
    ASSERT_TRUE(engine.m_heldBeforeRearm) << sequence;
    for (const char* call = sequence; *call; ++call) {
      if (*call == 'S') engine.Start();
      else engine.Stop();
    }
    engine.m_holdBeforeRearm = false;
    EXPECT_TRUE(engine.SettlesRunning()) << sequence;
    EXPECT_LE(engine.m_mostRuns.load(), 1) << sequence;
    engine.Stop();
    ASSERT_TRUE(engine.SettlesIdle());
  }
}

// A worker blocked at the end of its run (waiting in a notification) never
// blocks Start or Stop, and the calls made meanwhile still decide the end.
TEST(WorkerSlot, CallsNeverWaitForABlockedWorker) {
  for (const char* sequence : {"TS", "TST", "TSTS"}) {
    FakeEngine engine;
    engine.Start();
    ASSERT_TRUE(engine.SettlesRunning());
    engine.m_holdAtEnd = true;
    Clock::time_point before = Clock::now();
    for (const char* call = sequence; *call; ++call) {
      if (*call == 'S') engine.Start();
      else engine.Stop();
    }
    EXPECT_LT(Clock::now() - before, std::chrono::seconds(1)) << sequence;
    EXPECT_EQ(engine.m_threads.load(), 1) << sequence;
    engine.m_holdAtEnd = false;
    if (sequence[strlen(sequence) - 1] == 'S') {
      EXPECT_TRUE(engine.SettlesRunning()) << sequence;
    } else {
      EXPECT_TRUE(engine.SettlesIdle()) << sequence;
    }
    EXPECT_LE(engine.m_mostRuns.load(), 1) << sequence;
    engine.Stop();
    ASSERT_TRUE(engine.SettlesIdle());
  }
}

}  // namespace
