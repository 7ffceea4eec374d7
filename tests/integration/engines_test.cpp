// The two engines against each other over real loopback sockets: the client
// engine talks to the project's own server engine. Each engine has an owner
// dialog of its own holding its endpoint fields.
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
#include "engines_resource.h"
#include "loopback_client.h"
#include "serverengine.h"
#include "threadclock.h"

namespace {

using namespace client_tests;

// The server engine's owner: fields 1005 and 1006, and the number of
// clients connected now.
class CServerOwnerDlg : public CDialog {
 public:
  CServerOwnerDlg() : CDialog(IDD_SERVER_OWNER) {}

  int Clients() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_clients;
  }
  bool Started() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_bStarted;
  }

 protected:
  LRESULT OnClientConnected(WPARAM, LPARAM) { return Change(+1); }
  LRESULT OnClientDisconnected(WPARAM, LPARAM) { return Change(-1); }
  LRESULT OnServerStarted(WPARAM, LPARAM) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_bStarted = true;
    return 0;
  }

 private:
  LRESULT Change(int delta) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_clients += delta;
    return 0;
  }

  std::mutex m_mutex;
  int m_clients = 0;
  bool m_bStarted = false;

  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CServerOwnerDlg, CDialog)
  ON_MESSAGE(WM_CLIENT_CONNECTED, &CServerOwnerDlg::OnClientConnected)
  ON_MESSAGE(WM_CLIENT_DISCONNECTED, &CServerOwnerDlg::OnClientDisconnected)
  ON_MESSAGE(WM_SERVER_STARTED, &CServerOwnerDlg::OnServerStarted)
END_MESSAGE_MAP()

void SetField(CWnd& dlg, int id, const std::string& text) {
  CWnd* pField = dlg.GetDlgItem(id);
  ASSERT_NE(pField, nullptr);
  pField->SetWindowText(text.c_str());
}

// A server engine of the project's own, listening on a free loopback port.
class COwnServer {
 public:
  COwnServer() {
    m_port = FindFreePort();
    m_bCreated = m_dlg.Create(IDD_SERVER_OWNER);
    SetField(m_dlg, IDC_SERVER_IP, "127.0.0.1");
    SetField(m_dlg, IDC_SERVER_PORT, std::to_string(m_port));
    m_pEngine = std::make_unique<CServerEngine>(&m_dlg);
  }
  ~COwnServer() {
    m_pEngine->Stop();
    if (!WaitUntil([&] { return !m_pEngine->IsWorkerAlive(); }, SettleMilliseconds)) {
      ADD_FAILURE() << "the server did not stop";
      m_pEngine.release();
      return;
    }
    m_pEngine->Release();
    m_dlg.DestroyWindow();
  }
  bool Start() {
    m_pEngine->Start();
    return m_bCreated && WaitUntil([&] { return m_dlg.Started(); }, SettleMilliseconds);
  }
  int Port() const { return m_port; }
  CServerOwnerDlg& Dlg() { return m_dlg; }

 private:
  CServerOwnerDlg m_dlg;
  std::unique_ptr<CServerEngine> m_pEngine;
  int m_port = 0;
  bool m_bCreated = false;
};

// One client engine with its owner dialog. The engine outlives its worker:
// the teardown stops it and waits for the worker thread to end, and keeps
// the engine (rather than freeing it under a running worker) when it does
// not end.
class EnginesTest : public ::testing::Test {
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
    m_pServer.reset();
    m_dlg.DestroyWindow();
  }

  // Starts a server engine of the project's own for the client to talk to;
  // its worker thread does not count as the client's.
  COwnServer* StartOwnServer() {
    m_pServer = std::make_unique<COwnServer>();
    if (!m_pServer->Start()) return nullptr;
    m_threadsBefore = CountThreads();
    return m_pServer.get();
  }

  void ConnectTo(int port) {
    SetField(m_dlg, IDC_CLIENT_IP, "127.0.0.1");
    SetField(m_dlg, IDC_CLIENT_PORT, std::to_string(port));
  }

  bool WorkerRuns() { return m_pEngine->IsWorkerAlive() != FALSE; }
  bool WorkerEnded(int timeoutMs) {
    return WaitUntil([&] { return !m_pEngine->IsWorkerAlive(); }, timeoutMs);
  }

  CClientOwnerDlg m_dlg{IDD_CLIENT_OWNER};
  std::unique_ptr<CClientEngine> m_pEngine;
  std::unique_ptr<COwnServer> m_pServer;
  int m_threadsBefore = 0;
};

