// The tests' owner dialog: a modeless dialog with the endpoint fields 1005
// and 1006 and a log pane, which records every message it is asked to watch
// (with its wParam) and can run a check inside the handler, while the sender
// still waits.
// REQUIRES: created, used and destroyed on the UI thread (the test's thread).
#pragma once

#include <afxwin.h>

#include <functional>
#include <initializer_list>
#include <set>
#include <string>
#include <vector>

struct CTestNotification {
  UINT message;
  WPARAM wParam;
};

class CTestOwnerDialog : public CDialog {
 public:
  explicit CTestOwnerDialog(std::initializer_list<UINT> watchedMessages = {});
  ~CTestOwnerDialog() override;

  // Creates the window from its template; FALSE when that fails.
  BOOL Open();
  void SetField(int id, const char* text);
  std::string Field(int id);

  // How many recorded notifications have this message (and this wParam, when given).
  int Count(UINT message) const;
  int Count(UINT message, WPARAM wParam) const;

  std::vector<CTestNotification> m_notifications;
  // Called inside the handler of every watched message, after recording it.
  std::function<void(UINT message, WPARAM wParam)> m_onNotification;

  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

 private:
  std::set<UINT> m_watched;
};

struct CAnsweredBox {
  std::string caption;
  std::string text;
};

// Answers (presses OK on) every message box that opens while it lives, as a
// user who reads and dismisses each, from inside the box's own loop (told by
// WatchModalOpening, so no polling), and keeps each box's caption and text in
// order. onBox, when given, sees each box first, and the dialog behind it as
// it is then. A test that pumped into a worker's box could not otherwise get
// out of it.
// REQUIRES: created, used and destroyed on the UI thread.
class CBoxAnswerer {
 public:
  explicit CBoxAnswerer(std::function<void(HWND box, const std::string& text)> onBox = nullptr);
  ~CBoxAnswerer();
  CBoxAnswerer(const CBoxAnswerer&) = delete;
  CBoxAnswerer& operator=(const CBoxAnswerer&) = delete;

  // Boxes answered so far.
  size_t Count() const { return m_boxes.size(); }
  // The next box not yet taken, waiting (pumping) up to timeoutMs for it;
  // caption and text "(no box)" when none came.
  CAnsweredBox Take(DWORD timeoutMs = 10000);
  // Boxes answered but not taken.
  size_t Untaken() const { return Count() - m_taken; }

 private:
  int m_watch;
  std::vector<CAnsweredBox> m_boxes;
  size_t m_taken = 0;
};
