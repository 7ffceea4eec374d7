/*
 * Plays an engine's owner window and the user who dismisses its boxes. WindowProc swallows and
 * records watched messages, which Count then searches. Boxes are recorded from the modal watch
 * callback, and Take hands them out in order, pumping messages meanwhile so that the callback can
 * run.
 */
#include "testowner.h"

#include <afxtest.h>

#include <cstdio>
#include <string>

#include "res/testowner_resource.h"

CTestOwnerDialog::CTestOwnerDialog(std::initializer_list<UINT> watchedMessages)
    : CDialog(IDD_TEST_OWNER), m_watched(watchedMessages) {}

CTestOwnerDialog::~CTestOwnerDialog() {
  // Done here, while m_watched and m_onNotification still exist for messages sent during
  // destruction.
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
  // Recorded first, so that a Count made inside the callback includes this message.
  m_notifications.push_back({message, wParam});
  if (m_onNotification) m_onNotification(message, wParam);
  return 0;
}

CBoxAnswerer::CBoxAnswerer(std::function<void(HWND box, const std::string& text)> onBox) {
  // onBox is copied because the callback outlives this constructor; it also uses this object, so
  // the destructor must stop the watch.
  m_watch = WatchModalOpening([this, onBox](HWND box) {
    if (FindMessageBox() != box) return;  // a modal dialog, not a box
    char cCaption[256] = "";
    char cText[1024] = "";
    ::GetWindowText(box, cCaption, sizeof(cCaption));
    GetMessageBoxText(box, cText, sizeof(cText));
    if (onBox) onBox(box, cText);
    // Stored only once dismissed, so Count does not yet include the box that onBox is seeing.
    if (DismissMessageBox(box)) m_boxes.push_back({cCaption, cText});
  });
}

CBoxAnswerer::~CBoxAnswerer() { StopWatchingModal(m_watch); }

CAnsweredBox CBoxAnswerer::Take(DWORD timeoutMs) {
  if (!PumpUntil([&] { return Count() > m_taken; }, timeoutMs)) return {"(no box)", "(no box)"};
  return m_boxes[m_taken++];
}
