// Requests from a worker thread: served synchronously on the UI thread, also
// inside nested modal loops, and answered 0 at once once the window is gone.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "afxtest.h"
#include "test_dialogs.h"
#include "ui_thread.h"
#include "ui_thread_testing.h"

namespace {

using Clock = std::chrono::steady_clock;

// A worker that the UI thread never joins while it may still be waiting in
// a request: the test pumps until it has finished.
class Worker {
 public:
  explicit Worker(std::function<void()> body)
      : m_thread([this, body = std::move(body)] {
          body();
          m_done = true;
        }) {}
  ~Worker() {
    PumpUntil([this] { return m_done.load(); }, 10000);
    m_thread.join();
  }
  bool Done() const { return m_done; }
  bool PumpUntilDone(DWORD ms = 10000) {
    return PumpUntil([this] { return m_done.load(); }, ms);
  }

 private:
  std::atomic<bool> m_done{false};
  std::thread m_thread;
};

TEST(CrossThread, SendMessageArrivesInOrderAndReturnsTheHandlersResult) {
  CKeysDlg dlg;
  std::vector<LRESULT> results;
  RunModal(dlg, [&] {
    const HWND hwnd = dlg.GetSafeHwnd();
    Worker worker([&] {
      for (WPARAM i = 0; i < 200; ++i) results.push_back(SendMessage(hwnd, WM_TEST_ECHO, i, 0));
    });
    EXPECT_TRUE(worker.PumpUntilDone());
    dlg.EndDialog(IDOK);
  });
  ASSERT_EQ(dlg.m_echoes.size(), 200u);
  for (WPARAM i = 0; i < 200; ++i) {
    EXPECT_EQ(dlg.m_echoes[i], i);
    EXPECT_EQ(results[i], static_cast<LRESULT>(2 * i + 1));  // the handler had run
  }
}

TEST(CrossThread, RequestsAreServedWhileAMessageBoxIsOpen) {
  CKeysDlg dlg;
  RunModal(dlg, [&] {
    std::atomic<int> served{0};
    std::atomic<bool> boxOpenThroughout{true};
    dlg.m_onSlow = [&](WPARAM) -> LRESULT {
      if (!FindMessageBox()) boxOpenThroughout = false;
      return ++served;
    };
    const HWND hwnd = dlg.GetSafeHwnd();
    std::unique_ptr<Worker> worker;
    // The box runs its own loop on the UI thread; the worker starts inside it.
    RunOnUiThreadLater([&] {
      worker = std::make_unique<Worker>([&] {
        for (int i = 0; i < 20; ++i) SendMessage(hwnd, WM_TEST_SLOW, 0, 0);
        dlg.GetDlgItem(IDC_NAME)->SetWindowText("z vlákna");
      });
      EXPECT_TRUE(worker->PumpUntilDone());
      EXPECT_EQ(TextOf(dlg.GetDlgItem(IDC_NAME)), "z vlákna");
      DismissMessageBox(FindMessageBox());
    });
    EXPECT_EQ(dlg.MessageBox("Čakám", "CHYBA"), IDOK);
    EXPECT_EQ(served.load(), 20);
    EXPECT_TRUE(boxOpenThroughout.load());
    worker.reset();
    dlg.EndDialog(IDOK);
  });
}

TEST(CrossThread, AWorkersMessageBoxReturnsOnlyAfterOk) {
  CKeysDlg dlg;
  RunModal(dlg, [&] {
    std::atomic<int> answer{-1};
    // Told from inside the box's own loop, which runs inside this pump.
    bool dismissed = false;
    const int watch = WatchModalOpening([&](HWND box) {
      EXPECT_EQ(box, FindMessageBox());
      EXPECT_EQ(TextOf(box), "CHYBA");
      char text[64];
      EXPECT_EQ(GetMessageBoxText(box, text, sizeof text), 20);
      EXPECT_STREQ(text, "Adresa nie je platná");
      EXPECT_EQ(answer.load(), -1);  // still waiting for the user
      dismissed = DismissMessageBox(box);
    });
    Worker worker([&] { answer = dlg.MessageBox("Adresa nie je platná", "CHYBA", MB_OK); });
    EXPECT_TRUE(worker.PumpUntilDone());
    StopWatchingModal(watch);
    EXPECT_TRUE(dismissed);
    EXPECT_EQ(answer.load(), IDOK);
    EXPECT_EQ(FindMessageBox(), nullptr);
    dlg.EndDialog(IDOK);
  });
}

// A test is told of a modal dialog too, from inside its loop, and no longer
// once it stops watching.
TEST(ModalWatch, ToldOfAModalDialogUntilItStopsWatching) {
  CKeysDlg dlg;
  std::vector<HWND> told;
  const int watch = WatchModalOpening([&](HWND window) {
    told.push_back(window);
    EXPECT_EQ(window, dlg.GetSafeHwnd());
    dlg.EndDialog(IDOK);
  });
  EXPECT_EQ(RunModal(dlg, [] {}), IDOK);
  StopWatchingModal(watch);
  EXPECT_EQ(told.size(), 1u);
  EXPECT_EQ(RunModal(dlg, [&] { dlg.EndDialog(IDCANCEL); }), IDCANCEL);
  EXPECT_EQ(told.size(), 1u);
}

// Calls members on objects that have been destroyed, which is what the
// registry of live objects is for. The undefined-behaviour sanitizer's
// check of the object's dynamic type would read the freed object itself, so
// it is off here (and only here); AddressSanitizer still sees every access
// the members make.
__attribute__((no_sanitize("vptr"))) void CallMembersOfDestroyedObjects(CWnd* stale, CWnd* edit) {
  EXPECT_EQ(stale->SendMessage(WM_TEST_ECHO, 1, 0), 0);
  EXPECT_EQ(stale->GetDlgItem(IDC_NAME), nullptr);
  EXPECT_EQ(stale->GetWindowTextLength(), 0);
  EXPECT_EQ(edit->GetWindowTextLength(), 0);  // a control's object went with its window
  EXPECT_EQ(stale->GetSafeHwnd(), nullptr);
}

TEST(CrossThread, EveryCallOnAWindowThatHasGoneReturnsZeroAtOnce) {
  auto dlg = std::make_unique<CKeysDlg>();
  ASSERT_TRUE(dlg->Create(IDD_KEYS));
  const HWND hwnd = dlg->GetSafeHwnd();
  CWnd* edit = dlg->GetDlgItem(IDC_NAME);
  const HWND hEdit = edit->GetSafeHwnd();
  dlg->DestroyWindow();
  CWnd* stale = dlg.get();
  dlg.reset();  // the object too: members must not touch it
  Worker worker([&] {
    char text[8] = "x";
    EXPECT_EQ(SendMessage(hwnd, WM_TEST_ECHO, 1, 0), 0);
    EXPECT_EQ(GetWindowText(hEdit, text, sizeof text), 0);
    EXPECT_STREQ(text, "");
    EXPECT_EQ(GetDlgItem(hwnd, IDC_NAME), nullptr);
    EXPECT_FALSE(EnableWindow(hEdit, TRUE));
    EXPECT_EQ(MessageBox(hwnd, "nie", "CHYBA", MB_OK), 0);
    CallMembersOfDestroyedObjects(stale, edit);
  });
  EXPECT_TRUE(worker.PumpUntilDone());
  EXPECT_EQ(SendMessage(hwnd, WM_TEST_ECHO, 1, 0), 0);  // and from the UI thread
  EXPECT_FALSE(IsWindow(hwnd));
}

TEST(CrossThread, ARequestWaitingWhenItsWindowGoesReturnsZeroAtOnce) {
  auto dlg = std::make_unique<CKeysDlg>();
  ASSERT_TRUE(dlg->Create(IDD_KEYS));
  const HWND hwnd = dlg->GetSafeHwnd();
  std::atomic<LRESULT> late{-1};
  std::unique_ptr<Worker> worker;
  std::chrono::milliseconds waitedAfterDestroy{-1};
  // The UI thread sits in a handler and serves nothing while the worker's
  // request waits; the handler then destroys the window.
  dlg->m_onSlow = [&](WPARAM) -> LRESULT {
    worker = std::make_unique<Worker>([&] {
      late = SendMessage(hwnd, WM_TEST_ECHO, 7, 0);
    });
    // The request is pending before the window goes.
    const auto start = Clock::now();
    while (platform::RequestsWaitingFor(hwnd) == 0 && Clock::now() - start < std::chrono::seconds(5))
      std::this_thread::yield();
    EXPECT_EQ(platform::RequestsWaitingFor(hwnd), 1);
    dlg->DestroyWindow();
    EXPECT_EQ(platform::RequestsWaitingFor(hwnd), 0);
    const auto destroyed = Clock::now();
    while (!worker->Done() && Clock::now() - destroyed < std::chrono::seconds(5)) std::this_thread::yield();
    waitedAfterDestroy = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - destroyed);
    return 0;
  };
  SendMessage(hwnd, WM_TEST_SLOW, 0, 0);
  EXPECT_TRUE(worker->Done());  // answered while the UI thread was still busy
  EXPECT_LT(waitedAfterDestroy.count(), 5000);
  EXPECT_EQ(late.load(), 0);
  EXPECT_TRUE(dlg->m_echoes.empty());
  worker.reset();
}

