// The round trip of a worker's SendMessage to the UI thread, side by side
// with a plain Qt BlockingQueuedConnection hop, in the same run. The
// benchmarks run on a thread of their own (the worker); the main thread is
// the UI thread and runs the event loop meanwhile.
//
// BM_NotifyAndLog is the server's loop without the network: each message's
// handler appends a log line to the shown log pane, as a notification
// does; its counters give the lines and the repaints of the pane a second.
//
// BM_PacedSendMessage asks again a round trip after each answer, as a
// server's worker serving one client does, over many of the UI thread's
// serving slices: /0 is the way a slice used to end (the UI thread back in
// its event loop and asleep there until the next request wakes it), /1 the
// way it ends now (it comes back to spin after the loop's turn). The time
// is the SendMessage call's alone; the ratios are printed at the end.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QEvent>
#include <QWidget>
#include <atomic>
#include <cstdio>
#include <QMetaObject>
#include <QObject>
#include <thread>

#include <chrono>
#include <string>
#include <vector>

#include "afxwin.h"
#include "bench_dialog.h"
#include "side_by_side.h"
#include "spin_control.h"
#include "ui_application.h"
#include "ui_thread.h"
#include "window_registry.h"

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
  afx_msg LRESULT OnLog(WPARAM wParam, LPARAM) {
    // What the server's data notification does: one line at the end.
    char line[64];
    std::snprintf(line, sizeof line, "Klient č.%d poslal dáta\r\n", static_cast<int>(wParam % 64));
    CEdit* log = static_cast<CEdit*>(GetDlgItem(IDC_BENCH_LOG));
    const int len = log->GetWindowTextLength();
    log->SetSel(len, len, FALSE);
    log->ReplaceSel(line, FALSE);
    return 0;
  }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CBenchDlg, CDialog)
ON_MESSAGE(WM_APP, &CBenchDlg::OnBench)
ON_MESSAGE(WM_APP + 1, &CBenchDlg::OnLog)
END_MESSAGE_MAP()

// Counts the paint events of the log pane's viewport (on the UI thread).
class PaintCounter : public QObject {
 public:
  std::atomic<long> paints{0};
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Paint) ++paints;
    return false;
  }
};
PaintCounter* g_paints = nullptr;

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

void BM_PacedSendMessage(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  // What a loopback round trip takes here, between one chunk's notification
  // and the next one's.
  const auto gap = std::chrono::microseconds(30);
  spin_control::Scoped comingBack(platform::spin::Choice::kUiComesBackAfterSlice, state.range(0) != 0);
  WPARAM i = 0;
  for (auto _ : state) {
    const auto start = Clock::now();
    const LRESULT result = SendMessage(g_dialog, WM_APP, i, 0);
    const auto answered = Clock::now();
    state.SetIterationTime(std::chrono::duration<double>(answered - start).count());
    if (result != static_cast<LRESULT>(i + 1)) state.SkipWithError("the handler did not answer");
    ++i;
    while (Clock::now() < answered + gap) {
    }
  }
}
// A fixed count: the time measured is a small part of each iteration.
BENCHMARK(BM_PacedSendMessage)->Arg(0)->Arg(1)->UseManualTime()->Iterations(150000);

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

void BM_NotifyAndLog(benchmark::State& state) {
  const long paintsBefore = g_paints->paints.load();
  WPARAM i = 0;
  for (auto _ : state) SendMessage(g_dialog, WM_APP + 1, i++, 0);
  state.counters["lines_per_s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["repaints_per_s"] =
      benchmark::Counter(static_cast<double>(g_paints->paints.load() - paintsBefore), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_NotifyAndLog)->UseRealTime()->MinTime(2.0);

}  // namespace

int main(int argc, char** argv) {
  // The benchmarks' own flags are read on the worker, from a copy: Qt is
  // given the command line too and leaves what it does not know.
  static std::vector<std::string> s_args(argv, argv + argc);
  static int s_argc = argc;
  auto app = platform::StartUiApplication(s_argc, argv);
  RegisterBenchResources();
  CBenchDlg dlg;
  if (!dlg.Create(IDD_BENCH)) return 1;
  g_dialog = dlg.GetSafeHwnd();
  QObject receiver;
  g_receiver = &receiver;
  PaintCounter paints;
  g_paints = &paints;
  if (platform::WindowRec* log = platform::FindWindowRec(dlg.GetDlgItem(IDC_BENCH_LOG)->GetSafeHwnd()))
    for (QObject* child : log->widget->children())
      if (child->isWidgetType()) child->installEventFilter(&paints);  // the viewport among them

  int rc = 0;
  std::thread worker([&rc] {
    std::vector<char*> args;
    for (std::string& a : s_args) args.push_back(a.data());
    args.push_back(nullptr);
    rc = side_by_side::Run(static_cast<int>(s_args.size()), args.data(),
                           {{"slice end: coming back to spin / asleep until woken (hop time)",
                             "BM_PacedSendMessage/1/iterations:150000/manual_time",
                             "BM_PacedSendMessage/0/iterations:150000/manual_time"}});
    QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
  });
  app->exec();
  worker.join();
  dlg.DestroyWindow();
  return rc;
}
