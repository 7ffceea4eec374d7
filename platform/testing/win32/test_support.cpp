// The calls of afxtest.h over the platform's own message loop, for the tests
// cross-built for Windows: the loop, the queued calls, and the message
// boxes. A modal loop (a message box's, DoModal's) dispatches the messages
// of every window of its thread, so a hidden window of the test support
// serves both the queued calls and a timer that looks for new boxes and
// dialogs: each runs inside whatever loop runs then. The input calls
// (PressKey, ClickButton, menus) are the Linux build's: tests that need
// them are not cross-built.
#include "afxtest.h"

#include <windows.h>

#include <chrono>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <memory>
#include <thread>

#include <gtest/gtest.h>

#include "window_map.h"

namespace {

constexpr UINT kRunQueued = WM_APP + 1;
constexpr UINT_PTR kWatchTimer = 1;
// How often the watch looks for a new box or dialog.
constexpr UINT kWatchMilliseconds = 5;

struct Support {
  HWND window = NULL;
  DWORD uiThread = 0;
  std::mutex mutex;
  std::deque<std::function<void()>> queued;
  std::map<int, std::function<void(HWND)>> watchers;
  int nextWatch = 1;
  std::set<HWND> seen;  // boxes and dialogs the watchers were told of
};

Support& TheSupport();

// Every top-level window of the process that a dialog template or a
// message box made (the platform's dialog class), on any thread: a worker's
// MessageBox runs on the worker.
BOOL CALLBACK AddDialogWindow(HWND hWnd, LPARAM lParam) {
  DWORD process = 0;
  GetWindowThreadProcessId(hWnd, &process);
  char cClass[16] = "";
  GetClassNameA(hWnd, cClass, sizeof(cClass));
  if (process == GetCurrentProcessId() && lstrcmpA(cClass, "#32770") == 0)
    reinterpret_cast<std::vector<HWND>*>(lParam)->push_back(hWnd);
  return TRUE;
}

std::vector<HWND> DialogWindows() {
  std::vector<HWND> found;
  EnumWindows(&AddDialogWindow, reinterpret_cast<LPARAM>(&found));
  return found;
}

// A message box is a dialog window that no class-library object owns.
bool IsMessageBox(HWND hWnd) {
  return hWnd != NULL && IsWindow(hWnd) && win32::AttachedTo(hWnd) == NULL &&
         GetDlgItem(hWnd, 0xFFFF) != NULL;
}

void LookForNewModalWindows() {
  Support& s = TheSupport();
  std::vector<std::function<void(HWND)>> watchers;
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    for (auto it = s.seen.begin(); it != s.seen.end();)
      it = IsWindow(*it) ? std::next(it) : s.seen.erase(it);
    if (s.watchers.empty()) return;
    for (auto& w : s.watchers) watchers.push_back(w.second);
  }
  for (HWND hWnd : DialogWindows()) {
    if (!IsWindowVisible(hWnd)) continue;
    const bool modal = IsMessageBox(hWnd) || win32::IsModal(hWnd);
    if (!modal) continue;
    {
      std::lock_guard<std::mutex> lock(s.mutex);
      if (!s.seen.insert(hWnd).second) continue;
    }
    for (auto& onOpen : watchers) onOpen(hWnd);
  }
}

LRESULT CALLBACK SupportProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
  // (The window's creation sends messages here while TheSupport() is still
  // being made: only the support's own messages ask for it.)
  if (message == kRunQueued) {
    Support& s = TheSupport();
    for (;;) {
      std::function<void()> fn;
      {
        std::lock_guard<std::mutex> lock(s.mutex);
        if (s.queued.empty()) break;
        fn = std::move(s.queued.front());
        s.queued.pop_front();
      }
      fn();
    }
    return 0;
  }
  if (message == WM_TIMER && wParam == kWatchTimer) {
    LookForNewModalWindows();
    return 0;
  }
  return DefWindowProcA(hWnd, message, wParam, lParam);
}

Support& TheSupport() {
  static Support* support = [] {
    Support* s = new Support;
    s->uiThread = GetCurrentThreadId();
    WNDCLASSA wc = {};
    wc.lpfnWndProc = &SupportProc;
    wc.hInstance = GetModuleHandleA(NULL);
    wc.lpszClassName = "TestSupport";
    RegisterClassA(&wc);
    s->window = CreateWindowA("TestSupport", "", 0, 0, 0, 0, 0, HWND_MESSAGE, NULL, wc.hInstance, NULL);
    SetTimer(s->window, kWatchTimer, kWatchMilliseconds, NULL);
    return s;
  }();
  return *support;
}