// A request cancelled while its entry still waits in the UI thread's queue
// leaves that entry behind; the requester's next request, made at once,
// must be served in its own right while the UI thread takes the old entry.
// The worker waits a different while each round before its next request,
// so that across the rounds it lands before, while and after the UI thread
// takes the cancelled entry (under ThreadSanitizer, the UI thread's look
// at that entry meets the requester's new request).
TEST(CrossThread, ARequestMadeRightAfterACancelledOneIsAnswered) {
  CKeysDlg dlg;
  ASSERT_TRUE(dlg.Create(IDD_KEYS));
  const HWND hwnd = dlg.GetSafeHwnd();
  const HWND edit = GetDlgItem(hwnd, IDC_NAME);
  constexpr int kRounds = 2000;
  std::atomic<int> go{-1}, answered{-1};
  std::atomic<int> wrong{0};
  Worker worker([&] {
    for (int round = 0; round < kRounds; ++round) {
      while (go.load() != round) std::this_thread::yield();
      // Cancelled by the UI thread before it serves anything.
      if (SendMessage(edit, WM_GETTEXTLENGTH, 0, 0) != 0) ++wrong;
      const auto until = Clock::now() + std::chrono::nanoseconds(97 * (round % 256));
      while (Clock::now() < until) {
      }
      if (SendMessage(hwnd, WM_TEST_ECHO, static_cast<WPARAM>(round), 0) != 2 * round + 1) ++wrong;
      answered = round;
    }
  });
  for (int round = 0; round < kRounds; ++round) {
    go = round;
    // Not pumping, the UI thread leaves the request queued until it cancels it.
    const auto start = Clock::now();
    while (platform::RequestsWaitingFor(edit) == 0 && Clock::now() - start < std::chrono::seconds(5))
      std::this_thread::yield();
    ASSERT_EQ(platform::RequestsWaitingFor(edit), 1);
    platform::CancelRequestsFor({edit});
    ASSERT_TRUE(PumpUntil([&] { return answered.load() == round; }, 10000)) << "round " << round;
  }
  EXPECT_TRUE(worker.PumpUntilDone());
  EXPECT_EQ(wrong.load(), 0);
  EXPECT_EQ(dlg.m_echoes.size(), static_cast<size_t>(kRounds));
  dlg.DestroyWindow();
}

