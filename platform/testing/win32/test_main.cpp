// GoogleTest main for the tests cross-built for Windows: the main thread is
// the UI thread the tests run on, and a test that leaves a dialog or a box
// behind fails, as in the Linux build.
#include <gtest/gtest.h>

#include <windows.h>

#include "afxtest.h"

namespace platform_testing {
void StartTestSupport();
void WarmUpWinsock();
}

namespace {

class NoWindowLeftOver : public testing::EmptyTestEventListener {
  void OnTestEnd(const testing::TestInfo& test) override {
    const int open = CountTopLevelWindows();
    if (open == 0) return;
    ADD_FAILURE() << open << " top-level window(s) left open by " << test.test_suite_name() << "."
                  << test.name();
    // Out of the next test's way; a box goes once its loop has seen the command.
    for (int i = 0; i < 10 && DismissMessageBox(FindMessageBox()); ++i) PumpMessages(20);
  }
};

}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  // No box of the system's own for a crash: the run reports it instead.
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
  platform_testing::StartTestSupport();
  platform_testing::WarmUpWinsock();
  testing::UnitTest::GetInstance()->listeners().Append(new NoWindowLeftOver);
  return RUN_ALL_TESTS();
}
