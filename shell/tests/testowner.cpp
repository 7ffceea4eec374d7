#include "testowner.h"

#include <afxtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>

#include "res/testowner_resource.h"

CTestOwnerDialog::CTestOwnerDialog(std::initializer_list<UINT> watchedMessages)
    : CDialog(IDD_TEST_OWNER), m_watched(watchedMessages) {}

CTestOwnerDialog::~CTestOwnerDialog() {
  if (m_hWnd != NULL) DestroyWindow();
}

BOOL CTestOwnerDialog::Open() { return Create(IDD_TEST_OWNER); }

void CTestOwnerDialog::SetField(int id, const char* text) {
  CWnd* pField = GetDlgItem(id);
  if (pField != NULL) pField->SetWindowText(text);
}

std::string CTestOwnerDialog::Field(int id) {
  char cText[256] = "";
  CWnd* pField = GetDlgItem(id);
  if (pField != NULL) pField->GetWindowText(cText, sizeof(cText));
  return cText;
}

int CTestOwnerDialog::Count(UINT message) const {
  int count = 0;
  for (const CTestNotification& n : m_notifications) count += n.message == message;
  return count;
}

int CTestOwnerDialog::Count(UINT message, WPARAM wParam) const {
  int count = 0;
  for (const CTestNotification& n : m_notifications) count += n.message == message && n.wParam == wParam;
  return count;
}

LRESULT CTestOwnerDialog::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (m_watched.count(message) == 0) return CDialog::WindowProc(message, wParam, lParam);
  m_notifications.push_back({message, wParam});
  if (m_onNotification) m_onNotification(message, wParam);
  return 0;
}

// Shared with the checks still queued on the UI thread, which may run after
// the answerer has gone: then they do nothing.
struct CBoxAnswerer::State {
  std::atomic<bool> active{true};
  std::vector<CAnsweredBox> boxes;  // UI thread only

  void Check() {
    if (!active) return;
    HWND box = FindMessageBox();
    if (box == NULL) return;
    char cCaption[256] = "";
    char cText[1024] = "";
    ::GetWindowText(box, cCaption, sizeof(cCaption));
    GetMessageBoxText(box, cText, sizeof(cText));
    if (DismissMessageBox(box)) boxes.push_back({cCaption, cText});
  }
};

CBoxAnswerer::CBoxAnswerer() : m_state(std::make_shared<State>()) {
  // A thread of its own queues the checks, so the UI thread is never kept
  // busy re-queueing them.
  m_poster = std::thread([state = m_state] {
    while (state->active) {
      RunOnUiThreadLater([state] { state->Check(); });
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  });
}

CBoxAnswerer::~CBoxAnswerer() {
  m_state->active = false;
  m_poster.join();
}

size_t CBoxAnswerer::Count() const { return m_state->boxes.size(); }

CAnsweredBox CBoxAnswerer::Take(DWORD timeoutMs) {
  if (!PumpUntil([&] { return Count() > m_taken; }, timeoutMs)) return {"(no box)", "(no box)"};
  return m_state->boxes[m_taken++];
}