// The UI thread serves nothing here (it waits for the worker without
// pumping): every request the worker makes must be answered without it.
TEST(CrossThread, ARequestToAWindowThatHasGoneNeedsNoUiThread) {
  CKeysDlg dlg;
  ASSERT_TRUE(dlg.Create(IDD_KEYS));
  const HWND hwnd = dlg.GetSafeHwnd();
  const HWND hEdit = GetDlgItem(hwnd, IDC_NAME);
  dlg.DestroyWindow();
  std::atomic<bool> answered{false};
  std::atomic<int> nonZero{0};
  std::thread worker([&] {
    char text[8];
    nonZero += SendMessage(hwnd, WM_TEST_ECHO, 1, 0) != 0;
    nonZero += GetWindowText(hEdit, text, sizeof text) != 0;
    nonZero += SetWindowText(hEdit, "x") != FALSE;
    nonZero += EnableWindow(hEdit, FALSE) != FALSE;
    nonZero += GetDlgItem(hwnd, IDC_NAME) != nullptr;
    nonZero += MessageBox(hwnd, "nie", "CHYBA", MB_OK) != 0;
    nonZero += dlg.SendMessage(WM_TEST_ECHO, 1, 0) != 0;
    nonZero += dlg.GetWindowTextLength() != 0;
    answered = true;
  });
  // Bounded only so that a regression fails instead of hanging.
  const auto start = Clock::now();
  while (!answered && Clock::now() - start < std::chrono::seconds(5)) std::this_thread::yield();
  EXPECT_TRUE(answered.load()) << "a request to a gone window waited for the UI thread";
  PumpUntil([&] { return answered.load(); }, 10000);
  worker.join();
  EXPECT_EQ(nonZero.load(), 0);
  EXPECT_TRUE(dlg.m_echoes.empty());
}

