// The round trip of a worker's SendMessage to the UI thread, side by side
// with a plain Qt BlockingQueuedConnection hop, in the same run.
#include <QApplication>
#include <QMetaObject>
#include <QObject>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include "afxwin.h"
#include "bench_dialog.h"
#include "ui_application.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kCalls = 20000;
constexpr int kRounds = 5;

class CBenchDlg : public CDialog {
 public:
  CBenchDlg() : CDialog(IDD_BENCH) {}
  long m_sum = 0;

 protected:
  afx_msg LRESULT OnBench(WPARAM wParam, LPARAM) {
    m_sum += static_cast<long>(wParam);
    return static_cast<LRESULT>(wParam + 1);
  }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CBenchDlg, CDialog)
ON_MESSAGE(WM_APP, &CBenchDlg::OnBench)
END_MESSAGE_MAP()

double MicrosPerCall(Clock::duration d) {
  return std::chrono::duration<double, std::micro>(d).count() / kCalls;
}

}  // namespace

int main(int argc, char** argv) {
  static int s_argc = argc;
  auto app = platform::StartUiApplication(s_argc, argv);
  RegisterBenchResources();
  CBenchDlg dlg;
  if (!dlg.Create(IDD_BENCH)) return 1;
  const HWND hwnd = dlg.GetSafeHwnd();
  QObject receiver;  // lives on the UI thread
  long qtSum = 0;

  std::vector<double> ours, plain;
  std::thread worker([&] {
    for (int round = 0; round < kRounds; ++round) {
      auto start = Clock::now();
      for (int i = 0; i < kCalls; ++i) SendMessage(hwnd, WM_APP, static_cast<WPARAM>(i), 0);
      ours.push_back(MicrosPerCall(Clock::now() - start));

      start = Clock::now();
      for (int i = 0; i < kCalls; ++i) {
        int result = 0;
        QMetaObject::invokeMethod(
            &receiver, [&qtSum, &result, i] { qtSum += i; result = i + 1; }, Qt::BlockingQueuedConnection);
      }
      plain.push_back(MicrosPerCall(Clock::now() - start));
    }
    QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
  });
  app->exec();
  worker.join();
  dlg.DestroyWindow();

  std::sort(ours.begin(), ours.end());
  std::sort(plain.begin(), plain.end());
  const double o = ours[kRounds / 2], p = plain[kRounds / 2];
  std::printf("cross-thread round trip, median of %d rounds of %d calls\n", kRounds, kCalls);
  std::printf("  SendMessage (stand-in)            %8.2f us/call (best %.2f)\n", o, ours.front());
  std::printf("  BlockingQueuedConnection (Qt)     %8.2f us/call (best %.2f)\n", p, plain.front());
  std::printf("  ratio SendMessage / Qt hop        %8.2f\n", o / p);
  std::printf("  (handlers ran: %ld, %ld)\n", dlg.m_sum, qtSum);
  return 0;
}
