/*
 * Lets a test act on dialogs while a modal loop holds its thread, and read or change their
 * controls by identifier. RunWhen posts TryRun to the UI thread, and TryRun posts itself again
 * until its condition holds or the deadline passes. WaitForText and WaitForLines instead pump in
 * place, rereading the control each time.
 */
#include "dialogdriver.h"

#include <gtest/gtest.h>

#include <afxtest.h>

#include <chrono>
#include <memory>
#include <vector>

namespace {

struct PendingRun {
  std::function<bool()> ready;
  std::function<void()> fn;
  std::function<void()> onTimeout;
  std::chrono::steady_clock::time_point deadline;
};

// At most one of fn and onTimeout runs. ready is tested before the deadline, so a condition found
// true late still gets fn.
void TryRun(std::shared_ptr<PendingRun> pending) {
  if (pending->ready()) {
    pending->fn();
  } else if (std::chrono::steady_clock::now() >= pending->deadline) {
    pending->onTimeout();
  } else {
    // Not yet: the loop that runs now serves whatever brings it, then us.
    Sleep(2);
    RunOnUiThreadLater([pending] { TryRun(pending); });
  }
}

}  // namespace

void RunWhen(std::function<bool()> ready, std::function<void()> fn, DWORD timeoutMs,
             std::function<void()> onTimeout) {
  // Shared because each repost copies the pointer into a new closure, after RunWhen has returned.
  auto pending = std::make_shared<PendingRun>(PendingRun{
      std::move(ready), std::move(fn), std::move(onTimeout),
      std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs)});
  RunOnUiThreadLater([pending] { TryRun(pending); });
}

bool ActiveCaptionIs(const char* caption) {
  HWND hActive = GetActiveWindow();
  return hActive != NULL && WindowText(hActive) == caption;
}

std::string WindowText(HWND hWnd) {
  int n = GetWindowTextLength(hWnd);
  // The extra character holds the terminating null: for "abc" n is 3, the buffer 4, and the resize
  // trims it back to 3.
  std::string text(n + 1, '\0');
  n = GetWindowText(hWnd, text.data(), n + 1);
  text.resize(n);
  return text;
}

std::string ControlText(const CWnd& dlg, int id) { return WindowText(GetDlgItem(dlg.GetSafeHwnd(), id)); }

void SetControlText(const CWnd& dlg, int id, const std::string& text) {
  SetWindowText(GetDlgItem(dlg.GetSafeHwnd(), id), text.c_str());
}

bool IsControlEnabled(const CWnd& dlg, int id) {
  return IsWindowEnabled(GetDlgItem(dlg.GetSafeHwnd(), id)) != FALSE;
}

void ClickControl(const CWnd& dlg, int id) { ClickButton(GetDlgItem(dlg.GetSafeHwnd(), id)); }

bool WaitForText(const CWnd& dlg, int id, std::function<bool(const std::string&)> done,
                 DWORD timeoutMs) {
  return PumpUntil([&] { return done(ControlText(dlg, id)); }, timeoutMs);
}

bool WaitForLines(const CWnd& dlg, int id, const std::string& line, int count, DWORD timeoutMs) {
  return WaitForText(
      dlg, id, [&](const std::string& text) { return CountLines(text, line) >= count; }, timeoutMs);
}

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
    lines.push_back(text.substr(start, end - start));
  // Text after the last "\r\n" is a line too, but an ending adds no empty one: "a\r\n" gives just
  // "a".
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

int CountLines(const std::string& text, const std::string& line) {
  int count = 0;
  for (const std::string& each : SplitLines(text))
    if (each + "\r\n" == line) ++count;
  return count;
}

void KeepUntilExit(void* pEngine) {
  // Never deleted, so the pointers stay reachable even while static objects are destroyed at exit.
  static std::vector<void*>* kept = new std::vector<void*>;
  kept->push_back(pEngine);
}