TEST_F(EnginesTest, ExchangesTextWithTheOwnServer) {
  COwnServer* pServer = StartOwnServer();
  ASSERT_NE(pServer, nullptr);
  ConnectTo(pServer->Port());
  m_pEngine->Start();
  ASSERT_EQ(m_dlg.WaitNext(0).message, (UINT)WM_CONNECTED);

  struct Case {
    std::string text;
    std::string reply;
  };
  // One byte a character: a Slovak text comes back reversed character by
  // character only when it travels as CP1250.
  const Case cases[] = {
      {"ahoj", "joha"},
      {"Žltý kôň úpel ďábelské ódy", "ydó ékslebáď lepú ňôk ýtlŽ"},
      {"x", "x"},
  };
  size_t seen = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(m_pEngine->SendText(c.text.data(), (int)c.text.size()), (int)c.text.size());
    Notification reply = m_dlg.WaitNext(seen++);
    ASSERT_EQ(reply.message, (UINT)WM_REPLY);
    EXPECT_EQ(reply.reply, c.reply);
  }
  EXPECT_EQ(pServer->Dlg().Clients(), 1);
}

// Start and Stop in any order, as fast as a user can click and faster: never
// two workers, and in the end one worker when the last call was Start and
// none when it was Stop. A sequence is a string of steps:
//   '+' Start, '-' Stop,
//   'p' serve the UI thread 400 ms: a worker moves on to its next wait,
//   's' sleep 400 ms without serving it: a worker that has ended its run and
//       begun the next one waits in reading the fields, before it clears its
//       stop event, which is where a Stop must not get lost,
//   'q' and 't': the same for 20 ms.
TEST_F(EnginesTest, LastOfManyStartsAndStopsWins) {
  COwnServer* pServer = StartOwnServer();
  ASSERT_NE(pServer, nullptr);
  ConnectTo(pServer->Port());
  int descriptorsBefore = CountOpenDescriptors();

  std::vector<std::string> sequences = {
      "+-", "+", "-", "+s-", "+p-+s-", "+p-+s-+", "+p+-+", "+p-p+q-t+",
  };
  for (unsigned seed : {1u, 2u, 3u, 4u}) {
    std::mt19937 random(seed);
    const char steps[] = "++--pqst";
    std::string sequence;
    for (int i = 0; i < 24; ++i) sequence += steps[random() % 8];
    sequence += seed % 2 == 1 ? '+' : '-';  // both endings, whatever the draw
    sequences.push_back(sequence);
  }

  for (const std::string& sequence : sequences) {
    SCOPED_TRACE(sequence);
    m_pEngine->Stop();
    ASSERT_TRUE(WaitUntil(
        [&] {
          return !m_pEngine->IsWorkerAlive() && CountThreads() == m_threadsBefore &&
                 pServer->Dlg().Clients() == 0;
        },
        SettleMilliseconds));

    int maxThreads = 0;
    for (char step : sequence) {
      switch (step) {
        case '+': m_pEngine->Start(); break;
        case '-': m_pEngine->Stop(); break;
        case 'p': Pump(400); break;
        case 'q': Pump(20); break;
        case 's': std::this_thread::sleep_for(std::chrono::milliseconds(400)); break;
        case 't': std::this_thread::sleep_for(std::chrono::milliseconds(20)); break;
      }
      maxThreads = std::max(maxThreads, CountThreads());
    }
    EXPECT_LE(maxThreads, m_threadsBefore + 1);
    int expected = sequence.find_last_of("+-") == sequence.rfind('+') ? 1 : 0;
    EXPECT_TRUE(WaitUntil(
        [&] {
          return m_pEngine->IsWorkerAlive() == expected &&
                 CountThreads() == m_threadsBefore + expected &&
                 pServer->Dlg().Clients() == expected;
        },
        SettleMilliseconds));
    // Settled, it stays so.
    Pump(700);
    EXPECT_EQ(m_pEngine->IsWorkerAlive(), expected);
    EXPECT_EQ(CountThreads(), m_threadsBefore + expected);
    EXPECT_EQ(pServer->Dlg().Clients(), expected);
  }
  m_pEngine->Stop();
  ASSERT_TRUE(WorkerEnded(SettleMilliseconds));
  EXPECT_TRUE(WaitUntil([&] { return pServer->Dlg().Clients() == 0; }, SettleMilliseconds));
  EXPECT_EQ(CountOpenDescriptors(), descriptorsBefore);
}

}  // namespace
