// The round trip of a worker's SendMessage to the UI thread, side by side
// with a plain Qt BlockingQueuedConnection hop, in the same run. The
// benchmarks run on a thread of their own (the worker); the main thread is
// the UI thread and runs the event loop meanwhile.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QMetaObject>
#include <QObject>
#include <thread>

#include "afxwin.h"
#include "bench_dialog.h"
#include "ui_application.h"

namespace {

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

HWND g_dialog = nullptr;
QObject* g_receiver = nullptr;  // lives on the UI thread

void BM_SendMessage(benchmark::State& state) {
  WPARAM i = 0;
  for (auto _ : state) {
    const LRESULT result = SendMessage(g_dialog, WM_APP, i, 0);
    if (result != static_cast<LRESULT>(i + 1)) state.SkipWithError("the handler did not answer");
    ++i;
  }
}
BENCHMARK(BM_SendMessage)->UseRealTime();

void BM_QtBlockingQueuedConnection(benchmark::State& state) {
  long sum = 0;
  int i = 0;
  for (auto _ : state) {
    int result = 0;
    QMetaObject::invokeMethod(
        g_receiver, [&sum, &result, i] { sum += i; result = i + 1; }, Qt::BlockingQueuedConnection);
    benchmark::DoNotOptimize(result);
    ++i;
  }
}
BENCHMARK(BM_QtBlockingQueuedConnection)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  static int s_argc = argc;
  auto app = platform::StartUiApplication(s_argc, argv);
  RegisterBenchResources();
  CBenchDlg dlg;
  if (!dlg.Create(IDD_BENCH)) return 1;
  g_dialog = dlg.GetSafeHwnd();
  QObject receiver;
  g_receiver = &receiver;

  std::thread worker([] {
    benchmark::RunSpecifiedBenchmarks();
    QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
  });
  app->exec();
  worker.join();
  dlg.DestroyWindow();
  benchmark::Shutdown();
  return 0;
}
