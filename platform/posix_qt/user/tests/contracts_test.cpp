// The layer's preconditions check themselves in debug and sanitizer builds:
// a call made on the wrong thread stops the program with the broken rule
// named, instead of racing or hanging.
#include <gtest/gtest.h>

#include <functional>
#include <thread>

#include "afxtest.h"
#include "check.h"
#include "test_dialogs.h"
#include "ui_thread.h"
#include "window_registry.h"

namespace {

#ifndef PLATFORM_CHECKS_ENABLED
#error "check.h tells whether the checks are compiled in"
#endif

#if PLATFORM_CHECKS_ENABLED

void OnAnotherThread(std::function<void()> fn) { std::thread(std::move(fn)).join(); }

struct BrokenContract {
  const char* name;
  std::function<void()> call;
  const char* message;
};

class ContractsDeathTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The child starts the test program afresh and runs only this test:
    // no fork of a process that has the toolkit's threads running.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
  }
};

TEST_F(ContractsDeathTest, AWindowDestroyedOffTheUiThreadStops) {
  EXPECT_DEATH(
      {
        auto* dlg = new CKeysDlg;
        dlg->Create(IDD_KEYS);
        OnAnotherThread([dlg] { delete dlg; });
      },
      "precondition failed: a CDialog destroyed off the UI thread");
  EXPECT_DEATH(
      {
        CWnd* wnd = new CWnd;
        OnAnotherThread([wnd] { delete wnd; });
      },
      "precondition failed: a CWnd destroyed off the UI thread");
  EXPECT_DEATH(OnAnotherThread([] { CWnd wnd; }), "precondition failed: a CWnd made off the UI thread");
}

TEST_F(ContractsDeathTest, AUiThreadCallOnAnotherThreadStops) {
  const BrokenContract cases[] = {
      {"the registry", [] { platform::FindWindowRec(reinterpret_cast<HWND>(0x10004)); },
       "FindWindowRec: called off the UI thread"},
      {"cancelling", [] { platform::CancelRequestsFor({reinterpret_cast<HWND>(0x10004)}); },
       "CancelRequestsFor: called off the UI thread"},
      {"the test support", [] { PumpMessages(1); }, "PumpMessages: called off the UI thread"},
      {"the message boxes", [] { FindMessageBox(); }, "TopMessageBox: called off the UI thread"},
  };
  for (const BrokenContract& c : cases)
    EXPECT_DEATH(OnAnotherThread(c.call), c.message) << c.name;
}

TEST_F(ContractsDeathTest, ABlockingRequestFromTheUiThreadStops) {
  // It would wait for the thread that makes it.
  EXPECT_DEATH(platform::CallOnUiThread(nullptr, [](void*) -> LRESULT { return 1; }, nullptr),
               "CallOnUiThread: on the UI thread");
  EXPECT_DEATH(platform::BecomeUiThread(), "a UI thread exists already");
}

#else

TEST(ContractsDeathTest, OnlyInDebugAndSanitizerBuilds) {
  GTEST_SKIP() << "the preconditions are checked in debug and sanitizer builds only";
}

#endif

}  // namespace