// A handle outlives its window as a number that no later window gets, also
// when the same object makes a window again.
TEST(CrossThread, AnOldHandleNeverReachesALaterWindow) {
  CKeysDlg dlg;
  std::vector<HWND> seen;
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(dlg.Create(IDD_KEYS));
    const HWND hwnd = dlg.GetSafeHwnd();
    const HWND hEdit = GetDlgItem(hwnd, IDC_NAME);
    for (HWND old : seen) {
      EXPECT_NE(old, hwnd);
      EXPECT_NE(old, hEdit);
      EXPECT_FALSE(IsWindow(old));
      EXPECT_EQ(SendMessage(old, WM_TEST_ECHO, 1, 0), 0);
    }
    seen.push_back(hwnd);
    seen.push_back(hEdit);
    dlg.DestroyWindow();
  }
  EXPECT_TRUE(dlg.m_echoes.empty());
}

TEST(CrossThread, WorkerReadsAndWritesControlsAndDisablesButtons) {
  CKeysDlg dlg;
  RunModal(dlg, [&] {
    dlg.GetDlgItem(IDC_NAME)->SetWindowText("127.0.0.1");
    std::string read;
    BOOL wasDisabled = -1;
    Worker worker([&] {
      CWnd* name = dlg.GetDlgItem(IDC_NAME);
      char text[32];
      name->GetWindowText(text, sizeof text);
      read = text;
      dlg.GetDlgItem(IDC_LOG)->SetWindowText("Štart\r\nčľ");
      wasDisabled = dlg.GetDlgItem(IDC_START)->EnableWindow(FALSE);
    });
    EXPECT_TRUE(worker.PumpUntilDone());
    EXPECT_EQ(read, "127.0.0.1");
    EXPECT_EQ(TextOf(dlg.GetDlgItem(IDC_LOG)), "Štart\r\nčľ");
    EXPECT_FALSE(wasDisabled);
    EXPECT_FALSE(dlg.GetDlgItem(IDC_START)->IsWindowEnabled());
    dlg.EndDialog(IDOK);
  });
}

}  // namespace