void PumpOnce() {
  MSG msg;
  while (PeekMessageA(&msg, NULL, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) continue;
    HWND dialog = msg.hwnd != NULL ? GetAncestor(msg.hwnd, GA_ROOT) : NULL;
    if (dialog != NULL && IsDialogMessageA(dialog, &msg)) continue;
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
}

}  // namespace

namespace platform_testing {
// Called by the test main on the UI thread before the first test.
void StartTestSupport() { TheSupport(); }
}  // namespace platform_testing

BOOL PumpMessages(DWORD ms) {
  TheSupport();
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  for (;;) {
    PumpOnce();
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    if (left.count() <= 0) return TRUE;
    MsgWaitForMultipleObjects(0, NULL, FALSE, static_cast<DWORD>(std::min<long long>(left.count(), 2)), QS_ALLINPUT);
  }
}

BOOL PumpUntil(std::function<bool()> done, DWORD timeoutMs) {
  TheSupport();
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    if (done()) return TRUE;
    if (std::chrono::steady_clock::now() >= end) return FALSE;
    PumpOnce();
    if (done()) return TRUE;
    MsgWaitForMultipleObjects(0, NULL, FALSE, 2, QS_ALLINPUT);
  }
}

void RunOnUiThreadLater(std::function<void()> fn) {
  Support& s = TheSupport();
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    s.queued.push_back(std::move(fn));
  }
  PostMessageA(s.window, kRunQueued, 0, 0);
}

int WatchModalOpening(std::function<void(HWND window)> onOpen) {
  Support& s = TheSupport();
  std::lock_guard<std::mutex> lock(s.mutex);
  const int watch = s.nextWatch++;
  s.watchers[watch] = std::move(onOpen);
  // What is open already is not news to a new watcher.
  for (HWND hWnd : DialogWindows()) s.seen.insert(hWnd);
  return watch;
}

void StopWatchingModal(int watch) {
  Support& s = TheSupport();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.watchers.erase(watch);
}

INT_PTR RunModal(CDialog& dlg, std::function<void()> act, DWORD timeoutMs) {
  // Cleared when DoModal has returned: a watchdog that fires later finds
  // nothing to watch.
  auto running = std::make_shared<bool>(true);
  RunOnUiThreadLater([&dlg, act = std::move(act), running, timeoutMs] {
    PumpUntil([&] { return dlg.GetSafeHwnd() != NULL && ::IsWindowVisible(dlg.GetSafeHwnd()); }, 2000);
    const bool failedBefore = ::testing::Test::HasFailure();
    act();
    if (!*running) return;
    if (!failedBefore && ::testing::Test::HasFailure()) {
      dlg.EndDialog(-1);
      return;
    }
    // The watchdog's call is queued from a thread of its own after the
    // time, and runs in whatever loop runs then, a box's included.
    std::thread([&dlg, running, timeoutMs] {
      Sleep(timeoutMs);
      RunOnUiThreadLater([&dlg, running] {
        if (!*running) return;
        ADD_FAILURE() << "the dialog did not end";
        for (int i = 0; i < 10; ++i)
          if (!DismissMessageBox(FindMessageBox())) break;
        dlg.EndDialog(-1);
      });
    }).detach();
  });
  const INT_PTR result = dlg.DoModal();
  *running = false;
  return result;
}

HWND FindMessageBox() {
  // EnumWindows goes from the top of the z-order down.
  for (HWND hWnd : DialogWindows())
    if (IsMessageBox(hWnd)) return hWnd;
  return NULL;
}

int GetMessageBoxText(HWND box, char* text, int n) {
  if (n <= 0) return 0;
  text[0] = '\0';
  if (!IsMessageBox(box)) return 0;
  return (int)GetDlgItemTextA(box, 0xFFFF, text, n);
}

BOOL DismissMessageBox(HWND box) {
  if (!IsMessageBox(box)) return FALSE;
  // The box's loop runs on the thread that called MessageBox: a posted
  // command reaches it there, whichever thread asks.
  HWND ok = GetDlgItem(box, IDOK);
  const WORD id = ok != NULL ? IDOK : IDCANCEL;
  return PostMessageA(box, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), (LPARAM)GetDlgItem(box, id));
}

int CountTopLevelWindows() {
  int count = 0;
  for (HWND hWnd : DialogWindows()) count += IsWindow(hWnd) ? 1 : 0;
  return count;
}
