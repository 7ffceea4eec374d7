// GoogleTest main for tests of every layer: the application is made on the
// main thread (offscreen unless QT_QPA_PLATFORM says otherwise), which is
// then the UI thread the tests run on. A test that leaves a top-level
// window behind fails.
#include <gtest/gtest.h>

#include <QApplication>
#include <QWidget>
#include <cstdlib>

#include "afxtest.h"
#include "ui_application.h"
#include "ui_thread.h"

namespace {

QtMessageHandler g_qtMessages = nullptr;

// The offscreen platform says so each time it lacks raise(), keyboard grabs
// and the like; none of that matters to a test.
void QuietOffscreenNotices(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (message.startsWith(QLatin1String("This plugin does not support"))) return;
  if (g_qtMessages) g_qtMessages(type, context, message);
}

class NoWindowLeftOver : public testing::EmptyTestEventListener {
  void OnTestEnd(const testing::TestInfo& test) override {
    const int open = CountTopLevelWindows();
    if (open == 0) return;
    ADD_FAILURE() << open << " top-level window(s) left open by " << test.test_suite_name() << "."
                  << test.name();
    // Out of the next test's way.
    for (QWidget* w : QApplication::topLevelWidgets()) w->hide();
  }
};

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  testing::InitGoogleTest(&argc, argv);
  g_qtMessages = qInstallMessageHandler(QuietOffscreenNotices);
  static int s_argc = argc;
  std::unique_ptr<QApplication> app = platform::StartUiApplication(s_argc, argv);
  testing::UnitTest::GetInstance()->listeners().Append(new NoWindowLeftOver);
  const int result = RUN_ALL_TESTS();
  platform::StopServingRequests();
  return result;
}
