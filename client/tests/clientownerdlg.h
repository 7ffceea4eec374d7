// What the client engine's tests share: an owner dialog that records every
// notification the engine sends (and copies each reply inside WM_REPLY, as
// the program's dialog does), and waits that serve the UI thread meanwhile.
// Included by one source file of each test program: it defines the dialog's
// message map.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "afxtest.h"
#include "clientengine.h"

namespace client_tests {

using Clock = std::chrono::steady_clock;

// Longer than any wait the engine makes on its own: the retry pause plus a
// connection attempt on loopback.
const int SettleMilliseconds = 8000;

// Serves the UI thread's messages (the engines' notifications among them)
// until pred holds or timeoutMs pass.
bool WaitUntil(const std::function<bool()>& pred, long long timeoutMs) {
  return PumpUntil(pred, (DWORD)std::max(0LL, timeoutMs)) != FALSE;
}

void Pump(long long milliseconds) { PumpMessages((DWORD)std::max(0LL, milliseconds)); }

struct Notification {
  UINT message;
  Clock::time_point when;
  std::string reply;  // for WM_REPLY: what CopyReply gave into a 1024-byte buffer
  WPARAM wParam = 0;
};

// The client engine's owner, made from the test program's own template with
// fields 1001 and 1002, and a record of every notification.
class CClientOwnerDlg : public CDialog {
 public:
  explicit CClientOwnerDlg(UINT nIDTemplate) : CDialog(nIDTemplate) {}

  CClientEngine* m_pEngine = nullptr;
  // Runs inside the next WM_CONNECTED, while the worker waits for it.
  std::function<void()> m_onConnected;

  std::vector<Notification> Notifications() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_notifications;
  }
  size_t Count() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_notifications.size();
  }
  // Waits until there are more than `seen` notifications; the next one, or
  // WM_NULL when none came within timeoutMs.
  Notification WaitNext(size_t seen, int timeoutMs = SettleMilliseconds) {
    if (!WaitUntil([&] { return Count() > seen; }, timeoutMs)) return {WM_NULL, Clock::now(), ""};
    return Notifications()[seen];
  }

 protected:
  LRESULT OnConnectFailed(WPARAM, LPARAM) { return Record(WM_CONNECT_FAILED, ""); }
  LRESULT OnConnected(WPARAM, LPARAM) {
    if (m_onConnected) std::exchange(m_onConnected, nullptr)();
    return Record(WM_CONNECTED, "");
  }
  LRESULT OnReply(WPARAM, LPARAM) {
    char cData[1024];
    memset(cData, 'x', sizeof(cData));
    m_pEngine->CopyReply(cData, sizeof(cData));
    return Record(WM_REPLY, cData);
  }
  LRESULT OnTextsUnsent(WPARAM wParam, LPARAM) { return Record(WM_TEXTS_UNSENT, "", wParam); }
  LRESULT OnTextRefused(WPARAM, LPARAM) { return Record(WM_TEXT_REFUSED, ""); }

 private:
  LRESULT Record(UINT message, const std::string& reply, WPARAM wParam = 0) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_notifications.push_back({message, Clock::now(), reply, wParam});
    return 0;
  }

  std::mutex m_mutex;
  std::vector<Notification> m_notifications;

  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CClientOwnerDlg, CDialog)
  ON_MESSAGE(WM_CONNECT_FAILED, &CClientOwnerDlg::OnConnectFailed)
  ON_MESSAGE(WM_CONNECTED, &CClientOwnerDlg::OnConnected)
  ON_MESSAGE(WM_REPLY, &CClientOwnerDlg::OnReply)
  ON_MESSAGE(WM_TEXTS_UNSENT, &CClientOwnerDlg::OnTextsUnsent)
  ON_MESSAGE(WM_TEXT_REFUSED, &CClientOwnerDlg::OnTextRefused)
END_MESSAGE_MAP()

}  // namespace client_tests
